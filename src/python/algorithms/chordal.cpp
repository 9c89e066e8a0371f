// Chordal graphs and asteroidal triples: the chordality test, the cliques and treewidth of a
// chordal graph, and the first asteroidal triple in node order.

#include <Python.h>

#include <array>
#include <optional>

#include "algorithms/chordal/chordal.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/cliques_entry.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// Exposes five questions about chordality and asteroidal triples, each answered by a kernel that
// runs without the lock. The three chordal entries refuse directed graphs, and is_chordal refuses
// multigraphs too; the two triple entries take a graph's undirected form and share
// asteroidal_triple. Kernels that may have no answer return an optional, and the entry turns an
// empty one into an error, None or True once the lock is held again.
constexpr const char* kNotChordal = "Input graph is not chordal.";

const py::Signature kIsChordalSig("is_chordal", {{"g", true}});
const py::Signature kCliquesSig("chordal_graph_cliques", {{"g", true}});
const py::Signature kTreewidthSig("chordal_graph_treewidth", {{"g", true}});
const py::Signature kAtFreeSig("is_at_free_rust", {{"g", true}});
const py::Signature kTripleSig("find_asteroidal_triple_rust", {{"g", true}});

// Returns a new reference, as a method's result must be owned by its caller.
PyObject* py_bool(bool v) { return Py_NewRef(v ? Py_True : Py_False); }

PyObject* is_chordal(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kIsChordalSig, args, nargs, kwnames);
    // A MultiDiGraph is refused as a multigraph.
    refuse_multigraph(g);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    bool chordal = false;
    {
      py::ReleaseGil nogil;
      chordal = algo::is_chordal_kernel(store);
    }
    return py_bool(chordal);
  });
}

PyObject* chordal_graph_cliques(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kCliquesSig, args, nargs, kwnames);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    {
      // A self-loop counts as not chordal here, although is_chordal ignores it, so the rows are
      // searched before the kernel runs. If row 2 contains 2, the call raises at once. The scan
      // keeps the lock because it can throw.
      const std::uint64_t n = store.node_table().live_count();
      // Rows are addressed by position, 0 to n - 1 over the live nodes, and their entries are
      // positions as well; this is why j == i marks a loop.
      const algo::detail::IndexRows rows(store.node_table(), store.row_table());
      for (std::uint64_t i = 0; i < n; ++i)
        for (const auto j : rows.row(i))
          if (j == i) qvx::throw_error(ErrorKind::GraphError, kNotChordal);
    }
    std::optional<algo::CliqueList> found;
    {
      py::ReleaseGil nogil;
      found = algo::chordal_graph_cliques_kernel(store);
    }
    // An empty optional means that the kernel found the graph not chordal. It is raised here,
    // outside the unlocked scope, and not within the kernel's run.
    if (!found) qvx::throw_error(ErrorKind::GraphError, kNotChordal);
    return cliques::clique_lists(Shown(g), *found).release();
  });
}

PyObject* chordal_graph_treewidth(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kTreewidthSig, args, nargs, kwnames);
    refuse_directed(g);
    const qvx_classes::Graph& store = g.undirected();
    // The treewidth of a chordal graph is the size of its largest clique less one, 2 for a
    // triangle, so a graph without nodes has no clique to measure. The text is that of Python's
    // own max() on an empty iterable.
    if (store.node_table().live_count() == 0)
      qvx::throw_error(ErrorKind::Value, "max() iterable argument is empty");
    std::optional<std::uint64_t> width;
    {
      py::ReleaseGil nogil;
      width = algo::chordal_graph_treewidth_kernel(store);
    }
    if (!width) qvx::throw_error(ErrorKind::GraphError, kNotChordal);
    return py_u64(*width).release();
  });
}

// Gives the three nodes as indices, or nothing if there is no such triple. The guard is a local,
// so the lock is back by the time the callers go on to make Python objects.
std::optional<std::array<std::uint64_t, 3>> asteroidal_triple(GraphRef& g) {
  const qvx_classes::Graph& store = g.undirected();
  py::ReleaseGil nogil;
  return algo::find_asteroidal_triple_kernel(store);
}

PyObject* is_at_free_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kAtFreeSig, args, nargs, kwnames);
    // Only the presence of a triple matters here, so its indices are not turned into nodes.
    return py_bool(!asteroidal_triple(g).has_value());
  });
}

PyObject* find_asteroidal_triple_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kTripleSig, args, nargs, kwnames);
    const auto triple = asteroidal_triple(g);
    // Leaves the lambda with None before the node lookup is set up, which only a found triple
    // needs.
    if (!triple) Py_RETURN_NONE;
    const Shown shown(g);
    // PyTuple_Pack takes its own reference to each item, so no Py_NewRef is needed, unlike with
    // PyList_SET_ITEM.
    return py::checked(PyTuple_Pack(3, shown.at((*triple)[0]), shown.at((*triple)[1]), shown.at((*triple)[2])))
        .release();
  });
}

PyMethodDef kChordalFunctions[] = {
    {"is_chordal", py::as_cfunction(&is_chordal), METH_FASTCALL | METH_KEYWORDS,
     "is_chordal(g)\n--\n\nWhether every cycle of four or more nodes of a Graph has a chord (self-loops ignored)."},
    {"chordal_graph_cliques", py::as_cfunction(&chordal_graph_cliques), METH_FASTCALL | METH_KEYWORDS,
     "chordal_graph_cliques(g)\n--\n\nThe maximal cliques of a chordal graph, component by component, members in key "
     "order."},
    {"chordal_graph_treewidth", py::as_cfunction(&chordal_graph_treewidth), METH_FASTCALL | METH_KEYWORDS,
     "chordal_graph_treewidth(g)\n--\n\nThe treewidth of a chordal graph."},
    {"is_at_free_rust", py::as_cfunction(&is_at_free_rust), METH_FASTCALL | METH_KEYWORDS,
     "is_at_free_rust(g)\n--\n\nWhether the graph's undirected form has no asteroidal triple."},
    {"find_asteroidal_triple_rust", py::as_cfunction(&find_asteroidal_triple_rust), METH_FASTCALL | METH_KEYWORDS,
     "find_asteroidal_triple_rust(g)\n--\n\nThe first asteroidal triple in node order, or None."},
};

// Hands the five rows above to the registry when the module's static objects are constructed.
const FunctionTableRegistration kRegisterChordal(kChordalFunctions);

}  // namespace

}  // namespace qvx::python
