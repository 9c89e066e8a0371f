// Heuristic cliques of any class's undirected form: the greedy clique, its size, and clique removal.

#include <Python.h>

#include <string>
#include <vector>

#include "algorithms/cliques/heuristic.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/graph_ref/component_items.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// These functions take the undirected form of the graph, so no class is refused here. max_clique
// and large_clique_size share one greedy search and differ only in what they do with its indices.
// clique_removal instead turns indices into node names and lets the graph reference build the sets
// from those. As elsewhere, kernels run without the GIL and Python objects are built after it is
// held again.
const py::Signature kMaxCliqueSig("max_clique", {{"g", true}});
const py::Signature kLargeCliqueSig("large_clique_size", {{"g", true}});
const py::Signature kCliqueRemovalSig("clique_removal", {{"g", true}});

// The result is constructed before nogil is destroyed, and the GIL is held again by the time the
// caller gets the vector. Callers can therefore build Python objects from it at once.
std::vector<std::uint64_t> greedy_clique(GraphRef& g) {
  const qvx_classes::Graph& store = g.undirected();
  py::ReleaseGil nogil;
  return algo::max_clique_kernel(store);
}

PyObject* max_clique(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kMaxCliqueSig, args, nargs, kwnames);
    const std::vector<std::uint64_t> clique = greedy_clique(g);
    const Shown shown(g);
    py::Ref out = py::checked(PySet_New(nullptr));
    // PySet_Add takes its own reference, so the object from shown.at is passed as it is, with no
    // extra reference to release.
    for (const std::uint64_t v : clique)
      if (PySet_Add(out.get(), shown.at(v)) < 0) py::throw_already_set();
    return out.release();
  });
}

PyObject* large_clique_size(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kLargeCliqueSig, args, nargs, kwnames);
    // This runs the full greedy search and keeps only the count, so it costs as much as the search
    // in max_clique.
    return py_u64(greedy_clique(g).size()).release();
  });
}

// Copies the names of the given node indices, in the order given, into strings that no longer
// depend on the store.
template <class Indices>
std::vector<std::string> names_of(const qvx_classes::Graph& store, const Indices& members) {
  std::vector<std::string> out;
  out.reserve(members.size());
  for (const auto v : members) {
    const auto name = store.node_table().name_at(v);
    // An index without a name means that the kernel and the node table disagree. It is reported as
    // an internal failure before the optional is dereferenced.
    if (!name) qvx::internal_failure("index out of bounds");
    out.emplace_back(*name);
  }
  return out;
}

PyObject* clique_removal(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kCliqueRemovalSig, args, nargs, kwnames);
    const qvx_classes::Graph& store = g.undirected();
    algo::CliqueRemoval found;
    {
      py::ReleaseGil nogil;
      found = algo::clique_removal_kernel(store);
    }
    // Set building needs the GIL, so it waits until the block above has ended. The conversion
    // takes names, not indices, hence names_of.
    py::Ref independent = component_to_py_set_clique_removal(g, names_of(store, found.independent));
    py::Ref cliques = py::checked(PyList_New(static_cast<Py_ssize_t>(found.cliques.size())));
    // PyList_SET_ITEM steals the reference, so each set is released into its slot. If a later set
    // throws, the list's Ref frees those already stored; the unfilled slots are null, which list
    // deallocation accepts.
    for (std::size_t k = 0; k < found.cliques.size(); ++k)
      PyList_SET_ITEM(cliques.get(), static_cast<Py_ssize_t>(k),
                      component_to_py_set_clique_removal(g, names_of(store, found.cliques[k])).release());
    // PyTuple_Pack takes its own references, so the two local Refs still drop theirs on return.
    return py::checked(PyTuple_Pack(2, independent.get(), cliques.get())).release();
  });
}

PyMethodDef kHeuristicCliqueFunctions[] = {
    {"max_clique", py::as_cfunction(&max_clique), METH_FASTCALL | METH_KEYWORDS,
     "max_clique(g)\n--\n\nA large clique grown greedily from the node of most neighbours, as a set."},
    {"large_clique_size", py::as_cfunction(&large_clique_size), METH_FASTCALL | METH_KEYWORDS,
     "large_clique_size(g)\n--\n\nThe size of the clique max_clique returns."},
    {"clique_removal", py::as_cfunction(&clique_removal), METH_FASTCALL | METH_KEYWORDS,
     "clique_removal(g)\n--\n\n(largest independent set met, cliques removed in order) of the undirected form."},
};

const FunctionTableRegistration kRegisterHeuristicCliques(kHeuristicCliqueFunctions);

}  // namespace

}  // namespace qvx::python
