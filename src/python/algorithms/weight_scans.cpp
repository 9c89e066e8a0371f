// The whole-graph weight questions the package's Python layer asks before it lets a native weighted
// algorithm answer: negative weights and negative cycles, non-finite and non-numeric weights, and
// weights other than 1. Each runs one native scan (src/algorithms/shortest_paths/weight_scans.hpp)
// with the interpreter lock released, except the unit test, which reads live dicts.
//
// Every scan that reads the store pushes the graph's pending Python-side attribute edits into it
// first, so a weight written through `G[u][v][w] = x` is seen. The unit test reads the live dicts
// themselves and the stored maps of the other edges, which gives the same answer without a sync.

#include <Python.h>

#include <string_view>

#include "algorithms/shortest_paths/weight_scans.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/algorithms/weight_attr_ne.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gil.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

PyObject* py_bool(bool b) { return PyBool_FromLong(b ? 1 : 0); }

[[noreturn]] void refuse_directed() {
  qvx::throw_error(ErrorKind::GraphNotImplemented, "not implemented for directed type");
}

// Runs `scan` on the store with the lock released.
template <class Store, class Scan>
bool scan_released(const Store& store, std::string_view weight, Scan scan) {
  py::ReleaseGil nogil;
  return scan(store, weight);
}

// One answer per graph kind, `none_for` kinds answering None.
struct KindScans {
  bool (*graph)(const qvx_classes::Graph&, std::string_view) = nullptr;
  bool (*digraph)(const qvx_classes::DiGraph&, std::string_view) = nullptr;
  bool (*multigraph)(const qvx_classes::MultiGraph&, std::string_view) = nullptr;
  bool (*multidigraph)(const qvx_classes::MultiDiGraph&, std::string_view) = nullptr;
};

PyObject* scan_by_kind(const GraphRef& g, std::string_view weight, const KindScans& scans) {
  std::optional<bool> hit;
  if (const auto* s = g.graph_store(); s && scans.graph) hit = scan_released(*s, weight, scans.graph);
  if (const auto* s = g.digraph_store(); s && scans.digraph) hit = scan_released(*s, weight, scans.digraph);
  if (const auto* s = g.multigraph_store(); s && scans.multigraph) hit = scan_released(*s, weight, scans.multigraph);
  if (const auto* s = g.multidigraph_store(); s && scans.multidigraph)
    hit = scan_released(*s, weight, scans.multidigraph);
  if (!hit) Py_RETURN_NONE;
  return py_bool(*hit);
}

// The body shared by the scans over (g, <weight name>): the name first, then the synced graph.
PyObject* synced_scan(const py::Signature& sig, const char* weight_param, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames, bool directed_refused, const KindScans& scans) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  std::string_view weight = a[1] != nullptr ? py::arg_str(a[1], weight_param) : std::string_view("weight");
  GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
  if (directed_refused && g.is_directed()) refuse_directed();
  return scan_by_kind(g, weight, scans);
}

// ---- negative weights ----
constexpr KindScans kFiniteNegative{algo::scan_negative_edge_weight, algo::scan_negative_edge_weight_directed,
                                    algo::scan_negative_edge_weight_multigraph,
                                    algo::scan_negative_edge_weight_multidigraph};
// In an undirected graph an edge walked there and back is a cycle, so a negative cycle exists exactly
// when some edge (any parallel edge of a multigraph) weighs below zero; negative infinity counts.
constexpr KindScans kBelowZero{algo::is_negatively_weighted_kernel, nullptr, algo::is_negatively_weighted_kernel,
                               nullptr};

PyObject* graph_has_negative_edge_weight(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("graph_has_negative_edge_weight", {{"g", true}, {"weight_attr", true}});
  return py::guarded_object(
      [&] { return synced_scan(sig, "weight_attr", args, nargs, kwnames, false, kFiniteNegative); });
}

PyObject* is_negatively_weighted(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("is_negatively_weighted", {{"g", true}, {"weight", false}});
  return py::guarded_object([&] { return synced_scan(sig, "weight", args, nargs, kwnames, true, kBelowZero); });
}

PyObject* negative_edge_cycle(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("negative_edge_cycle", {{"g", true}, {"weight", false}});
  return py::guarded_object([&] { return synced_scan(sig, "weight", args, nargs, kwnames, true, kBelowZero); });
}

// ---- non-finite and non-numeric weights ----
constexpr KindScans kNonfinite{algo::scan_nonfinite_edge_weight, algo::scan_nonfinite_edge_weight_directed,
                               algo::scan_nonfinite_edge_weight_multigraph,
                               algo::scan_nonfinite_edge_weight_multidigraph};
constexpr KindScans kNonnumeric{algo::scan_nonnumeric_edge_weight, algo::scan_nonnumeric_edge_weight_directed, nullptr,
                                nullptr};

PyObject* graph_has_nonfinite_edge_weight(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("graph_has_nonfinite_edge_weight", {{"g", true}, {"weight_attr", true}});
  return py::guarded_object(
      [&] { return synced_scan(sig, "weight_attr", args, nargs, kwnames, false, kNonfinite); });
}

PyObject* graph_has_nonnumeric_edge_weight(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("graph_has_nonnumeric_edge_weight", {{"g", true}, {"weight_attr", true}});
  return py::guarded_object(
      [&] { return synced_scan(sig, "weight_attr", args, nargs, kwnames, false, kNonnumeric); });
}

// ---- weights other than 1 ----
// A stored weight equal to 1 as Python sees it: True, the int 1, the float 1.0.
bool stored_weight_is_unit(const qvx::runtime::CgseValue& v) noexcept {
  if (v.is_bool()) return v.as_bool();
  if (v.is_int()) return v.as_int() == 1;
  if (v.is_float()) return v.as_float() == 1.0;
  return false;
}

// Live dicts first (the user's own values), then the stored map of every edge without one.
template <class State>
bool has_explicit_nonunit_weight(const State& s, std::string_view weight) {
  const auto& edges = s.inner.edge_store();
  if (!s.edge_dicts.empty()) {
    py::Ref name = py::checked(PyUnicode_FromStringAndSize(weight.data(), static_cast<Py_ssize_t>(weight.size())));
    py::Ref one = py::checked(PyLong_FromLong(1));
    for (const auto& [pos, d] : s.edge_dicts.held())
      if (py_attr_value_ne(name.get(), d.get(), one.get())) return true;
    if (s.edge_dicts.size() >= edges.size()) return false;
  }
  for (std::size_t pos = 0; pos < edges.size(); ++pos) {
    if (s.edge_dicts.at(pos) != nullptr) continue;
    const qvx::runtime::CgseValue* v = edges.at_position(pos).second.get(weight);
    if (v != nullptr && !stored_weight_is_unit(*v)) return true;
  }
  return false;
}

PyObject* graph_has_explicit_nonunit_weight_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  static const py::Signature sig("graph_has_explicit_nonunit_weight_fast", {{"g", true}, {"weight_attr", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::string_view weight = py::arg_str(a[1], "weight_attr");
    GraphRef g = extract_graph_ref(a[0]);
    if (const PyGraph* s = g.graph_state()) return py_bool(has_explicit_nonunit_weight(*s, weight));
    if (const PyDiGraph* s = g.digraph_state()) return py_bool(has_explicit_nonunit_weight(*s, weight));
    Py_RETURN_NONE;
  });
}

PyMethodDef kWeightScanFunctions[] = {
    {"graph_has_negative_edge_weight", py::as_cfunction(&graph_has_negative_edge_weight),
     METH_FASTCALL | METH_KEYWORDS,
     "graph_has_negative_edge_weight(g, weight_attr)\n--\n\nWhether some edge weight is finite and below zero."},
    {"graph_has_nonfinite_edge_weight", py::as_cfunction(&graph_has_nonfinite_edge_weight),
     METH_FASTCALL | METH_KEYWORDS,
     "graph_has_nonfinite_edge_weight(g, weight_attr)\n--\n\nWhether some edge weight is not a finite number."},
    {"graph_has_nonnumeric_edge_weight", py::as_cfunction(&graph_has_nonnumeric_edge_weight),
     METH_FASTCALL | METH_KEYWORDS,
     "graph_has_nonnumeric_edge_weight(g, weight_attr)\n--\n\n"
     "Whether some edge weight is a text or a map (None for multigraphs)."},
    {"graph_has_explicit_nonunit_weight_fast", py::as_cfunction(&graph_has_explicit_nonunit_weight_fast),
     METH_FASTCALL | METH_KEYWORDS,
     "graph_has_explicit_nonunit_weight_fast(g, weight_attr)\n--\n\n"
     "Whether some edge weight is present and != 1 (None for multigraphs)."},
    {"negative_edge_cycle", py::as_cfunction(&negative_edge_cycle), METH_FASTCALL | METH_KEYWORDS,
     "negative_edge_cycle(g, weight='weight')\n--\n\nWhether an undirected graph has a cycle of negative weight."},
    {"is_negatively_weighted", py::as_cfunction(&is_negatively_weighted), METH_FASTCALL | METH_KEYWORDS,
     "is_negatively_weighted(g, weight='weight')\n--\n\nWhether some edge of an undirected graph weighs below zero."},
};
const FunctionTableRegistration kRegisterWeightScanFunctions(kWeightScanFunctions);

}  // namespace

}  // namespace qvx::python
