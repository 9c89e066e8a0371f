// Neighbourhood and self-loop queries: non-edges, non-neighbours, common neighbours, self-loop edges
// and nodes, and all neighbours of a node of a directed graph.

#include <Python.h>

#include <string>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/structure/structure.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;

// The parameter order fixes the slots that py::bind fills: a[0] is the graph, and a[1] and a[2]
// are the node arguments. A change here must be matched by the Bound size and the indices in the
// function that uses the signature.
const py::Signature kNonEdgesSig("non_edges", {{"g", true}});
const py::Signature kNonNeighborsSig("non_neighbors", {{"g", true}, {"v", true}});
const py::Signature kCommonNeighborsSig("common_neighbors", {{"g", true}, {"u", true}, {"v", true}});
const py::Signature kSelfloopEdgesSig("selfloop_edges_rust", {{"g", true}});
const py::Signature kNodesWithSelfloopsSig("nodes_with_selfloops_rust", {{"g", true}});
const py::Signature kAllNeighborsSig("all_neighbors_directed_rust", {{"g", true}, {"node", true}});

// What one listed pair holds: the native pair, the tuple, and its place in the list.
constexpr std::uint64_t kPairBytes = sizeof(algo::DenseIndexPair) + 64 + sizeof(PyObject*);

// The pairs are counted first, checked against memory, then listed as dense indices and turned
// into tuples. Directed graphs count ordered pairs, undirected ones unordered pairs, so each
// branch needs its own counter and kernel.
PyObject* non_edges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kNonEdgesSig, args, nargs, kwnames);
    std::vector<algo::DenseIndexPair> pairs;
    // The list can hold n^2 pairs: refused before anything is reserved when it cannot fit.
    if (g.is_directed()) {
      const qvx_classes::DiGraph& store = directed_view(g);
      // The block is one column of pairs. With 8-byte pointers a pair costs 16 + 64 + 8 = 88
      // bytes, so a count of 1,000,000 asks for about 88 MB. The check must stay ahead of the
      // kernel, which builds the whole vector.
      algo::check_dense_block_fits(algo::non_arc_count(store), 1, kPairBytes, "non_edges");
      pairs = algo::non_edges_directed_kernel(store);
    } else {
      const qvx_classes::Graph& store = g.undirected();
      algo::check_dense_block_fits(algo::non_edge_count(store), 1, kPairBytes, "non_edges");
      pairs = without_gil([&] { return algo::non_edges_kernel(store); });
    }
    // The interpreter lock is held again here, as building the list touches reference counts. The
    // list takes its own reference to each node object, so it can outlive the temporary
    // DenseDisplay.
    return pair_list(DenseDisplay(g), pairs).release();
  });
}

PyObject* non_neighbors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kNonNeighborsSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // Refusing before the node is converted means a directed graph gets the same error whatever v
    // is.
    refuse_directed(g);
    // The key is an owned string, so the kernel can search for it without the interpreter lock and
    // without touching the Python object.
    const std::string key = node_key_to_string(a[1]);
    const qvx_classes::Graph& store = g.undirected();
    const std::vector<std::uint64_t> found = without_gil([&] { return algo::non_neighbors_kernel(store, key); });
    return node_list(DenseDisplay(g), found).release();
  });
}

PyObject* common_neighbors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kCommonNeighborsSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    refuse_directed(g);
    const std::string u = node_key_to_string(a[1]);
    const std::string v = node_key_to_string(a[2]);
    // Both keys are converted before either is looked up, so a v that cannot be converted is
    // reported ahead of a u that is absent. When both are absent, u is the one reported.
    require_node_in_graph_ref(g, u, a[1], "Node");
    require_node_in_graph_ref(g, v, a[2], "Node");
    const qvx_classes::Graph& store = g.undirected();
    const std::vector<std::uint64_t> found = without_gil([&] { return algo::common_neighbors_kernel(store, u, v); });
    return node_list(DenseDisplay(g), found).release();
  });
}

// Reuses the self-loop node search and doubles each index: looped nodes 0 and 3 become (0, 0) and
// (3, 3). A MultiGraph is read through its simple form, so parallel loops at one node give a
// single pair.
PyObject* selfloop_edges_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kSelfloopEdgesSig, args, nargs, kwnames);
    const qvx_classes::Graph& store = g.undirected();
    const std::vector<std::uint64_t> looped = without_gil([&] { return algo::nodes_with_selfloops_kernel(store); });
    std::vector<algo::DenseIndexPair> pairs;
    pairs.reserve(looped.size());
    for (std::uint64_t i : looped) pairs.emplace_back(i, i);
    return pair_list(DenseDisplay(g), pairs).release();
  });
}

PyObject* nodes_with_selfloops_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kNodesWithSelfloopsSig, args, nargs, kwnames);
    std::vector<std::uint64_t> looped;
    // Taken by a DiGraph alone, which is read from its own store. A MultiDiGraph has no such store
    // and goes through undirected() with the other kinds; a self-loop joins a node to itself, so
    // direction does not affect the answer.
    if (const qvx_classes::DiGraph* d = g.digraph_store()) {
      looped = algo::nodes_with_selfloops_directed(*d);
    } else {
      const qvx_classes::Graph& store = g.undirected();
      looped = without_gil([&] { return algo::nodes_with_selfloops_kernel(store); });
    }
    return node_list(DenseDisplay(g), looped).release();
  });
}

PyObject* all_neighbors_directed_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kAllNeighborsSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    // The gate tests direction only, so a MultiDiGraph passes as well and is read below through
    // its simple directed projection.
    refuse_undirected(g, ErrorKind::GraphError, "requires DiGraph");
    const std::string key = node_key_to_string(a[1]);
    const qvx_classes::DiGraph& store = directed_view(g);
    const std::vector<std::uint64_t> found =
        without_gil([&] { return algo::all_neighbors_directed_kernel(store, key); });
    return node_list(DenseDisplay(g), found).release();
  });
}

// METH_FASTCALL with METH_KEYWORDS must match the four-parameter form of the functions above. The
// text before "--" in each docstring is what the interpreter exposes as the signature, so it has
// to keep that layout and follow the parameter names.
PyMethodDef kStructureNeighbourhoodFunctions[] = {
    {"non_edges", py::as_cfunction(&non_edges), METH_FASTCALL | METH_KEYWORDS,
     "non_edges(g)\n--\n\nThe node pairs without an edge, in node order (ordered pairs for a directed graph)."},
    {"non_neighbors", py::as_cfunction(&non_neighbors), METH_FASTCALL | METH_KEYWORDS,
     "non_neighbors(g, v)\n--\n\nThe nodes neither v nor adjacent to it, in node key order."},
    {"common_neighbors", py::as_cfunction(&common_neighbors), METH_FASTCALL | METH_KEYWORDS,
     "common_neighbors(g, u, v)\n--\n\nThe nodes adjacent to both u and v, in node key order."},
    {"selfloop_edges_rust", py::as_cfunction(&selfloop_edges_rust), METH_FASTCALL | METH_KEYWORDS,
     "selfloop_edges_rust(g)\n--\n\n(n, n) for each node with a self-loop, in node order."},
    {"nodes_with_selfloops_rust", py::as_cfunction(&nodes_with_selfloops_rust), METH_FASTCALL | METH_KEYWORDS,
     "nodes_with_selfloops_rust(g)\n--\n\nThe nodes carrying a self-loop, in node order."},
    {"all_neighbors_directed_rust", py::as_cfunction(&all_neighbors_directed_rust), METH_FASTCALL | METH_KEYWORDS,
     "all_neighbors_directed_rust(g, node)\n--\n\nSuccessors and predecessors of a node, each once, in node key "
     "order."},
};

// Registration is a side effect of constructing this object during static initialisation. It
// stands last because objects in one source file are initialised in order, so the signatures and
// the table are ready by then.
const FunctionTableRegistration kRegisterStructureNeighbourhood(kStructureNeighbourhoodFunctions);

}  // namespace

}  // namespace qvx::python
