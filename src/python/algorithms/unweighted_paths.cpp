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
#include "classes/decimal_names.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/int_path.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/algorithms/unweighted_path_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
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

template <class S>
std::uint64_t node_count(const S& s) {
  return TraversalRules<S>::nodes(s).live_count();
}

// ---- the single-source and single-target searches ----
// The side a search starts from.
enum class Side {
  // From the source along edge directions; nodes as its rows show them, the source as passed; a
  // source that is not a node gives {}.
  Source,
  // From the target against edge directions; every node, the target included, by its display
  // object; a target that is not a node raises NodeNotFound "Target <canonical key> is not in G".
  Target,
};

template <class Build>
PyObject* unweighted_search(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Side side, Build&& build) {
  return py::guarded_object([&]() -> PyObject* {
    PathArgs a = path_args(sig, args, nargs, kwnames);
    GraphRef g = extract_graph_ref(a.graph);
    const std::string key = node_key_to_string(a.node);
    const bool toward = side == Side::Target;
    if (toward) require_node_in_store(g, key, "Target");
    PyObject* out = run_search(g, key, toward, a.limit, [&](auto& s, std::uint64_t start, const algo::TreeEdges& edges) {
      TraversalDisplayMap shown = toward ? traversal_display_map(s, {}, std::nullopt, false)
                                         : traversal_display_map(s, edges, TraversalSource{start, a.node}, false);
      py::GcPause pause;  // one list per reached node, none of them in a cycle
      return build(shown, node_count(s), start, edges);
    });
    if (out != nullptr) return out;
    if (toward) qvx::internal_failure("target validated above");
    return py::checked(PyDict_New()).release();
  });
}

PyObject* single_source_shortest_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_source_shortest_path", {{"g", true}, {"source", true}, {"cutoff", false}});
  return unweighted_search(sig, args, nargs, kwnames, Side::Source, source_paths_dict);
}

PyObject* single_source_shortest_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_source_shortest_path_length",
                                 {{"g", true}, {"source", true}, {"cutoff", false}});
  return unweighted_search(sig, args, nargs, kwnames, Side::Source, bfs_lengths_dict);
}

// ---- single_target_shortest_path and single_target_shortest_path_length ----
PyObject* single_target_shortest_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_target_shortest_path", {{"g", true}, {"target", true}, {"cutoff", false}});
  return unweighted_search(sig, args, nargs, kwnames, Side::Target, target_paths_dict);
}

PyObject* single_target_shortest_path_length(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("single_target_shortest_path_length",
                                 {{"g", true}, {"target", true}, {"cutoff", false}});
  return unweighted_search(sig, args, nargs, kwnames, Side::Target, bfs_lengths_dict);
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

// The pair shortcut of the simple classes: two exact ints that name the nodes at their own dense
// positions are tested on positions, with no key built and no hash probed. None when it does not
// apply (the key path answers then).
template <class Store>
std::optional<bool> dense_pair_edge(const Store& store, PyObject* u, PyObject* v) {
  const std::optional<std::uint64_t> a = int_path_value(u), b = int_path_value(v);
  if (!a || !b) return std::nullopt;
  const auto& nodes = store.node_table();
  const std::uint64_t n = nodes.live_count();
  if (*a >= n || *b >= n) return std::nullopt;
  if (!qvx_classes::node_index_matches_int(nodes, *a) || !qvx_classes::node_index_matches_int(nodes, *b))
    return std::nullopt;
  return store.has_edge_dense(*a, *b);
}
std::optional<bool> dense_pair_edge(const GraphRef& g, PyObject* u, PyObject* v) {
  if (const auto* s = g.graph_store()) return dense_pair_edge(*s, u, v);
  if (const auto* s = g.digraph_store()) return dense_pair_edge(*s, u, v);
  return std::nullopt;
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
        if (std::optional<bool> dense = dense_pair_edge(g, u.get(), v.get())) {
          if (!*dense) Py_RETURN_FALSE;
          ukey.reset();  // the next pair computes v's key if it needs one
        } else {
          if (!ukey) ukey = checked_item_key(u.get());
          std::string vkey = checked_item_key(v.get());
          if (!has_edge_of(g, *ukey, vkey)) Py_RETURN_FALSE;
          ukey = std::move(vkey);
        }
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
