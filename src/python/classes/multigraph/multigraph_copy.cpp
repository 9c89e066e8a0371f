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
#include "python/classes/common/native_copies.hpp"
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

std::unique_ptr<S> copy_state(S& s) {
  auto out = multi_copies::copy_keyed_state(s);
  out->adj_py_keys = multi_copies::collect_row_cells(s.adj_py_keys, s.inner);
  return out;
}

std::unique_ptr<S> clone_state_verbatim(S& s) {
  auto out = multi_copies::clone_keyed_state(s);
  out->adj_py_keys = s.adj_py_keys;
  return out;
}

void reset_for_state(S& s, qvx::runtime::RuntimePolicy policy) {
  s.dict_of_dicts_cache.reset();
  copies::reset_common_caches(s);
  s.replace_contents(std::move(policy));
}

PyTypeObject* multigraph_type() { return py::type_object(BindingClass<S>::id); }

PyObject* full_copy(PyObject* self) {
  return py::guarded_object(
      [&] { return copies::synced_copy<S>(self, multigraph_type(), [](S& s) { return copy_state(s); }).release(); });
}

// ---- pickling ----

using namespace pickle_frame;

// "edges": (u, v, key, attribute dict) per keyed edge in the edge walk; v as u's row shows it.
py::Ref keyed_edges_list(S& s) {
  const auto walk = s.inner.edges_ordered();
  py::Ref edges = py::checked(PyList_New(static_cast<Py_ssize_t>(walk.size())));
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    py::Ref attrs = py::Ref::borrow(s.keys.find(s.keys.edge_py_attrs, e.u, e.v, e.key));
    // A dict of the registered class carries the graph's watch, which does not pickle.
    if (attrs && !PyDict_CheckExact(attrs.get())) attrs = py::checked(PyDict_Copy(attrs.get()));
    if (!attrs) attrs = stored_or_empty(e.attrs, &s.attr_key_names);
    py::Ref u = s.py_node_key(e.u);
    py::Ref v = s.adj_row_key_object(e.u, e.v);
    py::Ref k = s.py_edge_key_object(e.u, e.v, e.key);
    PyList_SET_ITEM(edges.get(), static_cast<Py_ssize_t>(i), tuple_of({u.get(), v.get(), k.get(), attrs.get()}).release());
  }
  return edges;
}

// "adj_rows": (node text, neighbour texts in row order) per node in node order.
py::Ref keyed_rows_list(const S& s) {
  py::Ref rows = py::checked(PyList_New(0));
  for (std::string_view u : s.inner.nodes_ordered()) {
    py::Ref members = py::checked(PyList_New(0));
    if (auto row = s.inner.neighbors(u))
      for (std::string_view v : *row) append(members.get(), text_obj(v).get());
    append(rows.get(), tuple_of({text_obj(u).get(), members.get()}).get());
  }
  return rows;
}

py::Ref build_state(S& s) {
  py::GcPause pause;
  py::Ref d = py::checked(PyDict_New());
  set_item(d.get(), "mode", text_obj(qvx::runtime::mode_text(s.inner.mode())).get());
  set_item(d.get(), "runtime_policy", py::Ref::steal(runtime_policy_to_py(s.inner.runtime_policy())).get());
  const DenseObjects objs(s);
  set_item(d.get(), "nodes", nodes_list(s, objs).get());
  set_item(d.get(), "edges", keyed_edges_list(s).get());
  set_item(d.get(), "graph", s.graph_attrs.get());
  set_item(d.get(), "adj_rows", keyed_rows_list(s).get());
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

// A 2-item sequence (not a text) as a list.
py::Ref pair_list(PyObject* o) {
  py::Ref l = as_sequence_list(o);
  if (PyList_GET_SIZE(l.get()) != 2) py::raise_type_error(py::cannot_convert(o, "(a, b) pair"));
  return l;
}

// "adj_rows" applied as the store's row orders, "adj_py_keys" as row display objects; no step of
// the counters of their own.
std::uint64_t restore_rows(S& t, PyObject* state) {
  if (py::Ref rows = lookup(state, "adj_rows")) {
    std::vector<std::string> owners;
    std::vector<std::vector<std::string>> members;
    py::Ref list = as_sequence_list(rows.get());
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
      py::Ref item = pair_list(PyList_GET_ITEM(list.get(), i));
      owners.push_back(key_text(PyList_GET_ITEM(item.get(), 0)));
      py::Ref row = as_sequence_list(PyList_GET_ITEM(item.get(), 1));
      std::vector<std::string> texts;
      for (Py_ssize_t j = 0; j < PyList_GET_SIZE(row.get()); ++j) texts.push_back(key_text(PyList_GET_ITEM(row.get(), j)));
      members.push_back(std::move(texts));
    }
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> views;
    views.reserve(owners.size());
    for (std::size_t i = 0; i < owners.size(); ++i)
      views.emplace_back(owners[i], std::vector<std::string_view>(members[i].begin(), members[i].end()));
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

}  // namespace

// ---- copies ----

void PyMultiGraph::adopt_contents(PyMultiGraph& built) {
  adj_py_keys.swap(built.adj_py_keys);
  std::swap(keys, built.keys);
  adopt_common_contents(built);
  // Dicts made for the built state report to its watch: they report to this graph's from now on.
  if (edge_attr_dict_class() != nullptr && !keys.edge_py_attrs.empty()) {
    PyObject* watch = edge_attr_watch.get_or_create();
    for (const auto& [_, d] : keys.edge_py_attrs)
      if (PyObject_SetAttrString(d.get(), "_qvx_watch", watch) < 0) py::throw_already_set();
  }
}

namespace multigraph_methods {

PyObject* copy(PyObject* self, PyObject*) { return full_copy(self); }
PyObject* to_undirected(PyObject* self, PyObject*) { return full_copy(self); }

PyObject* deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiGraph.__deepcopy__", {{"_memo"}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return copies::synced_copy<S>(self, multigraph_type(), [](S& s) { return copy_state(s); }).release();
  });
}

PyObject* shallow_copy(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    auto state = with_shared_as<S>(self, [](S& s) { return clone_state_verbatim(s); });
    return new_binding_object(multigraph_type(), std::move(state)).release();
  });
}

PyObject* absorb_copy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return copies::absorb_copy<S>(self, args, nargs, kwnames, [](S& s) { return copy_state(s); },
                                       [](S& s, qvx::runtime::RuntimePolicy p) { reset_for_state(s, std::move(p)); });
}

PyObject* getstate(PyObject* self, PyObject*) {
  return py::guarded_object([&] { return with_shared_as<S>(self, [](S& s) { return build_state(s).release(); }); });
}

PyObject* setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiGraph.__setstate__", {{"state", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    if (!PyDict_Check(a[0])) py::argument_error("state", py::cannot_convert(a[0], "PyDict"));
    with_exclusive_as<S>(self, [&](S& s) {
      pickle_frame::restore_state(s, a[0], restore_rows,
                                  [](S& g, qvx::runtime::RuntimePolicy p) { reset_for_state(g, std::move(p)); });
    });
    Py_RETURN_NONE;
  });
}

}  // namespace multigraph_methods

}  // namespace qvx::python
