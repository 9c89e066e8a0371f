#pragma once
// Small converters on the way back to Python that need no graph: path extension for the path
// dictionaries of the shortest-path result builders, key lists and state tuples as Python ints, and
// the `arm` argument of the bench-only entry points.

#include <Python.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/common/parallel_arm.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// prefix + [node] as a new list, through `scratch`, one list of length 1 that the caller keeps for a
// whole result build (its item is replaced each time). `prefix` is not changed. Errors of the list
// operations pass; a concatenation result that is not a list is a TypeError.
py::Ref concat_path_list(PyObject* scratch, PyObject* prefix, py::Ref node);

// A new list of Python ints, one per edge key, in order.
py::Ref batch_edge_keys_to_pylist(std::span<const std::uint64_t> keys);
// The same from batch records, reading each record's edge key field.
template <class Record>
py::Ref batch_edge_keys_to_pylist(std::span<const Record> records, std::uint64_t Record::*key);

// A new tuple of Python ints (unsigned), in order; the words are freed afterwards.
py::Ref u64_vec_to_pytuple(std::vector<std::uint64_t>&& words);

// "auto", "persource" or "chunked", compared exactly; anything else raises ValueError
// "unknown arm <escaped text>; expected auto|persource|chunked".
qvx::algo::ParallelArm parse_parallel_mode(std::string_view text);

// `text` (UTF-8) between double quotes, with \" \\ \t \n \r \0 escaped and every other character the
// interpreter does not count as printable written as \u{<lowercase hex code point>}.
std::string quoted_escaped_text(std::string_view text);

namespace detail {
py::Ref new_int_list(std::size_t n);
// Fills slot i of a list made by new_int_list.
void set_int_item(PyObject* list, std::size_t i, std::uint64_t value);
}  // namespace detail

template <class Record>
py::Ref batch_edge_keys_to_pylist(std::span<const Record> records, std::uint64_t Record::*key) {
  py::Ref list = detail::new_int_list(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) detail::set_int_item(list.get(), i, records[i].*key);
  return list;
}

}  // namespace qvx::python
