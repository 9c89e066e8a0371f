// The view getters of `DiGraph` (nodes, edges, degree, in_degree, out_degree, adj, succ, pred), item
// access D[n], and the guarded edge iterators the package's Python layer asks for. Each getter
// makes a new view; the graph is borrowed only to refuse a read while it is held exclusively.

#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/views/graph_views.hpp"

namespace qvx::python::digraph_methods {

namespace {

template <class Make>
PyObject* view_of(PyObject* self, Make&& make) {
  return py::guarded_object([&] {
    with_shared_as<PyDiGraph>(self, [](PyDiGraph&) {});
    return make().release();
  });
}

}  // namespace

QVX_DIGRAPH_GETTER(get_nodes) {
  return view_of(self, [&] { return views::make_di_node_view(self); });
}
QVX_DIGRAPH_GETTER(get_edges) {
  return view_of(self, [&] { return views::make_di_edge_view(self); });
}
QVX_DIGRAPH_GETTER(get_degree) {
  return view_of(self, [&] { return views::make_di_degree_view(self, views::DegreeKind::Total); });
}
QVX_DIGRAPH_GETTER(get_in_degree) {
  return view_of(self, [&] { return views::make_di_degree_view(self, views::DegreeKind::In); });
}
QVX_DIGRAPH_GETTER(get_out_degree) {
  return view_of(self, [&] { return views::make_di_degree_view(self, views::DegreeKind::Out); });
}
QVX_DIGRAPH_GETTER(get_succ) {
  return view_of(self, [&] { return views::make_di_adjacency_view(self, false); });
}
QVX_DIGRAPH_GETTER(get_pred) {
  return view_of(self, [&] { return views::make_di_adjacency_view(self, true); });
}

PyObject* getitem(PyObject* self, PyObject* n) {
  return py::guarded_object([&] {
    (void)as_digraph(self);
    PyObject* r = views::digraph_getitem(self, n);
    if (r == nullptr) py::throw_already_set();
    return r;
  });
}


QVX_DIGRAPH_NOARGS(native_guarded_edge_stream_iter) {
  return py::guarded_object([&] { return views::make_digraph_edge_stream_iter(self).release(); });
}

}  // namespace qvx::python::digraph_methods
