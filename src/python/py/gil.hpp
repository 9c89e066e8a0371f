#pragma once
// Interpreter-lock release around native work. Only code that touches no Python object may run
// inside; the lock is taken back when the scope ends, also when the work throws.

#include <Python.h>

namespace qvx::py {

class ReleaseGil {
 public:
  ReleaseGil() noexcept : state_(PyEval_SaveThread()) {}
  ~ReleaseGil() { PyEval_RestoreThread(state_); }
  ReleaseGil(const ReleaseGil&) = delete;
  ReleaseGil& operator=(const ReleaseGil&) = delete;

 private:
  PyThreadState* state_;
};

// The interpreter lock taken for the whole of a scope that calls back into Python from code that
// runs without it (a native search consulting a Python callable); released when the scope ends.
class HoldGil {
 public:
  HoldGil() noexcept : state_(PyGILState_Ensure()) {}
  ~HoldGil() { PyGILState_Release(state_); }
  HoldGil(const HoldGil&) = delete;
  HoldGil& operator=(const HoldGil&) = delete;

 private:
  PyGILState_STATE state_;
};

// Runs `f` without the interpreter lock and returns its result.
template <class F>
inline decltype(auto) without_gil(F&& f) {
  ReleaseGil release;
  return f();
}

}  // namespace qvx::py
