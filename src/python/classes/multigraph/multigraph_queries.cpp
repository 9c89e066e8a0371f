// The read side of `MultiGraph` that is its own: the neighbour list of a node's row.

#include <string_view>

#include "python/classes/common/multi_methods.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"

namespace qvx::python::multigraph_methods {

PyObject* neighbors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiGraph.neighbors", {{"n", true}});
  // Each neighbour as its node's own object, whatever the row shows for it.
  return multi_methods::row_list_method<PyMultiGraph>(
      sig, self, args, nargs, kwnames, false, true,
      [](const PyMultiGraph& s, std::string_view, std::string_view m) { return s.py_node_key(m); });
}

}  // namespace qvx::python::multigraph_methods
