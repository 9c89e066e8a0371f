// Reciprocity of nodes and of the whole graph, the bipartite test and the two colour classes.

#include <Python.h>

#include <optional>
#include <string>

#include "algorithms/structure/structure.hpp"
#include "algorithms/structure/structure_certificates.hpp"
#include "python/algorithms/pair_counts.hpp"
#include "python/algorithms/structure_entry.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/boundary.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace structure;

// These functions measure how many arcs are answered by a reverse arc, for chosen nodes or the
// whole graph, and split a graph into two colour classes. The reciprocity pair refuses undirected
// graphs and runs on a simple directed view, with optional pair counts passed alongside to account
// for parallel arcs. The bipartite pair works on the undirected form and so accepts directed
// graphs too. Kernels work on names and indices without the GIL, and the Python results are built
// after they return.
const py::Signature kReciprocitySig("reciprocity", {{"g", true}, {"nodes"}});
const py::Signature kOverallReciprocitySig("overall_reciprocity", {{"g", true}});
const py::Signature kIsBipartiteSig("is_bipartite", {{"g", true}});
const py::Signature kBipartiteSetsSig("bipartite_sets", {{"g", true}});

// The key of `nodes` taken as one node, when it converts; its conversion error is dropped, since
// the argument is then read as an iterable of nodes.
std::optional<std::string> single_node_key(PyObject* nodes) {
  try {
    return node_key_to_string(nodes);
  } catch (const py::ErrorAlreadySet&) {
    // The Python error is still pending when this exception is caught; left in place, it would
    // surface in later C API calls that succeed.
    PyErr_Clear();
  } catch (const qvx::Error& e) {
    // An internal failure says nothing about the argument, so it goes on to the caller; other
    // kinds only mean that the object is not a node key.
    if (e.kind() == ErrorKind::Internal) throw;
  }
  return std::nullopt;
}

// Chooses among three readings of nodes. Without it, every node is answered in a dict; an object
// that is itself a node of the graph gives a bare float; anything else is iterated and gives a
// dict.
PyObject* reciprocity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kReciprocitySig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    refuse_undirected(g, ErrorKind::GraphError, "reciprocity not defined on undirected graphs.");
    const qvx_classes::DiGraph& store = directed_view(g);
    // A MultiDiGraph's parallel arcs are arcs apart.
    const std::optional<PairCounts> counts = directed_pair_counts(g);
    // A null pointer tells the kernel that there are no separate counts. It points into counts,
    // which must stay alive through the kernel calls below.
    const PairCounts* count = counts ? &*counts : nullptr;
    if (!a.has(1)) {
      std::vector<std::string> keys;
      keys.reserve(store.node_count());
      for (std::string_view name : store.node_table().live_names()) keys.emplace_back(name);
      const std::vector<double> values = without_gil([&] { return algo::reciprocity_kernel(store, keys, count); });
      // values[i] is stored under shown.at(i), so the order of live_names() used for the keys and
      // the display's dense order have to agree.
      const DenseDisplay shown(g);
      py::GcPause pause;
      py::Ref out = py::checked(PyDict_New());
      for (std::size_t i = 0; i < values.size(); ++i) {
        // PyDict_SetItem takes its own references, so v gives up its one at the end of each pass.
        py::Ref v = py::checked(PyFloat_FromDouble(values[i]));
        if (PyDict_SetItem(out.get(), shown.at(i), v.get()) < 0) py::throw_already_set();
      }
      return out.release();
    }
    // The key must convert and also be in the graph. A str that names no node falls through and is
    // read character by character, while an object that cannot be iterated raises from
    // PyObject_GetIter.
    if (std::optional<std::string> key = single_node_key(a[1]); key && store.node_table().index_of(*key)) {
      const std::vector<std::string> one{std::move(*key)};
      return py_float(without_gil([&] { return algo::reciprocity_kernel(store, one, count); })[0]);
    }
    py::Ref iter = py::checked(PyObject_GetIter(a[1]));
    std::vector<py::Ref> items;
    // items[i] is the object that keys[i] was made from, and the loop below relies on the two
    // staying parallel. Iterating can run Python code, so it is finished before the GIL is
    // released.
    const std::vector<std::string> keys = collect_node_keys_from_iter(iter.get(), &items);
    const std::vector<double> values = without_gil([&] { return algo::reciprocity_kernel(store, keys, count); });
    // In the requested order: a key asked twice keeps its first place. A node of the graph shows as
    // the graph's own object; one it does not hold as the object asked for, never as its key text.
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      py::Ref k = g.has_node_key(keys[i]) ? g.node_display(keys[i]) : items[i];
      py::Ref v = py::checked(PyFloat_FromDouble(values[i]));
      if (PyDict_SetItem(out.get(), k.get(), v.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

PyObject* overall_reciprocity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kOverallReciprocitySig, args, nargs, kwnames);
    refuse_undirected(g, ErrorKind::GraphError, "overall_reciprocity not defined on undirected graphs.");
    const qvx_classes::DiGraph& store = directed_view(g);
    const std::optional<PairCounts> counts = directed_pair_counts(g);
    // counts lives in this frame until the kernel returns, so the pointer handed over stays valid
    // while the GIL is released.
    return py_float(without_gil([&] { return algo::overall_reciprocity_kernel(store, counts ? &*counts : nullptr); }));
  });
}

PyObject* is_bipartite(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kIsBipartiteSig, args, nargs, kwnames);
    // Folding parallel edges does not affect the answer: they join the same two nodes and ask for
    // the same two colours.
    const qvx_classes::Graph& store = g.undirected();
    return py_bool(without_gil([&] { return algo::bipartite_discovery_colouring(store).bipartite; }));
  });
}

PyObject* bipartite_sets(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kBipartiteSetsSig, args, nargs, kwnames);
    const qvx_classes::Graph& store = g.undirected();
    const algo::BipartiteSets sets = without_gil([&] { return algo::bipartite_sets_kernel(store).value; });
    // is_bipartite answers false for such a graph, but here there are no classes to return, so it
    // is an error. It is raised after without_gil has returned, with the GIL held again.
    if (!sets.bipartite) qvx::throw_error(ErrorKind::GraphError, "Graph is not bipartite.");
    // The sets hold node indices; the display turns them into the graph's own node objects.
    const DenseDisplay shown(g);
    py::Ref first = node_list(shown, sets.first);
    py::Ref second = node_list(shown, sets.second);
    // PyTuple_Pack adds its own references, so first and second still release theirs on return.
    return py::checked(PyTuple_Pack(2, first.get(), second.get())).release();
  });
}

PyMethodDef kStructureReciprocityFunctions[] = {
    {"reciprocity", py::as_cfunction(&reciprocity), METH_FASTCALL | METH_KEYWORDS,
     "reciprocity(g, nodes=None)\n--\n\nThe share of a node's arcs answered by the reverse arc: a float for one "
     "node, else a dict in the requested order."},
    {"overall_reciprocity", py::as_cfunction(&overall_reciprocity), METH_FASTCALL | METH_KEYWORDS,
     "overall_reciprocity(g)\n--\n\nThe share of arcs whose reverse arc exists; 0.0 without arcs."},
    {"is_bipartite", py::as_cfunction(&is_bipartite), METH_FASTCALL | METH_KEYWORDS,
     "is_bipartite(g)\n--\n\nWhether the graph, directions dropped, has a two-colouring."},
    {"bipartite_sets", py::as_cfunction(&bipartite_sets), METH_FASTCALL | METH_KEYWORDS,
     "bipartite_sets(g)\n--\n\nThe two colour classes, each in node key order, every component's least node in "
     "the first."},
};

// The registration object is built during static initialisation, after the table above it in the
// same file.
const FunctionTableRegistration kRegisterStructureReciprocity(kStructureReciprocityFunctions);

}  // namespace

}  // namespace qvx::python
