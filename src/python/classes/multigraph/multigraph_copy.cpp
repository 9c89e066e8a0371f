// Pickling of a MultiGraph (its rows and their display objects) and the taking over of contents
// built apart; the copies themselves are the shared multigraph ones (multi_copies.hpp).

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

// ---- pickling ----

template <>
void MultiCopyRules<S>::write_rows(S& s, PyObject* d) {
  using namespace pickle_frame;
  set_item(d, "adj_rows", keyed_rows_list(s, s.inner.adjacency(), keyed_node_texts(s)).get());
  if (!s.adj_py_keys.empty()) {
    py::Ref cells = py::checked(PyList_New(0));
    for (const auto& [cell, obj] : multi_copies::cells_in_row_order(s.adj_py_keys, s.inner)) {
      py::Ref pair = tuple_of({text_obj(cell.first).get(), text_obj(cell.second).get()});
      append(cells.get(), tuple_of({pair.get(), obj.get()}).get());
    }
    set_item(d, "adj_py_keys", cells.get());
  }
}

// "adj_rows" applied as the store's row orders (read by slot where the list allows), "adj_py_keys" as
// row display objects (each checked before any is kept, as Graph's are); no step of the counters of
// their own. Rows the replay built in their order already move nothing: only the integer rows'
// cache goes, as after any reorder.
template <>
std::uint64_t MultiCopyRules<S>::restore_rows(S& t, PyObject* state, bool shortcuts) {
  using namespace pickle_frame;
  if (py::Ref rows = lookup(state, "adj_rows")) {
    apply_state_rows(
        t, rows.get(), t.inner.adjacency(), shortcuts,
        [&](const qvx_classes::SlotRowOrders& orders) { t.inner.apply_slot_row_orders(orders); },
        [&] {
          const NamedRows named = read_named_rows(rows.get());
          std::vector<std::pair<std::string_view, std::vector<std::string_view>>> views;
          views.reserve(named.size());
          for (const auto& [owner, members] : named)
            views.emplace_back(owner, std::vector<std::string_view>(members.begin(), members.end()));
          t.inner.set_row_orders(views);
        });
  }
  if (py::Ref cells = lookup(state, "adj_py_keys")) {
    std::vector<std::pair<KeyPair, py::Ref>> parsed;
    py::Ref list = as_sequence_list(cells.get());
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
      py::Ref item = pair_list(PyList_GET_ITEM(list.get(), i));
      py::Ref cell = pair_list(PyList_GET_ITEM(item.get(), 0));
      KeyPair key{key_text(PyList_GET_ITEM(cell.get(), 0)), key_text(PyList_GET_ITEM(cell.get(), 1))};
      parsed.emplace_back(std::move(key), py::Ref::borrow(PyList_GET_ITEM(item.get(), 1)));
    }
    PairRefMap given = checked_override_cells(
        std::move(parsed), "adj_py_keys", "edge",
        [&](const std::string& u, const std::string& v) { return t.inner.has_edge(u, v); });
    for (auto& [key, obj] : given) t.adj_py_keys.insert_or_assign(key, std::move(obj));
  }
  return 0;
}

// ---- copies ----

void PyMultiGraph::adopt_contents(PyMultiGraph& built) {
  adj_py_keys.swap(built.adj_py_keys);
  adopt_keyed_contents(built);
}


}  // namespace qvx::python
