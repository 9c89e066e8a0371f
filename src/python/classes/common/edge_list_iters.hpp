#pragma once
// `_native_guarded_edge_list_iter(items)` of the directed classes, written once over the state type:
// an iterator over items[0], items[1], ... that stops for good once the graph's nodes_seq or
// edges_seq moved. `Id` is the class's iterator class.

#include <Python.h>

#include "python/classes/common/binding_class.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/types.hpp"
#include "python/views/graph_views.hpp"

namespace qvx::python::edge_list_iters {

template <class S, py::ClassId Id>
PyObject* native_guarded_edge_list_iter(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_guarded_edge_list_iter"), {{"items", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    (void)as_binding<S>(self);
    return views::make_guarded_edge_list_iter(Id, self, a[0]).release();
  });
}

}  // namespace qvx::python::edge_list_iters
