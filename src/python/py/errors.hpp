#pragma once
// Errors at the binding layer. A C API call that failed leaves its exception set and throws
// `ErrorAlreadySet`; the boundary passes it to the interpreter unchanged.

#include <Python.h>

#include <string>
#include <string_view>

#include "runtime/error.hpp"

namespace qvx::py {

struct ErrorAlreadySet {};

[[noreturn]] void throw_already_set();

// Sets the Python exception matching a native error.
void set_error(const qvx::Error& e);
// Sets the internal-failure exception with the given text (the generic text when empty).
void set_panic(std::string_view message);
// The internal-failure exception class, a BaseException subclass created on first use.
PyObject* panic_exception_type();

// Raises `type` with a message and throws `ErrorAlreadySet`.
[[noreturn]] void raise(PyObject* type, const std::string& message);
[[noreturn]] void raise_type_error(const std::string& message);
[[noreturn]] void raise_value_error(const std::string& message);
// Raises `KeyError` whose one argument is `key`, a tuple included (a bare tuple would become the
// exception's argument list).
[[noreturn]] void raise_key_error(PyObject* key);

// Called by native code that invoked Python and got an error back: an internal-failure exception
// raised by Python code is resumed as an internal failure, so it reaches the next boundary intact;
// every other exception stays set and `ErrorAlreadySet` is thrown.
[[noreturn]] void rethrow_python_error();

// Takes the pending exception out (clearing it) and returns str() of it; "" when none or unreadable.
std::string take_error_text();

// The qualified name of an object's type, as the interpreter prints it in messages.
std::string type_qualname(PyObject* o);
// str(o) as UTF-8; an error while converting throws `ErrorAlreadySet`.
std::string str_of(PyObject* o);
std::string repr_of(PyObject* o);

}  // namespace qvx::py
