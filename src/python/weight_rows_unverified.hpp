#pragma once

#include <Python.h>

namespace qvx::python {

// The module's own exception class, created on first use and kept for the process (borrowed).
PyObject* weight_rows_unverified_type();

}  // namespace qvx::python
