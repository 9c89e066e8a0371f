// Edge lists, self-loops, rows, key sets and the dict exports of `MultiDiGraph`: the bodies the
// multigraph classes share, over the successor rows.

#include "python/classes/common/multi_emitters.hpp"
#include "python/classes/common/multi_exports.hpp"
#include "python/classes/common/multi_methods.hpp"
#include "python/classes/common/row_emitters.hpp"
#include "python/classes/multidigraph/multidigraph_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/views/multi_views.hpp"

namespace qvx::python::multidigraph_methods {

using S = PyMultiDiGraph;

PyObject* native_edge_view(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    with_shared_as<S>(self, [](S&) { return 0; });  // refused while the graph is borrowed exclusively
    return views::make_multidigraph_edge_view(self).release();
  });
}

PyObject* native_edge_view_list(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_edge_view_list<S>(self, args, nargs, kwnames);
}

PyObject* native_selfloop_edges(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_selfloop_edges<S>(self, args, nargs, kwnames);
}

PyObject* native_selfloop_nodes(PyObject* self, PyObject* unused) {
  return multi_emitters::native_selfloop_nodes<S>(self, unused);
}

PyObject* native_generate_adjlist_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_generate_adjlist_lines<S>(self, args, nargs, kwnames);
}

PyObject* native_neighbors_iter(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_emitters::native_neighbors_iter<S>(self, args, nargs, kwnames);
}

PyObject* native_to_dict_of_dicts_live(PyObject* self, PyObject* unused) {
  return multi_exports::native_to_dict_of_dicts_live<S>(self, unused);
}

PyObject* native_node_keys(PyObject* self, PyObject* unused) { return row_emitters::node_keys<S>(self, unused); }

PyObject* nbunch_present(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return row_emitters::nbunch_present<S>(self, args, nargs, kwnames);
}

PyObject* native_edge_key_set(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_methods::native_edge_key_set<S>(self, args, nargs, kwnames);
}

PyObject* number_of_edges_between(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return multi_methods::number_of_edges_between<S>(self, args, nargs, kwnames);
}

PyObject* native_has_succ_py_keys(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [](S& s) { return row_emitters::py_bool(!keyed_rows::out_rows_plain(s)); });
  });
}

}  // namespace qvx::python::multidigraph_methods
