#pragma once
// Removal and clearing, the same for every graph class: argument handling, the texts of the misses,
// the order of the steps and the counter rules. What a class keeps besides the shared mirrors is
// reached through four functions it defines next to its state, declared wherever these templates are
// instantiated for the class (they are found by argument lookup):
//
//   bool remove_edge_mirrored(S&, const std::string& u, const std::string& v);
//       the store's edge u-v removed with its row cells and row display overrides; false: no edge
//   void forget_node_row_cells(S&, const std::string& k);
//       before node k leaves the store: its cells leave its neighbours' cached rows
//   void purge_node_overrides(S&, const DoomedKeys&);
//       every row display override naming a removed node dropped
//   void clear_edge_mirrors(S&);
//       after the store lost every edge: the row display overrides and the cached rows emptied
//
// Live node and edge dicts and the row mirrors by slot follow the store's own events.

#include <Python.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/store_mirrors.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/iterate.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The nodes a removal takes: each once, in the order first named.
struct DoomedKeys {
  std::vector<std::string> order;
  std::unordered_set<std::string> set;
  bool contains(const std::string& k) const { return set.count(k) != 0; }
};

namespace removal {

[[noreturn]] inline void raise_missing_node(PyObject* n) {
  qvx::throw_error(qvx::ErrorKind::GraphError, "The node " + py::repr_of(n) + " is not in the graph.");
}

[[noreturn]] inline void raise_missing_edge(PyObject* u, PyObject* v) {
  std::string ru = py::repr_of(u);
  std::string rv = py::repr_of(v);
  qvx::throw_error(qvx::ErrorKind::GraphError, "The edge " + ru + "-" + rv + " is not in the graph");
}

// Compacts the node table once its holes outnumber its live nodes, so a run of removals pays for a
// compaction rarely.
template <class Store>
void compact_if_sparse(Store& store) {
  const auto& t = store.node_table();
  if (t.slot_count() - t.live_count() > t.live_count()) store.compact_nodes_after_removal();
}

// Erases every entry of a pair-keyed mirror naming one of the removed nodes; the objects are
// released after the walk.
inline void purge_pair_entries(PairRefMap& mirror, const DoomedKeys& removed) {
  if (removed.order.empty() || mirror.empty()) return;
  std::vector<py::Ref> dropped;
  for (auto it = mirror.begin(); it != mirror.end();) {
    if (removed.contains(it->first.first) || removed.contains(it->first.second)) {
      dropped.push_back(std::move(it->second));
      it = mirror.erase(it);
    } else {
      ++it;
    }
  }
}

// Drops one entry of a pair-keyed mirror; its object is released when the result goes.
inline py::Ref take_pair_entry(PairRefMap& m, const KeyPair& key) {
  auto it = m.find(key);
  if (it == m.end()) return {};
  py::Ref r = std::move(it->second);
  m.erase(it);
  return r;
}

// Calls `clear` on every cached row dict of the mirrors; the first failing call ends the walk and its
// error is dropped (the store has lost the edges already, and the counters must still move).
inline void clear_row_dicts_in_place(std::initializer_list<const SlotMirror*> mirrors) {
  for (const SlotMirror* rows : mirrors)
    for (auto& [slot, d] : rows->held()) {
      py::Ref r = py::Ref::steal(PyObject_CallMethod(d.get(), "clear", nullptr));
      if (!r) {
        PyErr_Clear();
        return;
      }
    }
}

// Every item of `nodes` that names a node, by key; a failing item or iteration leaves nothing done.
template <class S>
DoomedKeys collect_doomed(S& s, PyObject* nodes) {
  DoomedKeys doomed;
  py::for_each_item(nodes, [&](PyObject* item) {
    std::string k = node_key_to_string(item);
    if (s.has_key(k) && doomed.set.insert(k).second) doomed.order.push_back(std::move(k));
  });
  return doomed;
}

// Removes the doomed nodes in their order: rows first, then the store (compacted when sparse), the
// node-key mirror, the display entries and the overrides; both counters as the removals require.
template <class S>
void remove_doomed(S& s, const DoomedKeys& doomed) {
  for (const std::string& d : doomed.order) forget_node_row_cells(s, d);
  std::vector<py::Ref> displays;
  displays.reserve(doomed.order.size());
  for (const std::string& d : doomed.order) displays.push_back(s.py_node_key(d));
  // Room for what leaves the mirrors, taken before the store changes: after it nothing allocates.
  std::vector<PyObject*> objs;
  objs.reserve(displays.size());
  for (const py::Ref& x : displays) objs.push_back(x.get());
  std::vector<py::Ref> gone;
  gone.reserve(doomed.order.size());
  s.node_key_map.own_for_erase();
  const std::uint64_t e0 = s.inner.edge_count();
  bool removed = false;
  for (const std::string& d : doomed.order) removed = s.inner.remove_node(d) || removed;
  if (removed) compact_if_sparse(s.inner);
  // The node-key mirror lets all of them go at once: one at a time, a removed node's object could
  // take the entry of a survivor equal to it.
  s.unmirror_node_keys(objs.data(), objs.size());
  for (const std::string& d : doomed.order) {
    auto it = s.node_key_map.find(d);
    if (it == s.node_key_map.end()) continue;
    gone.push_back(std::move(it->second));  // released once the map is consistent
    s.node_key_map.erase(it);
  }
  purge_node_overrides(s, doomed);
  s.note_node_mutation();
  if (s.inner.edge_count() < e0) s.note_edge_mutation();
}

template <class S>
void remove_node_impl(S& s, PyObject* n) {
  std::string k = node_key_to_string(n);
  if (!s.has_key(k)) raise_missing_node(n);
  DoomedKeys one;
  one.set.insert(k);
  one.order.push_back(std::move(k));
  remove_doomed(s, one);
}

template <class S>
void remove_edge_impl(S& s, PyObject* u, PyObject* v) {
  std::string ku = node_key_to_string(u);
  std::string kv = node_key_to_string(v);
  if (!remove_edge_mirrored(s, ku, kv)) raise_missing_edge(u, v);
  s.note_edge_mutation();
}

// Removes each (u, v, ...) tuple's edge as it comes; absent edges and short tuples are skipped. The
// counter moves once whatever happens, so caches see the removals made before an error.
template <class S>
void remove_edges_from_impl(S& s, PyObject* ebunch) {
  py::Ref it = py::checked(PyObject_GetIter(ebunch));
  struct NoteOnExit {
    S& s;
    ~NoteOnExit() { s.note_edge_mutation(); }
  } note{s};
  py::for_each_item(it.get(), [&](PyObject* e) {
    if (!PyTuple_Check(e)) py::raise_type_error("each element must be a (u, v) tuple");
    if (PyTuple_GET_SIZE(e) < 2) return;
    std::string ku = node_key_to_string(PyTuple_GET_ITEM(e, 0));
    std::string kv = node_key_to_string(PyTuple_GET_ITEM(e, 1));
    remove_edge_mirrored(s, ku, kv);
  });
}

template <class S>
void clear_impl(S& s) {
  s.replace_contents(s.inner.runtime_policy().clone());
}

template <class S>
void clear_edges_impl(S& s) {
  s.inner.clear_edges();
  s.edge_dicts.release_all();
  clear_edge_mirrors(s);
  s.note_edge_mutation();
}

// ---- the Python methods ----

template <class S>
PyObject* remove_node(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("remove_node"), {{"n", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { remove_node_impl(s, a[0]); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* remove_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("remove_edge"), {{"u", true}, {"v", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { remove_edge_impl(s, a[0], a[1]); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* remove_nodes_from(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("remove_nodes_from"), {{"nodes", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { remove_doomed(s, collect_doomed(s, a[0])); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* remove_edges_from(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("remove_edges_from"), {{"ebunch", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { remove_edges_from_impl(s, a[0]); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* clear(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    with_exclusive_as<S>(self, [](S& s) { clear_impl(s); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* clear_edges(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    with_exclusive_as<S>(self, [](S& s) { clear_edges_impl(s); });
    Py_RETURN_NONE;
  });
}

}  // namespace removal

}  // namespace qvx::python
