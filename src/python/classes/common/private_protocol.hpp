#pragma once
// The private protocol bodies that are alike for every class: the native node iteration (also the
// `__iter__` slot's), the structural revision and the parts of the row-order methods that do not
// depend on the class's rows. Included by the files that build the classes' type tables and by the
// classes' private-protocol files.

#include <Python.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/graph_head.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/views/graph_views.hpp"

namespace qvx::python::shared_methods {

// An iterator over the node display objects in node order, whatever the private node override: the
// node-key mirror's own, or, while two nodes share one mirror entry (so that iterating the mirror
// would miss one), a guarded one over a snapshot that fails like the mirror's once the nodes change.
template <class S>
py::Ref node_iter(PyObject* graph) {
  BindingObject<S>* g = as_binding<S>(graph);
  py::Ref mirror, items;
  std::uint64_t len = 0, seq = 0;
  {
    py::SharedBorrow b(g->borrow);
    S& s = *g->state;
    mirror = s.node_key_mirror_dict();
    if (s.node_key_mirror_merged()) {
      std::vector<std::string_view> names = s.inner.node_table().live_names();
      items = py::checked(PyList_New(static_cast<Py_ssize_t>(names.size())));
      for (std::size_t i = 0; i < names.size(); ++i)
        PyList_SET_ITEM(items.get(), static_cast<Py_ssize_t>(i), s.py_node_key(names[i]).release());
      len = s.inner.node_count();
      seq = s.nodes_seq;
    }
  }
  if (items) return views::make_node_iterator(items.get(), graph, len, seq);
  return py::checked(PyObject_GetIter(mirror.get()));
}

template <class S>
PyObject* native_node_iter(PyObject* self, PyObject*) {
  return py::guarded_object([&] { return node_iter<S>(self).release(); });
}

// `__iter__`: through the private node override when one is installed, else the native nodes.
template <class S>
PyObject* iter_slot(PyObject* self) {
  return py::guarded_object([&] {
    {
      BindingObject<S>* g = as_binding<S>(self);
      py::SharedBorrow b(g->borrow);
      if (py::Ref it = private_node_override_iter(g->state->head)) return it.release();
    }
    return node_iter<S>(self).release();
  });
}

template <class S>
PyObject* revision(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self,
                             [](S& s) { return py::checked(PyLong_FromUnsignedLongLong(s.inner.revision())).release(); });
  });
}

// ---- row orders ----

inline PyObject* bool_result(bool b) { return py::Ref::borrow(b ? Py_True : Py_False).release(); }

// The graph whose rows the receiver's rows are to follow, of the receiver's class (argument error
// naming `name` otherwise), for the caller to borrow shared: the receiver itself, held exclusively,
// refuses that borrow with "Already mutably borrowed".
template <class S>
BindingObject<S>* row_source_arg(PyObject* o, const char* name) {
  if (!is_binding<S>(o)) py::argument_error(name, py::cannot_convert(o, BindingClass<S>::name));
  return reinterpret_cast<BindingObject<S>*>(o);
}

// Runs a row-order change of the store (`apply` answers whether the store accepted it); one that
// moved the revision counts as one edge mutation, which also restamps everything that follows row
// order. Whether it was accepted.
template <class S, class F>
bool reorder_store_rows(S& s, F&& apply) {
  const std::uint64_t before = s.inner.revision();
  if (!apply()) return false;
  if (s.inner.revision() != before) s.note_edge_mutation();
  return true;
}

}  // namespace qvx::python::shared_methods
