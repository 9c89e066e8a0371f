#pragma once
// Weighted degrees and size of the multigraph classes, equal to what the package's Python layer
// computes with the interpreter's own sum() over the values it meets (the live dict of a keyed edge
// when there is one, else the stored value, 1 where the weight is missing): the same value to the
// last bit and the same type. Plain numbers are summed natively by the running interpreter's rule
// (runtime/mixed_sum.hpp); at the first value that rule cannot take, or a sum it refuses, the
// node's values go to the interpreter's sum() itself. A node's degree is sum() of every keyed edge
// of its row (a self-loop's keys once), plus sum() of its self-loop's keys again.
//
// What differs between the keyed classes is the walk over a node's terms, from
// `MultiDegreeRules<State>`:
//
//   template <class F> static void each_term(const State&, slot, F&& f);
//       f(neighbour slot, key, const AttrMap&) for every keyed edge the node's degree counts, in
//       term order.
//
// Included by the files that define the classes' weighted methods.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/interpreter_sum.hpp"
#include "python/classes/common/weighted_reads.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"
#include "runtime/mixed_sum.hpp"

namespace qvx::python {

template <class State>
struct MultiDegreeRules;

// The undirected walk: the node's row in row order, each pair's keys in cell order.
template <class State>
struct UndirectedMultiDegreeRules {
  template <class F>
  static void each_term(const State& s, std::uint64_t slot, F&& f) {
    const auto& rows = s.inner.adjacency();
    if (slot >= rows.size()) qvx::internal_failure("row references a live slot");
    for (const auto& entry : rows[slot]) {
      const std::uint64_t t = entry.first;
      const auto* cell = s.inner.edge_store().get({std::min(slot, t), std::max(slot, t)});
      if (cell == nullptr) qvx::internal_failure("adjacency entries have matching edge storage");
      cell->for_each([&](std::uint64_t k, const qvx::runtime::AttrMap& m) { f(t, k, m); });
    }
  }
};

namespace multi_weighted {

using qvx::runtime::MixedSum;
using qvx::runtime::SumValue;
using weighted_reads::WeightName;

using Term = weighted_reads::ValueRead;

// The value of keyed edge (u, v, k): its live dict's when it has one, else the stored one. A failing lookup (a key's own equality raising) raises, as the
// Python layer's read would.
template <class State>
Term read_term(const State& s, bool live, std::string_view u, std::string_view v, std::uint64_t k,
               const qvx::runtime::AttrMap& stored, const WeightName& w) {
  if (live) {
    if (PyObject* d = s.keys.find(s.keys.edge_py_attrs, u, v, k)) {
      py::Ref held_dict = py::Ref::borrow(d);
      return weighted_reads::read_live_value(d, w);
    }
  }
  const qvx::runtime::CgseValue* value = stored.get(w.text);
  if (value == nullptr) return {SumValue::of_int(1), {}};
  if (value->is_int()) return {SumValue::of_int(value->as_int()), {}};
  if (value->is_float()) return {SumValue::of_float(value->as_float()), {}};
  return {std::nullopt, cgse_value_to_py(*value)};
}

// Scratch of one degree: every term, and the self-loop's terms apart.
struct DegreeTerms {
  std::vector<Term> all;
  std::vector<Term> loop;
  bool has_loop = false;
};

inline std::optional<SumValue> native_sum(const std::vector<Term>& terms) {
  MixedSum sum(interpreter_sum_rule());
  for (const Term& t : terms)
    if (!t.term || !sum.add(*t.term)) return std::nullopt;
  return sum.result();
}

inline py::Ref list_of(std::vector<Term>& terms) {
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(terms.size())));
  for (std::size_t i = 0; i < terms.size(); ++i) {
    py::Ref o = terms[i].term ? sum_value_to_py(*terms[i].term) : std::move(terms[i].object);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), o.release());
  }
  return out;
}

// The weighted degree of the node in `slot`.
template <class State>
py::Ref degree_object(const State& s, bool live, std::uint64_t slot, const WeightName& w, PyObject* sum_fn,
                      DegreeTerms& terms) {
  using R = MultiDegreeRules<State>;
  terms.all.clear();
  terms.loop.clear();
  terms.has_loop = false;
  const auto& table = s.inner.node_table();
  const std::optional<std::string_view> un = table.name_in_slot(slot);
  if (!un) qvx::internal_failure("row references a live slot");
  R::each_term(s, slot, [&](std::uint64_t t, std::uint64_t k, const qvx::runtime::AttrMap& m) {
    std::string_view vn = *un;
    if (t != slot) {
      const std::optional<std::string_view> name = table.name_in_slot(t);
      if (!name) qvx::internal_failure("row references a live slot");
      vn = *name;
    }
    terms.all.push_back(read_term(s, live, *un, vn, k, m, w));
    if (t == slot) {
      terms.has_loop = true;
      // The second reading of a self-loop key meets the same value; numbers are copied, objects
      // shared.
      const Term& first = terms.all.back();
      terms.loop.push_back({first.term, first.object ? py::Ref::borrow(first.object.get()) : py::Ref()});
    }
  });
  if (std::optional<SumValue> total = native_sum(terms.all)) {
    if (!terms.has_loop) return sum_value_to_py(*total);
    if (std::optional<SumValue> loop = native_sum(terms.loop)) {
      if (std::optional<SumValue> with = qvx::runtime::python_add(*total, *loop)) return sum_value_to_py(*with);
    }
  }
  py::Ref values = list_of(terms.all);
  py::Ref total = py::checked(PyObject_CallOneArg(sum_fn, values.get()));
  if (!terms.has_loop) return total;
  py::Ref loop_values = list_of(terms.loop);
  py::Ref loop_total = py::checked(PyObject_CallOneArg(sum_fn, loop_values.get()));
  return py::checked(PyNumber_Add(total.get(), loop_total.get()));
}

// Whether any live dict exists: a live dict holds the user's own objects (the store keeps some
// values, big ints among them, only as text), so where one exists its value is the one sum() meets.
template <class State>
bool live_dicts_may_differ(State& s) {
  s.drain_edge_attr_watch();
  return !s.keys.edge_py_attrs.empty();
}

// `_native_weighted_degree(weight)`: (node, degree) for every node in node order.
template <class State>
PyObject* native_weighted_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>("_native_weighted_degree"), {{"weight", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const WeightName w = weighted_reads::weight_name(a[0], "weight");
    py::Ref sum_fn = weighted_reads::builtin_sum();
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      const bool live = live_dicts_may_differ(s);
      py::Ref objs = s.node_objects_tuple();
      const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
      const auto& table = s.inner.node_table();
      py::Ref out = py::checked(PyList_New(n));
      DegreeTerms terms;
      Py_ssize_t i = 0;
      for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
        if (!table.is_live(slot)) continue;
        if (i >= n) qvx::internal_failure("index out of bounds");
        py::Ref d = degree_object(s, live, slot, w, sum_fn.get(), terms);
        PyList_SET_ITEM(out.get(), i, weighted_reads::pair_of(PyTuple_GET_ITEM(objs.get(), i), d.get()));
        ++i;
      }
      if (i != n) qvx::internal_failure("index out of bounds");
      return out.release();
    });
  });
}

// `_native_weighted_degree_subset(nbunch, weight)`: (element, degree) for the elements of nbunch
// that are nodes, in nbunch order. nbunch is read once, before the borrow.
template <class State>
PyObject* native_weighted_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>("_native_weighted_degree_subset"),
                                 {{"nbunch", true}, {"weight", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const WeightName w = weighted_reads::weight_name(a[1], "weight");
    const std::vector<weighted_reads::BunchItem> items = weighted_reads::bunch_items(a[0]);
    py::Ref sum_fn = weighted_reads::builtin_sum();
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      const bool live = live_dicts_may_differ(s);
      const auto kept = weighted_reads::kept_slots(s, items);
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(kept.size())));
      DegreeTerms terms;
      for (std::size_t k = 0; k < kept.size(); ++k) {
        py::Ref d = degree_object(s, live, kept[k].second, w, sum_fn.get(), terms);
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), weighted_reads::pair_of(kept[k].first, d.get()));
      }
      return out.release();
    });
  });
}

// `_weighted_size_fast(weight)`: the float nearest to the sum of every keyed edge's integer weight
// (1 where missing), each edge once; None while live dicts may differ from the store, at the first
// weight that is not a stored int, or on a 128-bit overflow.
template <class State>
PyObject* weighted_size_fast(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>("_weighted_size_fast"), {{"weight", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view attr = py::arg_str(a[0], "weight");
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      if (!weighted_reads::mirror_clean(s)) Py_RETURN_NONE;
      const std::optional<__int128> total = s.inner.weighted_size_int(attr);
      if (!total) Py_RETURN_NONE;
      return py::checked(PyFloat_FromDouble(qvx::runtime::int128_to_double_nearest(*total))).release();
    });
  });
}

}  // namespace multi_weighted

}  // namespace qvx::python
