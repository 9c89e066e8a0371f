// is_distance_regular(g), is_strongly_regular_rust(g) and global_parameters_rust(g): regularity
// tests over hop distances of an undirected graph (the last two on the undirected view of any
// graph). Attributes are never read; each kernel runs without the interpreter lock.

#include <Python.h>

#include "algorithms/distance/regularity.hpp"
#include "classes/graph_store.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// Runs three regularity tests and converts their outcome to a bool, or to a pair of lists that may
// be None. The entries are independent and follow one pattern: bind, extract the graph, take the
// undirected store, run one kernel without the interpreter lock, convert. They differ in whether a
// directed graph is refused. No state is shared between calls beyond the constant signatures.
const py::Signature kDistanceRegularSig("is_distance_regular", {{"g", true}});
const py::Signature kStronglyRegularSig("is_strongly_regular_rust", {{"g", true}});
const py::Signature kGlobalParametersSig("global_parameters_rust", {{"g", true}});

// Builds a list of the same length and order, so {2, 1} becomes [2, 1] and an empty vector an
// empty list. Each new integer is released into its slot because PyList_SET_ITEM takes over the
// reference.
py::Ref int_list(const std::vector<std::uint64_t>& values) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(values.size())));
  for (std::size_t k = 0; k < values.size(); ++k)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k),
                    py::checked(PyLong_FromUnsignedLongLong(values[k])).release());
  return out;
}

// The only one of the three that refuses a directed graph instead of reading its undirected view.
PyObject* is_distance_regular(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kDistanceRegularSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    const qvx_classes::Graph& u = g.undirected();
    bool yes = false;
    {
      py::ReleaseGil nogil;
      yes = algo::is_distance_regular_kernel(u);
    }
    // PyBool_FromLong returns a new reference to True or False, which checked takes over and
    // release passes to the caller.
    return py::checked(PyBool_FromLong(yes)).release();
  });
}

// Has no directed test, so a directed graph is judged by its undirected view and edge directions
// do not affect the answer.
PyObject* is_strongly_regular(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kStronglyRegularSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& u = g.undirected();
    bool yes = false;
    {
      py::ReleaseGil nogil;
      yes = algo::is_strongly_regular_kernel(u);
    }
    return py::checked(PyBool_FromLong(yes)).release();
  });
}

// Reports a negative outcome as a value, not as an error: an empty optional from the kernel
// becomes None.
PyObject* global_parameters(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kGlobalParametersSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& u = g.undirected();
    // Declared outside the unlocked scope so that the lists survive it and can be converted with
    // the lock held.
    std::optional<std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>> lists;
    {
      py::ReleaseGil nogil;
      lists = algo::global_parameters_kernel(u);
    }
    // Returns a new reference to None directly from the lambda; past this line both lists exist.
    if (!lists) Py_RETURN_NONE;
    py::Ref b = int_list(lists->first);
    py::Ref c = int_list(lists->second);
    // PyTuple_Pack adds its own references, so b and c keep theirs and drop them on return;
    // releasing them here would leak both lists.
    return py::checked(PyTuple_Pack(2, b.get(), c.get())).release();
  });
}

// Two of the Python names end in a suffix that the C++ functions lack, so renaming a function here
// does not rename what Python sees.
PyMethodDef kRegularityFunctions[] = {
    {"is_distance_regular", py::as_cfunction(&is_distance_regular), METH_FASTCALL | METH_KEYWORDS,
     "is_distance_regular(g)\n--\n\nWhether the intersection numbers depend on the distance alone."},
    {"is_strongly_regular_rust", py::as_cfunction(&is_strongly_regular), METH_FASTCALL | METH_KEYWORDS,
     "is_strongly_regular_rust(g)\n--\n\nWhether the graph is regular with constant lambda and mu."},
    {"global_parameters_rust", py::as_cfunction(&global_parameters), METH_FASTCALL | METH_KEYWORDS,
     "global_parameters_rust(g)\n--\n\n(b-list, c-list) of a distance-regular graph, else None."},
};

// The constructor takes the table during static initialization, before Python can call any of the
// three.
const FunctionTableRegistration kRegisterRegularityFunctions(kRegularityFunctions);

}  // namespace

}  // namespace qvx::python
