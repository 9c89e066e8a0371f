/*
 * Adds objects to a module and lists their names in `__all__`. Functions, classes and imported
 * exceptions are each reduced to a name and an object and go through add. Python errors stay set
 * and are thrown on, except that a failed append to the list becomes an internal failure.
 */
#include "python/py/module_builder.hpp"

#include <string>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::py {

namespace {

void append_to_all(PyObject* module, PyObject* name) {
  Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    // Only a missing attribute means the list has yet to be made.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_already_set();
    PyErr_Clear();
    all = checked(PyList_New(0));
    if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw_already_set();
  }
  // A tuple, say, stops at the first test with no exception set, hence the fixed text below.
  if (!PyList_Check(all.get()) || PyList_Append(all.get(), name) < 0) {
    std::string why;
    if (PyErr_Occurred()) {
      why = take_error_text();
    } else {
      why = "__all__ is not a list";
    }
    qvx::internal_failure("could not append __name__ to __all__: " + why);
  }
}

}  // namespace

void add(PyObject* module, const char* name, PyObject* value) {
  Ref n = checked(PyUnicode_FromString(name));
  append_to_all(module, n.get());
  if (PyObject_SetAttr(module, n.get(), value) < 0) throw_already_set();
}

void add_function(PyObject* module, PyMethodDef* def) {
  Ref modname = checked(PyModule_GetNameObject(module));
  // The function object keeps the pointer to def, so def must outlive it.
  Ref fn = checked(PyCMethod_New(def, module, modname.get(), nullptr));
  Ref name = checked(PyObject_GetAttrString(fn.get(), "__name__"));
  // The text points into the name object, which has to live until add returns.
  const char* u = PyUnicode_AsUTF8(name.get());
  if (u == nullptr) throw_already_set();
  add(module, u, fn.get());
}

void add_class(PyObject* module, ClassId id) {
  PyTypeObject* t = type_object(id);
  add(module, class_spec(id).name, reinterpret_cast<PyObject*>(t));
}

void add_imported(PyObject* module, std::size_t record) {
  // Resolved first, so a failed import leaves `__all__` untouched.
  PyObject* cls = imported_exception(record);
  add(module, import_record(record).attribute, cls);
}

}  // namespace qvx::py
