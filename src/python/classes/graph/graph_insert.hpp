#pragma once
// Single node and edge insertion, shared by the adders.

#include <Python.h>

#include "python/classes/common/binding_insert.hpp"
#include "python/classes/graph/py_graph.hpp"

namespace qvx::python {

// `attr` may be nullptr (no attributes).
void add_edge_impl(PyGraph& s, PyObject* u, PyObject* v, PyObject* attr);

}  // namespace qvx::python
