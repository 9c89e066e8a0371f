// Copies of a MultiGraph: the full copy (`copy`, `__deepcopy__`, `to_undirected`), the verbatim
// copy (`__copy__`), the same-type construction (`_qvx_absorb_copy`) and pickling. New objects are
// always of the base class; values inside attribute dicts are shared.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/binding_copies.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/multi_copy_rules.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/multi_pickle.hpp"
#include "python/classes/common/pickle_frame.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python {

namespace {
using S = PyMultiGraph;
}  // namespace

template <>
std::unique_ptr<S> MultiCopyRules<S>::copy_state(S& s) {
  auto out = multi_copies::copy_keyed_state(s);
  out->adj_py_keys = multi_copies::collect_row_cells(s.adj_py_keys, s.inner);
  return out;
}

// `__deepcopy__` is the full copy: values inside attribute dicts are shared.
template <>
std::unique_ptr<S> MultiCopyRules<S>::deep_state(S& s) {
  return copy_state(s);
}

template <>
std::unique_ptr<S> MultiCopyRules<S>::clone_state(S& s) {
  auto out = multi_copies::clone_keyed_state(s);
  out->adj_py_keys = s.adj_py_keys;
  return out;
}


// ---- pickling ----

template <>
py::Ref MultiCopyRules<S>::build_state(S& s) {
  using namespace pickle_frame;
  py::GcPause pause;
  py::Ref d = begin_keyed_state(s);
  set_item(d.get(), "adj_rows", named_rows_list(s.inner, [&](std::string_view u) { return s.inner.neighbors(u); }).get());
  if (!s.adj_py_keys.empty()) {
    py::Ref cells = py::checked(PyList_New(0));
    for (const auto& [cell, obj] : multi_copies::cells_in_row_order(s.adj_py_keys, s.inner)) {
      py::Ref pair = tuple_of({text_obj(cell.first).get(), text_obj(cell.second).get()});
      append(cells.get(), tuple_of({pair.get(), obj.get()}).get());
    }
    set_item(d.get(), "adj_py_keys", cells.get());
  }
  return d;
}

// "adj_rows" applied as the store's row orders, "adj_py_keys" as row display objects; no step of
// the counters of their own.
template <>
std::uint64_t MultiCopyRules<S>::restore_rows(S& t, PyObject* state) {
  using namespace pickle_frame;
  if (py::Ref rows = lookup(state, "adj_rows")) {
    const NamedRows named = read_named_rows(rows.get());
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> views;
    views.reserve(named.size());
    for (const auto& [owner, members] : named)
      views.emplace_back(owner, std::vector<std::string_view>(members.begin(), members.end()));
    t.inner.set_row_orders(views);
  }
  if (py::Ref cells = lookup(state, "adj_py_keys")) {
    py::Ref list = as_sequence_list(cells.get());
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
      py::Ref item = pair_list(PyList_GET_ITEM(list.get(), i));
      py::Ref cell = pair_list(PyList_GET_ITEM(item.get(), 0));
      KeyPair key{key_text(PyList_GET_ITEM(cell.get(), 0)), key_text(PyList_GET_ITEM(cell.get(), 1))};
      t.adj_py_keys.insert_or_assign(std::move(key), py::Ref::borrow(PyList_GET_ITEM(item.get(), 1)));
    }
  }
  return 0;
}

// ---- copies ----

void PyMultiGraph::adopt_contents(PyMultiGraph& built) {
  adj_py_keys.swap(built.adj_py_keys);
  adopt_keyed_contents(built);
}


}  // namespace qvx::python
