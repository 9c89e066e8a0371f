#pragma once
// Objects bound to the thread that made them (the enumeration iterators): used from another thread
// they fail with the internal-failure exception "<type> is unsendable, but sent to another thread",
// as the binding layer reports every object of that kind.

#include <Python.h>

#include <string>

#include "python/py/errors.hpp"

namespace qvx::py {

class ThreadBound {
 public:
  ThreadBound() noexcept : owner_(PyThread_get_thread_ident()) {}
  // Call with the interpreter lock held, at the start of every method.
  void check(const char* type_name) const {
    if (PyThread_get_thread_ident() == owner_) return;
    set_panic(std::string(type_name) + " is unsendable, but sent to another thread");
    throw_already_set();
  }

 private:
  unsigned long owner_;
};

}  // namespace qvx::py
