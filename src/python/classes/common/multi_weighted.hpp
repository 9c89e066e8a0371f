#pragma once
// Weighted degrees and size of the multigraph classes, equal to what the package's Python layer
// computes with the interpreter's own sum() over the values it meets (the live dict of a keyed edge
// when there is one, else the stored value, 1 where the weight is missing): the same value to the
// last bit and the same type. Plain numbers are summed natively by the running interpreter's rule
// (runtime/mixed_sum.hpp); at the first value that rule cannot take, or a sum it refuses, the
// node's values go to the interpreter's sum() itself.
//
// A degree is one sum() over its first group of terms, plus, where the class adds one, a second
// sum() over its second group: for `MultiGraph` every keyed edge of the row (a self-loop's keys
// once), then the self-loop's keys again; for `MultiDiGraph` the successor side, then the
// predecessor side (a self-loop on each). What differs between the keyed classes is that walk,
// from `MultiDegreeRules<State>`:
//
//   template <class F> static void each_term(const State&, slot, DegreeSides, F&& f);
//       f(source slot, target slot, key, const AttrMap&, TermGroups) for every keyed edge the
//       node's degree over those sides counts, in term order, with the groups it joins;
//   static bool adds_second(DegreeSides, bool second_has_terms);
//       whether the degree is first sum + second sum rather than the first sum alone.
//
// Included by the files that define the classes' weighted methods.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/keyed_weighted_size.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/node_order.hpp"
#include "python/classes/common/interpreter_sum.hpp"
#include "python/classes/common/weighted_reads.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"
#include "runtime/mixed_sum.hpp"

namespace qvx::python {

using qvx_classes::DegreeSides;

template <class State>
struct MultiDegreeRules;

// The groups of a degree's sums a term joins.
enum class TermGroups : unsigned { First = 1, Second = 2, Both = 3 };
constexpr bool joins(TermGroups g, TermGroups which) noexcept {
  return (static_cast<unsigned>(g) & static_cast<unsigned>(which)) != 0;
}

// The undirected walk: the node's row in row order, each pair's keys in cell order; a self-loop's
// keys join both groups. An undirected degree has both sides or none.
template <class State>
struct UndirectedMultiDegreeRules {
  template <class F>
  static void each_term(const State& s, std::uint64_t slot, DegreeSides, F&& f) {
    const auto& rows = s.inner.adjacency();
    if (slot >= rows.size()) qvx::internal_failure("row references a live slot");
    for (const auto& entry : rows[slot]) {
      const std::uint64_t t = entry.first;
      const auto* cell = s.inner.edge_store().get({std::min(slot, t), std::max(slot, t)});
      if (cell == nullptr) qvx::internal_failure("adjacency entries have matching edge storage");
      const TermGroups g = t == slot ? TermGroups::Both : TermGroups::First;
      cell->for_each([&](std::uint64_t k, const qvx::runtime::AttrMap& m) { f(slot, t, k, m, g); });
    }
  }
  static bool adds_second(DegreeSides, bool second_has_terms) noexcept { return second_has_terms; }
  // The number of keyed edges at the node: the row's key-list lengths, a self-loop's twice.
  static std::uint64_t count(const State& s, std::uint64_t slot, DegreeSides) {
    const auto& rows = s.inner.adjacency();
    if (slot >= rows.size()) qvx::internal_failure("row references a live slot");
    std::uint64_t d = 0;
    for (const auto& entry : rows[slot]) d += entry.second.size() * (entry.first == slot ? 2 : 1);
    return d;
  }
};

// The directed walk: the successor row in row order with each pair's keys in cell order (the
// first group when the out side counts), then the predecessor row likewise (the second group of a
// total degree, else the first). A self-loop lies on both sides. A total is always out + in.
template <class State>
struct DirectedMultiDegreeRules {
  template <class F>
  static void each_term(const State& s, std::uint64_t slot, DegreeSides sides, F&& f) {
    // One side: every (neighbour, keys) entry of the node's row, the pair's keyed edges from the
    // edge store under (source, target) = pair_of(neighbour).
    const auto side = [&](const auto& rows, auto pair_of, TermGroups g) {
      if (slot >= rows.size()) qvx::internal_failure("row references a live slot");
      for (const auto& entry : rows[slot]) {
        const std::pair<std::uint64_t, std::uint64_t> pair = pair_of(entry.first);
        const auto* cell = s.inner.edge_store().get(pair);
        if (cell == nullptr) qvx::internal_failure("row entries have matching edge storage");
        cell->for_each(
            [&](std::uint64_t k, const qvx::runtime::AttrMap& m) { f(pair.first, pair.second, k, m, g); });
      }
    };
    if (sides.out) side(s.inner.succ_rows(), [&](std::uint64_t t) { return std::pair{slot, t}; }, TermGroups::First);
    if (sides.in)
      side(s.inner.pred_rows(), [&](std::uint64_t p) { return std::pair{p, slot}; },
           sides.out ? TermGroups::Second : TermGroups::First);
  }
  static bool adds_second(DegreeSides sides, bool) noexcept { return sides.out && sides.in; }
  // The number of keyed edges over `sides`: the rows' key-list lengths.
  static std::uint64_t count(const State& s, std::uint64_t slot, DegreeSides sides) {
    std::uint64_t d = 0;
    const auto add_row = [&](const auto& rows) {
      if (slot >= rows.size()) qvx::internal_failure("row references a live slot");
      for (const auto& entry : rows[slot]) d += entry.second.size();
    };
    if (sides.out) add_row(s.inner.succ_rows());
    if (sides.in) add_row(s.inner.pred_rows());
    return d;
  }
};

// The degrees a class's methods report, with the names of their methods: weighted over the whole
// graph and over an nbunch, unweighted over an nbunch and for one node.
struct TotalDegree {
  static constexpr DegreeSides sides{true, true};
  static constexpr const char* whole = "_native_weighted_degree";
  static constexpr const char* subset = "_native_weighted_degree_subset";
  static constexpr const char* count_subset = "_native_degree_pairs_subset";
};
struct InDegree {
  static constexpr DegreeSides sides{false, true};
  static constexpr const char* whole = "_native_weighted_in_degree";
  static constexpr const char* subset = "_native_weighted_in_degree_subset";
  static constexpr const char* count_subset = "_native_in_degree_pairs_subset";
  static constexpr const char* single = "_native_in_degree";
};
struct OutDegree {
  static constexpr DegreeSides sides{true, false};
  static constexpr const char* whole = "_native_weighted_out_degree";
  static constexpr const char* subset = "_native_weighted_out_degree_subset";
  static constexpr const char* count_subset = "_native_out_degree_pairs_subset";
  static constexpr const char* single = "_native_out_degree";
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

// Scratch of one degree: the terms of each group.
struct DegreeTerms {
  std::vector<Term> first;
  std::vector<Term> second;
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

// The total of the two groups' sums, the second added where the class adds it; none where the
// native sum refuses.
template <class State>
std::optional<SumValue> grouped_total(const std::optional<SumValue>& first, const std::optional<SumValue>& second,
                                      DegreeSides sides, bool second_has_terms) {
  if (!first) return std::nullopt;
  if (!MultiDegreeRules<State>::adds_second(sides, second_has_terms)) return first;
  if (!second) return std::nullopt;
  return qvx::runtime::python_add(*first, *second);
}

// The degree from the stored weights alone, when every one is a stored int or float (1 where
// missing) and the native sums take them; a null reference otherwise.
template <class State>
py::Ref stored_degree_object(const State& s, std::uint64_t slot, DegreeSides sides, const WeightName& w) {
  MixedSum first(interpreter_sum_rule()), second(interpreter_sum_rule());
  bool ok = true, second_has_terms = false;
  MultiDegreeRules<State>::each_term(
      s, slot, sides,
      [&](std::uint64_t, std::uint64_t, std::uint64_t, const qvx::runtime::AttrMap& m, TermGroups g) {
        if (!ok) return;
        const qvx::runtime::CgseValue* value = m.get(w.text);
        SumValue t = SumValue::of_int(1);
        if (value != nullptr) {
          if (value->is_int()) {
            t = SumValue::of_int(value->as_int());
          } else if (value->is_float()) {
            t = SumValue::of_float(value->as_float());
          } else {
            ok = false;
            return;
          }
        }
        if (joins(g, TermGroups::First)) ok = first.add(t);
        if (ok && joins(g, TermGroups::Second)) {
          second_has_terms = true;
          ok = second.add(t);
        }
      });
  if (!ok) return {};
  const std::optional<SumValue> total = grouped_total<State>(first.result(), second.result(), sides, second_has_terms);
  return total ? sum_value_to_py(*total) : py::Ref();
}

// The weighted degree over `sides` of the node in `slot`.
template <class State>
py::Ref degree_object(const State& s, bool live, std::uint64_t slot, DegreeSides sides, const WeightName& w,
                      PyObject* sum_fn, DegreeTerms& terms) {
  using R = MultiDegreeRules<State>;
  terms.first.clear();
  terms.second.clear();
  if (!live) {
    // The store answers for every edge: a native pass over the stored numbers, no term kept.
    if (py::Ref d = stored_degree_object<State>(s, slot, sides, w)) return d;
  }
  const auto& table = s.inner.node_table();
  const std::optional<std::string_view> own = table.name_in_slot(slot);
  if (!own) qvx::internal_failure("row references a live slot");
  const auto name_of = [&](std::uint64_t t) {
    if (t == slot) return *own;
    const std::optional<std::string_view> name = table.name_in_slot(t);
    if (!name) qvx::internal_failure("row references a live slot");
    return *name;
  };
  R::each_term(s, slot, sides,
               [&](std::uint64_t a, std::uint64_t b, std::uint64_t k, const qvx::runtime::AttrMap& m, TermGroups g) {
                 Term t = read_term(s, live, name_of(a), name_of(b), k, m, w);
                 if (g == TermGroups::Both) {
                   // The second reading of a self-loop key meets the same value; numbers are
                   // copied, objects shared.
                   terms.second.push_back({t.term, t.object ? py::Ref::borrow(t.object.get()) : py::Ref()});
                 } else if (joins(g, TermGroups::Second)) {
                   terms.second.push_back(std::move(t));
                   return;
                 }
                 terms.first.push_back(std::move(t));
               });
  const bool second = R::adds_second(sides, !terms.second.empty());
  if (std::optional<SumValue> total =
          grouped_total<State>(native_sum(terms.first), native_sum(terms.second), sides, !terms.second.empty()))
    return sum_value_to_py(*total);
  py::Ref values = list_of(terms.first);
  py::Ref total = py::checked(PyObject_CallOneArg(sum_fn, values.get()));
  if (!second) return total;
  py::Ref rest_values = list_of(terms.second);
  py::Ref rest = py::checked(PyObject_CallOneArg(sum_fn, rest_values.get()));
  return py::checked(PyNumber_Add(total.get(), rest.get()));
}

// Whether any live dict exists: a live dict holds the user's own objects (the store keeps some
// values, big ints among them, only as text), so where one exists its value is the one sum() meets.
template <class State>
bool live_dicts_may_differ(State& s) {
  s.drain_edge_attr_watch();
  return !s.keys.edge_py_attrs.empty();
}

// Every node's degree over `sides`, (node, degree) in node order.
template <class State>
PyObject* weighted_degree_pairs(State& s, DegreeSides sides, const WeightName& w) {
  py::Ref sum_fn = weighted_reads::builtin_sum();
  const bool live = live_dicts_may_differ(s);
  py::Ref objs = s.node_objects_tuple();
  const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
  const auto& table = s.inner.node_table();
  py::Ref out = py::checked(PyList_New(n));
  DegreeTerms terms;
  Py_ssize_t i = 0;
  each_slot_in_node_order(table, [&](std::uint64_t slot) {
    if (i >= n) qvx::internal_failure("index out of bounds");
    py::Ref d = degree_object(s, live, slot, sides, w, sum_fn.get(), terms);
    PyList_SET_ITEM(out.get(), i, weighted_reads::pair_of(PyTuple_GET_ITEM(objs.get(), i), d.get()));
    ++i;
  });
  if (i != n) qvx::internal_failure("index out of bounds");
  return out.release();
}

// `_native_weighted_degree(weight)` and its one-sided forms: (node, degree) for every node in node
// order.
template <class State, class Kind = TotalDegree>
PyObject* native_weighted_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>(Kind::whole), {{"weight", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const WeightName w = weighted_reads::weight_name(a[0], "weight");
    return with_shared_as<State>(self, [&](State& s) { return weighted_degree_pairs(s, Kind::sides, w); });
  });
}

// `native_weighted_directional_degree(weight, outgoing)`: the out-degrees when `outgoing`, else the
// in-degrees; `outgoing` must be a bool.
template <class State>
PyObject* native_weighted_directional_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>("native_weighted_directional_degree"),
                                 {{"weight", true}, {"outgoing", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const WeightName w = weighted_reads::weight_name(a[0], "weight");
    const bool outgoing = py::arg_bool(a[1], "outgoing");
    return with_shared_as<State>(self, [&](State& s) {
      return weighted_degree_pairs(s, outgoing ? OutDegree::sides : InDegree::sides, w);
    });
  });
}

// `_native_weighted_degree_subset(nbunch, weight)` and its one-sided forms: (element, degree) for
// the elements of nbunch that are nodes, in nbunch order. nbunch is read once, before the borrow.
template <class State, class Kind = TotalDegree>
PyObject* native_weighted_degree_subset(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>(Kind::subset), {{"nbunch", true}, {"weight", true}});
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
        py::Ref d = degree_object(s, live, kept[k].second, Kind::sides, w, sum_fn.get(), terms);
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
      const std::optional<__int128> total = qvx_classes::keyed_weighted_size_int(s.inner.edge_store(), attr);
      if (!total) Py_RETURN_NONE;
      return py::checked(PyFloat_FromDouble(qvx::runtime::int128_to_double_nearest(*total))).release();
    });
  });
}

}  // namespace multi_weighted

}  // namespace qvx::python
