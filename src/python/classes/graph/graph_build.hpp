#pragma once
// Constructor input of Graph: edge lists, iterators of rows and node items.

#include <Python.h>

#include "python/classes/graph/py_graph.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// The rows of an iterator argument as a new list of normalised tuples; an empty Ref when the data is
// not an iterator. Any failing row is RodozezUError "Input is not a valid edge list".
py::Ref read_incoming_rows(PyObject* data);
// Adds the edges and nodes of non-graph incoming data to a fresh state.
void fill_from_incoming(PyGraph& s, PyObject* data);

}  // namespace qvx::python
