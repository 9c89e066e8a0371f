// shortest_path: the dispatcher behind every shortest-path question of one call shape. Which of
// source and target are given picks the form of the result (a path, paths from a source, paths
// to a target, paths between every pair); a weight key picks Dijkstra's or Bellman-Ford's search
// (`method`) over breadth-first search. A weighted call pushes the graph's attribute edits into
// its store first, then every search runs with the interpreter lock released on the searched
// graph (`SearchedGraph`), and the objects are made afterwards.

#include <Python.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/all_pairs_unweighted.hpp"
#include "python/algorithms/dijkstra_outcomes.hpp"
#include "python/algorithms/path_dicts.hpp"
#include "python/algorithms/shortest_path_bodies.hpp"
#include "python/algorithms/target_path_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"
#include "runtime/log.hpp"

namespace qvx::python {

namespace {

// Sources searched per release of the lock in the every-pair form: the records of one sweep are
// held until their dicts are built, so a sweep stops at about this many reached records.
constexpr std::uint64_t kSweepRecords = std::uint64_t{1} << 17;

struct Call {
  std::optional<std::string_view> weight;
  PathMethod method;
  std::string_view weight_text() const { return weight ? *weight : std::string_view(); }
};

void log_searched(const SearchedGraph& sg) {
  using qvx::runtime::LogLevel;
  if (!qvx::runtime::log_enabled(LogLevel::Info, "quorvex")) return;
  qvx::runtime::log_write(LogLevel::Info, "quorvex",
                          std::string("shortest_path: ") + (sg.is_directed() ? "directed " : "") +
                              "nodes=" + std::to_string(sg.node_count()) + " edges=" + std::to_string(sg.edge_count()));
}

[[noreturn]] void unknown_method(std::string_view method, bool pair) {
  if (pair)
    qvx::throw_error(qvx::ErrorKind::GraphError, "Unknown method: '" + std::string(method) +
                                                     "'. Supported: 'dijkstra', 'bellman-ford'.");
  qvx::throw_error(qvx::ErrorKind::GraphError, "Method " + std::string(method) + " not supported for shortest_path.");
}

std::string checked_node(const GraphRef& g, PyObject* node, std::string_view label) {
  std::string key = node_key_to_string(node);
  require_node_in_graph_ref(g, key, node, label);
  return key;
}

PyObject* between(GraphRef& g, const SearchedGraph& sg, const Call& c, std::string_view method, PyObject* source,
                  PyObject* target) {
  const std::string sk = node_key_to_string(source);
  const std::string tk = node_key_to_string(target);
  require_node_in_graph_ref(g, sk, source, "Source");
  require_node_in_graph_ref(g, tk, target, "Target");
  if (c.method == PathMethod::Unknown) unknown_method(method, true);
  PairPathResult r;
  {
    py::ReleaseGil nogil;
    r = shortest_path_between_nogil(sg, sk, tk, c.weight_text(), c.method);
  }
  raise_body_failure(g, r.failure, c.weight_text());
  if (!r.path) qvx::throw_error(qvx::ErrorKind::GraphNoPath, "No path between " + sk + " and " + tk + ".");
  return path_objects(g, *r.path).release();
}

PyObject* from_source(GraphRef& g, const SearchedGraph& sg, const Call& c, std::string_view method,
                      PyObject* source) {
  const std::string key = checked_node(g, source, "Source");
  if (c.method == PathMethod::Unknown) unknown_method(method, false);
  SourceRecordsResult r;
  {
    py::ReleaseGil nogil;
    r = shortest_path_from_source_nogil(sg, key, c.weight_text(), c.method);
  }
  raise_body_failure(g, r.failure, c.weight_text());
  py::GcPause pause;
  return paths_to_py_dict(g, r.records, key, source);
}

// Searches backwards from the target: breadth-first over the rows toward it without a weight; with
// one, the source body from the target (on a reversed copy of a directed searched graph).
PyObject* to_target(GraphRef& g, const SearchedGraph& sg, const Call& c, std::string_view method,
                    PyObject* target) {
  const std::string key = checked_node(g, target, "Target");
  if (c.method == PathMethod::Unknown) unknown_method(method, false);
  if (c.method == PathMethod::Unweighted) {
    algo::NamePairs names;
    {
      py::ReleaseGil nogil;
      if (sg.directed) {
        const algo::TreeEdges edges = algo::bfs_edge_list_reverse(**sg.directed, key, algo::kNoDepthLimit);
        names = algo::tree_edge_names((*sg.directed)->node_table(), edges);
      } else {
        const algo::TreeEdges edges = algo::bfs_edge_list(**sg.undirected, key, algo::kNoDepthLimit);
        names = algo::tree_edge_names((*sg.undirected)->node_table(), edges);
      }
    }
    return target_bfs_paths_to_py_dict(g, names, key, target, sg.is_directed());
  }
  SourceRecordsResult r;
  if (sg.directed) {
    SearchedGraph reversed;
    {
      py::ReleaseGil nogil;
      reversed.directed = std::make_shared<ProjectedStore<qvx_classes::DiGraph>>(
          ProjectedStore<qvx_classes::DiGraph>::owned(std::make_unique<qvx_classes::DiGraph>((*sg.directed)->reverse())));
    }
    {
      py::ReleaseGil nogil;
      r = shortest_path_from_source_nogil(reversed, key, c.weight_text(), c.method);
    }
    // The copy's edge (v, u) is the graph's (u, v).
    if (r.failure.unusable) std::swap(r.failure.unusable->u, r.failure.unusable->v);
  } else {
    py::ReleaseGil nogil;
    r = shortest_path_from_source_nogil(sg, key, c.weight_text(), c.method);
  }
  raise_body_failure(g, r.failure, c.weight_text());
  return target_paths_to_py_dict(g, r.records, key, target);
}

// Every node of the searched graph to its source dict. Without a weight this is the unweighted
// all-pairs dict (the same searches, one release of the lock for all of them). With one the
// searches run in sweeps, one release of the lock each; the dicts of a sweep are built afterwards
// in node order (each depends only on its own records), and a failure is raised where the
// per-node order would have met it.
PyObject* every_pair(GraphRef& g, const SearchedGraph& sg, const Call& c, std::string_view method) {
  if (c.method == PathMethod::Unweighted) return all_pairs_shortest_path_dict(g.object(), std::nullopt);
  const std::vector<std::string_view> names = sg.live_names();
  py::Ref outer = py::checked(PyDict_New());
  if (names.empty()) return outer.release();
  if (c.method == PathMethod::Unknown) unknown_method(method, false);
  const std::size_t per_sweep = static_cast<std::size_t>(std::max<std::uint64_t>(1, kSweepRecords / names.size()));
  std::vector<SourceRecordsResult> results;
  for (std::size_t begin = 0; begin < names.size(); begin += per_sweep) {
    const std::size_t end = std::min(names.size(), begin + per_sweep);
    results.clear();
    {
      py::ReleaseGil nogil;
      for (std::size_t i = begin; i < end; ++i) {
        results.push_back(shortest_path_from_source_nogil(sg, std::string(names[i]), c.weight_text(), c.method));
        if (results.back().failure.failed()) break;
      }
    }
    py::GcPause pause;  // many lists and dicts, none in a cycle
    for (std::size_t k = 0; k < results.size(); ++k) {
      raise_body_failure(g, results[k].failure, c.weight_text());
      const std::string_view name = names[begin + k];
      py::Ref shown = g.node_display(name);
      if (!shown) qvx::internal_failure("a searched node is a node of the graph");
      py::Ref inner = py::Ref::steal(paths_to_py_dict(g, results[k].records, name, shown.get()));
      if (!inner) throw py::ErrorAlreadySet();
      if (PyDict_SetItem(outer.get(), shown.get(), inner.get()) < 0) throw py::ErrorAlreadySet();
      results[k].records = {};
    }
  }
  return outer.release();
}

PyObject* shortest_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("shortest_path", {{"g", true},
                                                   {"source", false},
                                                   {"target", false},
                                                   {"weight", false},
                                                   {"method", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    Call c;
    if (a.has(3)) c.weight = py::arg_str(a[3], "weight");
    const std::string_view method = a[4] != nullptr ? py::arg_str(a[4], "method") : std::string_view("dijkstra");
    c.method = path_method(c.weight, method);
    GraphRef g = c.weight ? extract_synced_graph_ref(a[0], AttrSync::Edges) : extract_graph_ref(a[0]);
    const SearchedGraph sg = searched_graph(g, c.weight, c.method);
    log_searched(sg);
    if (a.has(1) && a.has(2)) return between(g, sg, c, method, a[1], a[2]);
    if (a.has(1)) return from_source(g, sg, c, method, a[1]);
    if (a.has(2)) return to_target(g, sg, c, method, a[2]);
    return every_pair(g, sg, c, method);
  });
}

PyMethodDef kShortestPathFunctions[] = {
    {"shortest_path", py::as_cfunction(&shortest_path), METH_FASTCALL | METH_KEYWORDS,
     "shortest_path(g, source=None, target=None, weight=None, method='dijkstra')\n--\n\n"
     "Compute shortest paths in the graph.\n\n"
     "With source and target: one shortest path as a list; with only a source: a dict of paths from\n"
     "it; with only a target: a dict of paths to it; with neither: a dict of such dicts for every\n"
     "node. Edges count 1 without a weight key; with one, method 'dijkstra' or 'bellman-ford' picks\n"
     "the weighted search.\n\n"
     "Raises NodeNotFound for a source or target that is not in the graph, and RodozezUNoPath when\n"
     "no path joins source and target."},
};

const FunctionTableRegistration kRegisterShortestPathFunctions(kShortestPathFunctions);

}  // namespace

}  // namespace qvx::python
