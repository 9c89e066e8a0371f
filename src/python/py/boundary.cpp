/*
 * Holds the queue of references whose release was postponed and the translation of C++ exceptions
 * into Python ones. The mutex guards the queue; the atomic flag lets a boundary entry skip the
 * mutex when nothing waits.
 */
#include "python/py/boundary.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "python/py/errors.hpp"
#include "runtime/interrupt.hpp"

namespace qvx::py {

namespace detail {

std::atomic<bool> g_deferred_pending{false};

namespace {
std::mutex g_deferred_mu;
std::vector<PyObject*> g_deferred;
}  // namespace

void apply_deferred_decrefs() noexcept {
  std::vector<PyObject*> take;
  {
    std::lock_guard<std::mutex> lk(g_deferred_mu);
    take.swap(g_deferred);
    g_deferred_pending.store(false, std::memory_order_relaxed);
  }
  // Released after the mutex is dropped: a finalizer may run code that calls defer_decref, which
  // would deadlock on the same mutex.
  for (PyObject* o : take) Py_DECREF(o);
}

}  // namespace detail

void defer_decref(PyObject* o) noexcept {
  if (o == nullptr) return;
  try {
    std::lock_guard<std::mutex> lk(detail::g_deferred_mu);
    detail::g_deferred.push_back(o);
    detail::g_deferred_pending.store(true, std::memory_order_relaxed);
  } catch (...) {
    // Without memory to queue it, the reference is leaked rather than released without the lock.
  }
}

void report_current_exception() noexcept {
  try {
    // The outer try is for failures of the reporting itself, such as set_panic throwing because
    // its exception type cannot be created; handlers of the inner try do not catch those.
    try {
      throw;
    } catch (const ErrorAlreadySet&) {
      if (!PyErr_Occurred()) set_panic("an error was reported but no exception was set");
    } catch (const qvx::runtime::Interrupted&) {
      // The signal handler's own exception is set.
      if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const qvx::Error& e) {
      set_error(e);
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    } catch (const std::exception& e) {
      set_panic(e.what());
    } catch (...) {
      set_panic({});
    }
  } catch (...) {
    std::fputs("uncaught panic at ffi boundary\n", stderr);
    std::abort();
  }
}

}  // namespace qvx::py
