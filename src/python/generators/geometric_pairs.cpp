// geometric_pairs_grid(positions, radius, p): the in-radius index pairs of the geometric generators.

#include <Python.h>

#include <cmath>
#include <optional>

#include "generators/geometric_pairs.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

// nullopt when a point is empty, of another dimension, or has a non-finite coordinate.
std::optional<gen::PointSet> read_points(PyObject* positions) {
  // dim stays 0 until the first point sets it, so no positions at all give an empty set with dim
  // 0, not nullopt.
  gen::PointSet s;
  py::Ref it = py::checked(PyObject_GetIter(positions));
  while (py::Ref point = py::Ref::steal(PyIter_Next(it.get()))) {
    py::Ref cit = py::checked(PyObject_GetIter(point.get()));
    std::size_t d = 0;
    while (py::Ref c = py::Ref::steal(PyIter_Next(cit.get()))) {
      double x = PyFloat_AsDouble(c.get());
      // -1.0 is also an ordinary coordinate; only a pending error makes it a failure.
      if (x == -1.0 && PyErr_Occurred()) py::throw_already_set();
      if (!std::isfinite(x)) return std::nullopt;
      s.coords.push_back(x);
      ++d;
    }
    // PyIter_Next returns null both at the end and on an exception, so the error state must be
    // read before the point counts as complete.
    if (PyErr_Occurred()) py::throw_already_set();
    // After (0, 0) has set dim to 2, a point (1, 2, 3) arrives with d = 3 and ends the read.
    if (d == 0 || (s.dim != 0 && d != s.dim)) return std::nullopt;
    s.dim = d;
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return s;
}

const py::Signature kSig("geometric_pairs_grid", {{"positions", true}, {"radius", true}, {"p", true}});

PyObject* geometric_pairs_grid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kSig, args, nargs, kwnames, a);
    const double radius = py::arg_f64(a[1], "radius");
    const double p = py::arg_f64(a[2], "p");
    // radius and p are converted first, so a bad number is reported before any position is
    // iterated.
    auto points = read_points(a[0]);
    // None is the answer for points that cannot be used, while errors raised by the iteration or
    // the conversion propagate as exceptions.
    if (!points) Py_RETURN_NONE;
    const auto pairs = gen::geometric_pairs(*points, radius, p);
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(pairs.size())));
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      PyObject* t = Py_BuildValue("(nn)", static_cast<Py_ssize_t>(pairs[k].first), static_cast<Py_ssize_t>(pairs[k].second));
      if (t == nullptr) py::throw_already_set();
      // The list was created at full length with empty slots, and each slot takes over the tuple's
      // reference. If building a later tuple fails, out frees the list with the tuples stored so
      // far.
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), t);
    }
    return out.release();
  });
}

PyMethodDef g_def{"geometric_pairs_grid", py::as_cfunction(&geometric_pairs_grid), METH_FASTCALL | METH_KEYWORDS,
                  "geometric_pairs_grid(positions, radius, p)\n--\n\n"
                  "Index pairs (i, j), i < j, of points within ``radius`` in the ``p``-norm, ascending."};
QVX_REGISTER_FUNCTION(g_def);

}  // namespace

}  // namespace qvx::python
