// The weighted degrees and size of `MultiGraph`: the keyed classes' shared bodies over its
// undirected walk.

#include "python/classes/common/multi_weighted.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"

namespace qvx::python {

template <>
struct MultiDegreeRules<PyMultiGraph> : UndirectedMultiDegreeRules<PyMultiGraph> {};

namespace multigraph_methods {

PyObject* native_weighted_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_weighted::native_weighted_degree<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_weighted_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_weighted::native_weighted_degree_subset<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* weighted_size_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_weighted::weighted_size_fast<PyMultiGraph>(self, args, nargs, kwnames);
}

}  // namespace multigraph_methods

}  // namespace qvx::python
