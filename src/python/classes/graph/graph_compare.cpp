// Rich comparison of graphs: the shared rule of binding_compare.hpp.

#include "python/classes/common/binding_compare.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"

namespace qvx::python::graph_methods {

PyObject* richcompare(PyObject* self, PyObject* other, int op) { return compare::richcompare<PyGraph>(self, other, op); }

}  // namespace qvx::python::graph_methods
