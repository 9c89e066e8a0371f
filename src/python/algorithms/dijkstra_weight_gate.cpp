// check_dijkstra_edge_weights_fast(g, weight_attr, require_exact_string_nodes=False): the whole-graph
// weight verdict (negative, unusable, non_numeric) the package's Python layer asks for before it lets
// a native Dijkstra search answer a weighted query. One pass: first the live attribute dicts of the
// edges (the user's own objects), then the stored maps of the edges without one. The pending edits
// are pushed into the store first; the live dicts still decide for their edges, as a stored map
// cannot hold every Python value the same way.
//
// The flags by kind. Graph, DiGraph: those of the expanded-row weight profile, an integer total past
// 2^53 unusable. MultiDiGraph and a MultiGraph without the option: the keyed live rule, an integer
// total past 2^53 non-numeric. A MultiGraph with `require_exact_string_nodes`: nodes that are not
// all exact strs (or rows showing other objects) and live dicts with non-str keys are non-numeric,
// and an integer weight w is unusable when |w| * max(n - 1, 1) > 2^53 (no total is kept).

#include <Python.h>

#include <cmath>
#include <cstdint>
#include <string_view>

#include "algorithms/shortest_paths/weight_profile.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/graph_ref/weight_rows.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using qvx::algo::WeightProfile;
using qvx::algo::WeightTotal;
using qvx::runtime::CgseValue;

bool settled(const WeightProfile& p) noexcept { return p.negative && p.irregular && p.non_numeric; }

// The live value under `name`, held; empty when absent. A raising lookup is thrown on.
py::Ref live_value(PyObject* d, PyObject* name) {
  PyObject* v = PyDict_GetItemWithError(d, name);
  if (v == nullptr && PyErr_Occurred()) py::throw_already_set();
  return py::Ref::borrow(v);
}

py::Ref weight_name(std::string_view weight) {
  return py::checked(PyUnicode_FromStringAndSize(weight.data(), static_cast<Py_ssize_t>(weight.size())));
}

// ---- Graph, DiGraph: live dicts by edge-store position ----
template <class State>
WeightProfile simple_verdict(const State& s, std::string_view weight) {
  WeightProfile p;
  const auto& edges = s.inner.edge_store();
  if (!s.edge_dicts.empty()) {
    py::Ref name = weight_name(weight);
    for (const auto& [pos, d] : s.edge_dicts.held()) {
      if (py::Ref v = live_value(d.get(), name.get())) classify_weight_value(v.get(), p);
      if (settled(p)) break;
    }
  }
  if (s.edge_dicts.size() < edges.size()) {
    for (std::size_t pos = 0; pos < edges.size(); ++pos) {
      if (s.edge_dicts.at(pos) != nullptr) continue;
      if (const CgseValue* v = edges.at_position(pos).second.get(weight)) qvx::algo::fold_stored_weight(*v, p);
    }
  }
  if (p.total > qvx::algo::kWeightTotalLimit) p.irregular = true;
  return p;
}

// ---- the multigraphs: live dicts by edge record ----
std::uint64_t keyed_edge_total(const qvx_classes::MultiGraph& g) noexcept { return g.key_total(); }
std::uint64_t keyed_edge_total(const qvx_classes::MultiDiGraph& g) noexcept { return g.edge_count(); }

// Calls f(map, has_live_dict) for every keyed edge of the store, while f returns true.
template <class State, class F>
void for_each_stored_edge(const State& s, F&& f) {
  const auto& nodes = s.inner.node_table();
  for (const auto& [pair, cell] : s.inner.edge_store()) {
    auto u = nodes.name_in_slot(pair.first), v = nodes.name_in_slot(pair.second);
    if (!u || !v) qvx::internal_failure("keyed edge of a node that is gone");
    bool go = true;
    cell.for_each([&](std::uint64_t k, const qvx::runtime::AttrMap& m) {
      if (go) go = f(m, s.keys.find(s.keys.edge_py_attrs, *u, *v, k) != nullptr);
    });
    if (!go) return;
  }
}

// The live edge dicts, held.
template <class State>
std::vector<py::Ref> live_edge_dicts(const State& s) {
  std::vector<py::Ref> out;
  out.reserve(s.keys.edge_py_attrs.size());
  for (const auto& [rec, d] : s.keys.edge_py_attrs) out.push_back(d);
  return out;
}

template <class State>
WeightProfile keyed_verdict(const State& s, std::string_view weight) {
  WeightProfile p;
  std::vector<py::Ref> dicts = live_edge_dicts(s);
  if (!dicts.empty()) {
    py::Ref name = weight_name(weight);
    for (const py::Ref& d : dicts) {
      if (py::Ref v = live_value(d.get(), name.get())) classify_weight_value(v.get(), p, LiveWeightRule::Keyed);
      if (settled(p)) break;
    }
  }
  if (dicts.size() < keyed_edge_total(s.inner)) {
    for_each_stored_edge(s, [&](const qvx::runtime::AttrMap& m, bool live) {
      if (!live)
        if (const CgseValue* v = m.get(weight)) qvx::algo::fold_stored_weight(*v, p);
      return true;
    });
  }
  if (p.total > qvx::algo::kWeightTotalLimit) p.non_numeric = true;
  return p;
}

// ---- MultiGraph with require_exact_string_nodes ----
constexpr WeightTotal kExactLimit = WeightTotal{1} << 53;

// An integer weight too large for a path of up to `factor` edges to be summed exactly.
bool int_weight_unsafe(std::int64_t w, std::uint64_t factor) noexcept {
  const std::uint64_t mag = w < 0 ? ~static_cast<std::uint64_t>(w) + 1 : static_cast<std::uint64_t>(w);
  return WeightTotal{mag} * factor > kExactLimit;
}

void fold_exact_int(std::int64_t w, std::uint64_t factor, WeightProfile& p) noexcept {
  if (w < 0) p.negative = true;
  if (int_weight_unsafe(w, factor)) p.irregular = true;
}

void fold_exact_float(double f, WeightProfile& p) noexcept {
  if (f < 0.0) p.negative = true;
  if (!std::isfinite(f)) p.irregular = true;
}

void classify_exact_live(PyObject* v, std::uint64_t factor, WeightProfile& p) {
  if (PyBool_Check(v)) return;
  if (PyLong_CheckExact(v)) {
    int overflow = 0;
    const long long w = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow != 0) {
      p.irregular = true;
    } else if (w == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      p.irregular = true;
    } else {
      fold_exact_int(w, factor, p);
    }
  } else if (PyFloat_CheckExact(v)) {
    fold_exact_float(PyFloat_AS_DOUBLE(v), p);
  } else {
    p.non_numeric = true;
  }
}

void fold_exact_stored(const CgseValue& v, std::uint64_t factor, WeightProfile& p) noexcept {
  if (v.is_bool()) return;
  if (v.is_int()) return fold_exact_int(v.as_int(), factor, p);
  if (v.is_float()) return fold_exact_float(v.as_float(), p);
  p.non_numeric = true;
}

// Whether some node is shown by an object other than an exact str.
bool has_non_str_node_object(PyMultiGraph& s) {
  py::Ref objs = s.node_objects_tuple();
  const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
  for (Py_ssize_t i = 0; i < n; ++i)
    if (!PyUnicode_CheckExact(PyTuple_GET_ITEM(objs.get(), i))) return true;
  return false;
}

bool has_non_str_key(PyObject* d) noexcept {
  Py_ssize_t pos = 0;
  PyObject *k = nullptr, *v = nullptr;
  while (PyDict_Next(d, &pos, &k, &v))  // runs no Python code: the dict cannot change meanwhile
    if (!PyUnicode_CheckExact(k)) return true;
  return false;
}

WeightProfile exact_string_verdict(PyMultiGraph& s, std::string_view weight) {
  WeightProfile p;
  p.non_numeric = !s.adj_py_keys.empty() || has_non_str_node_object(s);
  const std::uint64_t n = s.inner.node_table().live_count();
  const std::uint64_t factor = n > 1 ? n - 1 : 1;
  std::vector<py::Ref> dicts = live_edge_dicts(s);
  if (!dicts.empty()) {
    py::Ref name = weight_name(weight);
    for (const py::Ref& d : dicts) {
      if (has_non_str_key(d.get())) p.non_numeric = true;
      if (py::Ref v = live_value(d.get(), name.get())) classify_exact_live(v.get(), factor, p);
      if (settled(p)) return p;
    }
  }
  if (dicts.size() < keyed_edge_total(s.inner)) {
    for_each_stored_edge(s, [&](const qvx::runtime::AttrMap& m, bool live) {
      if (!live)
        if (const CgseValue* v = m.get(weight)) fold_exact_stored(*v, factor, p);
      return !settled(p);
    });
  }
  return p;
}

PyObject* verdict_tuple(const WeightProfile& p) {
  return py::checked(Py_BuildValue("(OOO)", p.negative ? Py_True : Py_False, p.irregular ? Py_True : Py_False,
                                   p.non_numeric ? Py_True : Py_False))
      .release();
}

PyObject* check_dijkstra_edge_weights_fast(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("check_dijkstra_edge_weights_fast",
                                 {{"g", true}, {"weight_attr", true}, {"require_exact_string_nodes", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::string_view weight = py::arg_str(a[1], "weight_attr");
    const bool exact_strings =
        a[2] != nullptr && py::arg_bool(a[2], "require_exact_string_nodes");
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    if (const PyGraph* s = g.graph_state()) return verdict_tuple(simple_verdict(*s, weight));
    if (const PyDiGraph* s = g.digraph_state()) return verdict_tuple(simple_verdict(*s, weight));
    if (PyMultiGraph* s = g.multigraph_state())
      return verdict_tuple(exact_strings ? exact_string_verdict(*s, weight) : keyed_verdict(*s, weight));
    if (const PyMultiDiGraph* s = g.multidigraph_state()) return verdict_tuple(keyed_verdict(*s, weight));
    qvx::internal_failure("graph reference without a state");
  });
}

PyMethodDef kDijkstraWeightGateFunctions[] = {
    {"check_dijkstra_edge_weights_fast", py::as_cfunction(&check_dijkstra_edge_weights_fast),
     METH_FASTCALL | METH_KEYWORDS,
     "check_dijkstra_edge_weights_fast(g, weight_attr, require_exact_string_nodes=False)\n--\n\n"
     "(negative, unusable, non_numeric) of the edge weights a native Dijkstra search would read."},
};
const FunctionTableRegistration kRegisterDijkstraWeightGateFunctions(kDijkstraWeightGateFunctions);

}  // namespace

}  // namespace qvx::python
