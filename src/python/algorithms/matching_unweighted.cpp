// maximal_matching (any class, on its undirected projection) and bipartite_hopcroft_karp_matching
// (Graph and MultiGraph; the sides given as dense indices, checked against the node count before
// the kernel runs).

#include <Python.h>

#include <string>
#include <vector>

#include "algorithms/matching/matching.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/matching_entry.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/sequence_args.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

const py::Signature kMaximalSig("maximal_matching", {{"g", true}});
const py::Signature kHopcroftSig("bipartite_hopcroft_karp_matching", {{"g", true}, {"left", true}, {"right", true}});

PyObject* maximal_matching(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kMaximalSig, args, nargs, kwnames, a);
    // The reference has to outlive the kernel call: the undirected store is obtained through it,
    // and the resulting pairs are turned back into node objects with its help.
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& store = g.undirected();
    qvx::algo::KernelOutput<std::vector<qvx::algo::KeyPair>> out;
    {
      // The GIL is released for the kernel alone; building the set creates Python objects and
      // needs it back.
      py::ReleaseGil nogil;
      out = qvx::algo::greedy_maximal_matching(store);
    }
    return key_pairs_to_py_set(g, out.value).release();
  });
}

// Converts without a range check, because the node count is not known until the graph has been
// extracted. Order and duplicates are passed on as given.
std::vector<std::uint64_t> index_list(PyObject* o, const char* name) {
  std::vector<std::uint64_t> out;
  for (const py::Ref& item : py::arg_sequence_items(o, name)) out.push_back(py::arg_u64(item.get(), name));
  return out;
}

PyObject* bipartite_hopcroft_karp_matching(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(kHopcroftSig, args, nargs, kwnames, a);
    // Both sides are converted before the graph is looked at, so an unusable index list is
    // reported even when the graph would be refused as directed.
    const std::vector<std::uint64_t> left = index_list(a[1], "left");
    const std::vector<std::uint64_t> right = index_list(a[2], "right");
    GraphRef g = extract_graph_ref(a[0]);
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    const qvx_classes::Graph& store = g.undirected();
    // Valid indices run from 0 to n - 1. With 4 nodes, a 4 in left stops the call with "left index
    // 4 is out of range for 4 nodes"; left is checked completely before right. The same n sizes
    // the display cache below, which is indexed without a further check.
    const std::uint64_t n = store.node_count();
    // Caller input, so an ordinary error rather than the kernel's internal failure.
    for (const auto& [side, name] : {std::pair{&left, "left"}, std::pair{&right, "right"}})
      for (const std::uint64_t i : *side)
        if (i >= n)
          qvx::value_error(std::string(name) + " index " + std::to_string(i) + " is out of range for " +
                           std::to_string(n) + " nodes");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    {
      py::ReleaseGil nogil;
      pairs = qvx::algo::bipartite_hopcroft_karp_matching_kernel(store, left, right);
    }
    const auto& nodes = store.node_table();
    // One slot per dense index, filled on first use, so a node that occurs both as a key and as a
    // partner is converted only once and unmatched nodes cost no conversion.
    std::vector<py::Ref> shown(n);
    // Returns a borrowed pointer: the slot in shown keeps the object alive. That suits
    // PyDict_SetItem, which takes its own references to key and value, so nothing has to be
    // released after the call.
    const auto display = [&](std::uint64_t i) -> PyObject* {
      if (!shown[i]) shown[i] = g.node_display(*nodes.name_at(i));
      return shown[i].get();
    };
    // Entries go in following the kernel's pair order, which becomes the iteration order of the
    // dict. A failed insertion, for instance from a key's hash, propagates as the Python error
    // already set.
    py::Ref dict = py::checked(PyDict_New());
    for (const auto& [u, v] : pairs)
      if (PyDict_SetItem(dict.get(), display(u), display(v)) < 0) py::throw_already_set();
    return dict.release();
  });
}

PyMethodDef g_maximal{"maximal_matching", py::as_cfunction(&maximal_matching), METH_FASTCALL | METH_KEYWORDS,
                      "maximal_matching(g)\n--\n\n"
                      "A greedy maximal matching as a set of node pairs."};
PyMethodDef g_hopcroft{"bipartite_hopcroft_karp_matching", py::as_cfunction(&bipartite_hopcroft_karp_matching),
                       METH_FASTCALL | METH_KEYWORDS,
                       "bipartite_hopcroft_karp_matching(g, left, right)\n--\n\n"
                       "A maximum matching of a bipartite graph with the given sides (dense node indices), "
                       "as a dict from each matched node to its partner."};
QVX_REGISTER_FUNCTION(g_maximal);
QVX_REGISTER_FUNCTION(g_hopcroft);

}  // namespace

}  // namespace qvx::python
