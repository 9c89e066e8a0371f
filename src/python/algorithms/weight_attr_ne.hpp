#pragma once
// One live edge dict asked the Python question `attrs[weight] != other`, without making the edge's
// data view.

#include <Python.h>

namespace qvx::python {

// False when `attrs` lacks `name`; otherwise the truth of `value != other` by rich comparison. A
// comparison that raises counts as different (its error dropped); a raising lookup or truth test
// is thrown on (`ErrorAlreadySet`). Needs the interpreter lock.
bool py_attr_value_ne(PyObject* name, PyObject* attrs, PyObject* other);

}  // namespace qvx::python
