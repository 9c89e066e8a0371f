#pragma once
// Paths of plain int nodes, for the fast paths that read nodes by dense position: an item counts
// only when it is of exact type int (no bool, no subclass) and fits an unsigned 64-bit value.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace qvx::python {

// The value of one path item by the rule above; none otherwise (no error left set).
std::optional<std::uint64_t> int_path_value(PyObject* item) noexcept;

// The values of a list or tuple (subclasses included) whose every item passes; none for any other
// object or at the first item that does not (no error left set).
std::optional<std::vector<std::uint64_t>> extract_int_path(PyObject* path);

}  // namespace qvx::python
