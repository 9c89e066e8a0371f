// The dense eigenvalue solvers on a caller-given flat row-major matrix. None (a length that is not
// n * n, a non-finite entry of a general matrix, no convergence) tells the caller to take its own
// dense path.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "algorithms/linalg/linalg.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

namespace linalg = qvx::algo::linalg;

// Takes a flat list of numbers and a dimension from Python, checks that the two agree, and runs an
// eigenvalue kernel on a C++ copy of the numbers without the interpreter lock. Both entry points
// read their input through `matrix_args`. The symmetric one answers with a list of floats, the
// general one with a list of (real, imaginary) tuples. A size mismatch or an empty kernel answer
// becomes None, while a bad argument raises.
const py::Signature kSymmetricSig("symmetric_eigvals_rust", {{"matrix", true}, {"n", true}});
const py::Signature kGeneralSig("real_general_eigvals_rust", {{"matrix", true}, {"n", true}});

struct MatrixArgs {
  std::vector<double> values;
  std::size_t n = 0;
};

// `matrix` first, each item by the float conversion, then `n`.
MatrixArgs matrix_args(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  MatrixArgs out;
  // The items are held by references of their own while the loop converts them.
  const std::vector<py::Ref> items = py::arg_sequence_items(a[0], "matrix");
  out.values.reserve(items.size());
  for (const py::Ref& item : items) out.values.push_back(py::arg_f64(item.get(), "matrix"));
  // Converted after the items, so when both arguments are bad the error names `matrix`.
  out.n = static_cast<std::size_t>(py::arg_u64(a[1], "n"));
  return out;
}

py::Ref float_list(const std::vector<double>& values) {
  // The list gets its full length at once, and each slot takes over the reference that `release()`
  // gives up. If a float cannot be made midway, the list is freed with its remaining slots still
  // null, which CPython allows.
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(values.size())));
  for (std::size_t i = 0; i < values.size(); ++i)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), py::checked(PyFloat_FromDouble(values[i])).release());
  return out;
}

PyObject* symmetric_eigvals_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const MatrixArgs m = matrix_args(kSymmetricSig, args, nargs, kwnames);
    // Must come before the kernel, which is given `n` as the matrix side: 9 values with n = 3 go
    // on, 8 values return None.
    if (!linalg::is_square_of(m.values.size(), m.n)) Py_RETURN_NONE;
    std::optional<std::vector<double>> eig;
    {
      // Only the kernel runs unlocked, on plain C++ data. The block ends before the next line,
      // since even returning None touches a Python object.
      py::ReleaseGil nogil;
      eig = linalg::symmetric_eigvals_kernel(m.values, m.n);
    }
    if (!eig) Py_RETURN_NONE;
    return float_list(*eig).release();
  });
}

PyObject* real_general_eigvals_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    const MatrixArgs m = matrix_args(kGeneralSig, args, nargs, kwnames);
    if (!linalg::is_square_of(m.values.size(), m.n)) Py_RETURN_NONE;
    std::optional<std::vector<std::pair<double, double>>> eig;
    {
      py::ReleaseGil nogil;
      eig = linalg::real_general_eigvals_kernel(m.values, m.n);
    }
    if (!eig) Py_RETURN_NONE;
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(eig->size())));
    for (std::size_t i = 0; i < eig->size(); ++i) {
      // `PyTuple_Pack` takes references of its own, so `re` and `im` keep theirs and drop them at
      // the end of each round; only the finished tuple is released into the list.
      py::Ref re = py::checked(PyFloat_FromDouble((*eig)[i].first));
      py::Ref im = py::checked(PyFloat_FromDouble((*eig)[i].second));
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), py::checked(PyTuple_Pack(2, re.get(), im.get())).release());
    }
    return out.release();
  });
}

PyMethodDef kAlgebraicEigvalFunctions[] = {
    {"symmetric_eigvals_rust", py::as_cfunction(&symmetric_eigvals_rust), METH_FASTCALL | METH_KEYWORDS,
     "symmetric_eigvals_rust(matrix, n)\n--\n\nAscending eigenvalues of the symmetric n x n matrix whose lower "
     "triangle the flat row-major `matrix` gives; None for a length other than n * n or no convergence."},
    {"real_general_eigvals_rust", py::as_cfunction(&real_general_eigvals_rust), METH_FASTCALL | METH_KEYWORDS,
     "real_general_eigvals_rust(matrix, n)\n--\n\nEvery eigenvalue (real, imaginary) of the flat row-major n x n "
     "`matrix`, by position; None for a length other than n * n, a non-finite entry or no convergence."},
};

// Its constructor hands over the table during static initialisation, so no other code here has to
// call it.
const FunctionTableRegistration kRegisterAlgebraicEigvals(kAlgebraicEigvalFunctions);

}  // namespace

}  // namespace qvx::python
