#pragma once

#include <Python.h>

#include <string>
#include <utility>
#include <vector>

namespace qvx::python {

using RowOrder = std::pair<std::string, std::vector<std::string>>;

// Keys of a row-order request: an iterable of (node, row) pairs, in the order given. No hashability
// gate: an unhashable object gets its text form, which names no node.
std::vector<RowOrder> collect_row_orders(PyObject* rows);

}  // namespace qvx::python
