/*
 * Carries kernel and reader texts into Python warnings and turns store refusals into native
 * runtime errors; both warning loops stop at the first text that raises.
 */
#include "python/generators/runtime_warnings.hpp"

#include <Python.h>

#include "python/py/errors.hpp"

namespace qvx::python {

void emit_runtime_warnings(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    // Tested before the call because PyErr_WarnEx takes a C string, which would end at the NUL and
    // lose the rest of the text.
    if (const auto nul = t.find('\0'); nul != std::string::npos)
      py::raise_value_error("nul byte found in provided data at position: " + std::to_string(nul));
    if (PyErr_WarnEx(PyExc_RuntimeWarning, t.c_str(), 1) < 0) py::throw_already_set();
  }
}

void emit_read_warnings(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    if (t.find('\0') == std::string::npos) {
      if (PyErr_WarnEx(PyExc_RuntimeWarning, t.c_str(), 1) < 0) py::throw_already_set();
      continue;
    }
    std::string shown;
    // Each NUL grows from one byte to four, so 8 spare bytes cover two of them (6 extra) without a
    // reallocation.
    shown.reserve(t.size() + 8);
    for (const char c : t) {
      if (c == '\0') shown.append("\\x00");
      else shown.push_back(c);
    }
    if (PyErr_WarnEx(PyExc_RuntimeWarning, shown.c_str(), 1) < 0) py::throw_already_set();
  }
}

qvx::Error runtime_error_from_string(const qvx_classes::FailClosed& e) {
  return qvx::Error(qvx::ErrorKind::Runtime, "failed to import edge: " + e.message());
}

qvx::Error runtime_error_from_string(const qvx_classes::Refusal& r) {
  return qvx::Error(qvx::ErrorKind::Runtime, "failed to import edge: " + r.display());
}

}  // namespace qvx::python
