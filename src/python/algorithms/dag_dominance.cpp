// Dominators and dominance frontiers from a start node, antichains, aperiodicity and the flow
// hierarchy of a directed graph (a MultiDiGraph on its directed projection). The kernels run with
// the lock released; the results show the graph's own node objects.

#include <Python.h>

#include <string>
#include <vector>

#include "algorithms/dag/dominance.hpp"
#include "classes/digraph_store.hpp"
#include "python/algorithms/dag_entry.hpp"
#include "python/convert/checked_node_key.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// Exposes five analyses of a directed graph to Python as module functions. Each one binds its
// arguments, refuses an undirected graph, and picks the simple directed store while the
// interpreter lock is still held. The kernel then runs without the lock and returns plain
// positions, a number or a flag; positions are turned into node objects through Shown once the
// lock is back. The store is a reference obtained through the GraphRef, so that GraphRef has to
// stay alive until the kernel is done.
const py::Signature kIdomSig("immediate_dominators", {{"g", true}, {"start", true}});
const py::Signature kFrontierSig("dominance_frontiers", {{"g", true}, {"start", true}});
const py::Signature kAntichainsSig("antichains", {{"g", true}});
const py::Signature kAperiodicSig("is_aperiodic", {{"g", true}});
const py::Signature kFlowHierarchySig("flow_hierarchy_rust", {{"g", true}});

// The graph refused when undirected, before `start` is looked at, then start's key.
struct StartArgs {
  GraphRef g;
  std::string start;
};
StartArgs start_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                     const char* refusal) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  GraphRef g = extract_graph_ref(a[0]);
  dag::require_directed(g, ErrorKind::GraphNotImplemented, refusal);
  std::string start = checked_node_key(a[1]);
  return {std::move(g), std::move(start)};
}

PyObject* immediate_dominators(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    auto [g, start] = start_args(kIdomSig, args, nargs, kwnames,
                                 "immediate_dominators is not defined for undirected graphs.");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    std::vector<std::uint64_t> idom;
    {
      // The inner braces end the release before Shown, the dict and the other Python calls below,
      // which need the lock. The result vector is declared outside them so that it survives.
      py::ReleaseGil nogil;
      idom = algo::immediate_dominators_kernel(s, start);
    }
    const dag::Shown shown(g);
    py::GcPause pause;
    py::Ref out = py::checked(PyDict_New());
    // idom is indexed by node position and holds positions. For arcs 0->1 and 1->2 with start 0 it
    // is {0, 0, 1}, which becomes {n0: n0, n1: n0, n2: n1}; a position holding kNoDominator gets
    // no key. PyDict_SetItem takes its own references, so the borrowed pointers from at() are
    // enough.
    for (std::uint64_t v = 0; v < idom.size(); ++v)
      if (idom[v] != algo::kNoDominator && PyDict_SetItem(out.get(), shown.at(v), shown.at(idom[v])) < 0)
        py::throw_already_set();
    return out.release();
  });
}

PyObject* dominance_frontiers(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    auto [g, start] = start_args(kFrontierSig, args, nargs, kwnames,
                                 "dominance_frontiers is not defined for undirected graphs.");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    algo::DominanceFrontiers df;
    {
      py::ReleaseGil nogil;
      df = algo::dominance_frontiers_kernel(s, start);
    }
    const dag::Shown shown(g);
    py::GcPause pause;
    py::Ref out = py::checked(PyDict_New());
    for (std::uint64_t v = 0; v < df.idom.size(); ++v) {
      // The dominator array decides who gets a key, so a reached node whose frontier is empty
      // still maps to an empty set, while an unreached one is absent.
      if (df.idom[v] == algo::kNoDominator) continue;
      py::Ref members = py::checked(PySet_New(nullptr));
      // For the diamond 0->1, 0->2, 1->3, 2->3 from 0, nodes 1 and 2 each get {3}, and 0 and 3 get
      // empty sets.
      for (const std::uint64_t b : df.frontier(v))
        if (PySet_Add(members.get(), shown.at(b)) < 0) py::throw_already_set();
      if (PyDict_SetItem(out.get(), shown.at(v), members.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

PyObject* antichains(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = dag::graph_of(kAntichainsSig, args, nargs, kwnames);
    dag::require_directed(g, ErrorKind::GraphNotImplemented, "antichains is not defined for undirected graphs.");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    std::vector<std::vector<std::uint64_t>> chains;
    {
      py::ReleaseGil nogil;
      // The result can grow exponentially: n nodes without arcs have 2^n antichains, so three
      // isolated nodes already give 8 lists.
      chains = algo::antichains_kernel(s);
    }
    const dag::Shown shown(g);
    py::GcPause pause;  // one list per antichain, none of them garbage
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(chains.size())));
    for (std::size_t k = 0; k < chains.size(); ++k) {
      // PyList_SET_ITEM steals the reference, hence release(). Slots not yet filled are null,
      // which list deallocation accepts if shown_list throws midway.
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), dag::shown_list(shown, chains[k]).release());
      std::vector<std::uint64_t>().swap(chains[k]);  // the copies go as their lists are made
    }
    return out.release();
  });
}

PyObject* is_aperiodic(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = dag::graph_of(kAperiodicSig, args, nargs, kwnames);
    dag::require_directed(g, ErrorKind::GraphNotImplemented, "is_aperiodic is not defined for undirected graphs.");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    bool aperiodic = true;
    {
      py::ReleaseGil nogil;
      // Cycles of length 2 and 3 through one node have gcd 1 and give True; a lone 3-cycle has gcd
      // 3 and gives False. An acyclic graph has no component to test, so it gives True.
      aperiodic = algo::is_aperiodic_kernel(s);
    }
    return Py_NewRef(aperiodic ? Py_True : Py_False);
  });
}

PyObject* flow_hierarchy_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = dag::graph_of(kFlowHierarchySig, args, nargs, kwnames);
    // Refused with GraphError, unlike the other four functions here, which use
    // GraphNotImplemented; callers that catch by kind see the difference.
    dag::require_directed(g, ErrorKind::GraphError, "flow_hierarchy requires a DiGraph");
    const qvx_classes::DiGraph& s = dag::simple_store(g);
    double h = 1.0;
    {
      py::ReleaseGil nogil;
      h = algo::flow_hierarchy_kernel(s);
    }
    return py::checked(PyFloat_FromDouble(h)).release();
  });
}

// The flags must match the (self, args, nargs, kwnames) form of the functions, since the
// interpreter chooses how to call each pointer by its flags alone.
PyMethodDef kDagDominanceFunctions[] = {
    {"antichains", py::as_cfunction(&antichains), METH_FASTCALL | METH_KEYWORDS,
     "antichains(g)\n--\n\nEvery set of nodes no two of which a directed path joins, the empty one first, each "
     "followed by its extensions by later nodes; members in node order."},
    {"dominance_frontiers", py::as_cfunction(&dominance_frontiers), METH_FASTCALL | METH_KEYWORDS,
     "dominance_frontiers(g, start)\n--\n\nThe dominance frontier of every node reached from start, as sets; {} "
     "when start is not a node."},
    {"flow_hierarchy_rust", py::as_cfunction(&flow_hierarchy_rust), METH_FASTCALL | METH_KEYWORDS,
     "flow_hierarchy_rust(g)\n--\n\nThe fraction of edges on no cycle; 1.0 without edges."},
    {"immediate_dominators", py::as_cfunction(&immediate_dominators), METH_FASTCALL | METH_KEYWORDS,
     "immediate_dominators(g, start)\n--\n\nThe immediate dominator of every node reached from start (start its "
     "own); {} when start is not a node."},
    {"is_aperiodic", py::as_cfunction(&is_aperiodic), METH_FASTCALL | METH_KEYWORDS,
     "is_aperiodic(g)\n--\n\nWhether the cycle lengths of every strong component of two or more nodes have gcd 1."},
};

const FunctionTableRegistration kRegisterDagDominance(kDagDominanceFunctions);

}  // namespace

}  // namespace qvx::python
