#pragma once
// Typed readers for bound arguments. A failed conversion raises TypeError
// "argument '<name>': <reason>" (with the first error as its cause); other exceptions, such as the
// interpreter's OverflowError, pass unchanged.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvx::py {

// The reason text for a value of the wrong Python type: "'<qualname>' object cannot be converted to '<target>'".
std::string cannot_convert(PyObject* o, const char* target);
// How a refused None is worded: like any other object ("'NoneType' object cannot be converted to
// ..."), or, for the entry points whose texts say so, "'None' is not an instance of '<target>'".
enum class NoneReason : std::uint8_t { AsObject, NotInstance };
// The reason text for a refused value under that wording.
std::string refusal_reason(PyObject* o, const char* target, NoneReason none);

// Raises TypeError "argument '<name>': <reason>" and throws.
[[noreturn]] void argument_error(const char* name, const std::string& reason);
// Re-raises the pending exception under the argument's name when it is a TypeError; throws.
[[noreturn]] void argument_failed(const char* name);

// A `str` (or subclass) argument; the view points into the string object, valid while it lives.
// `target` is the type name a refusal gives ("PyString" by default; "str" where the texts say so).
std::string_view arg_str(PyObject* o, const char* name, const char* target = "PyString",
                         NoneReason none = NoneReason::AsObject);
// The boolean conversion of the binding layer: an exact bool, or the numpy boolean scalar (told by its
// type name, so numpy is never imported) through its type's `__bool__`, whose result must be a bool.
// nullopt for anything else; an error of `__bool__` is dropped.
std::optional<bool> bool_value(PyObject* o);
// An exact bool (or the numpy boolean scalar).
bool arg_bool(PyObject* o, const char* name);
// The interpreter's float conversion.
double arg_f64(PyObject* o, const char* name);
// Integer conversions through the object's index conversion.
std::int64_t arg_i64(PyObject* o, const char* name);
std::uint64_t arg_u64(PyObject* o, const char* name);

}  // namespace qvx::py
