#pragma once
// What the triangle and clustering entry points share: the graph argument and its type gates, and
// results shown by dense index from the graph's node-objects tuple (every projection keeps the
// graph's nodes in the graph's order, so a kernel's dense index is the graph's own).

#include <Python.h>

#include <cstdint>
#include <span>

#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/graph_ref/dense_display.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python::clustering {

inline GraphRef graph_of(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<1> a;
  py::bind(sig, args, nargs, kwnames, a);
  return extract_graph_ref(a[0]);
}

inline void refuse_directed(const GraphRef& g) {
  if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
}

inline void refuse_multigraph(const GraphRef& g) {
  if (g.is_multigraph()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for multigraph type");
}

using Shown = DenseDisplay;

// {display object of node i: value(i)} for i = 0 .. count - 1, the collector paused while the
// dict grows. A failing insertion drops the dict.
template <class Value>
py::Ref dict_by_index(const Shown& shown, std::uint64_t count, Value&& value) {
  py::GcPause pause;
  py::Ref out = py::checked(PyDict_New());
  for (std::uint64_t i = 0; i < count; ++i) {
    py::Ref v = value(i);
    if (PyDict_SetItem(out.get(), shown.at(i), v.get()) < 0) py::throw_already_set();
  }
  return out;
}

inline py::Ref py_u64(std::uint64_t v) { return py::checked(PyLong_FromUnsignedLongLong(v)); }
inline py::Ref py_f64(double v) { return py::checked(PyFloat_FromDouble(v)); }

}  // namespace qvx::python::clustering
