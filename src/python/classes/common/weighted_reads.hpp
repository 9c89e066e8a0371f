#pragma once
// What the graph classes' native weighted reads share: the store gate (the watch drained, the edges
// whose live dicts may hold weights the store lacks), an edge's weight as the Python layer meets it,
// the stored terms with the live values of the escaped edges in their place, the weighted size
// methods, the caller's nbunch read once, and the Python lists of results. Templates over the
// binding state; the per-class degree rules stay with the classes.

#include <Python.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/digraph_weighted_sums.hpp"
#include "classes/graph_weighted_sums.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/interpreter_sum.hpp"
#include "python/classes/common/store_mirrors.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::weighted_reads {

using qvx::runtime::SumValue;
using qvx_classes::AcceptedWeights;
using qvx_classes::TermColumn;

// The edges a weight reader must read from their live dicts, after draining the watch.
template <class State>
struct EscapeScope {
  using DirtyState = typename State::DirtyState;
  DirtyState state = DirtyState::Clean;
  EdgeMarks marks;  // partly dirty: a copy, so that Python code run by a lookup cannot move it
  bool escaped(std::size_t pos) const noexcept { return state == DirtyState::Partly && marks.marked(pos); }
};

template <class State>
EscapeScope<State> escape_scope(State& s) {
  s.drain_edge_attr_watch();
  EscapeScope<State> out;
  if (!s.edges_dirty.load(std::memory_order_acquire)) return out;
  std::lock_guard<std::mutex> lk(s.dirty_lock);
  const EdgeMarks& marks = s.edge_dicts.marks();
  if (!marks.present()) {
    out.state = State::DirtyState::Whole;
    return out;
  }
  out.state = State::DirtyState::Partly;
  out.marks = marks;
  return out;
}

// Whether the store is authoritative for every weight, after draining the watch.
template <class State>
bool mirror_clean(State& s) {
  s.drain_edge_attr_watch();
  return !s.edges_dirty.load(std::memory_order_acquire);
}

// The weight argument as the store's key text and as an exact str for the live dicts.
struct WeightName {
  std::string_view text;
  py::Ref key;
};
WeightName weight_name(PyObject* arg, const char* param);

template <class State>
const qvx::runtime::AttrMap& stored_map(const State& s, std::size_t pos) {
  return s.inner.edge_store().at_position(pos).second;
}

// The term of an escaped edge: its live dict's value (the int 1 when the key is missing), an exact int
// or, when `floats`, an exact float. An edge without a live dict has had nothing handed out to
// write, so its stored value stands. A failing lookup (a key's own equality raising) refuses.
template <class State>
std::optional<SumValue> live_term(const State& s, std::size_t pos, const WeightName& w, bool floats) {
  py::Ref d = s.edge_dicts.get(pos);
  if (!d) {
    return qvx_classes::stored_weight_term(stored_map(s, pos), w.text,
                                           floats ? AcceptedWeights::Numbers : AcceptedWeights::Ints);
  }
  PyObject* v = PyDict_GetItemWithError(d.get(), w.key.get());
  if (v == nullptr) {
    if (PyErr_Occurred()) {
      PyErr_Clear();
      return std::nullopt;
    }
    return SumValue::of_int(1);
  }
  py::Ref held = py::Ref::borrow(v);
  return live_number_term(held.get(), floats);
}

// A value for sum(): a term the native sum can take, else the object itself.
struct ValueRead {
  std::optional<SumValue> term;
  py::Ref object;
};

// The value of `w` in the live dict `d` as sum() meets it (the int 1 when missing); a failing
// lookup raises.
inline ValueRead read_live_value(PyObject* d, const WeightName& w) {
  PyObject* v = PyDict_GetItemWithError(d, w.key.get());
  if (v == nullptr) {
    if (PyErr_Occurred()) py::throw_already_set();
    return {SumValue::of_int(1), {}};
  }
  py::Ref held = py::Ref::borrow(v);
  if (std::optional<SumValue> t = live_number_term(held.get(), true)) return {t, {}};
  return {std::nullopt, std::move(held)};
}

// The value sum() would meet for an edge: its live dict's value, else the stored value as a new
// object; the int 1 when there is none. A failing lookup raises.
template <class State>
py::Ref edge_value_object(const State& s, std::size_t pos, const WeightName& w) {
  if (py::Ref d = s.edge_dicts.get(pos)) {
    PyObject* v = PyDict_GetItemWithError(d.get(), w.key.get());
    if (v == nullptr) {
      if (PyErr_Occurred()) py::throw_already_set();
      return py::checked(PyLong_FromLong(1));
    }
    return py::Ref::borrow(v);
  }
  const qvx::runtime::CgseValue* value = stored_map(s, pos).get(w.text);
  if (value == nullptr) return py::checked(PyLong_FromLong(1));
  return cgse_value_to_py(*value);
}

// The terms of every edge for the size methods: stored ones, with the live values of the escaped
// edges in their place; none when a stored or live weight refuses.
template <class State>
std::optional<TermColumn> scoped_terms(const State& s, const EscapeScope<State>& scope, const WeightName& w,
                                       bool floats) {
  const AcceptedWeights accept = floats ? AcceptedWeights::Numbers : AcceptedWeights::Ints;
  std::optional<TermColumn> column =
      TermColumn::read_stored(s.inner, w.text, accept, [&](std::size_t pos) { return scope.escaped(pos); });
  if (!column || scope.state != State::DirtyState::Partly) return column;
  for (std::size_t pos = 0; pos < column->size(); ++pos) {
    if (!scope.escaped(pos)) continue;
    const std::optional<SumValue> t = live_term(s, pos, w, floats);
    if (!t) return std::nullopt;
    column->set(pos, *t);
  }
  return column;
}

// The two weighted size methods of a graph class; None when the answer cannot be guaranteed.
// `_weighted_size_fast` (not `Floats`): integer weights only, each edge once: the degrees then add
// up to exactly twice the edge total, and the interpreter's int / 2 rounds correctly, as the
// conversion does. `_weighted_size_fast_float`: the store's two-level sum of its degrees. Escaped
// edges take their live values in place of the stored ones, so that the walk adds every term where
// the interpreter's sum adds it: float addition is not associative, and a correction applied
// afterwards would not give its total.
template <class State, bool Floats>
PyObject* weighted_size_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>(Floats ? "_weighted_size_fast_float" : "_weighted_size_fast"),
                                 {{"weight", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const WeightName w = weight_name(a[0], "weight");
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      const EscapeScope<State> scope = escape_scope(s);
      if (scope.state == State::DirtyState::Whole) Py_RETURN_NONE;
      const std::optional<TermColumn> column = scoped_terms(s, scope, w, Floats);
      if (!column) Py_RETURN_NONE;
      std::optional<double> size;
      if constexpr (Floats) {
        size = qvx_classes::weighted_size_two_level(s.inner, interpreter_sum_rule(), *column);
      } else if (const std::optional<__int128> total = qvx_classes::weighted_size_exact_int(*column)) {
        size = qvx::runtime::int128_to_double_nearest(*total);
      }
      if (!size) Py_RETURN_NONE;
      return py::checked(PyFloat_FromDouble(*size)).release();
    });
  });
}

// The interpreter's own sum().
py::Ref builtin_sum();

// Whether a degree may be handed out by a store kernel: a float, or an int within 64 bits.
inline bool fits_i64(const SumValue& v) noexcept { return v.is_float || (v.i >= INT64_MIN && v.i <= INT64_MAX); }

// Every live node's degree from the stored weights `accept` takes, in node order, through the
// class's degree walk `each_degree(column, sink)`; none when the mirror is not clean, a weight
// refused or an int degree leaves the signed 64-bit range.
template <class State, class EachDegree>
std::optional<std::vector<SumValue>> stored_kernel_values(State& s, std::string_view attr, AcceptedWeights accept,
                                                          EachDegree&& each_degree) {
  if (!mirror_clean(s)) return std::nullopt;
  const std::optional<TermColumn> column =
      TermColumn::read_stored(s.inner, attr, accept, [](std::size_t) { return false; });
  if (!column) return std::nullopt;
  std::vector<SumValue> out;
  out.reserve(s.inner.node_count());
  const bool ok = each_degree(*column, [&](const SumValue& d) {
    if (!fits_i64(d)) return false;
    out.push_back(d);
    return true;
  });
  if (!ok) return std::nullopt;
  return out;
}

// A list of the Python objects of `values`.
PyObject* values_list(const std::vector<SumValue>& values);

// The 2-tuple (a, b), both borrowed.
PyObject* pair_of(PyObject* a, PyObject* b);

// The TypeError of an nbunch element that cannot be hashed.
[[noreturn]] void invalid_bunch_node(PyObject* item);

// An nbunch item a subset method keeps: the item itself with its canonical key.
struct BunchItem {
  py::Ref item;
  std::string key;
};

// Every element of `nbunch`, read once, hashed and keyed; an unhashable one raises.
std::vector<BunchItem> bunch_items(PyObject* nbunch);

// The items that name a node, with its slot, in nbunch order; the objects stay held by `items`.
template <class State>
std::vector<std::pair<PyObject*, std::uint64_t>> kept_slots(const State& s, const std::vector<BunchItem>& items) {
  std::vector<std::pair<PyObject*, std::uint64_t>> kept;
  for (const BunchItem& b : items)
    if (auto slot = s.slot_of(b.key)) kept.emplace_back(b.item.get(), *slot);
  return kept;
}

}  // namespace qvx::python::weighted_reads
