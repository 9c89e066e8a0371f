#pragma once
// What the power-iteration entry points share: the convergence failure made with its iteration
// limit, and scores by dense index back to Python.

#include <Python.h>

#include <cstdint>

#include "python/py/errors.hpp"
#include "python/py/imported.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// PowerIterationFailedConvergence made with the limit as a Python int (the class writes its own
// message from it).
[[noreturn]] inline void raise_power_iteration_failed(py::Ref limit) {
  const auto index = static_cast<std::size_t>(ErrorKind::PowerIterationFailedConvergence) -
                     static_cast<std::size_t>(ErrorKind::GraphException);
  PyObject* cls = py::imported_exception(index);
  py::Ref exc = py::checked(PyObject_CallOneArg(cls, limit.get()));
  PyErr_SetObject(cls, exc.get());
  py::throw_already_set();
}
[[noreturn]] inline void raise_power_iteration_failed_signed(std::int64_t limit) {
  raise_power_iteration_failed(py::checked(PyLong_FromLongLong(limit)));
}
[[noreturn]] inline void raise_power_iteration_failed_unsigned(std::uint64_t limit) {
  raise_power_iteration_failed(py::checked(PyLong_FromUnsignedLongLong(limit)));
}

}  // namespace qvx::python
