#pragma once
// One level of native recursion that Python input can drive (nested values, chains of objects),
// counted against the interpreter's recursion limit like the interpreter's own containers, so
// the input raises RecursionError instead of running the native stack out.

#include <Python.h>

#include "python/py/errors.hpp"

namespace qvx::py {

class RecursionLevel {
 public:
  // `where` completes "maximum recursion depth exceeded" in the error's text.
  explicit RecursionLevel(const char* where) {
    if (Py_EnterRecursiveCall(where) != 0) throw_already_set();
  }
  ~RecursionLevel() { Py_LeaveRecursiveCall(); }
  RecursionLevel(const RecursionLevel&) = delete;
  RecursionLevel& operator=(const RecursionLevel&) = delete;
};

}  // namespace qvx::py
