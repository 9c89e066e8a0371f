#pragma once
// What the cycle-list entry points share: cycles of dense indices shown as lists of the graph's own
// node objects.

#include <Python.h>

#include "algorithms/cycles/cycles.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// [[shown(i), ...], ...] in the kernel's order; every node object is the graph's own.
inline py::Ref shown_cycles(const GraphRef& g, const algo::CycleList& cycles) {
  const clustering::Shown shown(g);
  py::GcPause pause;
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(cycles.size())));
  for (std::size_t c = 0; c < cycles.size(); ++c) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(cycles[c].size()));
    if (list == nullptr) py::throw_already_set();
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(c), list);
    for (std::size_t j = 0; j < cycles[c].size(); ++j)
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(j), Py_NewRef(shown.at(cycles[c][j])));
  }
  return out;
}

}  // namespace qvx::python
