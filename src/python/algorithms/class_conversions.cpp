// The native bodies of the copy constructors between classes: `graph_absorb_digraph(g, dg)`,
// `digraph_absorb_graph_bidirected(dg, g)` and `multigraph_absorb_graph(mg, g)`. The source is
// synced, then read under a shared borrow into contents staged apart (class_conversions.hpp); the
// target, an instance of its class free to be changed, takes them as `_qvx_absorb_copy` takes a
// copy: reset (counters one step on, stamped caches dropped), then adopt. False, with neither graph
// changed, whenever the source or the target is of another class or in use, or the source holds
// what the native path does not serve: the caller then takes its general path.

#include <Python.h>

#include <memory>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/class_conversions.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/digraph/digraph_copy.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

namespace {

// `stage(source state, store current)` gives the contents or none; `reset(target, policy)` empties
// the target for them.
template <class Src, class Dst, class Stage, class Reset>
PyObject* absorb(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Stage&& stage,
                 Reset&& reset) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* target = a[0];
    PyObject* source = a[1];
    if (!is_binding<Src>(source)) Py_RETURN_FALSE;
    // A source held elsewhere cannot be synced: its live dicts are then converted instead.
    const bool synced = invoke_attr_sync(source, AttrSync::NodesAndEdges) == SyncOutcome::Done;
    auto* src = reinterpret_cast<BindingObject<Src>*>(source);
    if (!src->borrow.try_shared()) Py_RETURN_FALSE;
    struct ReleaseShared {
      py::BorrowFlag& f;
      ~ReleaseShared() { f.release_shared(); }
    } release_src{src->borrow};
    std::unique_ptr<Dst> built = stage(*src->state, synced);
    if (!built) Py_RETURN_FALSE;
    if (!is_binding<Dst>(target)) Py_RETURN_FALSE;
    auto* dst = reinterpret_cast<BindingObject<Dst>*>(target);
    if (!dst->borrow.try_exclusive()) Py_RETURN_FALSE;
    struct ReleaseExclusive {
      py::BorrowFlag& f;
      ~ReleaseExclusive() { f.release_exclusive(); }
    } release_dst{dst->borrow};
    Dst& s = *dst->state;
    reset(s, qvx::runtime::RuntimePolicy(built->inner.mode()));
    s.adopt_contents(*built);
    // The new edge dicts were filled beside the store, from dicts that Python code may have touched
    // meanwhile: the first native read takes them from the dicts.
    if (!s.edge_dicts.empty()) s.mark_mirror_dirty();
    Py_RETURN_TRUE;
  });
}

PyObject* graph_absorb_digraph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("graph_absorb_digraph", {{"g", true}, {"dg", true}});
  return absorb<PyDiGraph, PyGraph>(
      sig, args, nargs, kwnames,
      [](PyDiGraph& src, bool store_current) { return class_conversions::undirected_from_digraph(src, store_current); },
      [](PyGraph& s, qvx::runtime::RuntimePolicy p) { reset_for_state(s, std::move(p)); });
}

PyObject* digraph_absorb_graph_bidirected(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("digraph_absorb_graph_bidirected", {{"dg", true}, {"g", true}});
  return absorb<PyGraph, PyDiGraph>(sig, args, nargs, kwnames, class_conversions::bidirected_from_graph,
                                    [](PyDiGraph& s, qvx::runtime::RuntimePolicy p) { reset_for_state(s, std::move(p)); });
}

PyObject* multigraph_absorb_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("multigraph_absorb_graph", {{"mg", true}, {"g", true}});
  return absorb<PyGraph, PyMultiGraph>(
      sig, args, nargs, kwnames,
      [](PyGraph& src, bool store_current) { return class_conversions::keyed_from_graph(src, store_current); },
      [](PyMultiGraph& s, qvx::runtime::RuntimePolicy p) { multi_copies::reset_keyed_for_state(s, std::move(p)); });
}

PyMethodDef kClassConversionFunctions[] = {
    {"digraph_absorb_graph_bidirected", py::as_cfunction(&digraph_absorb_graph_bidirected),
     METH_FASTCALL | METH_KEYWORDS,
     "digraph_absorb_graph_bidirected(dg, g)\n--\n\n"
     "Fills the empty DiGraph dg with both arcs of every edge of the Graph g; False when declined."},
    {"graph_absorb_digraph", py::as_cfunction(&graph_absorb_digraph), METH_FASTCALL | METH_KEYWORDS,
     "graph_absorb_digraph(g, dg)\n--\n\n"
     "Fills the empty Graph g with the undirected copy of the DiGraph dg; False when declined."},
    {"multigraph_absorb_graph", py::as_cfunction(&multigraph_absorb_graph), METH_FASTCALL | METH_KEYWORDS,
     "multigraph_absorb_graph(mg, g)\n--\n\n"
     "Fills the empty MultiGraph mg with every edge of the Graph g under key 0; False when declined."},
};
const FunctionTableRegistration kRegisterClassConversionFunctions(kClassConversionFunctions);

}  // namespace

}  // namespace qvx::python
