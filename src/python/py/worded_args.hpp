#pragma once
// Argument conversions whose refusals are worded as the entry points that use them say, apart from
// the binding layer's defaults of extract.hpp.

#include <Python.h>

#include <cstdint>
#include <string_view>

namespace qvx::py {

// Integers whose every refusal names the argument: a value out of range raises OverflowError
// "argument '<name>': <reason>" just as a non-integer raises the TypeError (where arg_u64 and
// arg_i64 pass the interpreter's OverflowError unchanged).
std::uint64_t arg_u64_named(PyObject* o, const char* name);
std::int64_t arg_i64_named(PyObject* o, const char* name);

// A `str` (or subclass) whose refusal reads "argument '<name>': 'None' is not an instance of 'str'"
// for None and "argument '<name>': '<type>' object cannot be converted to 'str'" otherwise; the view
// points into the string object.
std::string_view arg_str_worded(PyObject* o, const char* name);

}  // namespace qvx::py
