// The native bodies of `stochastic_graph`: every edge weight of a DiGraph or MultiDiGraph becomes
// its share of the weight leaving its source. In place the shares go into the edges' live dicts, as
// the package's own loop writes them; the copy of a MultiDiGraph keeps them in its new store. A
// weight that is no usable number (text, None, a container, NaN, an infinity, an int too large for
// a float) declines the call before anything is written: False or None, and the caller's own loop
// decides. Row totals follow the interpreter's `sum` of the same values in edge order.

#include <Python.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_copies.hpp"
#include "python/classes/common/interpreter_sum.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/error.hpp"
#include "runtime/mixed_sum.hpp"

namespace qvx::python {

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::MixedSum;
using qvx::runtime::SumValue;

// ---- weights ----

// A live value as a term of its row's total: bools and ints as ints, floats as floats (subclasses by
// their value); none for anything else and for NaN, infinities and ints beyond 128 bits.
std::optional<SumValue> live_weight(PyObject* v) {
  if (PyBool_Check(v)) return SumValue::of_int(v == Py_True ? 1 : 0);
  if (auto t = live_number_term(v, true)) {
    if (t->is_float && !std::isfinite(t->f)) return std::nullopt;
    return t;
  }
  if (PyFloat_Check(v)) {
    const double x = PyFloat_AsDouble(v);
    if (x == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    if (!std::isfinite(x)) return std::nullopt;
    return SumValue::of_float(x);
  }
  if (PyLong_Check(v)) {
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow != 0 || (x == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return std::nullopt;
    }
    return SumValue::of_int(x);
  }
  return std::nullopt;
}

// A stored value: absent counts as the int 1, as `d.get(weight, 1)` reads it.
std::optional<SumValue> stored_weight(const AttrMap* attrs, std::string_view name) {
  const CgseValue* v = attrs != nullptr ? attrs->get(name) : nullptr;
  if (v == nullptr) return SumValue::of_int(1);
  if (v->is_bool()) return SumValue::of_int(v->as_bool() ? 1 : 0);
  if (v->is_int()) return SumValue::of_int(v->as_int());
  if (v->is_float() && std::isfinite(v->as_float())) return SumValue::of_float(v->as_float());
  return std::nullopt;
}

// The weight of an edge: its live dict's (the dict's own storage, no subclass lookup), else its
// stored map's. A lookup error propagates.
std::optional<SumValue> edge_weight(PyObject* live, const AttrMap* stored, PyObject* name_obj, std::string_view name) {
  if (live == nullptr) return stored_weight(stored, name);
  PyObject* v = PyDict_GetItemWithError(live, name_obj);
  if (v == nullptr) {
    if (PyErr_Occurred()) py::throw_already_set();
    return SumValue::of_int(1);
  }
  py::Ref held = py::Ref::borrow(v);
  return live_weight(v);
}

constexpr __int128 kExact = qvx::runtime::kExactDoubleIntLimit;

bool exact_as_double(__int128 i) noexcept { return i > -kExact && i < kExact; }

double as_double(const SumValue& v) noexcept {
  return v.is_float ? v.f : qvx::runtime::int128_to_double_nearest(v.i);
}

// w / total as the interpreter divides them; a zero total gives 0.0.
double share(const SumValue& w, const SumValue& total) {
  if (total.is_float ? total.f == 0.0 : total.i == 0) return 0.0;
  if (!w.is_float && !total.is_float && !(exact_as_double(w.i) && exact_as_double(total.i))) {
    // Large ints divide exactly before rounding: let the interpreter do it.
    py::Ref a = sum_value_to_py(w), b = sum_value_to_py(total);
    py::Ref q = py::checked(PyNumber_TrueDivide(a.get(), b.get()));
    const double x = PyFloat_AsDouble(q.get());
    if (x == -1.0 && PyErr_Occurred()) py::throw_already_set();
    return x;
  }
  return as_double(w) / as_double(total);
}

// ---- the first pass, shared by all three ----

// Every edge's weight in walk order and its row's total, or none at the first refusal.
struct Shares {
  std::vector<SumValue> weights;
  std::vector<std::size_t> row;  // per edge: its source's index into totals
  std::vector<SumValue> totals;
  double at(std::size_t i) const { return share(weights[i], totals[row[i]]); }
};

// `edges[i]` is walked through `view(edge) -> (source id, live dict or null, stored map)`; edges of
// one source are contiguous in the walk, so a row is a run of equal source ids.
template <class Edges, class View>
std::optional<Shares> read_shares(const Edges& edges, View&& view, PyObject* name_obj, std::string_view name) {
  Shares out;
  out.weights.reserve(edges.size());
  out.row.reserve(edges.size());
  const qvx::runtime::SumRule rule = interpreter_sum_rule();
  std::vector<MixedSum> sums;
  bool first = true;
  std::uint64_t current = 0;
  for (const auto& e : edges) {
    auto [src, live, stored] = view(e);
    auto w = edge_weight(live, stored, name_obj, name);
    if (!w) return std::nullopt;
    if (first || src != current) {
      sums.emplace_back(rule);
      current = src;
      first = false;
    }
    if (!sums.back().add(*w)) return std::nullopt;
    out.weights.push_back(*w);
    out.row.push_back(sums.size() - 1);
  }
  out.totals.reserve(sums.size());
  for (const MixedSum& m : sums) out.totals.push_back(m.result());
  return out;
}

py::Ref weight_name(std::string_view name) {
  return py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
}

// ---- in place ----

// Once the first share may have been written, every exit leaves the graph marked dirty with its edge
// counter one step on, so the store and the views never trust what the dicts no longer say.
template <class S>
struct WrittenEdges {
  S& s;
  ~WrittenEdges() {
    try {
      s.mark_mirror_dirty();
    } catch (...) {
    }
    s.note_edge_mutation();
  }
};

// `view` as in read_shares; `dict_of(edge)` the edge's live dict, made from its stored map if none.
template <class S, class Edges, class View, class DictOf>
bool normalize_in_place(S& s, const Edges& edges, View&& view, DictOf&& dict_of, std::string_view name) {
  py::Ref name_obj = weight_name(name);
  std::optional<Shares> shares = read_shares(edges, view, name_obj.get(), name);
  if (!shares) return false;
  WrittenEdges<S> written{s};
  for (std::size_t i = 0; i < edges.size(); ++i) {
    py::Ref value = py::checked(PyFloat_FromDouble(shares->at(i)));
    py::Ref d = dict_of(edges[i]);
    if (!d) qvx::internal_failure("edge attr dict inserted above");
    if (PyDict_SetItem(d.get(), name_obj.get(), value.get()) < 0) py::throw_already_set();
  }
  return true;
}

bool normalize_digraph(PyDiGraph& s, std::string_view name) {
  const auto edges = s.inner.dense_edges_with_positions();
  const auto& store = s.inner.edge_store();
  return normalize_in_place(
      s, edges,
      [&](const qvx_classes::DenseEdge& e) {
        return std::tuple{e.u, s.edge_dicts.at(e.pos), &store.at_position(e.pos).second};
      },
      [&](const qvx_classes::DenseEdge& e) { return s.materialize_edge_at(e.pos); }, name);
}

// A keyed arc's source told apart by the address of its name in the node table.
std::uint64_t source_id(const qvx_classes::KeyedArc& e) { return reinterpret_cast<std::uintptr_t>(e.u.data()); }

template <class S>
auto keyed_view(S& s) {
  return [&s](const qvx_classes::KeyedArc& e) {
    PyObject* live = s.keys.edge_py_attrs.empty() ? nullptr : s.keys.find(s.keys.edge_py_attrs, e.u, e.v, e.key);
    return std::tuple{source_id(e), live, e.attrs};
  };
}

bool normalize_multidigraph(PyMultiDiGraph& s, std::string_view name) {
  const auto edges = s.inner.edges_ordered();
  return normalize_in_place(
      s, edges, keyed_view(s),
      [&](const qvx_classes::KeyedArc& e) { return s.materialize_edge_py_attrs(e.u, e.v, e.key, e.attrs); }, name);
}

// The graph argument of the in-place forms: false for another class or a graph in use elsewhere.
template <class S, class Body>
PyObject* in_place_entry(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         Body&& body) {
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::string_view name = py::arg_str(a[1], "weight");
    if (!is_binding<S>(a[0])) Py_RETURN_FALSE;
    // Pending edits reach the store first; a graph in use elsewhere is declined just below.
    invoke_attr_sync(a[0], AttrSync::Edges);
    auto* g = reinterpret_cast<BindingObject<S>*>(a[0]);
    if (!g->borrow.try_exclusive()) Py_RETURN_FALSE;
    struct Release {
      py::BorrowFlag& f;
      ~Release() { f.release_exclusive(); }
    } release{g->borrow};
    return PyBool_FromLong(body(*g->state, name) ? 1 : 0);
  });
}

PyObject* stochastic_graph_normalize_digraph_inplace(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                     PyObject* kwnames) {
  static const py::Signature sig("stochastic_graph_normalize_digraph_inplace", {{"g", true}, {"weight", true}});
  return in_place_entry<PyDiGraph>(sig, args, nargs, kwnames, normalize_digraph);
}

PyObject* stochastic_graph_normalize_multidigraph_inplace(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                          PyObject* kwnames) {
  static const py::Signature sig("stochastic_graph_normalize_multidigraph_inplace", {{"g", true}, {"weight", true}});
  return in_place_entry<PyMultiDiGraph>(sig, args, nargs, kwnames, normalize_multidigraph);
}

// ---- the normalised copy ----

// The copy G.copy() makes (pending edits written into the cloned store, node dicts copied, display
// keys and successor-row objects kept) without live edge dicts, its weights replaced by the shares;
// none when a live edge dict holds what the store cannot hold exactly, or a weight declines.
std::unique_ptr<PyMultiDiGraph> normalized_copy(PyMultiDiGraph& s, std::string_view name) {
  for (const auto& [rec, d] : s.keys.edge_py_attrs)
    if (!is_plain_scalar_attr_dict(d.get())) return nullptr;
  py::Ref name_obj = weight_name(name);
  const auto edges = s.inner.edges_ordered();
  std::optional<Shares> shares = read_shares(edges, keyed_view(s), name_obj.get(), name);
  if (!shares) return nullptr;
  auto out = copies::copy_with_nodes(
      s, s.inner.clone(), [&](auto& store) { multi_copies::push_pending_keyed_edits(s, store); });
  out->keys.has_remapped_int_key = s.keys.has_remapped_int_key;
  out->keys.edge_py_keys.reserve(s.keys.edge_py_keys.size());
  for (const auto& [rec, x] : s.keys.edge_py_keys) out->keys.edge_py_keys.emplace(rec, x);
  out->inner.canonicalize_pred_rows();
  if (!s.succ_py_keys.empty())
    out->succ_py_keys = multi_copies::collect_directed_cells(s.succ_py_keys, out->inner, true);
  const auto copied = out->inner.edges_ordered();
  if (copied.size() != edges.size()) return nullptr;
  for (std::size_t i = 0; i < copied.size(); ++i) {
    const double w = shares->at(i);
    const auto& e = copied[i];
    const CgseValue* held = e.attrs != nullptr ? e.attrs->get(name) : nullptr;
    if (held != nullptr && held->is_float() && held->as_float() == w) continue;
    AttrMap m = e.attrs != nullptr ? *e.attrs : AttrMap();
    m.insert(name, CgseValue::from_float(w));
    out->inner.replace_edge_attrs(e.u, e.v, e.key, std::move(m));
  }
  return out;
}

PyObject* stochastic_graph_copy_multidigraph(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("stochastic_graph_copy_multidigraph", {{"g", true}, {"weight", true}});
  return py::guarded_object([&]() -> PyObject* {
    using S = PyMultiDiGraph;
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    std::string_view name = py::arg_str(a[1], "weight");
    if (!is_binding<S>(a[0])) Py_RETURN_NONE;
    invoke_attr_sync(a[0], AttrSync::NodesAndEdges);
    auto* g = reinterpret_cast<BindingObject<S>*>(a[0]);
    if (!g->borrow.try_shared()) Py_RETURN_NONE;
    std::unique_ptr<S> built;
    {
      struct Release {
        py::BorrowFlag& f;
        ~Release() { f.release_shared(); }
      } release{g->borrow};
      built = normalized_copy(*g->state, name);
    }
    if (!built) Py_RETURN_NONE;
    return new_binding_object(py::type_object(BindingClass<S>::id), std::move(built)).release();
  });
}

PyMethodDef kStochasticFunctions[] = {
    {"stochastic_graph_normalize_digraph_inplace", py::as_cfunction(&stochastic_graph_normalize_digraph_inplace),
     METH_FASTCALL | METH_KEYWORDS,
     "stochastic_graph_normalize_digraph_inplace(g, weight)\n--\n\n"
     "Each edge weight of a DiGraph as its share of its source's total, in place; False when declined."},
    {"stochastic_graph_normalize_multidigraph_inplace",
     py::as_cfunction(&stochastic_graph_normalize_multidigraph_inplace), METH_FASTCALL | METH_KEYWORDS,
     "stochastic_graph_normalize_multidigraph_inplace(g, weight)\n--\n\n"
     "Each edge weight of a MultiDiGraph as its share of its source's total, in place; False when declined."},
    {"stochastic_graph_copy_multidigraph", py::as_cfunction(&stochastic_graph_copy_multidigraph),
     METH_FASTCALL | METH_KEYWORDS,
     "stochastic_graph_copy_multidigraph(g, weight)\n--\n\n"
     "A copy of a MultiDiGraph with each edge weight its share of its source's total; None when declined."},
};
const FunctionTableRegistration kRegisterStochasticFunctions(kStochasticFunctions);

}  // namespace

}  // namespace qvx::python
