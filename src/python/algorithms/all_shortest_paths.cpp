// all_shortest_paths: every shortest path between two nodes. Without a weight a breadth-first
// search; with one, Dijkstra's search, or Bellman-Ford's under the method "bellman-ford". The
// multigraphs are searched on their simple projections (by weight: the lightest parallel edge per
// pair; a MultiDiGraph by Dijkstra's on its shared least-weight adjacency when that serves).
// Attribute edits made through the live dicts are pushed into the store before weights are read.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "algorithms/paths/all_paths.hpp"
#include "algorithms/paths/path_weights.hpp"
#include "python/algorithms/bellman_ford_outcomes.hpp"
#include "algorithms/shortest_paths/multidigraph_adjacency.hpp"
#include "classes/multidigraph_store.hpp"
#include "python/algorithms/multidigraph_weight_cache.hpp"
#include "python/algorithms/path_lists.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using qvx::algo::IndexPath;

// Chooses between the directed and undirected kernels at compile time. Any store type other than
// DiGraph takes the undirected branch.
template <class Store>
constexpr bool kDirectedStore = std::is_same_v<Store, qvx_classes::DiGraph>;

// Shared by two cases, a target that is not in the graph and a search that found no path, so both
// raise the same GraphNoPath. The message shows the caller's own object, not its string key.
[[noreturn]] void target_unreachable(PyObject* target) {
  std::string m = "Target ";
  m.append(py::str_of(target)).append(" cannot be reached from given sources");
  qvx::throw_error(ErrorKind::GraphNoPath, std::move(m));
}

// The two ends as dense indices of the searched store, which holds every node of the graph.
template <class Store>
std::pair<std::uint64_t, std::uint64_t> ends_in(const Store& store, const std::string& s, const std::string& t) {
  const auto a = store.node_table().index_of(s);
  const auto b = store.node_table().index_of(t);
  // The caller has already checked both keys against the graph, so a miss here means the graph and
  // the searched store disagree. That is an internal failure, not a user error.
  if (!a || !b) qvx::internal_failure("searched store lacks a node of the graph");
  return {*a, *b};
}

PyObject* all_shortest_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("all_shortest_paths",
                                 {{"g", true}, {"source", true}, {"target", true}, {"weight"}, {"method"}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::optional<std::string> weight;
    if (a.has(3)) weight = std::string(py::arg_str(a[3], "weight"));
    std::optional<std::string_view> method;
    if (a.has(4)) method = py::arg_str(a[4], "method");
    // Only a weighted search reads edge attributes, so only it pays for pushing the pending edits
    // first.
    GraphRef g = weight ? extract_synced_graph_ref(a[0], AttrSync::Edges) : extract_graph_ref(a[0]);
    const std::string source = node_key_to_string(a[1]);
    const std::string target = node_key_to_string(a[2]);
    // Without a weight the search is breadth-first whatever the method says, and this name then
    // affects no more than the wording below. A weight with no method gives "dijkstra".
    const std::string_view effective = method ? *method : (weight ? "dijkstra" : "unweighted");
    if (!g.has_node_key(source)) {
      // For a missing node 7, an unweighted call reads "Source 7 not in G", and a weighted call
      // with the default method reads "Node 7 is not found in the graph".
      std::string m = !weight || effective == "unweighted" ? "Source " : "Node ";
      m.append(py::str_of(a[1]))
          .append(!weight || effective == "unweighted" ? " not in G" : " is not found in the graph");
      qvx::throw_error(ErrorKind::NodeNotFound, std::move(m));
    }
    // The source is checked first, so when both ends are missing the error is NodeNotFound for the
    // source.
    if (!g.has_node_key(target)) target_unreachable(a[2]);

    if (!weight) {
      return with_path_store(g, [&](const auto& store) {
        const auto [s, t] = ends_in(store, source, target);
        std::vector<IndexPath> paths;
        {
          // The lock is released for the kernel alone. The block ends before the result is
          // inspected, because raising and building lists need the lock again.
          py::ReleaseGil nogil;
          paths = qvx::algo::all_shortest_paths_bfs(store, s, t);
        }
        if (paths.empty()) target_unreachable(a[2]);
        return index_paths_to_py(g, store.node_table(), paths).release();
      });
    }
    const bool bellman_ford = effective == "bellman-ford";
    if (!bellman_ford && g.multidigraph_state() != nullptr) {
      // The shared least-weight adjacency, when it serves, holds the rows the projection would.
      if (const qvx::algo::SharedWeightedAdjacency adj =
              cached_multidigraph_weighted_adjacency(*g.multidigraph_state(), *weight)) {
        // The search returns indices of the adjacency, but the nodes are looked up in the
        // multigraph store's table, so both must number the nodes alike.
        const qvx_classes::NodeTable& nodes = g.multidigraph_store()->node_table();
        const auto s = adj->index_of(source);
        const auto t = adj->index_of(target);
        if (!s || !t) qvx::internal_failure("searched adjacency lacks a node of the graph");
        std::vector<IndexPath> paths;
        {
          py::ReleaseGil nogil;
          paths = qvx::algo::all_shortest_paths_dijkstra_cached(*adj, *s, *t);
        }
        if (paths.empty()) target_unreachable(a[2]);
        return index_paths_to_py(g, nodes, paths).release();
      }
    }
    return with_weighted_path_store(g, *weight, bellman_ford, [&](const auto& store) {
      using Store = std::remove_cvref_t<decltype(store)>;
      const auto [s, t] = ends_in(store, source, target);
      const qvx::algo::EdgeWeightFn reader = qvx::algo::path_weight_reader(store, *weight, bellman_ford);
      std::vector<IndexPath> paths;
      // Declared outside the lambda so that the outcome outlives it and is judged with the lock
      // held.
      bool negative_cycle = false;
      // The lock is released inside the wrapped lambda, so an exception from a kernel retakes it
      // while unwinding, before the wrapper sees the exception.
      refusing_unusable_weights(g, store, *weight, [&] {
        py::ReleaseGil nogil;
        if (bellman_ford) {
          qvx::algo::BellmanFordPaths found;
          // A compile-time branch, so each store type is compiled only against the kernel that
          // accepts it.
          if constexpr (kDirectedStore<Store>)
            found = qvx::algo::all_shortest_paths_bellman_ford_directed(store, s, t, reader);
          else
            found = qvx::algo::all_shortest_paths_bellman_ford(store, s, t, reader);
          negative_cycle = found.negative_cycle;
          paths = std::move(found.paths);
        } else if constexpr (kDirectedStore<Store>) {
          paths = qvx::algo::all_shortest_paths_dijkstra_directed(store, s, t, reader);
        } else {
          paths = qvx::algo::all_shortest_paths_dijkstra(store, s, t, reader);
        }
      });
      // Tested before the empty check, so that a negative cycle is not reported as an unreachable
      // target.
      if (negative_cycle) throw negative_cycle_error();
      if (paths.empty()) target_unreachable(a[2]);
      // The indices belong to the searched store, possibly a projection, so its own node table
      // must translate them.
      return index_paths_to_py(g, store.node_table(), paths).release();
    });
  });
}

// ---- registration ----
PyMethodDef kAllShortestPathFunctions[] = {
    {"all_shortest_paths", py::as_cfunction(&all_shortest_paths), METH_FASTCALL | METH_KEYWORDS,
     "all_shortest_paths(g, source, target, weight=None, method=None)\n--\n\n"
     "Return every shortest path from source to target as a list of node lists."},
};
// Constructed during static initialization, which is when the table is handed to the registry.
const FunctionTableRegistration kRegisterAllShortestPathFunctions(kAllShortestPathFunctions);

}  // namespace
}  // namespace qvx::python
