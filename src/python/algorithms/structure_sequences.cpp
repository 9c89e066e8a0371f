// Degree-sequence tests: graphical, digraphical, multigraphical and pseudographical.

#include <Python.h>

#include <utility>
#include <vector>

#include "algorithms/structure/structure.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/worded_args.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;

// These tests decide whether a list of degrees can belong to some graph of a given kind; no graph
// object takes part. Three of them share degree_test and differ only in their signature and
// kernel, while is_digraphical reads pairs and so has its own conversion loop. The whole argument
// is copied into plain integers first, so an entry that does not convert is reported before any
// kernel runs.
const py::Signature kIsGraphicalSig("is_graphical", {{"sequence", true}});
const py::Signature kIsDigraphicalSig("is_digraphical", {{"sequence", true}});
const py::Signature kIsMultigraphicalSig("is_multigraphical", {{"sequence", true}});
const py::Signature kIsPseudographicalSig("is_pseudographical", {{"sequence", true}});

// Keeps the order and the duplicates, since each entry stands for one node's degree. An empty
// sequence gives an empty vector, which is left for the kernel to judge. The Refs in items keep
// the entries alive while they are converted.
std::vector<std::uint64_t> degrees_of(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
  py::Bound<1> a;
  py::bind(sig, args, nargs, kwnames, a);
  const std::vector<py::Ref> items = py::arg_sequence_items(a[0], "sequence");
  std::vector<std::uint64_t> out;
  out.reserve(items.size());
  for (const py::Ref& item : items) out.push_back(py::arg_u64_named(item.get(), "sequence"));
  return out;
}

// The kernel is a template argument, so each entry point gets its own instantiation with the call
// fixed at compile time. degrees_of runs inside guarded_object, which turns its exceptions into
// Python errors; that is why the three callers need no guard of their own.
template <bool (*Kernel)(const std::vector<std::uint64_t>&)>
PyObject* degree_test(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const std::vector<std::uint64_t> degrees = degrees_of(sig, args, nargs, kwnames);
    return py_bool(without_gil([&] { return Kernel(degrees); }));
  });
}

PyObject* is_graphical(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return degree_test<&algo::is_graphical_kernel>(kIsGraphicalSig, args, nargs, kwnames);
}

PyObject* is_multigraphical(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return degree_test<&algo::is_multigraphical_kernel>(kIsMultigraphicalSig, args, nargs, kwnames);
}

PyObject* is_pseudographical(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return degree_test<&algo::is_pseudographical_kernel>(kIsPseudographicalSig, args, nargs, kwnames);
}

PyObject* is_digraphical(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kIsDigraphicalSig, args, nargs, kwnames, a);
    const std::vector<py::Ref> items = py::arg_sequence_items(a[0], "sequence");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    pairs.reserve(items.size());
    for (const py::Ref& item : items) {
      PyObject* t = item.get();
      // PyTuple_GET_SIZE and PyTuple_GET_ITEM do not check the type, so this test must come first,
      // and it relies on argument_error leaving by exception. Only tuples pass: [(1, 0), (0, 1)]
      // is accepted, [[1, 0], [0, 1]] is not.
      if (!PyTuple_Check(t)) py::argument_error("sequence", py::cannot_convert(t, "PyTuple"));
      if (PyTuple_GET_SIZE(t) != 2)
        py::argument_error("sequence", "expected tuple of length 2, but got tuple of length " +
                                           std::to_string(PyTuple_GET_SIZE(t)));
      // The size test above makes indices 0 and 1 valid. PyTuple_GET_ITEM only borrows, and the
      // tuple is kept alive by items.
      pairs.emplace_back(py::arg_u64_named(PyTuple_GET_ITEM(t, 0), "sequence"),
                         py::arg_u64_named(PyTuple_GET_ITEM(t, 1), "sequence"));
    }
    // pairs holds integers only, so the kernel touches no Python object while the GIL is released.
    return py_bool(without_gil([&] { return algo::is_digraphical_kernel(pairs); }));
  });
}

// A new test on single degrees needs a signature, a wrapper around degree_test and an entry here;
// without the entry Python cannot call it.
PyMethodDef kStructureSequenceFunctions[] = {
    {"is_graphical", py::as_cfunction(&is_graphical), METH_FASTCALL | METH_KEYWORDS,
     "is_graphical(sequence)\n--\n\nWhether the degrees are those of a simple graph."},
    {"is_digraphical", py::as_cfunction(&is_digraphical), METH_FASTCALL | METH_KEYWORDS,
     "is_digraphical(sequence)\n--\n\nWhether the degree pairs are those of a simple directed graph."},
    {"is_multigraphical", py::as_cfunction(&is_multigraphical), METH_FASTCALL | METH_KEYWORDS,
     "is_multigraphical(sequence)\n--\n\nWhether the degrees are those of a multigraph without self-loops."},
    {"is_pseudographical", py::as_cfunction(&is_pseudographical), METH_FASTCALL | METH_KEYWORDS,
     "is_pseudographical(sequence)\n--\n\nWhether the degrees are those of a multigraph with self-loops allowed."},
};

const FunctionTableRegistration kRegisterStructureSequences(kStructureSequenceFunctions);

}  // namespace

}  // namespace qvx::python
