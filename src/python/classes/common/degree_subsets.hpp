#pragma once
// The unweighted (element, degree) pairs of a caller's nbunch, shared by the graph classes: one pass
// over nbunch, each element hashed, keyed and looked up once; elements naming no node are skipped,
// a repeated one is reported again, the pair carries the caller's own element.

#include <Python.h>

#include <cstdint>
#include <optional>

#include "python/classes/common/weighted_reads.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// `degree_at(dense index)` gives the degree reported. A new list.
template <class State, class DegreeAt>
PyObject* degree_pairs_subset(State& s, PyObject* nbunch, DegreeAt&& degree_at) {
  py::Ref it = py::checked(PyObject_GetIter(nbunch));
  py::Ref out = py::checked(PyList_New(0));
  while (py::Ref x = py::Ref::steal(PyIter_Next(it.get()))) {
    if (PyObject_Hash(x.get()) == -1) {
      PyErr_Clear();
      weighted_reads::invalid_bunch_node(x.get());
    }
    std::optional<std::uint64_t> idx;
    if (PyUnicode_CheckExact(x.get()) || PyLong_CheckExact(x.get())) {
      idx = s.node_index_cached(x.get());
    } else {
      NodeKeyBuffer buf;
      idx = s.inner.node_table().index_of(node_key_to_string_inline(x.get(), buf));
    }
    if (!idx) continue;
    py::Ref degree = py::checked(PyLong_FromUnsignedLongLong(degree_at(*idx)));
    py::Ref pair = py::checked(PyTuple_Pack(2, x.get(), degree.get()));
    if (PyList_Append(out.get(), pair.get()) < 0) py::throw_already_set();
  }
  if (PyErr_Occurred()) py::throw_already_set();
  return out.release();
}

}  // namespace qvx::python
