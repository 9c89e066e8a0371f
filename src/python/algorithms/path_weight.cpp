// Totals of an edge attribute along a path given by the caller: `path_weight` for every class,
// and `path_weight_rust`, the exact fast path of the package's Python layer for simple graphs whose
// path nodes are plain ints at their own dense positions (None wherever it cannot answer exactly).

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/path_weight.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/int_path.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/gil.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// ---- path_weight ----
// Any sequence but a str; refused before the graph is looked at.
void check_path_argument(PyObject* path) {
  if (PyUnicode_Check(path) || !PySequence_Check(path)) py::argument_error("path", py::cannot_convert(path, "Sequence"));
}

// The path's items as canonical keys, in order, read from a tuple of them: converting an item runs
// its __hash__, which may change a list given as the path.
std::vector<std::string> path_keys(PyObject* path) {
  py::Ref items = py::checked(PySequence_Tuple(path));
  const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    ensure_hashable_unless_scalar(item);  // an unhashable item names no node
    keys.push_back(node_key_to_string(item));
  }
  return keys;
}

template <class Store, class Kernel>
PyObject* total_or_raise(const GraphRef& g, const Store& store, const std::vector<std::string>& keys,
                         std::string_view weight, Kernel kernel) {
  algo::PathWeightOutcome out;
  {
    py::ReleaseGil nogil;
    out = kernel(store, keys, weight);
  }
  switch (out.status) {
    case algo::PathWeightStatus::Total:
      return py::checked(PyFloat_FromDouble(out.total)).release();
    case algo::PathWeightStatus::MissingEdge:
      qvx::throw_error(ErrorKind::GraphNoPath, "path contains edges not in graph");
    case algo::PathWeightStatus::Refused:
      break;
  }
  UnusableWeightReport edge{keys[out.step], keys[out.step + 1], {}};
  if (const auto* m = store.edge_attrs(edge.u, edge.v))
    if (const auto* v = m->get(weight)) edge.stored = *v;
  raise_unusable_weight(g, edge, weight);
}

PyObject* path_weight(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("path_weight", {{"g", true}, {"path", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::string_view weight = a[2] != nullptr ? py::arg_str(a[2], "weight") : std::string_view("weight");
    check_path_argument(a[1]);
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    const std::vector<std::string> keys = path_keys(a[1]);
    // A multigraph step weighs its lightest parallel edge, through a projection built for the call.
    // The total takes negative weights as they are, so the parallel edges compete under the
    // negative-weight rule: -5 beats -1 and keeps its value.
    if (g.is_directed()) {
      ProjectedStore<qvx_classes::DiGraph> store = g.directed_weighted_negative(weight);
      return total_or_raise(g, *store, keys, weight, algo::path_weight_kernel_directed);
    }
    ProjectedStore<qvx_classes::Graph> store = g.undirected_weighted_negative(weight);
    return total_or_raise(g, *store, keys, weight, algo::path_weight_kernel);
  });
}

// ---- path_weight_rust ----
template <class State>
std::uint64_t completed_flushes(const State& s) noexcept {
  return s.edge_flush_count;
}

std::uint64_t completed_flushes(const GraphRef& g) noexcept {
  if (const PyGraph* s = g.graph_state()) return completed_flushes(*s);
  if (const PyDiGraph* s = g.digraph_state()) return completed_flushes(*s);
  return 0;
}

// Whether the store may hold less than the live dicts do. A graph that stays dirty after its sync
// either keeps dicts whose writes it cannot see (then the sync of this call, counted by the flush
// counter, has just pushed them all) or could not be synced (it was borrowed elsewhere).
template <class State>
bool store_may_lag(State& s, std::uint64_t flushes_before_sync) {
  s.drain_edge_attr_watch();
  return s.edges_dirty.load(std::memory_order_acquire) && s.edge_flush_count == flushes_before_sync;
}

PyObject* int_weight_to_py(const std::optional<algo::IntPathWeight>& w) {
  if (!w) Py_RETURN_NONE;
  if (w->is_float) return py::checked(PyFloat_FromDouble(w->total)).release();
  return py::checked(PyLong_FromLongLong(w->exact)).release();
}

PyObject* path_weight_rust(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("path_weight_rust", {{"g", true}, {"path", true}, {"weight", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::string_view weight = py::arg_str(a[2], "weight");
    const std::uint64_t flushes = completed_flushes(extract_graph_ref(a[0]));
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    PyGraph* gs = g.graph_state();
    PyDiGraph* ds = g.digraph_state();
    if (gs == nullptr && ds == nullptr) Py_RETURN_NONE;  // parallel edges: the Python layer's rule
    if (gs != nullptr ? store_may_lag(*gs, flushes) : store_may_lag(*ds, flushes)) Py_RETURN_NONE;
    std::optional<std::vector<std::uint64_t>> path = extract_int_path(a[1]);
    if (!path) Py_RETURN_NONE;
    return int_weight_to_py(gs != nullptr ? algo::int_path_weight_kernel(gs->inner, *path, weight)
                                          : algo::int_path_weight_kernel_directed(ds->inner, *path, weight));
  });
}

PyMethodDef kPathWeightFunctions[] = {
    {"path_weight", py::as_cfunction(&path_weight), METH_FASTCALL | METH_KEYWORDS,
     "path_weight(g, path, weight='weight')\n--\n\n"
     "The float total of weight along path (a multigraph step: its lightest parallel edge)."},
    {"path_weight_rust", py::as_cfunction(&path_weight_rust), METH_FASTCALL | METH_KEYWORDS,
     "path_weight_rust(g, path, weight)\n--\n\n"
     "The exact total of weight along a path of int nodes, or None when it cannot be read exactly."},
};
const FunctionTableRegistration kRegisterPathWeightFunctions(kPathWeightFunctions);

}  // namespace

}  // namespace qvx::python
