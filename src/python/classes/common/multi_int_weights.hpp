#pragma once
// The exact-integer weighted degrees of the keyed classes, for callers that want an `int` or
// nothing: every weight an exact int (1 where missing), summed in 128 bits; a weight of any other
// type, or an overflow, gives no answer (None), and the caller takes its general path. "store"
// forms read the stored maps only (the caller knows the mirror is clean); "py" forms read each
// edge's live dict first. A degree counts a self-loop's keys twice. The walk over a node's terms is
// `MultiDegreeRules<State>::each_term` (multi_weighted.hpp).

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/node_order.hpp"
#include "python/classes/common/multi_weighted.hpp"
#include "python/classes/common/weighted_reads.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_int_weights {

using Int128 = __int128;

inline py::Ref int128_to_py(Int128 v) {
  if (v >= INT64_MIN && v <= INT64_MAX) return py::checked(PyLong_FromLongLong(static_cast<long long>(v)));
  unsigned char bytes[16];
  auto u = static_cast<unsigned __int128>(v);
  for (int i = 0; i < 16; ++i, u >>= 8) bytes[i] = static_cast<unsigned char>(u & 0xff);
  return py::checked(_PyLong_FromByteArray(bytes, 16, /*little_endian=*/1, /*is_signed=*/1));
}

// The weight of one keyed edge as an exact int: from its live dict when `live` and it has one (a
// value exactly int that fits 64 bits; missing, or a lookup that raised, weighs 1), else from the
// stored map (an Int; missing weighs 1). None for any other value.
template <class State>
std::optional<std::int64_t> edge_int_weight(const State& s, bool live, std::string_view u, std::string_view v,
                                            std::uint64_t k, const qvx::runtime::AttrMap* stored,
                                            std::string_view name, PyObject* name_obj) {
  if (live) {
    if (PyObject* d = s.keys.find(s.keys.edge_py_attrs, u, v, k)) {
      py::Ref held = py::Ref::borrow(d);
      PyObject* x = PyDict_GetItemWithError(d, name_obj);
      if (x == nullptr) {
        PyErr_Clear();
        return 1;
      }
      if (!PyLong_CheckExact(x)) return std::nullopt;
      int overflow = 0;
      const long long value = PyLong_AsLongLongAndOverflow(x, &overflow);
      if (overflow != 0 || (value == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return std::nullopt;
      }
      return value;
    }
  }
  if (stored == nullptr) return 1;
  const qvx::runtime::CgseValue* value = stored->get(name);
  if (value == nullptr) return 1;
  if (!value->is_int()) return std::nullopt;
  return value->as_int();
}

// The exact-int weighted degree of the node in `slot` (every side); none at the first weight that
// is not an exact int, or on overflow. A term counts once per group it joins (an undirected
// self-loop's keys twice).
template <class State>
std::optional<Int128> degree_int(const State& s, bool live, std::uint64_t slot, std::string_view name,
                                 PyObject* name_obj) {
  const auto& table = s.inner.node_table();
  Int128 total = 0;
  bool ok = true;
  MultiDegreeRules<State>::each_term(
      s, slot, DegreeSides{true, true},
      [&](std::uint64_t a, std::uint64_t b, std::uint64_t k, const qvx::runtime::AttrMap& m, TermGroups g) {
        if (!ok) return;
        const std::optional<std::string_view> u = table.name_in_slot(a);
        const std::optional<std::string_view> v = table.name_in_slot(b);
        if (!u || !v) qvx::internal_failure("row references a live slot");
        const std::optional<std::int64_t> w = edge_int_weight(s, live, *u, *v, k, &m, name, name_obj);
        if (!w) {
          ok = false;
          return;
        }
        const int times = (joins(g, TermGroups::First) ? 1 : 0) + (joins(g, TermGroups::Second) ? 1 : 0);
        for (int i = 0; i < times && ok; ++i)
          if (__builtin_add_overflow(total, static_cast<Int128>(*w), &total)) ok = false;
      });
  if (!ok) return std::nullopt;
  return total;
}

// The weight name as text and as the str object the live dicts are read with.
struct IntWeightName {
  std::string_view text;
  PyObject* object;
};
inline IntWeightName int_weight_name(PyObject* arg, const char* what) { return {py::arg_str(arg, what), arg}; }

// `native_weighted_total_degree_store_int(weight)`: (node, int degree) for every node in node
// order from the stored maps, or None (the mirror dirty, a weight not an int, a degree beyond 64
// bits).
template <class State>
PyObject* native_weighted_total_degree_store_int(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                                 PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>("native_weighted_total_degree_store_int"),
                                 {{"weight", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const IntWeightName w = int_weight_name(a[0], "weight");
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      if (!weighted_reads::mirror_clean(s)) Py_RETURN_NONE;
      py::Ref objs = s.node_objects_tuple();
      const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
      const auto& table = s.inner.node_table();
      std::vector<Int128> degrees;
      degrees.reserve(static_cast<std::size_t>(n));
      bool fits = true;
      each_slot_in_node_order(table, [&](std::uint64_t slot) {
        if (!fits) return;
        const std::optional<Int128> d = degree_int(s, false, slot, w.text, w.object);
        if (!d || *d < INT64_MIN || *d > INT64_MAX) {
          fits = false;
          return;
        }
        degrees.push_back(*d);
      });
      if (!fits) Py_RETURN_NONE;
      if (static_cast<Py_ssize_t>(degrees.size()) != n) qvx::internal_failure("index out of bounds");
      py::Ref out = py::checked(PyList_New(n));
      for (Py_ssize_t i = 0; i < n; ++i) {
        py::Ref d = int128_to_py(degrees[static_cast<std::size_t>(i)]);
        PyList_SET_ITEM(out.get(), i, weighted_reads::pair_of(PyTuple_GET_ITEM(objs.get(), i), d.get()));
      }
      return out.release();
    });
  });
}

// `weighted_degree_subset_py_int_impl(nbunch, weight)`: (element, int degree) for the elements of
// nbunch that are nodes, in nbunch order, through the live dicts; None at the first degree that is
// not an exact int within 64 bits. nbunch is read once.
template <class State>
PyObject* weighted_degree_subset_py_int(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>("weighted_degree_subset_py_int_impl"),
                                 {{"nbunch", true}, {"weight", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const IntWeightName w = int_weight_name(a[1], "weight");
    const std::vector<weighted_reads::BunchItem> items = weighted_reads::bunch_items(a[0]);
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      s.drain_edge_attr_watch();
      const auto kept = weighted_reads::kept_slots(s, items);
      std::vector<Int128> degrees;
      for (const auto& [item, slot] : kept) {
        const std::optional<Int128> d = degree_int(s, true, slot, w.text, w.object);
        if (!d || *d < INT64_MIN || *d > INT64_MAX) Py_RETURN_NONE;
        degrees.push_back(*d);
      }
      py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(kept.size())));
      for (std::size_t i = 0; i < kept.size(); ++i) {
        py::Ref d = int128_to_py(degrees[i]);
        PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), weighted_reads::pair_of(kept[i].first, d.get()));
      }
      return out.release();
    });
  });
}

// `weighted_degree_store_int_node(node, weight)` (`live` false) and
// `weighted_degree_py_int_row(node, weight)` (`live` true): one node's int degree by its key text
// (0 for an absent node), or None.
template <class State, bool Live>
PyObject* weighted_degree_int_node(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(
      qualified_name<State>(Live ? "weighted_degree_py_int_row" : "weighted_degree_store_int_node"),
      {{"node", true}, {"weight", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view node = py::arg_str(a[0], "node");
    const IntWeightName w = int_weight_name(a[1], "weight");
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      if constexpr (Live) s.drain_edge_attr_watch();
      const std::optional<std::uint64_t> slot = s.inner.node_table().slot_of(node);
      if (!slot) return py::checked(PyLong_FromLong(0)).release();
      const std::optional<Int128> d = degree_int(s, Live, *slot, w.text, w.object);
      if (!d) Py_RETURN_NONE;
      return int128_to_py(*d).release();
    });
  });
}

// `multigraph_py_int_weight(source, target, key, weight)`: the int weight of one keyed edge (live
// dict first; 1 for an edge without attributes), or None.
template <class State>
PyObject* py_int_weight(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<State>("multigraph_py_int_weight"),
                                 {{"source", true}, {"target", true}, {"key", true}, {"weight", true}});
  return py::guarded_object([&] {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view u = py::arg_str(a[0], "source");
    const std::string_view v = py::arg_str(a[1], "target");
    py::Ref key_int = py::checked(PyNumber_Index(a[2]));
    const unsigned long long k = PyLong_AsUnsignedLongLong(key_int.get());
    if (k == static_cast<unsigned long long>(-1) && PyErr_Occurred()) py::throw_already_set();
    const IntWeightName w = int_weight_name(a[3], "weight");
    return with_shared_as<State>(self, [&](State& s) -> PyObject* {
      s.drain_edge_attr_watch();
      const std::optional<std::int64_t> weight = edge_int_weight(s, true, u, v, k, s.inner.edge_attrs(u, v, k), w.text, w.object);
      if (!weight) Py_RETURN_NONE;
      return py::checked(PyLong_FromLongLong(*weight)).release();
    });
  });
}

}  // namespace qvx::python::multi_int_weights
