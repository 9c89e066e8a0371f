// Removal of nodes and edges, the counting methods and clearing: the store and every mirror that
// can hold the removed items change together, then the counters advance.

#include <set>
#include <string>

#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

void compact_if_sparse(qvx_classes::Graph& store) {
  const auto& t = store.node_table();
  if (t.slot_count() - t.live_count() > t.live_count()) store.compact_nodes();
}

}  // namespace

// Erases every entry of a pair-keyed mirror naming a removed node.
void purge_pair_entries_for_nodes(PairRefMap& mirror, const std::set<std::string>& removed) {
  if (removed.empty()) return;
  std::vector<py::Ref> dropped;  // released after the walk
  for (auto it = mirror.begin(); it != mirror.end();) {
    if (removed.count(it->first.first) != 0 || removed.count(it->first.second) != 0) {
      dropped.push_back(std::move(it->second));
      it = mirror.erase(it);
    } else {
      ++it;
    }
  }
}

std::uint64_t remove_store_nodes_counted(qvx_classes::Graph& store, const std::set<std::string>& keys) {
  std::uint64_t e0 = store.edge_count();
  std::uint64_t removed = 0;
  for (const std::string& k : keys)
    if (store.remove_node(k)) ++removed;
  if (removed > 0) compact_if_sparse(store);
  std::uint64_t e1 = store.edge_count();
  return e0 > e1 ? e0 - e1 : 0;
}

namespace {

// Takes one entry out of a key-indexed map; its object is released when the result goes.
template <class M, class K>
py::Ref take_entry(M& m, const K& key) {
  auto it = m.find(key);
  if (it == m.end()) return {};
  py::Ref r = std::move(it->second);
  m.erase(it);
  return r;
}

void drop_row_cell(const PyGraph& s, const SlotMirror& rows, std::string_view owner, PyObject* member) {
  py::Ref row = s.by_key(rows, owner);
  if (row && PyDict_DelItem(row.get(), member) < 0) PyErr_Clear();
}

// The display entry of node `k`; the mirrors by slot let go of it with the store.
void forget_node_mirrors(PyGraph& s, const std::string& k) { py::Ref a = take_entry(s.node_key_map, k); }

void remove_node_impl(PyGraph& s, PyObject* n) {
  std::string k = node_key_to_string(n);
  if (!s.has_key(k))
    qvx::throw_error(qvx::ErrorKind::GraphError, "The node " + py::repr_of(n) + " is not in the graph.");
  py::Ref display = s.py_node_key(k);
  std::vector<std::string> nbrs;
  for (std::string_view w : s.inner.neighbor_names(k)) nbrs.emplace_back(w);
  for (const std::string& w : nbrs) s.forget_cached_row_member(w, k);
  if (s.inner.remove_node(k)) compact_if_sparse(s.inner);
  s.unmirror_node_key(display.get());
  forget_node_mirrors(s, k);
  if (!s.adj_py_keys.empty()) purge_pair_entries_for_nodes(s.adj_py_keys, {k});
  s.note_node_mutation();
  if (!nbrs.empty()) s.note_edge_mutation();
}

void remove_edge_impl(PyGraph& s, PyObject* u, PyObject* v) {
  std::string ku = node_key_to_string(u);
  std::string kv = node_key_to_string(v);
  py::Ref ou = s.adj_row_key_object(kv, ku);
  py::Ref ov = s.adj_row_key_object(ku, kv);
  if (!s.inner.remove_edge(ku, kv)) {
    std::string ru = py::repr_of(u);
    std::string rv = py::repr_of(v);
    qvx::throw_error(qvx::ErrorKind::GraphError, "The edge " + ru + "-" + rv + " is not in the graph");
  }
  for (const SlotMirror* rows : {&s.row_dicts, &s.row_key_dicts}) {
    if (rows->empty()) continue;
    drop_row_cell(s, *rows, ku, ov.get());
    if (kv != ku) drop_row_cell(s, *rows, kv, ou.get());
  }
  if (!s.adj_py_keys.empty()) {
    py::Ref a = take_entry(s.adj_py_keys, KeyPair(ku, kv));
    py::Ref b = take_entry(s.adj_py_keys, KeyPair(kv, ku));
  }
  s.note_edge_mutation();
}

}  // namespace

namespace graph_methods {

const py::Signature kRemoveNodeSig("Graph.remove_node", {{"n", true}});
QVX_GRAPH_FASTCALL(remove_node) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kRemoveNodeSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) { remove_node_impl(s, a[0]); });
    Py_RETURN_NONE;
  });
}

const py::Signature kRemoveEdgeSig("Graph.remove_edge", {{"u", true}, {"v", true}});
QVX_GRAPH_FASTCALL(remove_edge) {
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(kRemoveEdgeSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) { remove_edge_impl(s, a[0], a[1]); });
    Py_RETURN_NONE;
  });
}

const py::Signature kRemoveNodesFromSig("Graph.remove_nodes_from", {{"nodes", true}});
QVX_GRAPH_FASTCALL(remove_nodes_from) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kRemoveNodesFromSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) {
      // Every key first: a failing element leaves the graph untouched.
      std::set<std::string> doomed;
      py::Ref it = py::checked(PyObject_GetIter(a[0]));
      for (;;) {
        py::Ref item = py::Ref::steal(PyIter_Next(it.get()));
        if (!item) {
          if (PyErr_Occurred()) py::throw_already_set();
          break;
        }
        std::string k = node_key_to_string(item.get());
        if (s.has_key(k)) doomed.insert(std::move(k));
      }
      for (const std::string& d : doomed)
        for (std::string_view w : s.inner.neighbor_names(d)) s.forget_cached_row_member(w, d);
      std::vector<py::Ref> displays;
      for (const std::string& d : doomed) displays.push_back(s.py_node_key(d));
      std::uint64_t gone = remove_store_nodes_counted(s.inner, doomed);
      // The node-key mirror lets all of them go at once: one at a time, a removed node's object
      // could take the entry of a survivor equal to it.
      std::vector<PyObject*> objs;
      objs.reserve(displays.size());
      for (const py::Ref& x : displays) objs.push_back(x.get());
      s.unmirror_node_keys(objs.data(), objs.size());
      for (const std::string& d : doomed) forget_node_mirrors(s, d);
      if (!s.adj_py_keys.empty()) purge_pair_entries_for_nodes(s.adj_py_keys, doomed);
      s.note_node_mutation();
      if (gone != 0) s.note_edge_mutation();
    });
    Py_RETURN_NONE;
  });
}

const py::Signature kRemoveEdgesFromSig("Graph.remove_edges_from", {{"ebunch", true}});
QVX_GRAPH_FASTCALL(remove_edges_from) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kRemoveEdgesFromSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) {
      py::Ref it = py::checked(PyObject_GetIter(a[0]));
      // The counter moves once whatever happens, so caches reflect the removals already made.
      struct NoteOnExit {
        PyGraph& s;
        ~NoteOnExit() { s.note_edge_mutation(); }
      } note{s};
      for (;;) {
        py::Ref e = py::Ref::steal(PyIter_Next(it.get()));
        if (!e) {
          if (PyErr_Occurred()) py::throw_already_set();
          break;
        }
        if (!PyTuple_Check(e.get())) py::raise_type_error("each element must be a (u, v) tuple");
        if (PyTuple_GET_SIZE(e.get()) < 2) continue;
        std::string ku = node_key_to_string(PyTuple_GET_ITEM(e.get(), 0));
        std::string kv = node_key_to_string(PyTuple_GET_ITEM(e.get(), 1));
        py::Ref du = s.adj_row_key_object(kv, ku);
        py::Ref dv = s.adj_row_key_object(ku, kv);
        // An edge the graph lacks is skipped: its cached rows stay as they are.
        if (!s.inner.remove_edge(ku, kv)) continue;
        for (const SlotMirror* rows : {&s.row_dicts, &s.row_key_dicts}) {
          if (rows->empty()) continue;
          drop_row_cell(s, *rows, ku, dv.get());
          if (kv != ku) drop_row_cell(s, *rows, kv, du.get());
        }
        if (!s.adj_py_keys.empty()) {
          py::Ref x = take_entry(s.adj_py_keys, KeyPair(ku, kv));
          py::Ref y = take_entry(s.adj_py_keys, KeyPair(kv, ku));
        }
      }
    });
    Py_RETURN_NONE;
  });
}

QVX_GRAPH_NOARGS(clear) {
  return py::guarded_object([&] {
    with_exclusive(self, [](PyGraph& s) {
      s.replace_contents(s.inner.runtime_policy().clone());
    });
    Py_RETURN_NONE;
  });
}

QVX_GRAPH_NOARGS(clear_edges) {
  return py::guarded_object([&] {
    with_exclusive(self, [](PyGraph& s) {
      s.inner.clear_edges();
      s.edge_dicts.release_all();
      release_all(s.adj_py_keys);
      for (const SlotMirror* rows : {&s.row_dicts, &s.row_key_dicts})
        for (auto& [slot, d] : rows->held()) py::checked(PyObject_CallMethod(d.get(), "clear", nullptr));
      s.note_edge_mutation();
    });
    Py_RETURN_NONE;
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
