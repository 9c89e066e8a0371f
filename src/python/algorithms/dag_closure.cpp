// Transitive closure and reduction as new DiGraphs over the input's node objects, and the
// multidigraph closure's fast path, which copies the MultiDiGraph with its mirrors and adds the
// closure's new edges in one batch (None where the Python layer builds the closure itself).

#include <Python.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/dag/dag.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "python/algorithms/dag_entry.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// Builds new graph objects from reachability results. For closure and reduction a kernel runs over
// a directed store with the interpreter lock released; the closure comes back as a finished store
// to be wrapped, while the reduction comes back as position pairs from which a graph is assembled.
// The multigraph route keeps the lock, tests whether it applies both before and after syncing
// attributes, then adds the missing edges to a copy. Position pairs index the live node names of
// the store they were computed from, so that store must not change in between.
const py::Signature kClosureSig("transitive_closure", {{"g", true}, {"reflexive"}});
const py::Signature kReductionSig("transitive_reduction", {{"g", true}});
const py::Signature kMultiClosureSig("multidigraph_transitive_closure", {{"g", true}});

PyObject* transitive_closure(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kClosureSig, args, nargs, kwnames, a);
    // An omitted flag means false; a passed value has to get through the bool check.
    const bool reflexive = a[1] != nullptr && py::arg_bool(a[1], "reflexive");
    GraphRef g = extract_graph_ref(a[0]);
    dag::require_directed(g, ErrorKind::GraphNotImplemented,
                          "transitive_closure is not defined for undirected graphs.");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    // The optional lets the result be constructed inside the block without the lock and still be
    // there after it.
    std::optional<qvx_classes::DiGraph> closure;
    {
      py::ReleaseGil nogil;
      closure.emplace(algo::transitive_closure_kernel(s, reflexive));
    }
    // The finished store is moved, not copied. The input graph goes along because the new graph
    // shows its node objects.
    return py_digraph_from_native(std::move(*closure), g).release();
  });
}

// The reduction re-added node by node and edge by edge to an empty graph with a copy of the input's
// policy, as a user would build it: one record per node and per edge, a new dict for each.
py::Ref reduction_graph(const GraphRef& g, const qvx_classes::DiGraph& s, const algo::PositionPairs& edges) {
  auto state = std::make_unique<PyDiGraph>(s.runtime_policy().clone());
  // These are views into the input's node table, so s has to stay alive and unchanged until the
  // loops are done. An edge's positions index this list.
  const std::vector<std::string_view> names = s.node_table().live_names();
  py::GcPause pause;  // one dict per node and per edge, none of them garbage
  state->node_key_map.reserve(names.size());
  for (std::string_view name : names) {
    // Maps the store's string key to the object the input graph shows for that node, so the result
    // presents the same node objects.
    state->node_key_map.try_emplace(name, g.node_display(name));
    // A fresh empty dict: node attributes of the input are not carried over.
    py::Ref d = py::checked(PyDict_New());
    state->inner.add_node(name, {});
    // Follows add_node because the slot exists only once the node is in the store.
    if (auto slot = state->slot_of(name)) state->node_dicts.put(*slot, d.get());
  }
  for (const auto& [u, v] : edges) {
    // With names a, b, c the pair (0, 2) adds the edge a to c. It starts without attributes,
    // whatever the input's edge carried.
    state->inner.add_edge(names[u], names[v], {});
    // Dicts are filed by edge position, which can be asked for only after the edge has been added.
    const auto pos = state->inner.edge_position(names[u], names[v]);
    if (!pos) qvx::internal_failure("an added edge is in the store");
    py::Ref d = new_edge_attr_dict(state->edge_attr_watch);
    // Whatever dict was filed at this position before comes back as an owned reference, and the
    // Ref drops it at the end of the round.
    py::Ref old = state->edge_dicts.put(*pos, d.get());
  }
  // The new Python object takes ownership of the state, so nothing may use it afterwards.
  return new_digraph_object(digraph_type(), std::move(state));
}

PyObject* transitive_reduction(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = dag::graph_of(kReductionSig, args, nargs, kwnames);
    dag::require_directed(g, ErrorKind::GraphNotImplemented,
                          "transitive_reduction is not defined for undirected graphs.");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    std::optional<algo::PositionPairs> edges;
    {
      py::ReleaseGil nogil;
      edges = algo::transitive_reduction_edges(s);
    }
    // No value means the graph has a cycle. An empty list is a valid answer: a DAG without edges
    // reduces to its nodes alone.
    if (!edges)
      qvx::throw_error(ErrorKind::GraphError, "transitive_reduction is not uniquely defined for graphs with cycles.");
    return reduction_graph(g, s, *edges).release();
  });
}

// The state is null for anything but a MultiDiGraph, which must be tested first. The second
// condition rules out graphs whose rows show other node objects.
bool fast_path_applies(const GraphRef& g) {
  const PyMultiDiGraph* s = g.multidigraph_state();
  return s != nullptr && s->row_overrides_empty();
}

PyObject* multidigraph_transitive_closure(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kMultiClosureSig, args, nargs, kwnames, a);
    // Where the fast path does not apply nothing is touched, not even by a sync.
    if (!fast_path_applies(extract_graph_ref(a[0]))) Py_RETURN_NONE;
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::NodesAndEdges);
    // The synced extraction returns a new reference, so the condition is asked again before its
    // state is dereferenced below.
    if (!fast_path_applies(g)) Py_RETURN_NONE;
    PyMultiDiGraph& s = *g.multidigraph_state();
    const std::uint64_t n = s.inner.node_count();
    // An empty graph skips the snapshot and simply has no new pairs; the steps below then amount
    // to a plain copy.
    const algo::PositionPairs pairs =
        n == 0 ? algo::PositionPairs{} : algo::multidigraph_closure_new_pairs(*s.inner.csr_snapshot(), n);
    const std::vector<std::string_view> names = s.inner.node_table().live_names();
    std::vector<qvx_classes::MultiDiGraph::KeyedEdgeItem> items;
    items.reserve(pairs.size());
    // The strings are copied because names holds views into the input. Key 0 cannot clash, since
    // the pairs are those no edge joins yet: for a to b to c the one new item is a to c with key
    // 0.
    for (const auto& [u, v] : pairs) items.push_back({std::string(names[u]), std::string(names[v]), 0, {}});
    // The copy is made before any edge is added, so the closure's edges never reach the input
    // graph.
    auto out = multi_copies::full_copy_state(s, false);
    // The edges go into the inner store alone; unlike in reduction_graph, no Python dict is filed
    // for them here.
    out->inner.extend_keyed_edges_with_attrs_unrecorded(std::move(items));
    return new_binding_object(py::type_object(py::ClassId::MultiDiGraph), std::move(out)).release();
  });
}

// The Python layer relies on None from the first entry as a signal to build the closure itself, so
// that return is part of its contract.
PyMethodDef kDagClosureFunctions[] = {
    {"multidigraph_transitive_closure", py::as_cfunction(&multidigraph_transitive_closure),
     METH_FASTCALL | METH_KEYWORDS,
     "multidigraph_transitive_closure(g)\n--\n\nA copy of a MultiDiGraph with one new edge (key 0) for every "
     "pair a path joins and no edge does; None for other graphs and for rows showing other node objects."},
    {"transitive_closure", py::as_cfunction(&transitive_closure), METH_FASTCALL | METH_KEYWORDS,
     "transitive_closure(g, reflexive=False)\n--\n\nA new DiGraph with an edge from every node to every node it "
     "reaches."},
    {"transitive_reduction", py::as_cfunction(&transitive_reduction), METH_FASTCALL | METH_KEYWORDS,
     "transitive_reduction(g)\n--\n\nA new DiGraph keeping only the edges of a DAG that no other path implies."},
};

// Registers the table through its constructor, so the object has to exist even though no code
// names it.
const FunctionTableRegistration kRegisterDagClosure(kDagClosureFunctions);

}  // namespace

}  // namespace qvx::python
