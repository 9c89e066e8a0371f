#pragma once
// Plain dict copies of the dicts a graph holds, for graphs made from other graphs.

#include <Python.h>

#include "python/py/ref.hpp"

namespace qvx::python {

// A new plain dict with the items of `d` (one level deep).
py::Ref plain_dict_copy(PyObject* d);

}  // namespace qvx::python
