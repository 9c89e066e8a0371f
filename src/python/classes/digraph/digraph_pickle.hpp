#pragma once
// The restore of a pickled DiGraph state, for __setstate__ and the tests that hold its shortcuts
// against the general paths.

#include <Python.h>

namespace qvx::python {

struct PyDiGraph;

// A state restored into `s` (left as it was when the state fails). Without `shortcuts`, every row
// list is read and applied even where the replay built the rows in the listed order.
void restore_digraph_state(PyDiGraph& s, PyObject* state, bool shortcuts = true);

}  // namespace qvx::python
