/*
 * Holds two process-wide dict subclasses and makes empty instances of them. Each class is
 * validated, then published through an atomic pointer that is written at most once, so readers
 * need no lock.
 */
#include "python/convert/dict_classes.hpp"

#include <atomic>

#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/once.hpp"

namespace qvx::python {

namespace {

std::atomic<PyObject*> g_edge_attr_cls{nullptr};
std::atomic<PyObject*> g_keydict_cls{nullptr};
py::OnceCell<PyObject*> g_dict_new;

void set_once(std::atomic<PyObject*>& cell, PyObject* cls, const char* refusal) {
  // An argument that is no class at all makes this call fail with its own error, ahead of the
  // refusal text.
  int sub = PyObject_IsSubclass(cls, reinterpret_cast<PyObject*>(&PyDict_Type));
  if (sub < 0) py::throw_already_set();
  if (sub == 0) py::raise_type_error(refusal);
  PyObject* expected = nullptr;
  // The reference is taken before publishing, so a stored class is already owned when a reader
  // sees it; the loser of the exchange gives its own back.
  Py_INCREF(cls);
  if (!cell.compare_exchange_strong(expected, cls, std::memory_order_acq_rel)) Py_DECREF(cls);
}

}  // namespace

PyObject* edge_attr_dict_class() noexcept { return g_edge_attr_cls.load(std::memory_order_acquire); }
PyObject* multigraph_keydict_class() noexcept { return g_keydict_cls.load(std::memory_order_acquire); }

void set_edge_attr_dict_class(PyObject* cls) {
  set_once(g_edge_attr_cls, cls, "the edge attr dict class must subclass dict");
}
void set_multigraph_keydict_class(PyObject* cls) {
  set_once(g_keydict_cls, cls, "the multigraph keydict class must subclass dict");
}

py::Ref new_dict_class_instance(PyObject* cls) {
  PyObject* dict_new = g_dict_new.get_or_init([] {
    // Released into the cell, which keeps dict.__new__ for later calls.
    return py::checked(PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyDict_Type), "__new__")).release();
  });
  py::Ref d = py::checked(PyObject_CallOneArg(dict_new, cls));
  if (!PyDict_Check(d.get())) py::raise_type_error(py::cannot_convert(d.get(), "PyDict"));
  return d;
}

}  // namespace qvx::python
