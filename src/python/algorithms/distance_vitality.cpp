// closeness_vitality(g, node=None, weight=None, wiener_index=None) and barycenter(g): hop-distance
// rankings of an undirected graph. Only the unweighted vitality without a precomputed index is
// offered; the other combinations are refused so the Python layer can take its own path.

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>

#include "algorithms/components/components.hpp"
#include "algorithms/distance/vitality.hpp"
#include "classes/graph_store.hpp"
#include "python/convert/node_keys.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"
#include "runtime/log.hpp"

namespace qvx::python {

namespace {

// Ranks nodes by what their hop distances add up to: the loss when a node is removed, or the least
// total. The vitality entry first refuses unsupported argument combinations, then scores either
// one node or all of them. The barycenter entry needs a non-empty connected graph and returns the
// winning nodes. Kernels work on dense indices without the interpreter lock, and the indices are
// turned back into node objects through live_names afterwards.
const py::Signature kVitalitySig("closeness_vitality", {{"g", true}, {"node"}, {"weight"}, {"wiener_index"}});
const py::Signature kBarycenterSig("barycenter", {{"g", true}});

// The dense index `node` names: first the string node it is, then its text taken as a node key
// (so "1" finds the integer node 1).
std::optional<std::uint64_t> vitality_node(const qvx_classes::Graph& view, PyObject* node, std::string_view text) {
  const qvx_classes::NodeTable& nodes = view.node_table();
  // This lookup comes first, so in a graph holding both the string "1" and the integer 1, the
  // argument "1" selects the string node. The integer node is found only when there is no such
  // string node.
  if (const auto as_string = nodes.index_of(node_key_to_string(node))) return as_string;
  return nodes.index_of(text);
}

PyObject* closeness_vitality(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(kVitalitySig, args, nargs, kwnames, a);
    // The numbers passed to has and used as subscripts are positions in kVitalitySig, so
    // reordering its parameters means changing them here too.
    const bool has_weight = a.has(2);
    // Called for its type check alone and the result is dropped: a badly typed argument is
    // reported as such before the combination is refused.
    if (has_weight) py::arg_str(a[2], "weight");
    const bool has_wiener = a.has(3);
    if (has_wiener) py::arg_f64(a[3], "wiener_index");
    // wiener_index alone gets this message; weight, with or without wiener_index, falls through to
    // the next one. Both refusals come before the graph is extracted, so they do not depend on g.
    if (has_wiener && !has_weight)
      qvx::throw_error(ErrorKind::GraphNotImplemented, "quorvex does not support precomputed wiener_index parameter");
    if (has_weight)
      qvx::throw_error(ErrorKind::GraphNotImplemented, "quorvex currently only supports unweighted closeness_vitality");
    GraphRef g = extract_graph_ref(a[0]);
    const qvx_classes::Graph& view = g.undirected();
    using qvx::runtime::LogLevel;
    // Asked first so that the message string is not built when the level is off.
    if (qvx::runtime::log_enabled(LogLevel::Info, "quorvex"))
      qvx::runtime::log_write(LogLevel::Info, "quorvex",
                              "closeness_vitality: nodes=" + std::to_string(view.node_table().live_count()));
    if (a.has(1)) {
      // Copied into an owned string, which serves both the second lookup and the error text.
      const std::string text(py::arg_str(a[1], "node"));
      const std::optional<std::uint64_t> x = vitality_node(view, a[1], text);
      if (!x) qvx::throw_error(ErrorKind::NodeNotFound, "node " + text + " not in graph");
      double value = 0.0;
      {
        py::ReleaseGil nogil;
        // Scores the one index found and returns a float, without running the kernel that scores
        // all nodes.
        value = algo::closeness_vitality_of_index(view, *x);
      }
      return py::checked(PyFloat_FromDouble(value)).release();
    }
    std::vector<double> values;
    {
      py::ReleaseGil nogil;
      values = algo::closeness_vitality_kernel(view);
    }
    const std::vector<std::string_view> names = view.node_table().live_names();
    // The loop pairs values[k] with names[k], so unequal lengths would read past an end or leave
    // nodes out.
    if (names.size() != values.size()) qvx::internal_failure("one vitality per node");
    py::Ref out = py::checked(PyDict_New());
    for (std::size_t k = 0; k < names.size(); ++k) {
      py::Ref key = g.node_display(names[k]);
      py::Ref value = py::checked(PyFloat_FromDouble(values[k]));
      // The dict takes its own references to key and value. Insertion follows the dense order,
      // which gives the result its node order.
      if (PyDict_SetItem(out.get(), key.get(), value.get()) < 0) py::throw_already_set();
    }
    return out.release();
  });
}

// Finds the nodes with the smallest sum of distances. On the path a-b-c the sums are 3, 2, 3, so
// the result is [b].
PyObject* barycenter(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<1> a;
    py::bind(kBarycenterSig, args, nargs, kwnames, a);
    GraphRef g = extract_graph_ref(a[0]);
    if (g.is_directed()) qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
    const qvx_classes::Graph& store = g.undirected();
    const std::uint64_t n = store.node_table().live_count();
    // An empty graph is refused here, with a different error kind from the one for a disconnected
    // graph.
    if (n == 0) qvx::throw_error(ErrorKind::GraphPointlessConcept, "G has no nodes.");
    bool connected = false;
    std::vector<std::uint64_t> chosen;
    {
      py::ReleaseGil nogil;
      connected = algo::bfs_is_connected(store).value;
      // The adjacency rows are built only for a connected graph, inside the same unlocked scope.
      // In a disconnected one some distances are infinite and the totals could not be compared.
      if (connected) chosen = algo::barycenter_kernel(algo::collect_adjacency_index_rows(store));
    }
    // Thrown once the lock is held again; the message reports the node count taken earlier and the
    // edge count of the simple undirected store.
    if (!connected)
      qvx::throw_error(ErrorKind::GraphNoPath, "Input graph Graph with " + std::to_string(n) + " nodes and " +
                                                   std::to_string(store.edge_count()) +
                                                   " edges is disconnected, so every induced subgraph has infinite "
                                                   "barycentricity.");
    // `chosen` holds dense indices, and these names translate them: index 1 among a, b, c is b.
    // The lookup uses at, so an index out of range throws instead of reading past the vector.
    const std::vector<std::string_view> names = store.node_table().live_names();
    py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(chosen.size())));
    for (std::size_t k = 0; k < chosen.size(); ++k)
      PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), g.node_display(names.at(chosen[k])).release());
    return out.release();
  });
}

// The doc string spells out the defaults for its readers only; the behaviour for omitted arguments
// comes from the has tests in closeness_vitality.
PyMethodDef kVitalityFunctions[] = {
    {"closeness_vitality", py::as_cfunction(&closeness_vitality), METH_FASTCALL | METH_KEYWORDS,
     "closeness_vitality(g, node=None, weight=None, wiener_index=None)\n--\n\n"
     "The Wiener index lost when a node is removed, {node: float} in node order or one float."},
    {"barycenter", py::as_cfunction(&barycenter), METH_FASTCALL | METH_KEYWORDS,
     "barycenter(g)\n--\n\nThe nodes of least total distance, in node order."},
};

// Makes both functions available by handing over the table when this static object is constructed.
const FunctionTableRegistration kRegisterVitalityFunctions(kVitalityFunctions);

}  // namespace

}  // namespace qvx::python
