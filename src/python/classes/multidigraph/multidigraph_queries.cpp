// The read side of `MultiDiGraph` that is its own: the successor and predecessor lists of a node,
// each neighbour once in row order as that side's row shows it.

#include <string_view>

#include "python/classes/common/multi_methods.hpp"
#include "python/classes/multidigraph/multidigraph_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"

namespace qvx::python::multidigraph_methods {

namespace {

using S = PyMultiDiGraph;

PyObject* successor_list(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return multi_methods::row_list_method<S>(
      sig, self, args, nargs, kwnames, false, false,
      [](const S& s, std::string_view n, std::string_view m) { return s.succ_row_key_object(n, m); });
}

}  // namespace

PyObject* successors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiDiGraph.successors", {{"n", true}});
  return successor_list(sig, self, args, nargs, kwnames);
}

PyObject* neighbors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiDiGraph.neighbors", {{"n", true}});
  return successor_list(sig, self, args, nargs, kwnames);
}

PyObject* predecessors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiDiGraph.predecessors", {{"n", true}});
  return multi_methods::row_list_method<S>(
      sig, self, args, nargs, kwnames, true, false,
      [](const S& s, std::string_view n, std::string_view m) { return s.pred_row_key_object(n, m); });
}

}  // namespace qvx::python::multidigraph_methods
