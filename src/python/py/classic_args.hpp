#pragma once
// Binding a classic (tuple, dict) call, as `tp_new` receives it, through the module's one binder:
// the pair is laid out as a vector call first. The bound slots borrow from the tuple and the dict.

#include <Python.h>

#include <vector>

#include "python/py/args.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::py {

template <std::size_t N>
void bind_classic(const Signature& sig, PyObject* args, PyObject* kwargs, Bound<N>& out) {
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  std::vector<PyObject*> flat;
  flat.reserve(static_cast<std::size_t>(nargs));
  for (Py_ssize_t i = 0; i < nargs; ++i) flat.push_back(PyTuple_GET_ITEM(args, i));
  Ref kwnames;
  if (kwargs != nullptr && PyDict_GET_SIZE(kwargs) > 0) {
    kwnames = checked(PyTuple_New(PyDict_GET_SIZE(kwargs)));
    Py_ssize_t pos = 0, i = 0;
    PyObject *k, *v;
    while (PyDict_Next(kwargs, &pos, &k, &v)) {
      Py_INCREF(k);
      PyTuple_SET_ITEM(kwnames.get(), i++, k);
      flat.push_back(v);
    }
  }
  bind(sig, flat.data(), nargs, kwnames.get(), out);
}

}  // namespace qvx::py
