// Whole-graph predicates and counts: density, emptiness, path, regularity, tournament and weight
// presence.

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "algorithms/structure/structure.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/worded_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;

// These entry points answer yes/no and ratio questions about a whole graph. Each one binds its
// arguments to its signature, takes a GraphRef, turns away graph kinds it does not handle, and
// asks a store or a kernel for the answer, with kernel calls made inside without_gil. The simple
// stores hold one edge per node pair, so where parallel edges change the answer a multigraph's own
// store is consulted or the folding is controlled. Python reaches the functions through the table
// at the end.
const py::Signature kDensitySig("density", {{"g", true}});
const py::Signature kIsEmptySig("is_empty", {{"g", true}});
const py::Signature kIsPathSig("is_path", {{"g", true}});
const py::Signature kIsRegularSig("is_regular", {{"g", true}});
const py::Signature kIsKRegularSig("is_k_regular", {{"g", true}, {"k", true}});
const py::Signature kIsTournamentSig("is_tournament", {{"g", true}});
const py::Signature kIsWeightedSig("is_weighted", {{"g", true}, {"weight"}});

// Compares every entry with the first. An empty vector gives true and never touches front(),
// because the lambda is not run; is_regular therefore rejects empty graphs before it calls this.
bool all_equal(const std::vector<std::uint64_t>& v) {
  return std::all_of(v.begin(), v.end(), [&](std::uint64_t x) { return x == v.front(); });
}

PyObject* density(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kDensitySig, args, nargs, kwnames);
    const CountView v = count_view(g);
    const std::uint64_t n = v.nodes();
    // Below two nodes there are no pairs: the divisor would be zero, and for n = 0 the unsigned n
    // - 1 would wrap round.
    if (n < 2) return py_float(0.0);
    // A multigraph's parallel edges are edges of their own.
    const double m = static_cast<double>(g.multigraph_store()     ? g.multigraph_store()->edge_count()
                                         : g.multidigraph_store() ? g.multidigraph_store()->edge_count()
                                                                  : v.edges());
    // Both factors become doubles before the multiplication, so a large node count cannot overflow
    // 64-bit arithmetic.
    const double pairs = static_cast<double>(n) * static_cast<double>(n - 1);
    // The divisor counts ordered pairs, which names each undirected pair twice, so undirected
    // edges are doubled to match. With 4 nodes and 3 edges there are 12 pairs: 3 / 12 = 0.25
    // directed, 6 / 12 = 0.5 undirected.
    return py_float(v.directed ? m / pairs : (m + m) / pairs);
  });
}

PyObject* is_empty(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kIsEmptySig, args, nargs, kwnames);
    const CountView v = count_view(g);
    // Folding parallel edges can lower the count but cannot bring it to zero, so the view's count
    // is enough for a multigraph too.
    return py_bool(without_gil([&] { return v.edges() == 0; }));
  });
}

PyObject* is_path(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kIsPathSig, args, nargs, kwnames);
    // This has to precede undirected(), which also serves directed graphs by dropping their
    // directions, as is_bipartite uses it.
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    // Two parallel edges are a cycle, which no path has.
    if (store.node_count() > 0 && g.has_parallel_edges()) return py_bool(false);
    // A graph without nodes skips the parallel-edge test, so its answer comes from the kernel
    // alone.
    return py_bool(without_gil([&] { return algo::is_path_kernel(store); }));
  });
}

PyObject* is_regular(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kIsRegularSig, args, nargs, kwnames);
    // With no nodes there is no degree to compare, and all_equal would report an empty list as
    // regular.
    if (own_node_count(g) == 0) qvx::throw_error(ErrorKind::GraphPointlessConcept, "Graph has no nodes.");
    // A MultiDiGraph is judged by its arcs, as a DiGraph is: its undirected form would call the
    // transitive triangle a -> b -> c, a -> c regular.
    // A multigraph's degrees count its parallel edges apart.
    if (const qvx_classes::MultiGraph* m = g.multigraph_store()) return py_bool(all_equal(qvx_classes::multigraph_degrees(*m)));
    if (const qvx_classes::MultiDiGraph* m = g.multidigraph_store()) {
      const qvx_classes::DirectedDegrees d = qvx_classes::multidigraph_degrees(*m);
      // Each list must be constant by itself. The transitive triangle has in-degrees 0, 1, 2 and
      // out-degrees 2, 1, 0, so it fails here, although every node has degree 2 once directions
      // are dropped.
      return py_bool(all_equal(d.in) && all_equal(d.out));
    }
    // Both multigraph kinds have returned by now, so the kernels below see only simple graphs.
    if (g.is_directed()) {
      const qvx_classes::DiGraph& store = directed_view(g);
      return py_bool(without_gil([&] { return algo::is_regular_directed(store); }));
    }
    const qvx_classes::Graph& store = g.undirected();
    return py_bool(without_gil([&] { return algo::is_regular_undirected(store); }));
  });
}

PyObject* is_k_regular(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kIsKRegularSig, args, nargs, kwnames, a);
    // k is converted before the graph is extracted, so a bad k is reported first. It is read as
    // signed so that a negative value reaches the test below.
    const std::int64_t k = py::arg_i64_named(a[1], "k");
    GraphRef g = extract_graph_ref(a[0]);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    // No node has a negative degree, so only a graph without nodes passes. The test must stay
    // ahead of the casts to unsigned, where -1 would become the largest 64-bit value.
    if (k < 0) return py_bool(store.node_count() == 0);
    if (const qvx_classes::MultiGraph* m = g.multigraph_store()) {
      const std::vector<std::uint64_t> deg = qvx_classes::multigraph_degrees(*m);
      // Two nodes joined by three parallel edges have degree 3 each and pass for k = 3; in the
      // folded store they would have degree 1. An empty degree list passes for any k that gets
      // here.
      return py_bool(std::all_of(deg.begin(), deg.end(), [k](std::uint64_t d) { return d == static_cast<std::uint64_t>(k); }));
    }
    return py_bool(without_gil([&] { return algo::is_k_regular_kernel(store, static_cast<std::uint64_t>(k)); }));
  });
}

PyObject* is_tournament(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kIsTournamentSig, args, nargs, kwnames);
    // A MultiDiGraph is directed and would get past refuse_undirected, so it needs a refusal of
    // its own. A MultiGraph gets the undirected message instead.
    if (g.kind() == GraphKind::MultiDiGraph)
      qvx::throw_error(ErrorKind::GraphNotImplemented, "is_tournament is not defined for multigraphs.");
    refuse_undirected(g, ErrorKind::GraphNotImplemented, "is_tournament is not defined for undirected graphs.");
    // The two refusals leave only a DiGraph, which is why the pointer is dereferenced without a
    // null test.
    const qvx_classes::DiGraph& store = *g.digraph_store();
    return py_bool(without_gil([&] { return algo::is_tournament_kernel(store); }));
  });
}

PyObject* is_weighted(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kIsWeightedSig, args, nargs, kwnames, a);
    // Only an empty slot takes the default name; any object in it goes through arg_str. The owned
    // string must outlive the fold's lambda and the kernel, which both use it by reference.
    const std::string key(a.slot[1] == nullptr ? std::string_view("weight") : py::arg_str(a[1], "weight"));
    // The store answers, so edits made through the live dicts are pushed into it first.
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    refuse_directed(g);
    // Every parallel edge must carry the attribute: a pair stands for one of its edges that lacks it.
    const qvx_classes::Graph& store =
        g.is_multigraph()
            ? g.undirected_folded(qvx_classes::weight_fold(
                  qvx_classes::ParallelFold::Min, key,
                  [&key](const qvx::runtime::AttrMap* attrs) -> std::optional<double> {
                    // Presence scores 1.0 and absence 0.0, so Min prefers an edge without the key.
                    // Three parallel edges scoring 1.0, 0.0, 1.0 fold to the second, and the
                    // kernel then finds the attribute missing. A null map counts as absence.
                    return attrs != nullptr && attrs->get(key) != nullptr ? 1.0 : 0.0;
                  }))
            : g.undirected();
    return py_bool(without_gil([&] { return algo::is_weighted_kernel(store, key); }));
  });
}

// CPython takes the text before each "--" as the function's signature for help() and inspect, so
// it has to be kept in step with the py::Signature objects above.
PyMethodDef kStructurePredicateFunctions[] = {
    {"density", py::as_cfunction(&density), METH_FASTCALL | METH_KEYWORDS,
     "density(g)\n--\n\nEdges over node pairs (ordered pairs for a directed graph); 0.0 below two nodes."},
    {"is_empty", py::as_cfunction(&is_empty), METH_FASTCALL | METH_KEYWORDS,
     "is_empty(g)\n--\n\nWhether the graph has no edges."},
    {"is_path", py::as_cfunction(&is_path), METH_FASTCALL | METH_KEYWORDS,
     "is_path(g)\n--\n\nWhether an undirected graph is a path graph."},
    {"is_regular", py::as_cfunction(&is_regular), METH_FASTCALL | METH_KEYWORDS,
     "is_regular(g)\n--\n\nWhether every node has the first node's degree (in- and out-degree when directed)."},
    {"is_k_regular", py::as_cfunction(&is_k_regular), METH_FASTCALL | METH_KEYWORDS,
     "is_k_regular(g, k)\n--\n\nWhether every node of an undirected graph has degree k."},
    {"is_tournament", py::as_cfunction(&is_tournament), METH_FASTCALL | METH_KEYWORDS,
     "is_tournament(g)\n--\n\nWhether a DiGraph has exactly one arc between every two nodes and no self-loop."},
    {"is_weighted", py::as_cfunction(&is_weighted), METH_FASTCALL | METH_KEYWORDS,
     "is_weighted(g, weight='weight')\n--\n\nWhether every edge of an undirected graph carries the attribute."},
};

// The functions have internal linkage, so this static object, built when the module's code is
// loaded, is what makes them reachable.
const FunctionTableRegistration kRegisterStructurePredicates(kStructurePredicateFunctions);

}  // namespace

}  // namespace qvx::python
