// Edge emitters, node reads and the bulk attribute setters of `MultiGraph`: the bodies every class shares.

#include "python/classes/common/attr_setters.hpp"
#include "python/classes/common/multi_emitters.hpp"
#include "python/classes/common/multi_exports.hpp"
#include "python/classes/common/multi_setters.hpp"
#include "python/classes/common/row_emitters.hpp"
#include "python/classes/multigraph/multigraph_methods.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/py/args.hpp"
#include "python/views/multi_views.hpp"

namespace qvx::python::multigraph_methods {

// The ignored argument is passed along because the shared template has the same C signature as
// this entry.
PyObject* native_node_keys(PyObject* self, PyObject* unused) {
  return row_emitters::node_keys<PyMultiGraph>(self, unused);
}

// The raw argument vector goes on unparsed: binding it to parameters, and the errors that brings,
// belong to the shared template.
PyObject* nbunch_present(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return row_emitters::nbunch_present<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_has_adj_py_keys(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    // The overrides are read inside the shared borrow, and the lambda returns a finished Python
    // object, so no reference into the state outlives it. The test is negated: no overrides gives
    // False, one or more gives True.
    return with_shared_as<PyMultiGraph>(self,
                                        [](PyMultiGraph& s) { return row_emitters::py_bool(!s.row_overrides_empty()); });
  });
}

// The setters are one template per operation, with PyMultiGraph choosing the state they work on; a
// change of behaviour made there reaches the other classes that instantiate it.
PyObject* native_set_node_attribute_scalar(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  return attr_setters::native_set_node_attribute_scalar<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_set_node_attributes_dict(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  return attr_setters::native_set_node_attributes_dict<PyMultiGraph>(self, args, nargs, kwnames);
}

// The edge setter comes from the same namespace as the node setters, not from the emitters used by
// the edge reads below.
PyObject* native_set_edge_attribute_scalar_multi(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  return attr_setters::native_set_edge_attribute_scalar_multi<PyMultiGraph>(self, args, nargs, kwnames);
}

// The edge reads that follow differ in the template they name, not in how they are called: self,
// vector, count and keyword names go through unchanged, and the result comes back as it is.
PyObject* native_edge_view_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_edge_view_list<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_mg_edges_nbunch_no_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_mg_edges_nbunch_no_data<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_mg_edges_nbunch_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_mg_edges_nbunch_data<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_mg_edges_nbunch_data_key(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  return multi_emitters::native_mg_edges_nbunch_data_key<PyMultiGraph>(self, args, nargs, kwnames);
}

// Takes its body from the exports, not the emitters, and needs no arguments beyond the receiver.
PyObject* native_to_dict_of_dicts_live(PyObject* self, PyObject* unused) {
  return multi_exports::native_to_dict_of_dicts_live<PyMultiGraph>(self, unused);
}

PyObject* native_neighbors_iter(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_neighbors_iter<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_has_edge_uncached_string_control(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                  PyObject* kwnames) {
  return multi_emitters::native_has_edge_uncached_string_control<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_selfloop_nodes(PyObject* self, PyObject* unused) {
  return multi_emitters::native_selfloop_nodes<PyMultiGraph>(self, unused);
}

PyObject* native_generate_adjlist_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_generate_adjlist_lines<PyMultiGraph>(self, args, nargs, kwnames);
}

PyObject* native_selfloop_edges(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_selfloop_edges<PyMultiGraph>(self, args, nargs, kwnames);
}

// Unlike the forwarders above, this one binds its argument itself and then asks the view code for
// the row of node n, so the result is what subscripting through that code gives.
PyObject* native_adjacency_row(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // Built on the first call and kept for later ones; n is required.
  static const py::Signature sig(qualified_name<PyMultiGraph>("_native_adjacency_row"), {{"n", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    // Binding comes first, so a call with a missing or surplus argument fails before the receiver
    // is looked at.
    py::bind(sig, args, nargs, kwnames, a);
    // The empty lambda is there for its checks: a wrong receiver or a conflicting borrow raises
    // here. The borrow ends with this statement, so it is not held while the lookup below runs.
    with_shared_as<PyMultiGraph>(self, [](PyMultiGraph&) { return 0; });  // the receiver's type and borrow
    PyObject* row = views::multigraph_getitem(self, a[0]);
    // Null means the lookup has already set a Python exception. Rethrowing it as a C++ one lets
    // the guard around this body report that error; otherwise the reference is returned to the
    // caller without a further increment.
    if (row == nullptr) py::throw_already_set();
    return row;
  });
}

}  // namespace qvx::python::multigraph_methods
