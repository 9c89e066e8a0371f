// get_edge_data of `MultiDiGraph`: the multigraph classes' keyed edge data over this class's state.

#include "python/classes/common/multi_edge_data.hpp"
#include "python/classes/multidigraph/multidigraph_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"

namespace qvx::python::multidigraph_methods {

PyObject* get_edge_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return get_keyed_edge_data<PyMultiDiGraph>(self, args, nargs, kwnames);
}

}  // namespace qvx::python::multidigraph_methods
