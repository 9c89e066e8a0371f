#pragma once
// The pickled state of a graph, the parts every class writes and reads alike: the policy entries,
// the node list, the edge list, the reading of row and override lists keyed by the nodes' key texts
// (the rows themselves are written by row_orders.hpp), and the restore: nodes replayed through the
// ordinary insertion path, edges through the batch paths (item by item where those decline), into a
// graph built apart. A class adds the entries it holds apart (its row sides, its row display
// overrides).

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/node_order.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/pickle_columns.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/policy_state.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/iterate.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python::pickle_frame {

inline py::Ref text_obj(std::string_view t) {
  return py::checked(PyUnicode_FromStringAndSize(t.data(), static_cast<Py_ssize_t>(t.size())));
}

inline void set_item(PyObject* d, const char* key, PyObject* v) {
  if (PyDict_SetItemString(d, key, v) < 0) py::throw_already_set();
}

inline void append(PyObject* list, PyObject* v) {
  if (PyList_Append(list, v) < 0) py::throw_already_set();
}

inline py::Ref tuple_of(std::initializer_list<PyObject*> items) {
  py::Ref t = py::checked(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  for (PyObject* o : items) {
    Py_INCREF(o);
    PyTuple_SET_ITEM(t.get(), i++, o);
  }
  return t;
}

inline py::Ref stored_or_empty(const qvx::runtime::AttrMap* m, KeyNameCache* keys) {
  return m ? attr_map_to_py_dict(*m, keys) : py::checked(PyDict_New());
}

inline std::string key_text(PyObject* o) {
  if (!PyUnicode_Check(o)) py::raise_type_error(py::cannot_convert(o, "PyString"));
  Py_ssize_t n = 0;
  const char* u = PyUnicode_AsUTF8AndSize(o, &n);
  if (u == nullptr) py::throw_already_set();
  return std::string(u, static_cast<std::size_t>(n));
}

// A sequence that is not a text, as a new list.
inline py::Ref as_sequence_list(PyObject* o) {
  if (PyUnicode_Check(o) || !PySequence_Check(o)) py::raise_type_error(py::cannot_convert(o, "Sequence"));
  return py::checked(PySequence_List(o));
}

inline PyObject* tuple_item(PyObject* t, Py_ssize_t i) {
  PyObject* o = PyTuple_GetItem(t, i);
  if (o == nullptr) py::throw_already_set();
  return o;
}

// The state's entry, or empty when absent.
inline py::Ref lookup(PyObject* state, const char* key) {
  py::Ref k = text_obj(key);
  PyObject* v = PyDict_GetItemWithError(state, k.get());
  if (v == nullptr && PyErr_Occurred()) py::throw_already_set();
  return py::Ref::borrow(v);
}

// The policy a state carries, checked against its mode; nothing of a graph is touched.
inline qvx::runtime::RuntimePolicy read_policy(PyObject* state) {
  py::Ref mode_entry = lookup(state, "mode");
  auto mode = parse_compatibility_mode_obj(mode_entry.get());
  return runtime_policy_from_state(state, mode);
}

// The display objects by dense position (the graph's node-objects tuple), checked against the count.
class DenseObjects {
 public:
  template <class S>
  explicit DenseObjects(S& s) : objs_(s.node_objects_tuple()), n_(s.inner.node_count()) {
    if (static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs_.get())) != n_) qvx::internal_failure("index out of bounds");
  }
  PyObject* at(std::uint64_t i) const {
    if (i >= n_) qvx::internal_failure("index out of bounds");
    return PyTuple_GET_ITEM(objs_.get(), static_cast<Py_ssize_t>(i));
  }
  std::uint64_t size() const noexcept { return n_; }
  // Loads the object at `i` (its reference count is about to change).
  void prefetch(std::uint64_t i) const noexcept {
    if (i < n_) qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(objs_.get(), static_cast<Py_ssize_t>(i)));
  }

 private:
  py::Ref objs_;
  std::uint64_t n_;
};

// The dict an entry without attributes gets: a new one each, or, in a state written only for the
// pickler (`shared_empty` given), that one empty dict, which the pickler writes once and the loader
// makes once. The restore reads an empty dict as no attributes and keeps no dict it is given, so
// the entries of the restored graph stay apart.
inline py::Ref empty_dict(PyObject* shared_empty) {
  return shared_empty ? py::Ref::borrow(shared_empty) : py::checked(PyDict_New());
}

// "nodes": (display object, attribute dict) per node in node order; the live dict itself where
// there is one, else a new dict of the stored attributes.
template <class S>
py::Ref nodes_list(S& s, const DenseObjects& objs, PyObject* shared_empty = nullptr) {
  py::Ref nodes = py::checked(PyList_New(static_cast<Py_ssize_t>(objs.size())));
  std::uint64_t i = 0;
  each_slot_in_node_order(s.inner.node_table(), [&](std::uint64_t slot) {
    py::Ref attrs = s.node_dicts.get(slot);
    if (!attrs) {
      const qvx::runtime::AttrMap& stored = s.inner.node_attr_maps()[slot];
      attrs = stored.empty() ? empty_dict(shared_empty) : attr_map_to_py_dict(stored, &s.attr_key_names);
    }
    PyList_SET_ITEM(nodes.get(), static_cast<Py_ssize_t>(i), tuple_of({objs.at(i), attrs.get()}).release());
    ++i;
  });
  if (i != objs.size()) qvx::internal_failure("index out of bounds");
  return nodes;
}

// "edges": (source object, target object, attribute dict) per edge in the store's edge walk.
template <class S>
py::Ref edges_list(S& s, const DenseObjects& objs, PyObject* shared_empty = nullptr) {
  const auto walk = s.inner.dense_edges_with_positions();
  const auto& store = s.inner.edge_store();
  const std::size_t m = walk.size();
  py::Ref edges = py::checked(PyList_New(static_cast<Py_ssize_t>(m)));
  // The walk goes row by row, so store positions come in no order: each level of lookahead loads
  // what the next one reads (the mirror's cell, then the live dict or else the store entry, the
  // map's body, its entries; the target's object). An edge with a live dict reads no stored map.
  constexpr std::size_t kAhead = 8;
  const bool mirrored = !s.edge_dicts.empty();
  const auto live_at = [&](std::size_t j) { return mirrored ? s.edge_dicts.at(walk[j].pos) : nullptr; };
  for (std::size_t i = 0; i < m; ++i) {
    if (mirrored && i + 4 * kAhead < m) s.edge_dicts.prefetch_cell(walk[i + 4 * kAhead].pos);
    if (i + 3 * kAhead < m) {
      if (PyObject* d = live_at(i + 3 * kAhead))
        qvx::runtime::detail::prefetch_line(d);
      else
        store.prefetch_position(walk[i + 3 * kAhead].pos);
    }
    if (i + 2 * kAhead < m && live_at(i + 2 * kAhead) == nullptr)
      store.at_position(walk[i + 2 * kAhead].pos).second.prefetch_body();
    if (i + kAhead < m) {
      if (live_at(i + kAhead) == nullptr) store.at_position(walk[i + kAhead].pos).second.prefetch_entries();
      objs.prefetch(walk[i + kAhead].v);
    }
    const auto& e = walk[i];
    py::Ref attrs = s.edge_dicts.get(e.pos);
    // A dict of the registered class carries the graph's watch, which does not pickle: its items
    // go in a plain dict, and unpickling makes the class's own dicts again.
    if (attrs && !PyDict_CheckExact(attrs.get()))
      attrs = PyDict_GET_SIZE(attrs.get()) == 0 ? empty_dict(shared_empty) : py::checked(PyDict_Copy(attrs.get()));
    if (!attrs) {
      const qvx::runtime::AttrMap& stored = store.at_position(e.pos).second;
      attrs = stored.empty() ? empty_dict(shared_empty) : attr_map_to_py_dict(stored, &s.attr_key_names);
    }
    PyList_SET_ITEM(edges.get(), static_cast<Py_ssize_t>(i),
                    tuple_of({objs.at(e.u), objs.at(e.v), attrs.get()}).release());
  }
  return edges;
}

// The entries every state starts with, in this order: "mode", "runtime_policy", "nodes", "edges"
// and "graph" (the graph attribute dict itself). The display objects are made once, by dense position.
// `shared_empty` as for empty_dict.
template <class S>
py::Ref begin_state(S& s, PyObject* shared_empty = nullptr) {
  py::Ref d = py::checked(PyDict_New());
  set_item(d.get(), "mode", text_obj(qvx::runtime::mode_text(s.inner.mode())).get());
  set_item(d.get(), "runtime_policy", py::Ref::steal(runtime_policy_to_py(s.inner.runtime_policy())).get());
  const DenseObjects objs(s);
  set_item(d.get(), "nodes", nodes_list(s, objs, shared_empty).get());
  set_item(d.get(), "edges", edges_list(s, objs, shared_empty).get());
  set_item(d.get(), "graph", s.graph_attrs.get());
  return d;
}

// The (owner text, member text, object) triples of an override list, in the order given.
inline std::vector<std::pair<KeyPair, py::Ref>> parse_override_cells(PyObject* cells, const std::string& what) {
  std::vector<std::pair<KeyPair, py::Ref>> out;
  py::Ref list = as_sequence_list(cells);
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list.get()); ++i) {
    py::Ref cell = as_sequence_list(PyList_GET_ITEM(list.get(), i));
    if (PyList_GET_SIZE(cell.get()) != 3) qvx::value_error("expected an (owner, member, object) triple in " + what);
    KeyPair key{key_text(PyList_GET_ITEM(cell.get(), 0)), key_text(PyList_GET_ITEM(cell.get(), 1))};
    out.emplace_back(std::move(key), py::Ref::borrow(PyList_GET_ITEM(cell.get(), 2)));
  }
  return out;
}

// The row display cells of a state's `what` list, checked before any is kept: each must name a row
// cell of the graph (`held(owner, member)`; `cell` says what such a cell is) and its object must
// stand for the member (have its key). Any other cell is refused: its object would show in a row
// where it stands for no node, or for another one.
template <class Held>
PairRefMap checked_override_cells(std::vector<std::pair<KeyPair, py::Ref>> cells, const std::string& what,
                                  const char* cell, Held&& held) {
  PairRefMap out;
  for (auto& [key, obj] : cells) {
    if (!held(key.first, key.second))
      qvx::value_error(what + " names no " + cell + " of the graph: " + key.first + " - " + key.second);
    if (node_key_to_string(obj.get()) != key.second)
      qvx::value_error(what + " object does not stand for its member " + key.second);
    out.insert_or_assign(std::move(key), std::move(obj));
  }
  return out;
}

// "graph": a shallow copy becomes the graph attribute dict.
template <class S>
void replay_graph_attrs(S& t, PyObject* state) {
  if (py::Ref g = lookup(state, "graph")) {
    if (!PyDict_Check(g.get())) py::raise_type_error(py::cannot_convert(g.get(), "PyDict"));
    t.graph_attrs = py::checked(PyDict_Copy(g.get()));
  }
}

// "nodes": each (node, attribute dict, ...) tuple added as add_node adds it.
template <class S>
void replay_nodes(S& t, PyObject* state) {
  py::Ref nodes = lookup(state, "nodes");
  if (!nodes) return;
  py::for_each_item(nodes.get(), [&](PyObject* item) {
    if (!PyTuple_Check(item)) py::raise_type_error(py::cannot_convert(item, "PyTuple"));
    PyObject* n = tuple_item(item, 0);
    PyObject* attrs = tuple_item(item, 1);
    if (!PyDict_Check(attrs)) py::raise_type_error(py::cannot_convert(attrs, "PyDict"));
    add_node_impl(t, n, attrs);
  });
}

// A state whose edges are keyed: its edge items carry the key before the attribute dict.
template <class S>
concept KeyedEdgeState = requires { S::kOrderedPairs; };

// The edges of a state one by one: each (u, v, attribute dict, ...) tuple, or (u, v, key, attribute
// dict, ...) for keyed edges, added as add_edge adds it.
template <class S>
void replay_edge_items(S& t, PyObject* edges) {
  constexpr Py_ssize_t attrs_at = KeyedEdgeState<S> ? 3 : 2;
  py::for_each_item(edges, [&](PyObject* item) {
    if (!PyTuple_Check(item)) py::raise_type_error(py::cannot_convert(item, "PyTuple"));
    PyObject* u = tuple_item(item, 0);
    PyObject* v = tuple_item(item, 1);
    PyObject* attrs = tuple_item(item, attrs_at);
    if (!PyDict_Check(attrs)) py::raise_type_error(py::cannot_convert(attrs, "PyDict"));
    if constexpr (KeyedEdgeState<S>)
      add_edge_impl(t, u, v, tuple_item(item, 2), attrs);
    else
      add_edge_impl(t, u, v, attrs);
  });
}

// What a replay advanced, as the item-by-item replay into the receiving graph would have.
struct ReplaySteps {
  std::uint64_t nodes = 0;
  std::uint64_t edges = 0;
};

// The edges of a state as a list the batch paths may take whole: exact tuples of `size` items whose
// last item is a plain dict (3 for plain edges, 4 for keyed ones). Anything else is left to the
// item-by-item replay.
inline bool batchable_edges(PyObject* list, Py_ssize_t size = 3) {
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != size ||
        !PyDict_CheckExact(PyTuple_GET_ITEM(item, size - 1)))
      return false;
  }
  return true;
}

// The graph dict, the nodes and the edges of a state replayed into `t`, a fresh graph holding the
// restored policy. With `fast`, the edges go through the batch paths; false comes back when that
// could not reproduce the counters of an item-by-item replay (an edge brought a node of its own),
// and `t` must then be dropped.
// `shortcut(t, list)` may take a batchable edge list whole as add_edges_from would (true), or
// decline with `t` untouched.
struct NoEdgeShortcut {
  template <class S>
  bool operator()(S&, PyObject*) const noexcept {
    return false;
  }
};

template <class S, class Shortcut = NoEdgeShortcut>
bool replay_contents(S& t, PyObject* state, bool fast, ReplaySteps& steps, Shortcut&& shortcut = {}) {
  replay_graph_attrs(t, state);
  replay_nodes(t, state);
  steps.nodes = t.nodes_seq;
  if (py::Ref edges = lookup(state, "edges")) {
    py::Ref list = PyList_CheckExact(edges.get()) ? edges : py::Ref();
    if (fast && list && batchable_edges(list.get(), KeyedEdgeState<S> ? 4 : 3)) {
      const std::uint64_t nodes_before = t.inner.node_count();
      if (!shortcut(t, list.get())) add_edges_from_impl(t, list.get(), nullptr);
      if (t.inner.node_count() != nodes_before) return false;
      steps.edges = static_cast<std::uint64_t>(PyList_GET_SIZE(list.get()));
    } else {
      const std::uint64_t e0 = t.edges_seq;
      replay_edge_items(t, edges.get());
      steps.nodes = t.nodes_seq;
      steps.edges = t.edges_seq - e0;
    }
  }
  return true;
}

// A state restored into `s`: the contents are rebuilt apart and swapped in only once whole, so a
// state that fails anywhere leaves the graph as it was. `rest(t, state)` restores what a replay
// cannot (the class's row orders and row display overrides) into the graph built apart and
// returns the edge steps it takes; `reset(s, policy)` clears `s` for the state; `shortcut` as for
// replay_contents.
template <class S, class Rest, class Reset, class Shortcut = NoEdgeShortcut>
void restore_state(S& s, PyObject* given, Rest&& rest, Reset&& reset, Shortcut&& shortcut = {}) {
  // The state's own objects are young and many: collections while replaying would walk them all.
  py::GcPause pause;
  // A loaded pickle's lists are made here, once; they go before the collector runs again.
  const py::Ref expanded = expanded_state(given);
  PyObject* state = expanded.get();
  qvx::runtime::RuntimePolicy policy = read_policy(state);

  ReplaySteps steps;
  auto built = std::make_unique<S>(policy.clone());
  if (!replay_contents(*built, state, true, steps, shortcut)) {
    steps = ReplaySteps{};
    built = std::make_unique<S>(policy.clone());
    replay_contents(*built, state, false, steps);
  }
  steps.edges += rest(*built, state);
  const std::uint64_t n0 = s.nodes_seq, e0 = s.edges_seq;
  reset(s, std::move(policy));
  s.adopt_contents(*built);
  // As if the items had been replayed into this graph: the reset's own step, then one per item.
  s.nodes_seq = std::max(s.nodes_seq, n0 + 1 + steps.nodes);
  s.edges_seq = std::max(s.edges_seq, e0 + 1 + steps.edges);
}

}  // namespace qvx::python::pickle_frame
