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

// Runs `f` without the interpreter lock and returns its result.
template <class F>
inline decltype(auto) without_gil(F&& f) {
  ReleaseGil release;
  return f();
}

}  // namespace qvx::py
