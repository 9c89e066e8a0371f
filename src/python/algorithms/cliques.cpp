// Maximal-clique functions of the module: the cliques, the neighbour sets the package's own search
// reads, and the per-node counts and clique numbers.

#include <Python.h>

#include <vector>

#include "algorithms/cliques/cliques.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/algorithms/cliques_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// Each function resolves its argument to a GraphRef, works on the native store by node index, and
// turns indices back into the caller's node objects through Shown. The kernels run with the GIL
// released and hand back plain C++ values, and Python objects are built only after the GIL is held
// again. The adjacency sets have no kernel: they are read from the store's rows with the GIL held
// throughout, since every step touches Python objects. The static object at the end registers the
// function table.
const py::Signature kFindCliquesSig("find_cliques", {{"g", true}});
const py::Signature kAdjacencySetsSig("find_cliques_adjacency_sets", {{"g", true}});
const py::Signature kNumberSig("number_of_cliques", {{"g", true}});
const py::Signature kNodeNumberSig("node_clique_number", {{"g", true}});
const py::Signature kGraphNumberSig("graph_clique_number", {{"g", true}});

PyObject* find_cliques(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kFindCliquesSig, args, nargs, kwnames);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    // Declared outside the inner block so that the cliques outlive it: the block's end takes the
    // GIL back, and clique_lists needs the GIL to allocate lists and take references.
    algo::CliqueList found;
    {
      py::ReleaseGil nogil;
      found = algo::find_cliques_dense(store).value;
    }
    return cliques::clique_lists(Shown(g), found).release();
  });
}

PyObject* find_cliques_adjacency_sets(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kAdjacencySetsSig, args, nargs, kwnames);
    // The package's own search serves the simple undirected class only.
    const qvx_classes::Graph* store = g.graph_store();
    // The null test doubles as the class check, so it has to come before the store is dereferenced
    // for its tables. Any class that has no simple undirected store is refused here.
    if (store == nullptr) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    const Shown shown(g);
    // The rows hold neighbour indices, not node objects; each index goes through shown.at before
    // it enters a set.
    const algo::detail::IndexRows rows(store->node_table(), store->row_table());
    return dict_by_index(shown, store->node_table().live_count(), [&](std::uint64_t i) {
             py::Ref set = py::checked(PySet_New(nullptr));
             // A self-loop puts i in its own row and is skipped: row 0 holding 0, 1 and 2 gives
             // node 0 the set of nodes 1 and 2. A node with no other neighbour still gets an
             // entry, an empty set. PySet_Add takes its own reference and hashes the node, which
             // can run Python code and fail; the error then leaves as an exception and the Ref
             // frees the partial set.
             for (const auto j : rows.row(i))
               if (j != i && PySet_Add(set.get(), shown.at(j)) < 0) py::throw_already_set();
             return set;
           })
        .release();
  });
}

// {node: value} in node order, from a per-node kernel over the undirected store.
template <class Kernel>
PyObject* per_node(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   Kernel&& kernel) {
  // The kernel must return one value per node, in index order, because position alone ties a value
  // to its node: values of 1, 2, 1 give the first node 1, the second 2 and the third 1. The dict
  // gets values.size() entries.
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(sig, args, nargs, kwnames);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    std::vector<std::uint64_t> values;
    {
      py::ReleaseGil nogil;
      // The kernel runs without the GIL, so a callable passed in here must not touch Python
      // objects.
      values = kernel(store);
    }
    const Shown shown(g);
    return dict_by_index(shown, values.size(), [&](std::uint64_t i) { return py_u64(values[i]); }).release();
  });
}

// On the path a-b-c the maximal cliques are {a, b} and {b, c}, so the counts are 1, 2 and 1.
PyObject* number_of_cliques(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return per_node(kNumberSig, args, nargs, kwnames,
                  [](const qvx_classes::Graph& s) { return algo::number_of_cliques_kernel(s); });
}

// On a triangle a, b, c with a further node d joined to c, the values are 3, 3, 3 and 2: c takes
// the larger of its two cliques.
PyObject* node_clique_number(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return per_node(kNodeNumberSig, args, nargs, kwnames,
                  [](const qvx_classes::Graph& s) { return algo::node_clique_number_kernel(s); });
}

PyObject* graph_clique_number(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kGraphNumberSig, args, nargs, kwnames);
    // Every class: the directed ones through their undirected projection.
    const qvx_classes::Graph& store = g.undirected();
    std::uint64_t best = 0;
    {
      py::ReleaseGil nogil;
      // Only the size comes back, so no node objects are looked up and no Shown is needed.
      best = algo::graph_clique_number_kernel(store).value;
    }
    return py_u64(best).release();
  });
}

// The METH_FASTCALL and METH_KEYWORDS flags must match the argument array, count and keyword-name
// tuple that the functions take. The first line of each text, up to the "--" line, is the form
// from which CPython derives the signature shown by inspect.
PyMethodDef kCliqueFunctions[] = {
    {"find_cliques", py::as_cfunction(&find_cliques), METH_FASTCALL | METH_KEYWORDS,
     "find_cliques(g)\n--\n\nEvery maximal clique of an undirected graph, members and cliques in key order."},
    {"find_cliques_adjacency_sets", py::as_cfunction(&find_cliques_adjacency_sets), METH_FASTCALL | METH_KEYWORDS,
     "find_cliques_adjacency_sets(g)\n--\n\n{node: set of its neighbours other than itself} of a Graph."},
    {"number_of_cliques", py::as_cfunction(&number_of_cliques), METH_FASTCALL | METH_KEYWORDS,
     "number_of_cliques(g)\n--\n\nThe number of maximal cliques holding each node, in node order."},
    {"node_clique_number", py::as_cfunction(&node_clique_number), METH_FASTCALL | METH_KEYWORDS,
     "node_clique_number(g)\n--\n\nThe size of the largest maximal clique holding each node, in node order."},
    {"graph_clique_number", py::as_cfunction(&graph_clique_number), METH_FASTCALL | METH_KEYWORDS,
     "graph_clique_number(g)\n--\n\nThe size of the largest clique of the graph's undirected form."},
};

const FunctionTableRegistration kRegisterCliques(kCliqueFunctions);

}  // namespace

}  // namespace qvx::python
