// `prim_spanning_edges`: Prim's forest for the package's Python layer, which supplies the start
// order. `None` where the native answer cannot stand: a NaN weight met with ignore_nan false, or a
// weight that is a map or a text that is no number, so that the Python layer takes its own path.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/trees_graph.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weighted_entry.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Grows the forest on an undirected projection of the graph and returns it as a list of node
// pairs. Arguments are converted to plain C++ values first, then the weighted entry calls the
// three callbacks in turn: project, compute, convert. The projection made by the first is
// remembered in a local pointer, because the last must translate the kernel's node indices through
// the same node table. An empty result from the kernel becomes None.
const py::Signature kPrimSig("prim_spanning_edges",
                             {{"g", true}, {"weight", true}, {"minimum", true}, {"start_order", true},
                              {"ignore_nan", true}});

using Pairs = std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>>;

PyObject* prim_spanning_edges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<5> a;
    py::bind(kPrimSig, args, nargs, kwnames, a);
    const std::string weight(py::arg_str(a[1], "weight"));
    const bool minimum = py::arg_bool(a[2], "minimum");
    // The start order is copied into plain integers here, so the kernel needs no Python object to
    // read it.
    std::vector<std::uint64_t> start;
    for (const py::Ref& item : py::arg_sequence_items(a[3], "start_order"))
      start.push_back(py::arg_u64(item.get(), "start_order"));
    const bool ignore_nan = py::arg_bool(a[4], "ignore_nan");
    WeightedCall call;
    call.weight = weight;
    // Set by the first callback and read by the last; the indices in the pairs have a meaning only
    // relative to this projection.
    const qvx_classes::Graph* projected = nullptr;
    return run_weighted_entry(
               a[0], call,
               [&](GraphRef& g) {
                 if (g.is_directed())
                   qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
                 // Multigraphs are not refused: they are folded into a simple graph. The fold is
                 // given the same minimum, weight and NaN choice as the kernel call below, and the
                 // two must stay in step.
                 const qvx_classes::Graph& p = g.undirected_folded(
                     spanning_fold(minimum, weight, ignore_nan ? SpanningNan::Skip : SpanningNan::Refuse));
                 projected = &p;
                 return [&p, &weight, minimum, &start, ignore_nan]() -> Pairs {
                   return algo::prim_spanning_edges_kernel(p, weight, minimum, start, ignore_nan);
                 };
               },
               [&](GraphRef& g, Pairs&& pairs) -> py::Ref {
                 // No value means the kernel declined to answer, which differs from an empty
                 // vector: that one yields an empty list.
                 if (!pairs) return py::Ref::borrow(Py_None);
                 const auto& nodes = projected->node_table();
                 // One slot per live node, empty until the node is first met. A node that occurs
                 // in five pairs is looked up once, and the five tuples share one object.
                 std::vector<py::Ref> shown(nodes.live_count());  // each node's object made once
                 auto at = [&](std::uint64_t i) -> PyObject* {
                   // Guards the vector access: with 4 live nodes the valid indices are 0 to 3, and
                   // 4 is reported as an internal failure.
                   if (i >= shown.size()) qvx::internal_failure("adj_indices entries are valid node slots");
                   py::Ref& slot = shown[i];
                   if (!slot) {
                     const auto name = nodes.name_at(i);
                     if (!name) qvx::internal_failure("adj_indices entries are valid node slots");
                     slot = g.node_display(*name);
                   }
                   return slot.get();
                 };
                 py::GcPause pause;  // the tuples hold no cycles; a collection midway would only walk the heap
                 py::Ref list = py::checked(PyList_New(static_cast<Py_ssize_t>(pairs->size())));
                 for (std::size_t k = 0; k < pairs->size(); ++k) {
                   // u and v are borrowed from the cache. The second lookup cannot invalidate the
                   // first, because the cache has its full size from the start.
                   PyObject* u = at((*pairs)[k].first);
                   PyObject* v = at((*pairs)[k].second);
                   // PyTuple_Pack takes its own references to u and v, so the cache keeps its own;
                   // PyList_SET_ITEM takes over the tuple's reference, hence the release.
                   PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), py::checked(PyTuple_Pack(2, u, v)).release());
                 }
                 return list;
               })
        .release();
  });
}

PyMethodDef kPrimFunctions[] = {
    {"prim_spanning_edges", py::as_cfunction(&prim_spanning_edges), METH_FASTCALL | METH_KEYWORDS,
     "prim_spanning_edges(g, weight, minimum, start_order, ignore_nan)\n--\n\nThe edges of Prim's spanning forest "
     "grown from the start order (dense node indices), in the order they join; None when a weight leaves the "
     "answer to the caller."},
};

const FunctionTableRegistration kRegisterPrim(kPrimFunctions);

}  // namespace

}  // namespace qvx::python
