#pragma once
// The entry boundary of every Python-visible callable. Bodies return a value or throw; the boundary
// turns a thrown `qvx::Error` into its Python exception, passes an exception already set by the C API
// through unchanged, and reports anything else as the internal-failure exception. Nothing thrown ever
// leaves a boundary: when reporting the outcome itself fails, the process ends.

#include <Python.h>

#include <atomic>

#include "python/py/traverse.hpp"

namespace qvx::py {

namespace detail {
extern std::atomic<bool> g_deferred_pending;
void apply_deferred_decrefs() noexcept;
}  // namespace detail

// Converts the exception being handled into the current Python exception. Call only inside `catch`.
void report_current_exception() noexcept;

// Releases a reference from a thread that may not hold the interpreter lock; applied at the next
// boundary entry on any thread.
void defer_decref(PyObject* o) noexcept;

struct BoundaryScope {
  BoundaryScope() noexcept {
    // A release may run a finalizer, which the collector forbids while a traverse runs.
    if (detail::g_deferred_pending.load(std::memory_order_relaxed) && !inside_collector_traversal())
      detail::apply_deferred_decrefs();
  }
  BoundaryScope(const BoundaryScope&) = delete;
  BoundaryScope& operator=(const BoundaryScope&) = delete;
};

// Runs `body` for a slot whose failure value is `fail` (nullptr for object results, -1 for ints).
template <class R, class F>
inline R guarded(R fail, F&& body) noexcept {
  BoundaryScope scope;
  try {
    return body();
  } catch (...) {
    report_current_exception();
    return fail;
  }
}

template <class F>
inline PyObject* guarded_object(F&& body) noexcept {
  return guarded<PyObject*>(nullptr, static_cast<F&&>(body));
}

template <class F>
inline int guarded_int(F&& body) noexcept {
  return guarded<int>(-1, static_cast<F&&>(body));
}

}  // namespace qvx::py
