#pragma once
// What every graph class's type spec holds alike: the protocol slots served by the shared method
// bodies, the object layout handed to the type machinery and the registrations of the class.
// Included by the classes' type files, after shared_methods.hpp and private_protocol.hpp.

#include <Python.h>

#include <cstddef>

#include "python/classes/common/binding_object.hpp"
#include "python/classes/common/shared_methods.hpp"
#include "python/convert/decision_records_py.hpp"
#include "python/convert/graph_classes.hpp"
#include "python/py/types.hpp"

// The slots whose bodies are the same for every class (a class adds its own beside them).
#define QVX_BINDING_PROTOCOL_SLOTS(S)                                                  \
  {Py_tp_new, reinterpret_cast<void*>(&shared_methods::new_slot<S>)},                  \
      {Py_tp_dealloc, reinterpret_cast<void*>(&shared_methods::dealloc_slot<S>)},      \
      {Py_tp_traverse, reinterpret_cast<void*>(&shared_methods::traverse_slot<S>)},    \
      {Py_tp_clear, reinterpret_cast<void*>(&shared_methods::clear_slot<S>)},          \
      {Py_sq_length, reinterpret_cast<void*>(&shared_methods::len_slot<S>)},           \
      {Py_mp_length, reinterpret_cast<void*>(&shared_methods::len_slot<S>)},           \
      {Py_sq_contains, reinterpret_cast<void*>(&shared_methods::contains_slot<S>)},    \
      {Py_nb_bool, reinterpret_cast<void*>(&shared_methods::bool_slot<S>)},            \
      {Py_tp_str, reinterpret_cast<void*>(&shared_methods::str_slot<S>)},              \
      {Py_tp_repr, reinterpret_cast<void*>(&shared_methods::repr_slot<S>)},            \
      {Py_tp_iter, reinterpret_cast<void*>(&shared_methods::iter_slot<S>)}

namespace qvx::python {

// The layout of the class's objects: collected, with an instance dict and weak references.
template <class S>
py::ClassImpl binding_class_impl(PyType_Slot* slots) {
  using O = BindingObject<S>;
  return py::ClassImpl{static_cast<int>(sizeof(O)), 0, Py_TPFLAGS_HAVE_GC, slots,
                       static_cast<Py_ssize_t>(offsetof(O, dict)), static_cast<Py_ssize_t>(offsetof(O, weaklist))};
}

// Registers the class's type, its ledger readers and its graph-class hooks.
template <class S>
bool register_binding_type(const py::ClassImpl* impl, LedgerClass ledger) {
  py::register_class_impl(BindingClass<S>::id, impl);
  register_ledger_access(ledger, &shared_methods::kLedgerAccess<S>);
  register_graph_class(&shared_methods::kClassHooks<S>);
  return true;
}

}  // namespace qvx::python
