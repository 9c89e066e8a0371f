// floyd_warshall_dense: the all-pairs distance block of a Graph or DiGraph in node order, as
// (n, flat row-major list), for the Python layer's dense-array path. Weights come from the edge's live
// dict when the graph holds one and from the store otherwise (the same values, no sync needed); a
// +inf weight is an unusable edge, left out; NaN and -inf are refused by name, as floyd_warshall does.

#include <Python.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/shortest_paths/floyd_warshall_dense.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "python/algorithms/exports_common.hpp"
#include "python/algorithms/weighted_lengths.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using qvx::runtime::CgseValue;

// The interpreter's float conversion (no text parsing): its TypeError or OverflowError propagates.
double float_of(PyObject* value) {
  const double w = PyFloat_AsDouble(value);
  if (w == -1.0 && PyErr_Occurred()) py::throw_already_set();
  return w;
}

double live_weight(PyObject* dict, PyObject* name) {
  PyObject* value = PyDict_GetItemWithError(dict, name);
  if (value == nullptr) {
    if (PyErr_Occurred()) py::throw_already_set();
    return 1.0;
  }
  return float_of(value);
}

double stored_weight(const qvx::runtime::AttrMap& attrs, std::string_view weight) {
  const CgseValue* v = attrs.get(weight);
  if (v == nullptr) return 1.0;
  if (v->is_bool()) return v->as_bool() ? 1.0 : 0.0;
  if (v->is_int()) return static_cast<double>(v->as_int());
  if (v->is_float()) return v->as_float();
  const py::Ref shown = cgse_value_to_py(*v);  // text and maps: the interpreter's own TypeError
  return float_of(shown.get());
}

template <class State>
py::Ref dense_distances(const GraphRef& g, const State& s, std::string_view weight, bool directed) {
  const auto& store = s.inner;
  const std::uint64_t n = store.node_count();
  qvx::algo::check_dense_block_fits(n, n, sizeof(double), "floyd_warshall_dense");
  const auto cells = static_cast<std::size_t>(n * n);
  std::vector<double> d(cells, std::numeric_limits<double>::infinity());
  for (std::size_t i = 0; i < n; ++i) d[i * n + i] = 0.0;

  const py::Ref name =
      py::checked(PyUnicode_FromStringAndSize(weight.data(), static_cast<Py_ssize_t>(weight.size())));
  const bool any_live = !s.edge_dicts.empty();
  const auto& edges = store.edge_store();
  for (const qvx_classes::DenseEdge& e : store.dense_edges_with_positions()) {
    if (e.u == e.v) continue;  // a walk never gains by a self-loop; the diagonal stays 0
    PyObject* live = any_live ? s.edge_dicts.at(e.pos) : nullptr;
    const auto& attrs = edges.at_position(e.pos).second;
    const double w = live != nullptr ? live_weight(live, name.get()) : stored_weight(attrs, weight);
    if (std::isnan(w) || w == -std::numeric_limits<double>::infinity()) {
      UnusableWeightReport report{std::string(*store.node_table().name_at(e.u)),
                                  std::string(*store.node_table().name_at(e.v)), std::nullopt};
      if (const CgseValue* v = attrs.get(weight)) report.stored = *v;
      raise_unusable_weight(g, report, weight);
    }
    double& uv = d[e.u * n + e.v];
    if (w < uv) uv = w;
    if (!directed) {
      double& vu = d[e.v * n + e.u];
      if (w < vu) vu = w;
    }
  }

  qvx::algo::floyd_warshall_dense_inplace(d.data(), n);

  const py::Ref list = float_list(d);
  const py::Ref count = py::checked(PyLong_FromUnsignedLongLong(n));
  return py::checked(PyTuple_Pack(2, count.get(), list.get()));
}

PyObject* floyd_warshall_dense(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("floyd_warshall_dense", {{"g", true}, {"weight", true}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view weight = py::arg_str(a[1], "weight");
    GraphRef g = extract_graph_ref(a[0]);
    if (const PyGraph* s = g.graph_state()) return dense_distances(g, *s, weight, false).release();
    if (const PyDiGraph* s = g.digraph_state()) return dense_distances(g, *s, weight, true).release();
    Py_RETURN_NONE;
  });
}

PyMethodDef kFloydDenseFunctions[] = {
    {"floyd_warshall_dense", py::as_cfunction(&floyd_warshall_dense), METH_FASTCALL | METH_KEYWORDS,
     "floyd_warshall_dense(g, weight)\n--\n\n"
     "(n, all-pairs distances as a flat row-major list) in node order; None for multigraphs."},
};
const FunctionTableRegistration kRegisterFloydDenseFunctions(kFloydDenseFunctions);

}  // namespace

}  // namespace qvx::python
