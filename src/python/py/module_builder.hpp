#pragma once
// Adding names to a module while keeping its `__all__` in the order of addition.

#include <Python.h>

#include "python/py/imported.hpp"
#include "python/py/types.hpp"

namespace qvx::py {

// Appends `name` to the module's `__all__` (creating the list on first use), then sets the attribute.
void add(PyObject* module, const char* name, PyObject* value);
// A built-in function bound to the module, added under its `__name__`.
void add_function(PyObject* module, PyMethodDef* def);
void add_class(PyObject* module, ClassId id);
void add_imported(PyObject* module, std::size_t record);

}  // namespace qvx::py
