#pragma once
// The running interpreter's summation rule and the Python side of its terms: which values of a live
// attribute dict a native sum may take as a term, and the Python objects of its totals. Shared by
// the graph classes' native weighted sums.

#include <Python.h>

#include <optional>

#include "python/py/ref.hpp"
#include "runtime/mixed_sum.hpp"

namespace qvx::python {

// The rule of the interpreter this module runs in, chosen once from its version.
qvx::runtime::SumRule interpreter_sum_rule() noexcept;

// A live value as a term: an object of exactly type int (within 128 bits) or, when `floats`, of
// exactly type float; none for anything else (bool, subclasses, str, None, other objects, larger
// ints). Runs no Python code of the value's own; a failure inside (memory) is cleared and refuses.
std::optional<qvx::runtime::SumValue> live_number_term(PyObject* v, bool floats);

// The Python object of a total: an int or a float.
py::Ref sum_value_to_py(const qvx::runtime::SumValue& v);

}  // namespace qvx::python
