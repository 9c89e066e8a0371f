// The yes-or-no isomorphism functions: the exact test and the three pre-checks. Counts and sorted
// degrees of the graph objects themselves come first; simple forms are built only once they agree.

#include <Python.h>

#include <cstdint>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"
#include "python/algorithms/isomorphism_entry.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;
using namespace isomorphism;

// Both arguments are required in each of these signatures. They are built when the module loads,
// and graph_pair reads them at every call to place positional and keyword arguments.
const py::Signature kIsIsomorphicSig("is_isomorphic", {{"g1", true}, {"g2", true}});
const py::Signature kCouldSig("could_be_isomorphic", {{"g1", true}, {"g2", true}});
const py::Signature kFastSig("fast_could_be_isomorphic", {{"g1", true}, {"g2", true}});
const py::Signature kFasterSig("faster_could_be_isomorphic", {{"g1", true}, {"g2", true}});

// The steps run from cheap to dear: directedness, then own counts, then the search pictures, and
// last the kernel, the one step here that runs without the interpreter lock.
PyObject* is_isomorphic(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphPair p = graph_pair(kIsIsomorphicSig, args, nargs, kwnames);
    // This precedes the count test, so a directed and an undirected graph raise an error even when
    // their counts differ too.
    if (p.g1.is_directed() != p.g2.is_directed())
      qvx::throw_error(ErrorKind::GraphError, "Graphs G1 and G2 are not of the same type.");
    if (!own_counts_agree(p.g1, p.g2)) return py_bool(false);
    if (p.g1.is_directed()) {
      // The pictures hold bare pointers to stores reached through p, so p must outlive them. They
      // are made while the lock is still held.
      const DirectedPicture a(p.g1), b(p.g2);
      // One multigraph is enough to key both sides. For a DiGraph against a MultiDiGraph, a.multi
      // is null and b.multi is set, so keyed is true and the DiGraph is read in keyed form; side()
      // ignores the flag for a multigraph.
      const bool keyed = a.multi != nullptr || b.multi != nullptr;
      return py_bool(without_gil([&] { return algo::isomorphic_sides(a.side(keyed), b.side(keyed)); }));
    }
    // Both graphs are undirected here, as a mixed pair has already raised.
    const UndirectedPicture a(p.g1), b(p.g2);
    const bool keyed = a.multi != nullptr || b.multi != nullptr;
    return py_bool(without_gil([&] { return algo::isomorphic_sides(a.side(keyed), b.side(keyed)); }));
  });
}

// Counts and sorted total degrees of the graph objects, any kinds.
bool totals_agree(GraphPair& p) { return own_counts_agree(p.g1, p.g2) && total_degrees(p.g1) == total_degrees(p.g2); }

// The kernel is a template argument, so the pre-checks that need one share this body and differ
// only in kernel and signature.
template <bool (*Kernel)(const qvx_classes::Graph&, const qvx_classes::Graph&)>
PyObject* undirected_precheck(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphPair p = graph_pair(sig, args, nargs, kwnames);
    // Disagreeing totals answer False before directedness is looked at, so two directed graphs of
    // 3 and 4 nodes give False, while two with equal totals raise.
    if (!totals_agree(p)) return py_bool(false);
    if (p.g1.is_directed() || p.g2.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, kDirectedRefused);
    // The simple forms are fetched under the lock; the kernel then gets plain references that p
    // keeps valid.
    const qvx_classes::Graph& a = p.g1.undirected();
    const qvx_classes::Graph& b = p.g2.undirected();
    return py_bool(without_gil([&] { return Kernel(a, b); }));
  });
}

PyObject* could_be_isomorphic(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return undirected_precheck<&algo::could_be_isomorphic_kernel>(kCouldSig, args, nargs, kwnames);
}

PyObject* fast_could_be_isomorphic(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return undirected_precheck<&algo::fast_could_be_isomorphic_kernel>(kFastSig, args, nargs, kwnames);
}

// There is no directedness test and no kernel here, so a Graph and a DiGraph with equal totals
// give True.
PyObject* faster_could_be_isomorphic(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphPair p = graph_pair(kFasterSig, args, nargs, kwnames);
    return py_bool(totals_agree(p));
  });
}

// The METH_FASTCALL | METH_KEYWORDS flags must match the four-parameter form of the functions. The
// text before "--" in each docstring is what Python shows as the signature, so keep it in step
// with the Signature objects above.
PyMethodDef kIsomorphismTestFunctions[] = {
    {"is_isomorphic", py::as_cfunction(&is_isomorphic), METH_FASTCALL | METH_KEYWORDS,
     "is_isomorphic(g1, g2)\n--\n\nWhether the two graphs are isomorphic (parallel edges matched by number)."},
    {"could_be_isomorphic", py::as_cfunction(&could_be_isomorphic), METH_FASTCALL | METH_KEYWORDS,
     "could_be_isomorphic(g1, g2)\n--\n\nFalse when counts, degrees or triangle counts differ."},
    {"fast_could_be_isomorphic", py::as_cfunction(&fast_could_be_isomorphic), METH_FASTCALL | METH_KEYWORDS,
     "fast_could_be_isomorphic(g1, g2)\n--\n\nFalse when counts or degrees differ."},
    {"faster_could_be_isomorphic", py::as_cfunction(&faster_could_be_isomorphic), METH_FASTCALL | METH_KEYWORDS,
     "faster_could_be_isomorphic(g1, g2)\n--\n\nFalse when counts or total degrees differ; any kinds."},
};

const FunctionTableRegistration kRegisterIsomorphismTests(kIsomorphismTestFunctions);

}  // namespace

}  // namespace qvx::python
