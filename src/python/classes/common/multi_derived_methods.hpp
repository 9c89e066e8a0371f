#pragma once
// The methods of the multigraph classes that derive a graph of the class itself, written once over
// the state: `subgraph`, `edge_subgraph`, `_native_copy`, `_native_deepcopy` and the set operations
// answered store to store. Row display objects follow the class's row sides (multi_copies.hpp).

#include <Python.h>

#include <utility>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_object.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/multi_native_copies.hpp"
#include "python/classes/common/multi_set_operations.hpp"
#include "python/classes/common/multi_subgraph.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"

namespace qvx::python::multi_derived_methods {

// A new object of the class around the state `build` makes from the borrowed source.
template <class S, class Build>
PyObject* build_own(PyObject* self, Build&& build) {
  auto state = with_shared_as<S>(self, std::forward<Build>(build));
  return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state)).release();
}

// A method of one required argument building a graph of the class from the source and it.
template <class S, class Build>
PyObject* with_one_argument(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames, Build&& build) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return build_own<S>(self, [&](S& s) { return build(s, a[0]); });
  });
}

template <class S>
PyObject* subgraph(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("subgraph"), {{"nodes", true}});
  return with_one_argument<S>(sig, self, args, nargs, kwnames, [](S& s, PyObject* nodes) {
    return multi_subgraph::induced_state(s, nodes, [&](S& out) { multi_copies::carry_row_cells(s, out); });
  });
}

template <class S>
PyObject* edge_subgraph(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("edge_subgraph"), {{"edges", true}});
  return with_one_argument<S>(sig, self, args, nargs, kwnames, [](S& s, PyObject* edges) {
    return multi_subgraph::edge_subgraph_state(s, edges, [&](S& out) { multi_copies::carry_row_cells(s, out); });
  });
}

template <class S>
PyObject* native_copy(PyObject* self, PyObject*) {
  return py::guarded_object([&] { return build_own<S>(self, [](S& s) { return multi_copies::ordered_copy_state(s); }); });
}

// The deep verbatim copy under `memo` (none: a new one).
template <class S>
std::unique_ptr<S> deep_verbatim(S& s, PyObject* memo) {
  py::Ref deepcopy = copy_deepcopy();
  py::Ref m = memo != nullptr && memo != Py_None ? py::Ref::borrow(memo) : py::checked(PyDict_New());
  return multi_copies::deep_keyed_state_verbatim(s, deepcopy.get(), m.get());
}

template <class S>
PyObject* native_deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_deepcopy"), {{"memo"}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return build_own<S>(self, [&](S& s) { return deep_verbatim(s, a.has(0) ? a[0] : nullptr); });
  });
}

}  // namespace qvx::python::multi_derived_methods

#define QVX_MULTI_DERIVED_FASTCALL(name, fn, doc) \
  {name, ::qvx::py::as_cfunction(&fn), METH_FASTCALL | METH_KEYWORDS, doc}

// The table entries of the methods above and of the set operations, for the class's state S.
#define QVX_MULTI_DERIVED_METHODS(S)                                                                          \
  QVX_MULTI_DERIVED_FASTCALL("subgraph", ::qvx::python::multi_derived_methods::subgraph<S>,                    \
                             "subgraph($self, nodes)\n--\n\nReturn the graph induced by the given nodes (a new, " \
                             "independent graph of the base class)."),                                     \
      QVX_MULTI_DERIVED_FASTCALL("edge_subgraph", ::qvx::python::multi_derived_methods::edge_subgraph<S>,      \
                                 "edge_subgraph($self, edges)\n--\n\nReturn the graph of the given (u, v) or (u, v, " \
                                 "key) edges and their endpoints."),                                       \
      {"_native_copy", ::qvx::python::shared_methods::noargs(&::qvx::python::multi_derived_methods::native_copy<S>), \
       METH_NOARGS, nullptr},                                                                                 \
      QVX_MULTI_DERIVED_FASTCALL("_native_deepcopy", ::qvx::python::multi_derived_methods::native_deepcopy<S>, \
                                 nullptr),                                                                    \
      QVX_MULTI_DERIVED_FASTCALL("_native_difference", ::qvx::python::multi_set_operations::native_difference<S>, \
                                 nullptr),                                                                    \
      QVX_MULTI_DERIVED_FASTCALL("_native_symmetric_difference",                                              \
                                 ::qvx::python::multi_set_operations::native_symmetric_difference<S>, nullptr), \
      QVX_MULTI_DERIVED_FASTCALL("_native_disjoint_union",                                                    \
                                 ::qvx::python::multi_set_operations::native_disjoint_union<S>, nullptr)
