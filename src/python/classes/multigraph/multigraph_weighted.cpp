// The weighted degrees and size of `MultiGraph`: the keyed classes' shared bodies over its
// undirected walk.

#include "python/classes/common/multi_degrees.hpp"
#include "python/classes/common/multi_int_weights.hpp"
#include "python/classes/common/multi_weighted.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"

namespace qvx::python {

// The shared bodies look up their degree rules through this specialization. It has to stand before
// the first use that would instantiate the template for PyMultiGraph, and in the namespace of the
// primary template, hence above and outside multigraph_methods.
template <>
struct MultiDegreeRules<PyMultiGraph> : UndirectedMultiDegreeRules<PyMultiGraph> {};

namespace multigraph_methods {

PyObject* native_weighted_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The call instantiates the shared template for this class here, so callers elsewhere need only
  // the plain function's declaration. Arguments pass through unparsed, and the result or null
  // comes back unchanged.
  return multi_weighted::native_weighted_degree<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_weighted_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_weighted::native_weighted_degree_subset<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* weighted_size_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_weighted::weighted_size_fast<PyMultiGraph>(self, args, nargs, kwnames);
}

// ---- exact-int helpers and unweighted bunch degrees ----
PyObject* native_weighted_total_degree_store_int(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  return multi_int_weights::native_weighted_total_degree_store_int<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* weighted_degree_subset_py_int_impl(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  return multi_int_weights::weighted_degree_subset_py_int<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* weighted_degree_store_int_node(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The same body serves this function and weighted_degree_py_int_row; only the second template
  // argument differs, false here and true there. A change to the shared body therefore reaches
  // both.
  return multi_int_weights::weighted_degree_int_node<PyMultiGraph, false>(self, args, nargs, kwnames);
}

PyObject* weighted_degree_py_int_row(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_int_weights::weighted_degree_int_node<PyMultiGraph, true>(self, args, nargs, kwnames);
}

PyObject* multigraph_py_int_weight(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_int_weights::py_int_weight<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_degree_pairs_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // TotalDegree is the one choice made here: an undirected edge has no separate in and out side to
  // select.
  return multi_degrees::native_degree_pairs_subset<PyMultiGraph, TotalDegree>(self, args, nargs, kwnames);
}
// (end of exact-int helpers and unweighted bunch degrees)

}  // namespace multigraph_methods

}  // namespace qvx::python
