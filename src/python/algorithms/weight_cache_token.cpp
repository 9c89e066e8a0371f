// dijkstra_weight_cache_token(g): the state a weighted search's weights depend on, for the package's
// Python layer to key its weight tables by. It reads counters and flags only; it does not sync, as a
// sync would clear the very dirty flag it reports.

#include <Python.h>

#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// (nodes_seq, edges_seq, edges_dirty, completed edge syncs), after the pending write log was taken
// in, so that a write through a live dict shows as dirty at once.
template <class State>
PyObject* token_of(State& s) {
  s.drain_edge_attr_watch();
  const bool dirty = s.edges_dirty.load(std::memory_order_acquire);
  return Py_BuildValue("(KKOK)", static_cast<unsigned long long>(s.nodes_seq),
                       static_cast<unsigned long long>(s.edges_seq), dirty ? Py_True : Py_False,
                       static_cast<unsigned long long>(s.edge_flush_count));
}

PyObject* dijkstra_weight_cache_token(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("dijkstra_weight_cache_token", {{"g", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    PyObject* out = nullptr;
    if (PyGraph* s = g.graph_state()) out = token_of(*s);
    else if (PyDiGraph* s = g.digraph_state()) out = token_of(*s);
    else if (PyMultiDiGraph* s = g.multidigraph_state()) out = token_of(*s);
    else Py_RETURN_NONE;  // a MultiGraph keeps no token
    return py::checked(out).release();
  });
}

PyMethodDef kWeightCacheTokenFunctions[] = {
    {"dijkstra_weight_cache_token", py::as_cfunction(&dijkstra_weight_cache_token), METH_FASTCALL | METH_KEYWORDS,
     "dijkstra_weight_cache_token(g)\n--\n\n"
     "(nodes_seq, edges_seq, edges_dirty, sync count) of g, or None for a MultiGraph."},
};
const FunctionTableRegistration kRegisterWeightCacheTokenFunctions(kWeightCacheTokenFunctions);

}  // namespace

}  // namespace qvx::python
