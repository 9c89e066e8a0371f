// edge_bfs and edge_dfs: the edges reachable from a source in breadth-first or depth-first order,
// as (u, v) tuples of the graph's display objects; successor rows for the directed classes, and a
// multigraph's simple projection (parallel edges once, no keys). A source that is not a node gives
// an empty list.

#include <Python.h>

#include <string>
#include <string_view>

#include "algorithms/traversal/edge_traversals.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/traversal_call.hpp"
#include "python/algorithms/traversal_display.hpp"
#include "python/algorithms/traversal_rules.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

namespace {

algo::TreeEdges edges_on(const qvx_classes::Graph& g, std::string_view s, bool depth_first) {
  return depth_first ? algo::edge_dfs_kernel(g, s) : algo::edge_bfs_kernel(g, s);
}
algo::TreeEdges edges_on(const qvx_classes::DiGraph& g, std::string_view s, bool depth_first) {
  return depth_first ? algo::edge_dfs_kernel_directed(g, s) : algo::edge_bfs_kernel_directed(g, s);
}

PyObject* edge_traversal(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         bool depth_first) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const std::string key = node_key_to_string(a[1]);
    // Nothing is reachable from a node the graph lacks: no projection is built for it.
    if (!g.has_node_key(key)) return py::checked(PyList_New(0)).release();
    return with_traversal_state(g, [&](auto& s) -> PyObject* {
      using Rules = TraversalRules<std::remove_reference_t<decltype(s)>>;
      const auto& simple = Rules::simple_store(g, s);
      algo::TreeEdges edges;
      {
        py::ReleaseGil nogil;
        edges = edges_on(simple, key, depth_first);
      }
      to_own_indices(simple.node_table(), Rules::nodes(s), edges);
      return edge_tuple_list(edges, traversal_display_map(s, {}, std::nullopt, false));
    });
  });
}

const py::Signature kEdgeBfsSig("edge_bfs", {{"g", true}, {"source", true}});
const py::Signature kEdgeDfsSig("edge_dfs", {{"g", true}, {"source", true}});

PyObject* edge_bfs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return edge_traversal(kEdgeBfsSig, args, nargs, kwnames, false);
}

PyObject* edge_dfs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return edge_traversal(kEdgeDfsSig, args, nargs, kwnames, true);
}

// ---- registration, in the module's traversal block ----
PyMethodDef kEdgeTraversalFunctions[] = {
    {"edge_bfs", py::as_cfunction(&edge_bfs), METH_FASTCALL | METH_KEYWORDS, "edge_bfs(g, source)\n--\n\n"},
    {"edge_dfs", py::as_cfunction(&edge_dfs), METH_FASTCALL | METH_KEYWORDS, "edge_dfs(g, source)\n--\n\n"},
};
const FunctionTableRegistration kRegisterEdgeTraversalFunctions(kEdgeTraversalFunctions);

}  // namespace

}  // namespace qvx::python
