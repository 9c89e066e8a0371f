#pragma once
// The interpreter's iteration protocol over any iterable, item by item.

#include <Python.h>

#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::py {

// Calls `f` with each item of `iterable` (borrowed for the call); the errors of iter() and of the
// iteration propagate, as do those of `f`.
template <class F>
void for_each_item(PyObject* iterable, F&& f) {
  Ref it = checked(PyObject_GetIter(iterable));
  for (;;) {
    Ref item = Ref::steal(PyIter_Next(it.get()));
    if (!item) {
      if (PyErr_Occurred()) throw_already_set();
      return;
    }
    f(item.get());
  }
}

}  // namespace qvx::py
