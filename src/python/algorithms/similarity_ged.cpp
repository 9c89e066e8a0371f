// graph_edit_distance_common_rust: the exact distance of two Graphs or two DiGraphs with every
// optimal node map; None for the other combinations and when nothing is within upper_bound.

#include <Python.h>

#include <cmath>
#include <optional>

#include "algorithms/similarity/graph_edit_distance.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

namespace sim = qvx::algo::similarity;

const py::Signature kGedSig("graph_edit_distance_common_rust", {{"g1", true}, {"g2", true}, {"upper_bound"}});

PyObject* graph_edit_distance_common_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kGedSig, args, nargs, kwnames, a);
    // A missing upper_bound leaves the optional empty. The bound is converted before either graph
    // is looked at, so a bad bound is reported ahead of a bad graph.
    std::optional<double> bound;
    if (a.has(2)) bound = py::arg_f64(a[2], "upper_bound");
    GraphRef g1 = extract_graph_ref(a[0]);
    GraphRef g2 = extract_graph_ref(a[1]);
    sim::GedResult found;
    if (g1.graph_store() != nullptr && g2.graph_store() != nullptr) {
      // The lock is dropped for the search alone: nogil ends with this branch, before the result
      // is turned into Python objects, which needs the lock.
      py::ReleaseGil nogil;
      found = sim::ged_assignment_search(*g1.graph_store(), *g2.graph_store(), bound);
    } else if (g1.digraph_store() != nullptr && g2.digraph_store() != nullptr) {
      py::ReleaseGil nogil;
      found = sim::ged_assignment_search_digraph(*g1.digraph_store(), *g2.digraph_store(), bound);
    } else {
      // A directed graph paired with an undirected one, or a graph that gives neither store
      // pointer, ends here without a search.
      Py_RETURN_NONE;
    }
    // A best that is not finite stands for no distance within the bound, and None goes back before
    // any list is built.
    if (!std::isfinite(found.best)) Py_RETURN_NONE;
    const DenseDisplay shown1(g1), shown2(g2);
    py::Ref maps = py::checked(PyList_New(static_cast<Py_ssize_t>(found.optimal.size())));
    for (std::size_t k = 0; k < found.optimal.size(); ++k) {
      py::Ref d = py::checked(PyDict_New());
      // images is indexed by g1 position and holds g2 positions. With images {2, kDeleted, 0} the
      // dict maps g1 node 0 to g2 node 2 and g1 node 2 to g2 node 0; node 1 gets no key. A g2 node
      // that no entry points to does not show up either.
      const auto& images = found.optimal[k];
      for (std::size_t i = 0; i < images.size(); ++i) {
        if (images[i] == sim::kDeleted) continue;
        if (PyDict_SetItem(d.get(), shown1.at(i), shown2.at(images[i])) < 0) py::throw_already_set();
      }
      // PyList_SET_ITEM takes over the reference, so d gives its own up instead of dropping it a
      // second time.
      PyList_SET_ITEM(maps.get(), static_cast<Py_ssize_t>(k), d.release());
    }
    py::Ref cost = py::checked(PyFloat_FromDouble(found.best));
    return py::checked(PyTuple_Pack(2, maps.get(), cost.get())).release();
  });
}

PyMethodDef kGedFunctions[] = {
    {"graph_edit_distance_common_rust", py::as_cfunction(&graph_edit_distance_common_rust),
     METH_FASTCALL | METH_KEYWORDS,
     "graph_edit_distance_common_rust(g1, g2, upper_bound=None)\n--\n\n(every optimal node map, cost) of the unit-"
     "cost edit distance of two Graphs or two DiGraphs; None otherwise or when the distance exceeds upper_bound."},
};

const FunctionTableRegistration kRegisterGed(kGedFunctions);

}  // namespace

}  // namespace qvx::python
