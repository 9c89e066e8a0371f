#pragma once
// What the clique entry points share: clique lists shown by the graph's node objects.

#include <Python.h>

#include <vector>

#include "algorithms/cliques/cliques.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::cliques {

// A list of lists of display objects, one object per node shared by every clique holding it.
template <class Cliques>
py::Ref clique_lists(const clustering::Shown& shown, const Cliques& found) {
  py::GcPause pause;
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(found.size())));
  for (std::size_t k = 0; k < found.size(); ++k) {
    py::Ref members = py::checked(PyList_New(static_cast<Py_ssize_t>(found[k].size())));
    for (std::size_t m = 0; m < found[k].size(); ++m)
      PyList_SET_ITEM(members.get(), static_cast<Py_ssize_t>(m), Py_NewRef(shown.at(found[k][m])));
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), members.release());
  }
  return out;
}

}  // namespace qvx::python::cliques
