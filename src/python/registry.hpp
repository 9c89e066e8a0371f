#pragma once
// Module functions register their method definitions at load time; the exec step adds them in the
// order of the registration blocks.

#include <Python.h>

#include <cstddef>
#include <string_view>

namespace qvx::python {

void register_function(PyMethodDef* def) noexcept;
PyMethodDef* registered_function(std::string_view name) noexcept;
// Names registered but absent from every block (a registration mistake), or nullptr.
const char* function_outside_blocks() noexcept;

struct FunctionRegistration {
  explicit FunctionRegistration(PyMethodDef* def) noexcept { register_function(def); }
};

// Registers every function of a family's table with the module (the module orders them).
struct FunctionTableRegistration {
  template <std::size_t N>
  explicit FunctionTableRegistration(PyMethodDef (&defs)[N]) noexcept {
    for (PyMethodDef& def : defs) register_function(&def);
  }
};

}  // namespace qvx::python

#define QVX_CONCAT_INNER(a, b) a##b
#define QVX_CONCAT(a, b) QVX_CONCAT_INNER(a, b)
// Registers a PyMethodDef (a static object) with the module.
#define QVX_REGISTER_FUNCTION(def) \
  static const ::qvx::python::FunctionRegistration QVX_CONCAT(qvx_fn_reg_, __LINE__){&(def)}
