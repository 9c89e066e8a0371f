#pragma once
// Edge membership, edge data and edge counts of the classes with at most one edge per (ordered or
// unordered) pair of nodes, written once over the state type. Endpoints given as exact ints or strs
// are resolved to dense indices through the graph's membership caches, so repeated questions about
// the same nodes format and hash no key text; anything else goes by its canonical key, built in a
// stack buffer when it is short.
// Included by the files that build the classes' type tables.

#include <Python.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "python/classes/common/binding_class.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

namespace edge_query_detail {

inline bool cached_node_type(PyObject* o) noexcept { return PyLong_CheckExact(o) || PyUnicode_CheckExact(o); }

}  // namespace edge_query_detail

// Whether the edge (u, v) is in the graph. An unhashable u raises its TypeError; v is examined only
// when u is a node, so an unhashable v raises only then.
template <class S>
bool has_edge_between(S& s, PyObject* u, PyObject* v) {
  using edge_query_detail::cached_node_type;
  if (cached_node_type(u) && cached_node_type(v)) {
    auto a = s.node_index_cached(u);
    if (!a) return false;
    auto b = s.node_index_cached(v);
    return b && s.inner.has_edge_dense(*a, *b);
  }
  ensure_hashable_unless_scalar(u);
  NodeKeyBuffer bu;
  auto su = s.slot_of(node_key_to_string_inline(u, bu));
  if (!su) return false;
  ensure_hashable_unless_scalar(v);
  NodeKeyBuffer bv;
  auto sv = s.slot_of(node_key_to_string_inline(v, bv));
  return sv && s.inner.edge_position_slots(*su, *sv).has_value();
}

// The edge-store position of the edge (u, v), or none when it is not an edge (an endpoint that is
// no node included). Both objects are tested for hashability first.
template <class S>
std::optional<std::size_t> edge_position_between(S& s, PyObject* u, PyObject* v) {
  ensure_hashable_unless_scalar(u);
  ensure_hashable_unless_scalar(v);
  if (edge_query_detail::cached_node_type(u) && edge_query_detail::cached_node_type(v)) {
    auto a = s.node_index_cached(u);
    if (!a) return std::nullopt;
    auto b = s.node_index_cached(v);
    if (!b) return std::nullopt;
    return s.inner.edge_position_dense(*a, *b);
  }
  NodeKeyBuffer bu, bv;
  std::string_view ku = node_key_to_string_inline(u, bu);
  std::string_view kv = node_key_to_string_inline(v, bv);
  return s.inner.edge_position(ku, kv);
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

// Without u or v (or with None for either): the number of edges; else 1 when (u, v) is an edge
// and 0 when it is not, with the errors of has_edge.
template <class S>
PyObject* count_edges(const py::Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  py::Bound<2> a;
  py::bind(sig, args, nargs, kwnames, a);
  return with_shared_as<S>(self, [&](S& s) {
    if (!a.has(0) || !a.has(1)) return py::checked(PyLong_FromUnsignedLongLong(s.inner.edge_count())).release();
    return py::checked(PyLong_FromLong(has_edge_between(s, a[0], a[1]) ? 1 : 0)).release();
  });
}

template <class S>
PyObject* number_of_edges(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("number_of_edges"), {{"u"}, {"v"}});
  return py::guarded_object([&] { return count_edges<S>(sig, self, args, nargs, kwnames); });
}

template <class S>
PyObject* number_of_edges_between(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("number_of_edges_between"), {{"u"}, {"v"}});
  return py::guarded_object([&] { return count_edges<S>(sig, self, args, nargs, kwnames); });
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
