// Core-number functions of the module: core numbers (two forms of the self-loop gate), the k-truss
// and the onion layers.

#include <Python.h>

#include <string_view>
#include <vector>

#include "algorithms/cores/cores.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/clustering_entry.hpp"
#include "python/py/boundary.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using namespace clustering;

// Gives Python the core numbers, k-truss and onion layers of a graph's undirected form. Each entry
// refuses multigraphs, fetches the undirected store, runs its kernel without the GIL and then maps
// dense node indices back to display objects. Core numbers also pass a self-loop gate first, and
// the two core-number entries differ only in how that gate searches.
const py::Signature kCoreNumberSig("core_number", {{"g", true}});
const py::Signature kCoreNumberNamesSig("core_number_selfloopscan_ab", {{"g", true}});
const py::Signature kTrussSig("k_truss_rust", {{"g", true}, {"k", true}});
const py::Signature kOnionSig("onion_layers_rust", {{"g", true}});

// Marked noreturn, so the caller can go straight on to the kernel after its test.
[[noreturn]] void refuse_self_loops() {
  qvx::throw_error(ErrorKind::GraphNotImplemented,
                   "Input graph has self loops which is not permitted; Consider using "
                   "G.remove_edges_from(rdz.selfloop_edges(G)).");
}

// The gate by names: a node among its own neighbour names.
bool has_self_loop_by_names(const qvx_classes::Graph& s) {
  // Walks the neighbour names of each live node and stops at the first match. Without a loop, an
  // edge is met from both of its ends, so the cost is a string comparison for about twice the
  // number of edges. A node whose neighbour lookup comes back empty is skipped.
  for (const std::string_view name : s.node_table().live_names())
    if (auto members = s.neighbors(name))
      for (const std::string_view m : *members)
        if (m == name) return true;
  return false;
}

// Gate is a callable that takes the undirected store and returns true when it finds a self-loop.
// It runs before the kernel and with the GIL still held.
template <class Gate>
PyObject* core_number_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                            Gate&& has_self_loop) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(sig, args, nargs, kwnames);
    refuse_multigraph(g);
    // A DiGraph's opposite arcs count as one edge.
    const qvx_classes::Graph& store = g.undirected();
    if (has_self_loop(store)) refuse_self_loops();
    std::vector<std::uint64_t> core;
    {
      // The braces end the guard before Shown is built, since that step works with Python objects
      // again.
      py::ReleaseGil nogil;
      core = algo::core_number_kernel(store).value;
    }
    const Shown shown(g);
    // The vector is indexed by dense node number, so entry i belongs to the node shown at i. The
    // dict is filled in that order, and an empty vector gives an empty dict.
    return dict_by_index(shown, core.size(), [&](std::uint64_t i) { return py_u64(core[i]); }).release();
  });
}

PyObject* core_number(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // This gate asks the store for its first self-loop instead of comparing names.
  return core_number_entry(kCoreNumberSig, args, nargs, kwnames,
                           [](const qvx_classes::Graph& s) { return algo::first_self_loop(s).has_value(); });
}

PyObject* core_number_selfloopscan_ab(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return core_number_entry(kCoreNumberNamesSig, args, nargs, kwnames, has_self_loop_by_names);
}

PyObject* k_truss_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(kTrussSig, args, nargs, kwnames, a);
    // Parsed before the graph is extracted, so a bad k is reported ahead of a bad graph argument.
    const std::uint64_t k = py::arg_u64(a[1], "k");
    GraphRef g = extract_graph_ref(a[0]);
    // Triangle supports of a pair with parallel edges have no reading the projection gives.
    refuse_multigraph(g);
    const qvx_classes::Graph& store = g.undirected();
    algo::SubgraphSelection kept;
    {
      py::ReleaseGil nogil;
      // The selection holds dense indices: single ones for nodes, pairs for edges. The two lists
      // are converted separately below, in the kernel's order.
      kept = algo::k_truss_kernel(store, k).value;
    }
    const Shown shown(g);
    py::GcPause pause;
    py::Ref nodes = py::checked(PyList_New(static_cast<Py_ssize_t>(kept.nodes.size())));
    // The pointer from shown is borrowed and the list slot takes a reference over, so a new one is
    // made for each slot.
    for (std::size_t i = 0; i < kept.nodes.size(); ++i)
      PyList_SET_ITEM(nodes.get(), static_cast<Py_ssize_t>(i), Py_NewRef(shown.at(kept.nodes[i])));
    py::Ref edges = py::checked(PyList_New(static_cast<Py_ssize_t>(kept.edges.size())));
    for (std::size_t i = 0; i < kept.edges.size(); ++i) {
      // The tuple adds its own references to both end nodes, and the list slot then takes over the
      // tuple itself.
      PyObject* t = PyTuple_Pack(2, shown.at(kept.edges[i].first), shown.at(kept.edges[i].second));
      if (t == nullptr) py::throw_already_set();
      PyList_SET_ITEM(edges.get(), static_cast<Py_ssize_t>(i), t);
    }
    py::Ref out = py::checked(PyDict_New());
    // The dict takes its own reference to each list, while the Refs drop theirs on return.
    if (PyDict_SetItemString(out.get(), "nodes", nodes.get()) < 0) py::throw_already_set();
    if (PyDict_SetItemString(out.get(), "edges", edges.get()) < 0) py::throw_already_set();
    return out.release();
  });
}

PyObject* onion_layers_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    GraphRef g = graph_of(kOnionSig, args, nargs, kwnames);
    // Layers peel by degree, as core numbers do, and refuse multigraphs as they do.
    refuse_multigraph(g);
    const qvx_classes::Graph& store = g.undirected();
    // Pairs of dense node index and layer, in the order of removal. A Python dict keeps insertion
    // order, so filling it in this sequence carries the order over to the caller.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> layers;
    {
      py::ReleaseGil nogil;
      layers = algo::onion_layers_kernel(store).value;
    }
    const Shown shown(g);
    py::GcPause pause;
    py::Ref out = py::checked(PyDict_New());
    for (const auto& [node, layer] : layers) {
      py::Ref v = py_u64(layer);
      // Display objects serve as dict keys here, so this call hashes them and can raise; a
      // negative result passes that Python error on.
      if (PyDict_SetItem(out.get(), shown.at(node), v.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// Each name here matches the one in its signature constant, so a renaming has to touch both.
PyMethodDef kCoreFunctions[] = {
    {"core_number", py::as_cfunction(&core_number), METH_FASTCALL | METH_KEYWORDS,
     "core_number(g)\n--\n\nThe core number of each node of a Graph or DiGraph without self-loops, in node order."},
    {"core_number_selfloopscan_ab", py::as_cfunction(&core_number_selfloopscan_ab), METH_FASTCALL | METH_KEYWORDS,
     "core_number_selfloopscan_ab(g)\n--\n\ncore_number(g), its self-loop test made on neighbour names."},
    {"onion_layers_rust", py::as_cfunction(&onion_layers_rust), METH_FASTCALL | METH_KEYWORDS,
     "onion_layers_rust(g)\n--\n\nThe onion layer of each node, from 1, in the order the layers are removed."},
    {"k_truss_rust", py::as_cfunction(&k_truss_rust), METH_FASTCALL | METH_KEYWORDS,
     "k_truss_rust(g, k)\n--\n\n{'nodes': [...], 'edges': [...]} of the k-truss of the graph's undirected form."},
};

// Its constructor receives the table at static initialisation.
const FunctionTableRegistration kRegisterCores(kCoreFunctions);

}  // namespace

}  // namespace qvx::python
