// volume, conductance, edge_expansion, node_expansion, mixing_expansion and boundary_expansion: one
// node set measured on the undirected graph of any class (direction dropped as a DiGraph drops it; a
// multigraph's parallel edges each counted).

#include <Python.h>

#include <string_view>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/connectivity/cuts.hpp"
#include "classes/graph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "python/algorithms/connectivity_cuts_entry.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gil.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// The measure selects the kernel and also the special rules in measure_call: which measures refuse
// an empty list, which one refuses unknown nodes and which one returns an integer.
enum class Measure : std::uint8_t { Volume, Conductance, EdgeExpansion, NodeExpansion, Mixing, Boundary };

// Keeps a measure together with the signature its arguments are bound by, so a single entry
// function can serve all six.
struct MeasureEntry {
  Measure measure;
  py::Signature sig;
};

// These entries are passed to the measure template as reference arguments, which requires objects
// with static storage; they cannot become locals or temporaries.
const MeasureEntry kVolume{Measure::Volume, py::Signature("volume", {{"g", true}, {"nodes", true}})};
const MeasureEntry kConductance{Measure::Conductance, py::Signature("conductance", {{"g", true}, {"nodes", true}})};
const MeasureEntry kEdgeExpansion{Measure::EdgeExpansion,
                                  py::Signature("edge_expansion", {{"g", true}, {"nodes", true}})};
const MeasureEntry kNodeExpansion{Measure::NodeExpansion,
                                  py::Signature("node_expansion", {{"g", true}, {"nodes", true}})};
const MeasureEntry kMixing{Measure::Mixing, py::Signature("mixing_expansion", {{"g", true}, {"nodes", true}})};
const MeasureEntry kBoundary{Measure::Boundary, py::Signature("boundary_expansion", {{"g", true}, {"nodes", true}})};

// count names the attribute that holds a pair's number of parallel edges, and is empty for simple
// graphs. Node expansion does not take it: it counts neighbouring nodes, and parallel edges add
// none.
double run_measure(Measure m, const qvx_classes::Graph& s, const std::vector<std::string>& keys,
                   std::optional<std::string_view> count) {
  switch (m) {
    case Measure::Conductance:
      return qvx::algo::conductance_kernel(s, keys, count);
    case Measure::EdgeExpansion:
      return qvx::algo::edge_expansion_kernel(s, keys, count);
    case Measure::NodeExpansion:
      return qvx::algo::node_expansion_kernel(s, keys);
    case Measure::Mixing:
      return qvx::algo::mixing_expansion_kernel(s, keys, count);
    case Measure::Boundary:
      return qvx::algo::boundary_expansion_kernel(s, keys, count);
    // Volume has an integer kernel that measure_call runs itself, so arriving here with it is an
    // internal failure. The switch has no default, which lets a compiler warn when a new measure
    // is left out.
    case Measure::Volume:
      break;
  }
  qvx::internal_failure("node-set measure without a float kernel");
}

// The order of the steps decides which error is seen: argument binding, the nodes sequence, the
// empty-list rule, the graph, the item keys and finally the membership check.
PyObject* measure_call(const MeasureEntry& e, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(e.sig, args, nargs, kwnames, a);
    const std::vector<py::Ref> items = cut_set_items(a[1], "nodes");
    // These two divide by the list's length or its members before the graph is looked at.
    if (items.empty() && (e.measure == Measure::EdgeExpansion || e.measure == Measure::NodeExpansion))
      qvx::throw_error(ErrorKind::ZeroDivision, "division by zero");
    GraphRef g = extract_graph_ref(a[0]);
    const std::vector<std::string> keys = cut_set_keys(items);
    // A multigraph's pairs carry their number of parallel edges, which the measures count.
    const std::optional<std::string_view> count =
        g.is_multigraph() ? std::optional<std::string_view>(qvx_classes::kParallelCountAttr) : std::nullopt;
    // Both arms refer to a store reached through g, so nothing is copied and g has to outlive the
    // kernel call. For a multigraph the folded store is needed, because it carries the attribute
    // named by count: three parallel edges become one pair with the count 3.
    const qvx_classes::Graph& store =
        count ? g.undirected_folded(qvx_classes::parallel_count_fold()) : g.undirected();
    // Only node expansion refuses nodes that are not in the graph. The keys are tried in the order
    // given, so the message names the first missing one, and the check runs before the lock is
    // released.
    if (e.measure == Measure::NodeExpansion)
      for (const std::string& k : keys)
        if (!store.node_table().index_of(k))
          qvx::throw_error(ErrorKind::GraphError, "The node " + k + " is not in the graph.");
    // Volume is handled apart so that it stays an integer: a Python int holds the 64-bit count
    // exactly, while a double would round some values above 2^53.
    if (e.measure == Measure::Volume) {
      // The lambda's scope ends the lock release, so the Python int is created with the lock held
      // again.
      const std::uint64_t v = [&] {
        py::ReleaseGil unlocked;
        return qvx::algo::volume_kernel(store, keys, count);
      }();
      return PyLong_FromUnsignedLongLong(v);
    }
    // Covers the five measures that give a float, with the same scoping of the lock release as for
    // volume.
    const double v = [&] {
      py::ReleaseGil unlocked;
      return run_measure(e.measure, store, keys, count);
    }();
    return PyFloat_FromDouble(v);
  });
}

// A C function in a method table has a fixed parameter list with no room for a measure. The
// template makes a separate function for each entry, so measure<kVolume> always passes kVolume on.
template <const MeasureEntry& E>
PyObject* measure(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return measure_call(E, args, nargs, kwnames);
}

// Each row has to pair a name with the entry whose signature carries the same name, since binding
// uses the signature inside the entry and not the name in this table.
PyMethodDef kNodeSetFunctions[] = {
    {"volume", py::as_cfunction(&measure<kVolume>), METH_FASTCALL | METH_KEYWORDS,
     "volume(g, nodes)\n--\n\nThe summed row lengths of the distinct nodes given (a self-loop once)."},
    {"boundary_expansion", py::as_cfunction(&measure<kBoundary>), METH_FASTCALL | METH_KEYWORDS,
     "boundary_expansion(g, nodes)\n--\n\nThe edges leaving the set per item given."},
    {"conductance", py::as_cfunction(&measure<kConductance>), METH_FASTCALL | METH_KEYWORDS,
     "conductance(g, nodes)\n--\n\nThe edges leaving the set over the smaller of its volume and the rest's."},
    {"edge_expansion", py::as_cfunction(&measure<kEdgeExpansion>), METH_FASTCALL | METH_KEYWORDS,
     "edge_expansion(g, nodes)\n--\n\nThe edges leaving the set over the smaller of its size and the rest's."},
    {"node_expansion", py::as_cfunction(&measure<kNodeExpansion>), METH_FASTCALL | METH_KEYWORDS,
     "node_expansion(g, nodes)\n--\n\nThe nodes next to the set per item given."},
    {"mixing_expansion", py::as_cfunction(&measure<kMixing>), METH_FASTCALL | METH_KEYWORDS,
     "mixing_expansion(g, nodes)\n--\n\nThe edges leaving the set over the pairs it could make with the rest."},
};

// Constructed after the table and the entries above, in order of definition, which is why it
// stands last.
const FunctionTableRegistration kRegisterNodeSets(kNodeSetFunctions);

}  // namespace

}  // namespace qvx::python
