// The degrees, weighted degrees and weighted size of `MultiDiGraph`: the keyed classes' shared
// bodies over its directed walk.

#include "python/classes/common/multi_degrees.hpp"
#include "python/classes/common/multi_weighted.hpp"
#include "python/classes/multidigraph/multidigraph_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"

namespace qvx::python {

// Instantiates the shared keyed-degree templates for `PyMultiDiGraph` and gives each instantiation
// a plain function with a CPython method signature. The specialization supplies the directed rules
// and has to stand before any use that would instantiate `MultiDegreeRules` for this class. Below
// it, a tag type (`InDegree`, `OutDegree` or `TotalDegree`) selects the variant at compile time,
// with unweighted calls going to `md` and weighted ones to `mw`. The wrappers keep no state, read
// no argument and return the shared body's result unchanged.
template <>
struct MultiDegreeRules<PyMultiDiGraph> : DirectedMultiDegreeRules<PyMultiDiGraph> {};

namespace multidigraph_methods {

namespace {
using S = PyMultiDiGraph;
namespace mw = multi_weighted;
namespace md = multi_degrees;
}  // namespace

// Follows the fastcall-with-keywords convention: `nargs` counts positional values only, and
// keyword values follow them in `args`. One positional and one keyword give `nargs` 1 with two
// values, so all three must be forwarded together.
PyObject* native_in_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return md::native_single_degree<S, InDegree>(self, args, nargs, kwnames);
}
PyObject* native_out_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return md::native_single_degree<S, OutDegree>(self, args, nargs, kwnames);
}
// Uses the two-parameter method shape, without an argument array, so its method table flags must
// differ from those of its fastcall neighbours.
PyObject* native_in_degree_pairs(PyObject* self, PyObject* unused) {
  return md::native_degree_pairs<S, InDegree>(self, unused);
}
PyObject* native_out_degree_pairs(PyObject* self, PyObject* unused) {
  return md::native_degree_pairs<S, OutDegree>(self, unused);
}
PyObject* native_degree_pairs_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return md::native_degree_pairs_subset<S, TotalDegree>(self, args, nargs, kwnames);
}
PyObject* native_in_degree_pairs_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return md::native_degree_pairs_subset<S, InDegree>(self, args, nargs, kwnames);
}
PyObject* native_out_degree_pairs_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return md::native_degree_pairs_subset<S, OutDegree>(self, args, nargs, kwnames);
}

PyObject* native_weighted_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return mw::native_weighted_degree<S, TotalDegree>(self, args, nargs, kwnames);
}
PyObject* native_weighted_in_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return mw::native_weighted_degree<S, InDegree>(self, args, nargs, kwnames);
}
PyObject* native_weighted_out_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return mw::native_weighted_degree<S, OutDegree>(self, args, nargs, kwnames);
}
// No degree tag is fixed here, unlike in the other weighted degree wrappers, so this instantiation
// alone does not settle a direction.
PyObject* native_weighted_directional_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  return mw::native_weighted_directional_degree<S>(self, args, nargs, kwnames);
}
PyObject* native_weighted_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return mw::native_weighted_degree_subset<S, TotalDegree>(self, args, nargs, kwnames);
}
PyObject* native_weighted_in_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return mw::native_weighted_degree_subset<S, InDegree>(self, args, nargs, kwnames);
}
PyObject* native_weighted_out_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  return mw::native_weighted_degree_subset<S, OutDegree>(self, args, nargs, kwnames);
}
// Takes no degree tag either, being a figure for the whole graph rather than for a node.
PyObject* weighted_size_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return mw::weighted_size_fast<S>(self, args, nargs, kwnames);
}

}  // namespace multidigraph_methods

}  // namespace qvx::python
