#pragma once
// The edge tuples of the edge views of every graph class, built by dense positions in the store's
// edge order: endpoints from the node-objects tuple, attribute dicts and values by edge-store
// position, no key lookup per edge. The caller holds the graph borrowed (exclusively where live
// dicts are made).

#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "classes/dense_edge.hpp"
#include "classes/row_table.hpp"
#include "python/convert/attr_values.hpp"
#include "python/py/atomic_tuples.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx::python::views {

// Which edges a walk keeps: all, or those whose source's dense position is marked.
using SourceMarks = std::vector<char>;
inline bool kept(const SourceMarks* sources, std::uint64_t u) {
  return sources == nullptr || (u < sources->size() && (*sources)[u]);
}

// The store's edge walk by dense positions with each edge's edge-store position. A store that keeps
// its row positions (the successor rows of a directed store) is read through them, without a probe
// of the edge store per edge.
template <class S>
std::vector<qvx_classes::DenseEdge> dense_edge_walk(S& s) {
  if constexpr (requires { s.inner.succ_row_positions(); }) {
    if (const qvx_classes::RowPositions* rp = s.inner.succ_row_positions()) {
      const auto& nodes = s.inner.node_table();
      const auto& rows = s.inner.succ_rows();
      const std::optional<std::vector<std::uint64_t>> map = nodes.slot_dense_map();
      auto dense = [&](std::uint64_t slot) {
        const std::uint64_t d = map ? (slot < map->size() ? (*map)[slot] : qvx_classes::kNoSlot) : slot;
        if (d >= nodes.live_count()) qvx::internal_failure("index rows hold valid node slots");
        return d;
      };
      std::vector<qvx_classes::DenseEdge> out;
      out.reserve(s.inner.edge_count());
      for (std::uint64_t slot = 0; slot < nodes.slot_count(); ++slot) {
        if (!nodes.is_live(slot)) continue;
        const qvx_classes::Row& row = rows.row(slot);
        const std::span<const std::uint32_t> pos = rp->row(slot);
        if (pos.size() != row.size()) qvx::internal_failure("row entries are edges of the store");
        const std::uint64_t u = dense(slot);
        for (std::size_t j = 0; j < row.size(); ++j) out.push_back({u, dense(row[j]), pos[j]});
      }
      return out;
    }
  }
  return s.inner.dense_edges_with_positions();
}

// Plain pairs by dense positions, endpoints from the node-keys tuple: valid while no adjacency cell
// carries its own neighbour object.
template <class S>
py::Ref dense_pairs(S& s, const SourceMarks* sources = nullptr) {
  py::Ref objs = s.node_objects_tuple();
  const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
  auto pair_tuple = [&](std::uint64_t u, std::uint64_t v) {
    if (static_cast<Py_ssize_t>(u) >= n || static_cast<Py_ssize_t>(v) >= n) qvx::internal_failure("index out of bounds");
    PyObject* t = PyTuple_New(2);
    if (t == nullptr) py::throw_already_set();
    PyTuple_SET_ITEM(t, 0, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(u))));
    PyTuple_SET_ITEM(t, 1, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(v))));
    py::untrack_if_atomic(t);
    return t;
  };
  if constexpr (requires { s.inner.emit_dense_edge_pairs([](std::uint64_t, std::uint64_t) {}); }) {
    // The whole walk straight into the list: no pair vector as long as the edge list in between.
    if (sources == nullptr) {
      const auto m = static_cast<Py_ssize_t>(s.inner.edge_count());
      py::Ref out = py::checked(PyList_New(m));
      Py_ssize_t i = 0;
      const bool whole = s.inner.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) {
        if (i < m) PyList_SET_ITEM(out.get(), i, pair_tuple(u, v));
        ++i;
      });
      if (whole && i == m) return out;
      // Rows and store disagree: the recovered walk below.
    }
  }
  std::vector<qvx_classes::DensePair> pairs;
  if constexpr (requires { s.inner.dense_edge_pairs(); }) {
    pairs = s.inner.dense_edge_pairs();
    if (sources != nullptr) std::erase_if(pairs, [&](const auto& p) { return !kept(sources, p.u); });
  } else {
    const std::vector<qvx_classes::DenseEdge> walk = dense_edge_walk(s);
    pairs.reserve(walk.size());
    for (const auto& e : walk)
      if (kept(sources, e.u)) pairs.push_back({e.u, e.v});
  }
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(pairs.size())));
  for (std::size_t i = 0; i < pairs.size(); ++i)
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), pair_tuple(pairs[i].u, pairs[i].v));
  return out;
}

// (u, v, third(pos)) by dense positions, in the canonical order; `third` gives a new reference for
// the edge at edge-store position `pos`. The walk meets the stored maps in random order: each is
// loaded some edges ahead of use.
template <class S, class Third>
py::Ref dense_triples(S& s, Third&& third, const SourceMarks* sources = nullptr) {
  py::Ref objs = s.node_objects_tuple();
  std::vector<qvx_classes::DenseEdge> edges = dense_edge_walk(s);
  if (sources != nullptr) std::erase_if(edges, [&](const auto& e) { return !kept(sources, e.u); });
  const Py_ssize_t n = PyTuple_GET_SIZE(objs.get());
  if (static_cast<std::uint64_t>(n) != s.inner.node_count()) qvx::internal_failure("index out of bounds");
  const auto& store = s.inner.edge_store();
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(edges.size())));
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto& e = edges[i];
    if (static_cast<Py_ssize_t>(e.u) >= n || static_cast<Py_ssize_t>(e.v) >= n)
      qvx::internal_failure("index out of bounds");
    if (i + kAhead < edges.size()) store.prefetch_position(edges[i + kAhead].pos);
    py::Ref x = third(e.pos);
    PyObject* t = PyTuple_New(3);
    if (t == nullptr) py::throw_already_set();
    PyTuple_SET_ITEM(t, 0, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.u))));
    PyTuple_SET_ITEM(t, 1, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.v))));
    PyTuple_SET_ITEM(t, 2, x.release());
    py::untrack_if_atomic(t);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), t);
  }
  return out;
}

// (u, v, live dict): the dicts are made on the way where missing. The caller marked every edge
// dirty, since the dicts leave.
template <class S>
py::Ref dense_data_triples(S& s, const SourceMarks* sources = nullptr) {
  s.edge_dicts.reserve(s.inner.edge_count());
  return dense_triples(
      s, [&](std::size_t pos) { return s.materialize_edge_at(pos); }, sources);
}

// (u, v, value of one attribute or the default): the live dict where one was made, else the stored
// map, read at the edge's position.
template <class S>
py::Ref dense_value_triples(S& s, PyObject* attr, PyObject* deflt, const SourceMarks* sources = nullptr) {
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(attr, &len);
  if (text == nullptr) py::throw_already_set();
  const std::string_view name(text, static_cast<std::size_t>(len));
  const auto& store = s.inner.edge_store();
  return dense_triples(
      s,
      [&](std::size_t pos) {
        if (PyObject* live = s.edge_dicts.at(pos)) {
          PyObject* val = PyDict_GetItemWithError(live, attr);
          if (val == nullptr && PyErr_Occurred()) py::throw_already_set();
          return py::Ref::borrow(val != nullptr ? val : deflt);
        }
        if (const CgseValue* stored = store.at_position(pos).second.get(name)) return cgse_value_to_py(*stored);
        return py::Ref::borrow(deflt);
      },
      sources);
}

}  // namespace qvx::python::views
