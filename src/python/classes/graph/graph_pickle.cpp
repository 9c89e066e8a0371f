// Pickling of Graph: `__getstate__` writes the nodes, edges, row orders, row-display overrides and the
// serialised policy; `__setstate__` replays nodes and edges through the ordinary insertion paths and
// then restores what a replay cannot: the policy with its ledger, row orders and overrides.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/classes/common/row_orders.hpp"
#include "python/classes/graph/graph_batch.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_insert.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/policy_state.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/views/graph_views.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

py::Ref text_obj(std::string_view t) {
  return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size())));
}

void set_item(PyObject* d, const char* key, PyObject* v) {
  if (PyDict_SetItemString(d, key, v) < 0) py::throw_already_set();
}

void append(PyObject* list, PyObject* v) {
  if (PyList_Append(list, v) < 0) py::throw_already_set();
}

py::Ref tuple_of(std::initializer_list<PyObject*> items) {
  py::Ref t = py::checked(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  for (PyObject* o : items) {
    Py_INCREF(o);
    PyTuple_SET_ITEM(t.get(), i++, o);
  }
  return t;
}

py::Ref stored_or_empty(const qvx::runtime::AttrMap* m, KeyNameCache* keys) {
  return m ? attr_map_to_py_dict(*m, keys) : py::checked(PyDict_New());
}

std::string key_text(PyObject* o) {
  if (!PyUnicode_Check(o)) py::raise_type_error(py::cannot_convert(o, "PyString"));
  Py_ssize_t n = 0;
  const char* u = PyUnicode_AsUTF8AndSize(o, &n);
  if (u == nullptr) py::throw_already_set();
  return std::string(u, static_cast<std::size_t>(n));
}

// A sequence that is not a text, as a new list.
py::Ref as_sequence_list(PyObject* o) {
  if (PyUnicode_Check(o) || !PySequence_Check(o)) py::raise_type_error(py::cannot_convert(o, "Sequence"));
  return py::checked(PySequence_List(o));
}

PyObject* tuple_item(PyObject* t, Py_ssize_t i) {
  PyObject* o = PyTuple_GetItem(t, i);
  if (o == nullptr) py::throw_already_set();
  return o;
}

py::Ref lookup(PyObject* state, const char* key) {
  py::Ref k = text_obj(key);
  PyObject* v = PyDict_GetItemWithError(state, k.get());
  if (v == nullptr && PyErr_Occurred()) py::throw_already_set();
  return py::Ref::borrow(v);
}

py::Ref build_state(PyGraph& s) {
  py::GcPause pause;
  py::Ref d = py::checked(PyDict_New());
  set_item(d.get(), "mode", text_obj(qvx::runtime::mode_text(s.inner.mode())).get());
  set_item(d.get(), "runtime_policy", py::Ref::steal(runtime_policy_to_py(s.inner.runtime_policy())).get());
  // Every object made once: the display objects by dense position, each node's text once for
  // all the rows that list it.
  py::Ref objs = s.node_objects_tuple();
  const std::vector<std::string_view> names = s.inner.nodes();
  const std::size_t n = names.size();
  if (static_cast<std::size_t>(PyTuple_GET_SIZE(objs.get())) != n) qvx::internal_failure("index out of bounds");
  auto obj_at = [&](std::uint64_t i) {
    if (i >= n) qvx::internal_failure("index out of bounds");
    return PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(i));
  };
  py::Ref nodes = py::checked(PyList_New(static_cast<Py_ssize_t>(n)));
  const auto& table = s.inner.node_table();
  for (std::uint64_t slot = 0, i = 0; slot < table.slot_count(); ++slot) {
    if (!table.is_live(slot)) continue;  // live slots in order are the dense positions
    py::Ref attrs = s.node_dicts.get(slot);
    if (!attrs) attrs = stored_or_empty(&s.inner.node_attr_maps()[slot], &s.attr_key_names);
    PyList_SET_ITEM(nodes.get(), static_cast<Py_ssize_t>(i), tuple_of({obj_at(i), attrs.get()}).release());
    ++i;
  }
  set_item(d.get(), "nodes", nodes.get());
  const std::vector<qvx_classes::DenseEdge> walk = s.inner.dense_edges_with_positions();
  const auto& store = s.inner.edge_store();
  py::Ref edges = py::checked(PyList_New(static_cast<Py_ssize_t>(walk.size())));
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    py::Ref attrs = s.edge_dicts.get(e.pos);
    // A dict of the registered class carries the graph's watch, which does not pickle: its items
    // go in a plain dict, and unpickling makes the class's own dicts again.
    if (attrs && !PyDict_CheckExact(attrs.get())) attrs = py::checked(PyDict_Copy(attrs.get()));
    if (!attrs) attrs = stored_or_empty(&store.at_position(e.pos).second, &s.attr_key_names);
    PyList_SET_ITEM(edges.get(), static_cast<Py_ssize_t>(i), tuple_of({obj_at(e.u), obj_at(e.v), attrs.get()}).release());
  }
  set_item(d.get(), "edges", edges.get());
  set_item(d.get(), "graph", s.graph_attrs.get());
  set_item(d.get(), "adj_rows", state_rows_list(table, s.inner.row_table()).get());
  if (!s.adj_py_keys.empty()) {
    // Node order, then row order: the same state for the same graph on every run.
    py::Ref cells = py::checked(PyList_New(0));
    for (const auto& [cell, obj] : adj_cells_in_row_order(s.adj_py_keys, s.inner))
      append(cells.get(), tuple_of({text_obj(cell.first).get(), text_obj(cell.second).get(), obj.get()}).get());
    set_item(d.get(), "adj_py_keys", cells.get());
  }
  return d;
}

// What a replay advanced, as the item-by-item replay into the receiving graph would have.
struct ReplaySteps {
  std::uint64_t nodes = 0;
  std::uint64_t edges = 0;
};

// The edges of a state as a list the batch paths may take whole: exact 3-tuples whose third item
// is a plain dict. Anything else is left to the item-by-item replay.
bool batchable_edges(PyObject* list) {
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != 3 || !PyDict_CheckExact(PyTuple_GET_ITEM(item, 2)))
      return false;
  }
  return true;
}

// Cells of edges the graph holds whose object has the member's key, in row order. Any other cell
// is refused: its object would show in a row where it stands for no node, or for another one.
void restore_overrides(PyGraph& t, PyObject* cells) {
  PairRefMap given;
  py::Ref list = as_sequence_list(cells);
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
    py::Ref cell = as_sequence_list(PyList_GET_ITEM(list.get(), i));
    if (PyList_GET_SIZE(cell.get()) != 3) py::raise_type_error("expected an (owner, member, object) triple in adj_py_keys");
    KeyPair key{key_text(PyList_GET_ITEM(cell.get(), 0)), key_text(PyList_GET_ITEM(cell.get(), 1))};
    PyObject* obj = PyList_GET_ITEM(cell.get(), 2);
    if (!t.inner.has_edge(key.first, key.second))
      qvx::value_error("adj_py_keys names no edge of the graph: " + key.first + " - " + key.second);
    if (node_key_to_string(obj) != key.second)
      qvx::value_error("adj_py_keys object does not stand for its member " + key.second);
    given.insert_or_assign(std::move(key), py::Ref::borrow(obj));
  }
  for (auto& [cell, obj] : adj_cells_in_row_order(given, t.inner)) t.adj_py_keys.insert_or_assign(std::move(cell), std::move(obj));
}

// Rebuilds the state's contents into `t`, a fresh graph holding the restored policy. With `fast`,
// the edges go through the batch paths; false comes back when that could not reproduce the
// counters of an item-by-item replay (an edge brought a node of its own), and `t` must then be
// dropped.
bool replay_into(PyGraph& t, PyObject* state, bool fast, ReplaySteps& steps) {
  if (py::Ref g = lookup(state, "graph")) {
    if (!PyDict_Check(g.get())) py::raise_type_error(py::cannot_convert(g.get(), "PyDict"));
    t.graph_attrs = plain_dict_copy(g.get());
  }
  if (py::Ref nodes = lookup(state, "nodes")) {
    py::Ref it = py::checked(PyObject_GetIter(nodes.get()));
    while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) {
      if (!PyTuple_Check(item.get())) py::raise_type_error(py::cannot_convert(item.get(), "PyTuple"));
      PyObject* n = tuple_item(item.get(), 0);
      PyObject* attrs = tuple_item(item.get(), 1);
      if (!PyDict_Check(attrs)) py::raise_type_error(py::cannot_convert(attrs, "PyDict"));
      add_node_impl(t, n, attrs);
    }
    if (PyErr_Occurred()) py::throw_already_set();
  }
  steps.nodes = t.nodes_seq;
  if (py::Ref edges = lookup(state, "edges")) {
    py::Ref list = PyList_CheckExact(edges.get()) ? edges : py::Ref();
    if (fast && list && batchable_edges(list.get())) {
      const std::uint64_t nodes_before = t.inner.node_count();
      add_edges_from_impl(t, list.get(), nullptr);
      if (t.inner.node_count() != nodes_before) return false;
      steps.edges = static_cast<std::uint64_t>(PyList_GET_SIZE(list.get()));
    } else {
      const std::uint64_t e0 = t.edges_seq;
      py::Ref it = py::checked(PyObject_GetIter(edges.get()));
      while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) {
        if (!PyTuple_Check(item.get())) py::raise_type_error(py::cannot_convert(item.get(), "PyTuple"));
        PyObject* u = tuple_item(item.get(), 0);
        PyObject* v = tuple_item(item.get(), 1);
        PyObject* attrs = tuple_item(item.get(), 2);
        if (!PyDict_Check(attrs)) py::raise_type_error(py::cannot_convert(attrs, "PyDict"));
        add_edge_impl(t, u, v, attrs);
      }
      if (PyErr_Occurred()) py::throw_already_set();
      steps.nodes = t.nodes_seq;
      steps.edges = t.edges_seq - e0;
    }
  }
  if (py::Ref rows = lookup(state, "adj_rows")) {
    std::vector<std::pair<std::string, std::vector<std::string>>> orders;
    py::Ref list = as_sequence_list(rows.get());
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
      py::Ref pair = as_sequence_list(PyList_GET_ITEM(list.get(), i));
      if (PyList_GET_SIZE(pair.get()) != 2) py::raise_type_error("expected a (key, members) pair in adj_rows");
      std::string owner = key_text(PyList_GET_ITEM(pair.get(), 0));
      py::Ref members = as_sequence_list(PyList_GET_ITEM(pair.get(), 1));
      std::vector<std::string> names;
      names.reserve(static_cast<std::size_t>(PyList_GET_SIZE(members.get())));
      for (Py_ssize_t j = 0; j < PyList_GET_SIZE(members.get()); ++j)
        names.push_back(key_text(PyList_GET_ITEM(members.get(), j)));
      orders.emplace_back(std::move(owner), std::move(names));
    }
    t.inner.apply_row_orders(orders);
    ++steps.edges;
  }
  if (py::Ref cells = lookup(state, "adj_py_keys")) restore_overrides(t, cells.get());
  return true;
}

// The state is rebuilt apart and swapped in only once it is whole: a state that fails anywhere
// leaves the graph as it was.
void restore_state(PyGraph& s, PyObject* state) {
  py::Ref mode_entry = lookup(state, "mode");
  auto mode = parse_compatibility_mode_obj(mode_entry.get());
  qvx::runtime::RuntimePolicy policy = runtime_policy_from_state(state, mode);

  // The state's own objects are young and many: collections while replaying would walk them all.
  py::GcPause pause;
  ReplaySteps steps;
  auto built = std::make_unique<PyGraph>(policy.clone());
  if (!replay_into(*built, state, true, steps)) {
    steps = ReplaySteps{};
    built = std::make_unique<PyGraph>(policy.clone());
    replay_into(*built, state, false, steps);
  }
  const std::uint64_t n0 = s.nodes_seq, e0 = s.edges_seq;
  reset_for_state(s, std::move(policy));
  s.adopt_contents(*built);
  // As if the items had been replayed into this graph: the reset's own step, then one per item.
  s.nodes_seq = std::max(s.nodes_seq, n0 + 1 + steps.nodes);
  s.edges_seq = std::max(s.edges_seq, e0 + 1 + steps.edges);
}

}  // namespace

void reset_for_state(PyGraph& s, qvx::runtime::RuntimePolicy policy) {
  s.dict_of_dicts_cache.reset();
  {
    std::lock_guard<std::mutex> lk(s.node_keys_tuple_lock);
    s.node_keys_tuple.reset();
  }
  {
    std::lock_guard<std::mutex> lk(s.node_data_mirror_lock);
    s.node_data_mirror.reset();
  }
  {
    std::lock_guard<std::mutex> lk(s.dirty_lock);
    s.edges_dirty.store(false, std::memory_order_release);
    s.edge_dicts.marks().make_present();
  }
  if (s.edge_attr_watch.get() != nullptr) s.edge_attr_watch.take_locked_slot();
  s.replace_contents(std::move(policy));
}

namespace graph_methods {

QVX_GRAPH_NOARGS(getstate) {
  return py::guarded_object([&] { return with_shared(self, [](PyGraph& s) { return build_state(s).release(); }); });
}

const py::Signature kSetstateSig("Graph.__setstate__", {{"state", true}});
QVX_GRAPH_FASTCALL(setstate) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kSetstateSig, args, nargs, kwnames, a);
    if (!PyDict_Check(a[0])) py::argument_error("state", py::cannot_convert(a[0], "PyDict"));
    with_exclusive(self, [&](PyGraph& s) { restore_state(s, a[0]); });
    Py_RETURN_NONE;
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
