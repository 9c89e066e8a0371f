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

// The edge walk over rows whose entries' edge-store positions are known (`rp`): every live slot's
// row in slot order; with `Undirected`, an edge is met in the row of the endpoint walked first.
template <bool Undirected>
std::vector<qvx_classes::DenseEdge> walk_rows_at_positions(const qvx_classes::NodeTable& nodes,
                                                           const qvx_classes::RowTable& rows,
                                                           const qvx_classes::RowPositions& rp,
                                                           std::size_t edge_count) {
  const std::optional<std::vector<std::uint64_t>> map = nodes.slot_dense_map();
  auto dense = [&](std::uint64_t slot) {
    const std::uint64_t d = map ? (slot < map->size() ? (*map)[slot] : qvx_classes::kNoSlot) : slot;
    if (d >= nodes.live_count()) qvx::internal_failure("index rows hold valid node slots");
    return d;
  };
  std::vector<qvx_classes::DenseEdge> out;
  out.reserve(edge_count);
  std::vector<bool> walked(Undirected ? nodes.slot_count() : 0, false);
  for (std::uint64_t slot = 0; slot < nodes.slot_count(); ++slot) {
    if (!nodes.is_live(slot)) continue;
    const qvx_classes::Row& row = rows.row(slot);
    const std::span<const std::uint32_t> pos = rp.row(slot);
    if (pos.size() != row.size()) qvx::internal_failure("row entries are edges of the store");
    const std::uint64_t u = dense(slot);
    for (std::size_t j = 0; j < row.size(); ++j) {
      if constexpr (Undirected) {
        if (row[j] >= walked.size()) qvx::internal_failure("index out of bounds");
        if (walked[row[j]]) continue;
      }
      out.push_back({u, dense(row[j]), pos[j]});
    }
    if constexpr (Undirected) walked[slot] = true;
  }
  if (out.size() != edge_count) qvx::internal_failure("the row walk meets every edge once");
  return out;
}

// The store's edge walk by dense positions with each edge's edge-store position. A store that keeps
// its row positions (cached until its rows change) is read through them, without a probe of the
// edge store per edge.
template <class S>
std::vector<qvx_classes::DenseEdge> dense_edge_walk(S& s) {
  if constexpr (requires { s.inner.succ_row_positions(); }) {
    if (const qvx_classes::RowPositions* rp = s.inner.succ_row_positions())
      return walk_rows_at_positions<false>(s.inner.node_table(), s.inner.succ_rows(), *rp, s.inner.edge_count());
  } else if constexpr (requires { s.inner.row_positions(); }) {
    if (const qvx_classes::RowPositions* rp = s.inner.row_positions())
      return walk_rows_at_positions<true>(s.inner.node_table(), s.inner.row_table(), *rp, s.inner.edge_count());
  }
  return s.inner.dense_edges_with_positions();
}

// The walks below meet the node objects (and the edges' maps and dicts) in random order: each is
// loaded some edges ahead of use, the node-objects tuple's cells first and the objects they name a
// few edges later, once the cells are in cache.
inline constexpr std::size_t kCellsAhead = 16, kObjectsAhead = 8, kLastAhead = 4;

struct EndpointsAhead {
  PyObject* objs;
  Py_ssize_t n;
  void cells(std::uint64_t u, std::uint64_t v) const noexcept {
    if (static_cast<Py_ssize_t>(u) < n) qvx::runtime::detail::prefetch_line(&PyTuple_GET_ITEM(objs, u));
    if (static_cast<Py_ssize_t>(v) < n) qvx::runtime::detail::prefetch_line(&PyTuple_GET_ITEM(objs, v));
  }
  void objects(std::uint64_t u, std::uint64_t v) const noexcept {
    if (static_cast<Py_ssize_t>(u) < n) qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(objs, u));
    if (static_cast<Py_ssize_t>(v) < n) qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(objs, v));
  }
};

// A third item that loads nothing ahead.
struct NothingAhead {
  void operator()(std::size_t, int) const noexcept {}
};

// Loads what the third item of an edge at edge-store position `pos` reads, in three stages some
// edges apart (0: its mirror cell and stored entry, 1: its live dict or stored map, 2: the dict's
// keys or the map's entries).
// `reads_dicts`: the third item looks into the live dict (else it only holds it).
template <class S>
struct EdgeValueAhead {
  const S& s;
  bool reads_dicts = true;
  void operator()(std::size_t pos, int stage) const noexcept {
    const auto& store = s.inner.edge_store();
    if (stage == 0) {
      s.edge_dicts.prefetch_cell(pos);
      return;
    }
    if (PyObject* live = s.edge_dicts.at(pos)) {
      if (stage == 1)
        qvx::runtime::detail::prefetch_line(live);
      else if (reads_dicts && PyDict_CheckExact(live))
        qvx::runtime::detail::prefetch_line(reinterpret_cast<PyDictObject*>(live)->ma_keys);
      return;
    }
    const auto& attrs = store.at_position(pos).second;
    if (stage == 1)
      attrs.prefetch_body();
    else
      attrs.prefetch_entries();
  }
};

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
  EndpointsAhead ahead{objs.get(), n};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i + kCellsAhead < pairs.size()) ahead.cells(pairs[i + kCellsAhead].u, pairs[i + kCellsAhead].v);
    if (i + kObjectsAhead < pairs.size()) ahead.objects(pairs[i + kObjectsAhead].u, pairs[i + kObjectsAhead].v);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), pair_tuple(pairs[i].u, pairs[i].v));
  }
  return out;
}

// dense_pairs' whole walk as packed dense indices (u, v per edge) into the node-objects tuple, for
// an iterator that makes each pair when it hands it out.
template <class S>
std::vector<std::uint64_t> dense_pair_cells(S& s) {
  const std::size_t m = s.inner.edge_count();
  std::vector<std::uint64_t> out;
  out.reserve(2 * m);
  if constexpr (requires { s.inner.emit_dense_edge_pairs([](std::uint64_t, std::uint64_t) {}); }) {
    const bool whole = s.inner.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) {
      out.push_back(u);
      out.push_back(v);
    });
    if (whole && out.size() == 2 * m) return out;
    // Rows and store disagree: the recovered walk.
    out.clear();
  }
  if constexpr (requires { s.inner.dense_edge_pairs(); }) {
    for (const auto& p : s.inner.dense_edge_pairs()) {
      out.push_back(p.u);
      out.push_back(p.v);
    }
  } else {
    for (const auto& e : dense_edge_walk(s)) {
      out.push_back(e.u);
      out.push_back(e.v);
    }
  }
  return out;
}

// Calls f(i, e, third(e.pos)) for each edge of the walk `edges` in order, loading ahead what the
// next items touch: the store's cells and the endpoints' tuple slots, then their objects, then what
// `ahead` asks for. The walk meets the stored maps in random order, so each is loaded some edges
// ahead of use.
template <class S, class Third, class Ahead, class F>
void each_dense_edge_ahead(S& s, PyObject* objs, const std::vector<qvx_classes::DenseEdge>& edges, Third&& third,
                           Ahead& ahead, F&& f) {
  const Py_ssize_t n = PyTuple_GET_SIZE(objs);
  if (static_cast<std::uint64_t>(n) != s.inner.node_count()) qvx::internal_failure("index out of bounds");
  const auto& store = s.inner.edge_store();
  EndpointsAhead endpoints{objs, n};
  const std::size_t m = edges.size();
  for (std::size_t i = 0; i < m; ++i) {
    const auto& e = edges[i];
    if (static_cast<Py_ssize_t>(e.u) >= n || static_cast<Py_ssize_t>(e.v) >= n)
      qvx::internal_failure("index out of bounds");
    if (i + kCellsAhead < m) {
      const auto& g = edges[i + kCellsAhead];
      store.prefetch_position(g.pos);
      endpoints.cells(g.u, g.v);
      ahead(g.pos, 0);
    }
    if (i + kObjectsAhead < m) {
      const auto& g = edges[i + kObjectsAhead];
      endpoints.objects(g.u, g.v);
      ahead(g.pos, 1);
    }
    if (i + kLastAhead < m) ahead(edges[i + kLastAhead].pos, 2);
    f(i, e, third(e.pos));
  }
}

// (u, v, third(pos)) by dense positions, in the canonical order; `third` gives a new reference for
// the edge at edge-store position `pos`.
template <class S, class Third, class Ahead = NothingAhead>
py::Ref dense_triples(S& s, Third&& third, const SourceMarks* sources = nullptr, Ahead ahead = {}) {
  py::Ref objs = s.node_objects_tuple();
  std::vector<qvx_classes::DenseEdge> edges = dense_edge_walk(s);
  if (sources != nullptr) std::erase_if(edges, [&](const auto& e) { return !kept(sources, e.u); });
  py::Ref out = py::checked(PyList_New(static_cast<Py_ssize_t>(edges.size())));
  each_dense_edge_ahead(s, objs.get(), edges, third, ahead, [&](std::size_t i, const auto& e, py::Ref x) {
    PyObject* t = PyTuple_New(3);
    if (t == nullptr) py::throw_already_set();
    PyTuple_SET_ITEM(t, 0, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.u))));
    PyTuple_SET_ITEM(t, 1, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.v))));
    PyTuple_SET_ITEM(t, 2, x.release());
    py::untrack_if_atomic(t);
    PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i), t);
  });
  return out;
}

// The whole walk's (u, v, third(pos)) items as three lists in the canonical order: endpoints, then
// the third items (new references by edge-store position), loaded ahead as dense_triples loads them.
struct EdgeColumns {
  py::Ref sources, targets, third;
};
template <class S, class Third, class Ahead = NothingAhead>
EdgeColumns dense_columns(S& s, Third&& third, Ahead ahead = {}) {
  py::Ref objs = s.node_objects_tuple();
  const std::vector<qvx_classes::DenseEdge> edges = dense_edge_walk(s);
  const auto m = static_cast<Py_ssize_t>(edges.size());
  EdgeColumns out{py::checked(PyList_New(m)), py::checked(PyList_New(m)), py::checked(PyList_New(m))};
  each_dense_edge_ahead(s, objs.get(), edges, third, ahead, [&](std::size_t i, const auto& e, py::Ref x) {
    const auto at = static_cast<Py_ssize_t>(i);
    PyList_SET_ITEM(out.third.get(), at, x.release());
    PyList_SET_ITEM(out.sources.get(), at, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.u))));
    PyList_SET_ITEM(out.targets.get(), at, Py_NewRef(PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(e.v))));
  });
  return out;
}

// The same with the live dicts as third items, made on the way where missing. The caller marked
// every edge dirty, since the dicts leave.
template <class S>
EdgeColumns dense_data_columns(S& s) {
  s.edge_dicts.reserve(s.inner.edge_count());
  return dense_columns(s, [&](std::size_t pos) { return s.materialize_edge_at(pos); }, EdgeValueAhead<S>{s, false});
}

// (u, v, live dict): the dicts are made on the way where missing. The caller marked every edge
// dirty, since the dicts leave.
template <class S>
py::Ref dense_data_triples(S& s, const SourceMarks* sources = nullptr) {
  s.edge_dicts.reserve(s.inner.edge_count());
  // The dicts are made in walk order, so that later walks meet them in the order they lie in memory.
  return dense_triples(
      s, [&](std::size_t pos) { return s.materialize_edge_at(pos); }, sources, EdgeValueAhead<S>{s, false});
}

// Owned references by edge-store position, released with the array.
class RefsByPosition {
 public:
  explicit RefsByPosition(std::size_t n) : refs_(n, nullptr) {}
  RefsByPosition(const RefsByPosition&) = delete;
  RefsByPosition& operator=(const RefsByPosition&) = delete;
  ~RefsByPosition() {
    for (PyObject* o : refs_) Py_XDECREF(o);
  }
  std::size_t size() const noexcept { return refs_.size(); }
  void set(std::size_t pos, py::Ref o) { refs_[pos] = o.release(); }
  PyObject* at(std::size_t pos) const noexcept { return refs_[pos]; }
  const PyObject* const* cell(std::size_t pos) const noexcept { return refs_.data() + pos; }

 private:
  std::vector<PyObject*> refs_;
};

// (u, v, value of one attribute or the default): the live dict where one was made, else the stored
// map, read at the edge's position. For the whole graph without live dicts the values are read in
// the store's own order first (the stored maps one after another, as they were made) and the walk
// picks them up by position.
template <class S>
py::Ref dense_value_triples(S& s, PyObject* attr, PyObject* deflt, const SourceMarks* sources = nullptr) {
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(attr, &len);
  if (text == nullptr) py::throw_already_set();
  const std::string_view name(text, static_cast<std::size_t>(len));
  const auto& store = s.inner.edge_store();
  auto value_at = [&](std::size_t pos) {
    if (PyObject* live = s.edge_dicts.at(pos)) {
      PyObject* val = PyDict_GetItemWithError(live, attr);
      if (val == nullptr && PyErr_Occurred()) py::throw_already_set();
      return py::Ref::borrow(val != nullptr ? val : deflt);
    }
    if (const CgseValue* stored = store.at_position(pos).second.get(name)) return cgse_value_to_py(*stored);
    return py::Ref::borrow(deflt);
  };
  // Live dicts lie in memory in walk order (they were made by walks): the walk reads them best.
  if (sources != nullptr || !s.edge_dicts.empty()) return dense_triples(s, value_at, sources, EdgeValueAhead<S>{s});
  const std::size_t m = s.inner.edge_count();
  RefsByPosition values(m);
  const EdgeValueAhead<S> ahead{s};
  for (std::size_t pos = 0; pos < m; ++pos) {
    if (pos + kCellsAhead < m) ahead(pos + kCellsAhead, 1);
    if (pos + kLastAhead < m) ahead(pos + kLastAhead, 2);
    values.set(pos, value_at(pos));
  }
  return dense_triples(
      s,
      [&](std::size_t pos) {
        if (pos >= values.size()) qvx::internal_failure("edge position within the store");
        return py::Ref::borrow(values.at(pos));
      },
      nullptr,
      [&](std::size_t pos, int stage) {
        if (pos >= values.size()) return;
        if (stage == 0)
          qvx::runtime::detail::prefetch_line(values.cell(pos));
        else if (stage == 1)
          qvx::runtime::detail::prefetch_line(values.at(pos));
      });
}

}  // namespace qvx::python::views
