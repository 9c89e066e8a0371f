// Planarity functions of the module: Euler's bound (necessary only), the exact left-right test,
// planar embeddings and Kuratowski subgraphs, all on the undirected simple form of any class, and
// the Euler-bound refusal of a plain `Graph`.

#include <Python.h>

#include <cstdint>
#include <optional>

#include "algorithms/planarity/planarity.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/graph_ref/graph_results.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gc_pause.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;

// Each entry point takes the single argument `g`; `graph_of` binds the call against the matching
// signature and yields the graph.
const py::Signature kIsPlanarSig("is_planar", {{"g", true}});
const py::Signature kIsPlanarLrSig("is_planar_lr", {{"g", true}});
const py::Signature kEmbeddingSig("planar_embedding_data", {{"g", true}});
const py::Signature kEulerRejectSig("planarity_euler_reject", {{"g", true}});
const py::Signature kKuratowskiSig("kuratowski_subgraph", {{"g", true}});

// The undirected simple form is asked for before the kernel runs inside without_gil, because it
// may be a cached projection that has to be reached while the lock is still held.
PyObject* is_planar(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kIsPlanarSig, args, nargs, kwnames);
    const qvx_classes::Graph& s = g.undirected();
    return py_bool(without_gil([&] { return algo::is_planar_kernel(s); }));
  });
}

// Same order of steps as is_planar with the exact kernel in place of the edge-count bound, so
// K3,3, which passes there, is answered False here.
PyObject* is_planar_lr(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kIsPlanarLrSig, args, nargs, kwnames);
    const qvx_classes::Graph& s = g.undirected();
    return py_bool(without_gil([&] { return algo::is_planar_lr_kernel(s); }));
  });
}

// The kernel answers with offsets and one flat neighbour array: the row of node v is
// neighbors[start[v]] up to, not including, neighbors[start[v + 1]]. With start {0, 2, 3, 4} and
// neighbors {1, 2, 0, 0}, node 0 gets [1, 2] and nodes 1 and 2 get [0] each. The order inside a
// row is the embedding itself and must be kept.
PyObject* planar_embedding_data(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kEmbeddingSig, args, nargs, kwnames);
    const qvx_classes::Graph& s = g.undirected();
    std::optional<algo::PlanarEmbeddingData> data = without_gil([&] { return algo::planar_embedding_data_kernel(s); });
    if (!data) Py_RETURN_NONE;
    const DenseDisplay shown(g);
    // The closing offset makes `start` one longer than the node count. It must be there even for a
    // graph without nodes, or this unsigned subtraction would wrap.
    const std::uint64_t n = data->start.size() - 1;
    py::GcPause pause;
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(n)));
    for (std::uint64_t v = 0; v < n; ++v) {
      const std::uint64_t lo = data->start[v], hi = data->start[v + 1];
      py::Ref row = py::checked(PyList_New(static_cast<Py_ssize_t>(hi - lo)));
      for (std::uint64_t i = lo; i < hi; ++i)
        PyList_SET_ITEM(row.get(), static_cast<Py_ssize_t>(i - lo), Py_NewRef(shown.at(data->neighbors[i])));
      // The row gives up its reference only once the tuple exists, so a failed allocation here
      // still frees it through `row`.
      PyObject* t = PyTuple_New(2);
      if (t == nullptr) py::throw_already_set();
      PyTuple_SET_ITEM(t, 0, Py_NewRef(shown.at(v)));
      PyTuple_SET_ITEM(t, 1, row.release());
      // If a later row throws, `out` frees the tuples stored so far; list deallocation accepts the
      // slots that are still null.
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(v), t);
    }
    return out.release();
  });
}

// False means only that the bound proves nothing. Just counts and self-loop lookups are read, so
// the lock is kept throughout.
PyObject* planarity_euler_reject(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kEulerRejectSig, args, nargs, kwnames);
    const qvx_classes::Graph* s = g.graph_store();
    if (s == nullptr) Py_RETURN_NONE;  // the Python layer answers the other classes
    const std::uint64_t n = s->node_count(), m = s->edge_count();
    // A simple planar graph with at least 3 nodes has at most 3n - 6 edges. K5 has n = 5 and m =
    // 10, above 9, so it goes on to the loop check; K3,3 has m = 9 against 12 and stops here. The
    // n < 3 test must come first: the bound does not hold there, and for n below 2 the unsigned 3
    // * n - 6 wraps.
    if (n < 3 || m <= 3 * n - 6) return py_bool(false);
    // A self-loop may be what pushes m over the bound: no proof then.
    for (std::uint64_t i = 0; i < n; ++i)
      if (s->has_edge_dense(i, i)) return py_bool(false);
    return py_bool(true);
  });
}

PyObject* kuratowski_subgraph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kKuratowskiSig, args, nargs, kwnames);
    const qvx_classes::Graph& s = g.undirected();
    // The kernel returns a graph of its own by value, so the Python objects can be built from it
    // after the lock is taken back.
    std::optional<qvx_classes::Graph> found = without_gil([&] { return algo::kuratowski_subgraph_kernel(s); });
    if (!found) Py_RETURN_NONE;
    // Policy cloned from the tested form, nodes and edges added one by one with their records,
    // every node shown as the argument's own object, every dict new and empty.
    return py_graph_from_native_with_operands(*found, g, g).release();
  });
}

PyMethodDef kPlanarityFunctions[] = {
    {"is_planar", py::as_cfunction(&is_planar), METH_FASTCALL | METH_KEYWORDS,
     "is_planar(g)\n--\n\nEuler's bound only, a necessary test: False proves g non-planar, True does not prove it "
     "planar (K3,3 passes). Self-loops are ignored; is_planar_lr is the exact test."},
    {"is_planar_lr", py::as_cfunction(&is_planar_lr), METH_FASTCALL | METH_KEYWORDS,
     "is_planar_lr(g)\n--\n\nWhether g is planar (the left-right test on its undirected simple form)."},
    {"planar_embedding_data", py::as_cfunction(&planar_embedding_data), METH_FASTCALL | METH_KEYWORDS,
     "planar_embedding_data(g)\n--\n\nNone when g is not planar, else [(node, neighbours clockwise), ...] in node "
     "order."},
    {"planarity_euler_reject", py::as_cfunction(&planarity_euler_reject), METH_FASTCALL | METH_KEYWORDS,
     "planarity_euler_reject(g)\n--\n\nTrue when Euler's bound alone proves a loopless Graph non-planar; None for "
     "the other classes."},
    {"kuratowski_subgraph", py::as_cfunction(&kuratowski_subgraph), METH_FASTCALL | METH_KEYWORDS,
     "kuratowski_subgraph(g)\n--\n\nNone when g is planar, else a new Graph holding an edge-minimal non-planar "
     "subgraph (a subdivision of K5 or K3,3)."},
};

// Constructed during static initialization, when the extension is loaded; nothing else here refers
// to it by name.
const FunctionTableRegistration kRegisterPlanarity(kPlanarityFunctions);

}  // namespace

}  // namespace qvx::python
