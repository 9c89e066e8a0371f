#pragma once

#include <Python.h>

namespace qvx::python {

// Builds the module's submodules and adds them.
void add_submodules(PyObject* module);

}  // namespace qvx::python
