// The unweighted single-source and single-target searches (paths and lengths), the path test and
// the packed multi-source distance matrix.
//
// Shared rules of the single-source and single-target functions: `cutoff` (None: no limit) is read
// as an unsigned 64-bit value through the index protocol (TypeError "argument 'cutoff': ..." for
// anything else, OverflowError for a negative value); results follow breadth-first discovery order
// (the start first, then level by level, each level in the discovery order of the parents and each
// parent's row in row order); with cutoff c exactly the nodes at distance at most c are reported.
// The searches run with the interpreter lock released; the objects are made after them.

#include <Python.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/convert/result_values.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// ---- the breadth-first tree of each class ----
// `toward`: the search runs against edge directions (predecessor rows), which undirected classes
// ignore. Multigraphs walk one entry per neighbour, so parallel edges add nothing.
algo::TreeEdges tree_from(const PyGraph& s, std::string_view k, bool, std::uint64_t limit) {
  return algo::unweighted_tree_edges(s.inner, k, limit);
}
algo::TreeEdges tree_from(const PyDiGraph& s, std::string_view k, bool toward, std::uint64_t limit) {
  return algo::unweighted_tree_edges(s.inner, k, toward, limit);
}
algo::TreeEdges tree_from(const PyMultiGraph& s, std::string_view k, bool, std::uint64_t limit) {
  return algo::bfs_edge_list_multigraph(s.inner, k, limit);
}
algo::TreeEdges tree_from(const PyMultiDiGraph& s, std::string_view k, bool toward, std::uint64_t limit) {
  return algo::bfs_edge_list_multidigraph(s.inner, k, toward, limit);
}
// (end of the breadth-first tree of each class)

template <class S>
constexpr bool kDirected = std::is_same_v<S, PyDiGraph> || std::is_same_v<S, PyMultiDiGraph>;

struct PathArgs {
  PyObject* graph;
  PyObject* node;
  std::uint64_t limit = algo::kNoDepthLimit;
};

// `cutoff` is converted before the graph is looked at.
PathArgs path_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<3> a;
  py::bind(sig, args, nargs, kwnames, a);
  PathArgs out{a[0], a[1]};
  if (a.has(2)) out.limit = py::arg_u64(a[2], "cutoff");
  return out;
}

// One search from `start` under the class's rules, with the lock released; f(state, start index,
// edges) builds the result. `toward`: the search runs toward the start along edge directions.
template <class F>
PyObject* run_search(GraphRef& g, const std::string& key, bool toward, std::uint64_t limit, F&& f) {
  return with_traversal_state(g, [&](auto& s) -> PyObject* {
    using S = std::remove_reference_t<decltype(s)>;
    auto start = TraversalRules<S>::nodes(s).index_of(key);
    if (!start) return nullptr;
    algo::TreeEdges edges;
    {
      py::ReleaseGil nogil;
      edges = tree_from(s, key, toward && kDirected<S>, limit);
    }
    return f(s, *start, edges);
  });
}

void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  if (PyDict_SetItem(dict, key, value) < 0) py::throw_already_set();
}

// Per reached node (dense index) its finished list, for extending the lists of its children.
using PathSlots = std::vector<py::Ref>;

// The ints 0..d, made once per call.
class LevelInts {
 public:
  PyObject* at(std::uint64_t d) {
    while (ints_.size() <= d) ints_.push_back(py::checked(PyLong_FromUnsignedLongLong(ints_.size())));
    return ints_[d].get();
  }

 private:
  std::vector<py::Ref> ints_;
};

// {node: distance} in discovery order, keyed by the objects `shown` gives.
PyObject* lengths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t start,
                       const algo::TreeEdges& edges) {
  py::Ref dict = py::checked(PyDict_New());
  LevelInts ints;
  std::vector<std::uint64_t> dist(n, 0);
  set_item(dict.get(), shown.at(start), ints.at(0));
  for (const algo::TreeEdge& e : edges) {
    dist[e.child] = dist[e.parent] + 1;
    set_item(dict.get(), shown.at(e.child), ints.at(dist[e.child]));
  }
  return dict.release();
}

// {node: [node, ..., target]} in discovery order of a search from the target: a node's list is the
// node followed by its parent's list (the parent is its next node toward the target).
PyObject* toward_paths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t target,
                            const algo::TreeEdges& edges) {
  py::Ref dict = py::checked(PyDict_New());
  PathSlots paths(n);
  PyObject* t = shown.at(target);
  py::Ref first = py::checked(PyList_New(1));
  Py_INCREF(t);
  PyList_SET_ITEM(first.get(), 0, t);
  set_item(dict.get(), t, first.get());
  paths[target] = std::move(first);
  for (const algo::TreeEdge& e : edges) {
    PyObject* next = paths[e.parent].get();
    if (next == nullptr) qvx::internal_failure("no entry found for key");
    const Py_ssize_t len = PyList_GET_SIZE(next);
    py::Ref path = py::checked(PyList_New(len + 1));
    PyObject* k = shown.at(e.child);
    Py_INCREF(k);
    PyList_SET_ITEM(path.get(), 0, k);
    for (Py_ssize_t i = 0; i < len; ++i) {
      PyObject* item = PyList_GET_ITEM(next, i);
      Py_INCREF(item);
      PyList_SET_ITEM(path.get(), i + 1, item);
    }
    set_item(dict.get(), k, path.get());
    paths[e.child] = std::move(path);
  }
  return dict.release();
}

template <class S>
std::uint64_t node_count(const S& s) {
  return TraversalRules<S>::nodes(s).live_count();
}

// ---- single_source_shortest_path and single_source_shortest_path_length ----
// {node: path} in discovery order: the start is the caller's object, every other node the object
// its parent's row shows for it; each path is the parent's path plus that object, so the objects
// are shared, not copied.
PyObject* source_paths_dict(const TraversalDisplayMap& shown, std::uint64_t n, std::uint64_t start,
                            const algo::TreeEdges& edges) {
  py::Ref dict = py::checked(PyDict_New());
  PathSlots paths(n);
  PyObject* s = shown.at(start);
  py::Ref first = py::checked(PyList_New(1));
  Py_INCREF(s);
  PyList_SET_ITEM(first.get(), 0, s);
  set_item(dict.get(), s, first.get());
  paths[start] = std::move(first);
  py::Ref scratch = py::checked(PyList_New(1));
  Py_INCREF(Py_None);
  PyList_SET_ITEM(scratch.get(), 0, Py_None);
  for (const algo::TreeEdge& e : edges) {
    PyObject* k = shown.at(e.child);
    py::Ref path = concat_path_list(scratch.get(), paths[e.parent].get(), py::Ref::borrow(k));
    set_item(dict.get(), k, path.get());
    paths[e.child] = std::move(path);
  }
  return dict.release();
}

// One search from the source along edge directions; a source that is not a node gives {}.
template <class Build>
PyObject* from_source(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      Build&& build) {
  return py::guarded_object([&]() -> PyObject* {
    PathArgs a = path_args(sig, args, nargs, kwnames);
    GraphRef g = extract_graph_ref(a.graph);
    const std::string key = node_key_to_string(a.node);
    PyObject* out = run_search(g, key, false, a.limit, [&](auto& s, std::uint64_t start, const algo::TreeEdges& edges) {
      TraversalDisplayMap shown = traversal_display_map(s, edges, TraversalSource{start, a.node}, false);
      return build(shown, node_count(s), start, edges);
    });
    return out != nullptr ? out : py::checked(PyDict_New()).release();
  });
}

PyObject* single_source_shortest_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_source_shortest_path", {{"g", true}, {"source", true}, {"cutoff", false}});
  return from_source(sig, args, nargs, kwnames, source_paths_dict);
}

PyObject* single_source_shortest_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_source_shortest_path_length",
                                 {{"g", true}, {"source", true}, {"cutoff", false}});
  return from_source(sig, args, nargs, kwnames, lengths_dict);
}

// ---- single_target_shortest_path and single_target_shortest_path_length ----
// One search from the target against edge directions; every node, the target included, is shown
// by its node display object. A target that is not a node raises NodeNotFound
// "Target <canonical key> is not in G".
template <class Build>
PyObject* toward_target(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                        Build&& build) {
  return py::guarded_object([&]() -> PyObject* {
    PathArgs a = path_args(sig, args, nargs, kwnames);
    GraphRef g = extract_graph_ref(a.graph);
    const std::string key = node_key_to_string(a.node);
    require_node_in_store(g, key, "Target");
    PyObject* out = run_search(g, key, true, a.limit, [&](auto& s, std::uint64_t target, const algo::TreeEdges& edges) {
      TraversalDisplayMap shown = traversal_display_map(s, {}, std::nullopt, false);
      return build(shown, node_count(s), target, edges);
    });
    if (out == nullptr) qvx::internal_failure("target validated above");
    return out;
  });
}

PyObject* single_target_shortest_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_target_shortest_path", {{"g", true}, {"target", true}, {"cutoff", false}});
  return toward_target(sig, args, nargs, kwnames, toward_paths_dict);
}

PyObject* single_target_shortest_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_target_shortest_path_length",
                                 {{"g", true}, {"target", true}, {"cutoff", false}});
  return toward_target(sig, args, nargs, kwnames, lengths_dict);
}

// ---- path_exists_rust ----
// Whether every consecutive pair of `path` is an edge (in sequence direction on directed graphs):
// all(v in G[u] for u, v in pairwise(path)). Items are fetched lazily and each is hashed and
// converted once, so iteration stops at the first missing edge; a KeyError or TypeError met on
// the way (a path that is not iterable, an unhashable item) answers False, any other error passes.
bool has_edge_of(const GraphRef& g, std::string_view u, std::string_view v) {
  if (const auto* s = g.graph_store()) return s->has_edge(u, v);
  if (const auto* s = g.digraph_store()) return s->has_edge(u, v);
  if (const auto* s = g.multigraph_store()) return s->has_edge(u, v);
  if (const auto* s = g.multidigraph_store()) return s->has_edge(u, v);
  qvx::internal_failure("graph reference without a store");
}

// False for a pending KeyError or TypeError (cleared); any other error is raised again.
PyObject* false_unless_other_error() {
  if (PyErr_ExceptionMatches(PyExc_KeyError) || PyErr_ExceptionMatches(PyExc_TypeError)) {
    PyErr_Clear();
    Py_RETURN_FALSE;
  }
  py::throw_already_set();
}

std::string checked_item_key(PyObject* item) {
  ensure_hashable(item);
  return node_key_to_string(item);
}

PyObject* path_exists_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("path_exists_rust", {{"g", true}, {"path", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    try {
      py::Ref it = py::Ref::steal(PyObject_GetIter(a[1]));
      if (!it) py::throw_already_set();
      py::Ref u = py::Ref::steal(PyIter_Next(it.get()));
      if (!u) {
        if (PyErr_Occurred()) py::throw_already_set();
        Py_RETURN_TRUE;
      }
      std::optional<std::string> ukey;
      for (;;) {
        py::Ref v = py::Ref::steal(PyIter_Next(it.get()));
        if (!v) {
          if (PyErr_Occurred()) py::throw_already_set();
          Py_RETURN_TRUE;
        }
        if (!ukey) ukey = checked_item_key(u.get());
        std::string vkey = checked_item_key(v.get());
        if (!has_edge_of(g, *ukey, vkey)) Py_RETURN_FALSE;
        ukey = std::move(vkey);
        u = std::move(v);
      }
    } catch (const py::ErrorAlreadySet&) {
      return false_unless_other_error();
    } catch (const qvx::Error& e) {
      if (e.kind() == ErrorKind::Key || e.kind() == ErrorKind::Type) Py_RETURN_FALSE;
      throw;
    }
  });
}

// ---- shortest_path_length_matrix ----
// Hop counts from each source (in the order given, repeats allowed) to every node in node order, as
// little-endian 32-bit signed values, row-major, -1 for a node not reached within the cutoff.
// Multigraphs are searched on their simple projections.
template <class Store>
std::vector<std::uint64_t> source_indices(const GraphRef& g, const Store& store, const std::vector<std::string>& keys) {
  std::vector<std::uint64_t> out;
  out.reserve(keys.size());
  for (const std::string& k : keys) {
    auto i = store.node_table().index_of(k);
    if (!i) {
      require_node_in_store(g, k, "Source");
      qvx::internal_failure("projection lacks a node of the graph");
    }
    out.push_back(*i);
  }
  return out;
}

PyObject* shortest_path_length_matrix(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("shortest_path_length_matrix", {{"g", true}, {"sources", true}, {"cutoff", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::optional<std::uint64_t> cutoff;
    if (a.has(2)) cutoff = py::arg_u64(a[2], "cutoff");
    GraphRef g = extract_graph_ref(a[0]);
    std::vector<std::string> keys;
    {
      py::Ref it = py::Ref::steal(PyObject_GetIter(a[1]));
      if (!it) py::throw_already_set();
      while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) keys.push_back(node_key_to_string(item.get()));
      if (PyErr_Occurred()) py::throw_already_set();
    }
    std::vector<std::int32_t> matrix;
    if (g.is_directed()) {
      const qvx_classes::DiGraph& store = *g.directed();
      std::vector<std::uint64_t> ids = source_indices(g, store, keys);
      py::ReleaseGil nogil;
      matrix = algo::bfs_distance_matrix(store, ids, cutoff);
    } else {
      const qvx_classes::Graph& store = g.undirected();
      std::vector<std::uint64_t> ids = source_indices(g, store, keys);
      py::ReleaseGil nogil;
      matrix = algo::bfs_distance_matrix(store, ids, cutoff);
    }
    const std::size_t bytes = matrix.size() * sizeof(std::int32_t);
    py::Ref out = py::checked(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(bytes)));
    char* dst = PyBytes_AS_STRING(out.get());
    {
      py::ReleaseGil nogil;
      if constexpr (std::endian::native == std::endian::little) {
        if (bytes != 0) std::memcpy(dst, matrix.data(), bytes);
      } else {
        for (std::size_t i = 0; i < matrix.size(); ++i) {
          const auto w = static_cast<std::uint32_t>(matrix[i]);
          for (int b = 0; b < 4; ++b) dst[4 * i + b] = static_cast<char>((w >> (8 * b)) & 0xFF);
        }
      }
    }
    return out.release();
  });
}

// ---- registration, in the module's shortest-path blocks ----
PyMethodDef kUnweightedPathFunctions[] = {
    {"single_source_shortest_path", py::as_cfunction(&single_source_shortest_path), METH_FASTCALL | METH_KEYWORDS,
     "single_source_shortest_path(g, source, cutoff=None)\n--\n\nReturn all shortest paths from source (unweighted BFS)."},
    {"single_source_shortest_path_length", py::as_cfunction(&single_source_shortest_path_length),
     METH_FASTCALL | METH_KEYWORDS,
     "single_source_shortest_path_length(g, source, cutoff=None)\n--\n\n"
     "Return shortest path lengths from source (unweighted BFS)."},
    {"single_target_shortest_path", py::as_cfunction(&single_target_shortest_path), METH_FASTCALL | METH_KEYWORDS,
     "single_target_shortest_path(g, target, cutoff=None)\n--\n\n"
     "Return shortest paths from all nodes to a single target (unweighted BFS)."},
    {"single_target_shortest_path_length", py::as_cfunction(&single_target_shortest_path_length),
     METH_FASTCALL | METH_KEYWORDS,
     "single_target_shortest_path_length(g, target, cutoff=None)\n--\n\n"
     "Return shortest path lengths from all nodes to a single target (unweighted BFS)."},
    {"path_exists_rust", py::as_cfunction(&path_exists_rust), METH_FASTCALL | METH_KEYWORDS,
     "path_exists_rust(g, path)\n--\n\nWhether every consecutive pair of path is an edge of g."},
    {"shortest_path_length_matrix", py::as_cfunction(&shortest_path_length_matrix), METH_FASTCALL | METH_KEYWORDS,
     "shortest_path_length_matrix(g, sources, cutoff=None)\n--\n\n"
     "Return a packed dense multi-source unweighted distance matrix."},
};
const FunctionTableRegistration kRegisterUnweightedPathFunctions(kUnweightedPathFunctions);

}  // namespace
}  // namespace qvx::python
