#pragma once
// Edge membership, edge data and edge counts of the classes with at most one edge per (ordered or
// unordered) pair of nodes, written once over the state type. Endpoints are resolved to node slots
// without a heap allocation in the steady state: exact ints and strs through the graph's membership
// caches, so repeated questions about the same nodes format and hash no key text; anything else by
// its canonical key, built in a stack buffer when it is short.
// Included by the files that build the classes' type tables.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "python/classes/common/binding_class.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

// The live slot of node `n`, or none when it is no node: an exact int or str through the graph's
// membership caches (ints of a graph of the integers 0..n-1 by their value, other ints through the
// integer table, strs by their hash and identity or equality), anything else by its canonical key,
// formed in a stack buffer when it is short. The caller has checked that `n` is hashable.
template <class S>
std::optional<std::uint64_t> node_slot_of(S& s, PyObject* n) {
  if (PyLong_CheckExact(n) || PyUnicode_CheckExact(n)) {
    auto i = s.node_index_cached(n);
    if (!i) return std::nullopt;
    const auto& table = s.inner.node_table();
    return table.has_holes() ? table.slot_at(*i) : i;
  }
  NodeKeyBuffer buf;
  return s.slot_of(node_key_to_string_inline(n, buf));
}

// Whether the edge (u, v) is in the graph. An unhashable u raises its TypeError; v is examined only
// when u is a node, so an unhashable v raises only then.
template <class S>
bool has_edge_between(S& s, PyObject* u, PyObject* v) {
  ensure_hashable_unless_scalar(u);
  auto su = node_slot_of(s, u);
  if (!su) return false;
  ensure_hashable_unless_scalar(v);
  auto sv = node_slot_of(s, v);
  return sv && s.inner.edge_position_slots(*su, *sv).has_value();
}

// The edge-store position of the edge (u, v), or none when it is not an edge (an endpoint that is
// no node included). Both objects are tested for hashability first.
template <class S>
std::optional<std::size_t> edge_position_between(S& s, PyObject* u, PyObject* v) {
  ensure_hashable_unless_scalar(u);
  ensure_hashable_unless_scalar(v);
  auto su = node_slot_of(s, u);
  if (!su) return std::nullopt;
  auto sv = node_slot_of(s, v);
  if (!sv) return std::nullopt;
  return s.inner.edge_position_slots(*su, *sv);
}

namespace shared_methods {

template <class S>
PyObject* has_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("has_edge"), {{"u", true}, {"v", true}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const bool found = with_shared_as<S>(self, [&](S& s) { return has_edge_between(s, a[0], a[1]); });
    return py::Ref::borrow(found ? Py_True : Py_False).release();
  });
}

// The edge's live attribute dict (made from its stored attributes on first use; the same object
// every row of the graph holds for it), or `default`. The edge is marked dirty: the caller may
// write into the dict.
template <class S>
PyObject* get_edge_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("get_edge_data"), {{"u", true}, {"v", true}, {"default"}});
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      auto pos = edge_position_between(s, a[0], a[1]);
      if (!pos) return py::Ref::borrow(a.has(2) ? a[2] : Py_None).release();
      s.mark_edge_dirty_at(*pos);
      return s.materialize_edge_at(*pos).release();
    });
  });
}

// The number of edges of the graph.
template <class S>
PyObject* number_of_edges(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(
        self, [](S& s) { return py::checked(PyLong_FromUnsignedLongLong(s.inner.edge_count())).release(); });
  });
}

// Without u or v (or with None for either): the number of edges; else 1 when (u, v) is an edge and
// 0 when it is not. Only the keys decide: an unhashable endpoint names no node and counts 0.
template <class S>
PyObject* number_of_edges_between(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("number_of_edges_between"), {{"u"}, {"v"}});
  return py::guarded_object([&] {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_shared_as<S>(self, [&](S& s) {
      if (!a.has(0) || !a.has(1)) return py::checked(PyLong_FromUnsignedLongLong(s.inner.edge_count())).release();
      auto su = node_slot_of(s, a[0]);
      auto sv = node_slot_of(s, a[1]);
      const bool found = su && sv && s.inner.edge_position_slots(*su, *sv).has_value();
      return py::checked(PyLong_FromLong(found ? 1 : 0)).release();
    });
  });
}

// A fixed answer of the class (is_directed, is_multigraph), given under a shared borrow like every
// other query.
template <class S, bool Answer>
PyObject* constant_answer(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return with_shared_as<S>(self, [](S&) { return py::Ref::borrow(Answer ? Py_True : Py_False).release(); });
  });
}

}  // namespace shared_methods

}  // namespace qvx::python
