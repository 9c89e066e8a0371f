// The coordinate-list exports of simple graphs for the Python layer's sparse and dense matrices:
// over a caller's node list (adjacency_arrays, adjacency_index_arrays,
// adjacency_nodelist_typed_arrays), in node order (the three adjacency_default_order_*), and the
// rectangular block of a bipartite Graph (biadjacency_coo). Each answers None for a graph kind or a
// stored weight it does not serve, so the Python layer takes its own exact path; the weighted ones
// push pending live-dict edits into the store first, so they read what the user wrote.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/row_table.hpp"
#include "python/algorithms/exports_common.hpp"
#include "python/classes/digraph/py_digraph.hpp"
#include "python/classes/graph/py_graph.hpp"
#include "python/graph_ref/attr_sync.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/ref.hpp"
#include "python/registry.hpp"

namespace qvx::python {

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using Repeat = NodePositions::Repeat;

// Collects matrix entries as parallel vectors of row, column and optional weight, and turns them
// into Python lists once at the end. Every export first picks a walk over the edges: the canonical
// edge walk, the raw edge store or the adjacency rows. Each callback maps the endpoints to matrix
// positions, reads the weight by one of the shared rules and pushes entries; returning false stops
// the walk and makes the export answer None. Weighted exports must sync the live attribute dicts
// before reading stored maps, while the index-only ones check those dicts directly.
struct Coo {
  std::vector<std::uint64_t> rows, cols;
  std::vector<double> data;
  // `n` is only a capacity hint; callers give two entries per undirected edge, which is more than
  // needed when there are self-loops.
  void reserve(std::size_t n, bool weighted) {
    rows.reserve(n);
    cols.reserve(n);
    if (weighted) data.reserve(n);
  }
  void push(std::uint64_t r, std::uint64_t c) {
    rows.push_back(r);
    cols.push_back(c);
  }
  void push(std::uint64_t r, std::uint64_t c, double w) {
    push(r, c);
    data.push_back(w);
  }
  // An undirected edge gives both orientations, a self-loop one entry.
  void push_edge(bool directed, std::uint64_t a, std::uint64_t b, double w) {
    push(a, b, w);
    // Edge (0, 2) yields entries (0, 2) and (2, 0), while (1, 1) is pushed once so that the
    // diagonal is not doubled.
    if (!directed && a != b) push(b, a, w);
  }
  void push_edge(bool directed, std::uint64_t a, std::uint64_t b) {
    push(a, b);
    if (!directed && a != b) push(b, a);
  }
  PyObject* index_result() const {
    const py::Ref r = index_list(rows), c = index_list(cols);
    return py::checked(PyTuple_Pack(2, r.get(), c.get())).release();
  }
  PyObject* weighted_result() const {
    const py::Ref r = index_list(rows), c = index_list(cols), d = float_list(data);
    return py::checked(PyTuple_Pack(3, r.get(), c.get(), d.get())).release();
  }
  // The flag's meaning belongs to the caller: typed exports pass whether a float column is needed,
  // the biadjacency export passes whether all stored weights read were integers.
  PyObject* flagged_result(bool flag) const {
    const py::Ref r = index_list(rows), c = index_list(cols), d = float_list(data);
    const py::Ref f = py::Ref::steal(py_bool(flag));
    return py::checked(PyTuple_Pack(4, r.get(), c.get(), d.get(), f.get())).release();
  }
};

// The weight name of a member that admits None (every edge then weighs the default).
std::optional<std::string_view> optional_name(PyObject* o, const char* param) {
  if (o == nullptr || o == Py_None) return std::nullopt;
  return py::arg_str(o, param);
}

double default_weight_arg(PyObject* o) { return o != nullptr ? py::arg_f64(o, "default_weight") : 1.0; }

// The plain rule over one stored map: the default when unnamed or absent, none when refused.
std::optional<double> plain_of(const AttrMap* attrs, std::optional<std::string_view> name, double dflt) {
  // Without a name, or without an attribute map, there is nothing to read and the default applies.
  // Only a value that is present but not plain gives an empty result.
  if (!name || attrs == nullptr) return dflt;
  const CgseValue* v = attrs->get(*name);
  return v == nullptr ? std::optional<double>(dflt) : plain_weight(*v);
}

std::optional<double> typed_of(const AttrMap& attrs, std::string_view name, double dflt, bool& float_needed) {
  const CgseValue* v = attrs.get(name);
  // The default leaves `float_needed` alone, so callers must start the flag from
  // `default_needs_float`.
  return v == nullptr ? std::optional<double>(dflt) : typed_weight(*v, float_needed);
}

// The stored edges in edge-store order as (first slot, second slot, map): a DiGraph's as (source,
// target), a Graph's with the endpoint of the bytewise smaller key first.
template <class Store, class F>
bool for_store_edges(const Store& store, bool directed, F&& f) {
  const auto& edges = store.edge_store();
  const auto& nodes = store.node_table();
  // Follows the order of the store's positions, which need not be the order of the canonical walk
  // or of the adjacency rows.
  for (std::size_t pos = 0; pos < edges.size(); ++pos) {
    const auto& [key, attrs] = edges.at_position(pos);
    std::uint64_t a = key.first, b = key.second;
    // Slots are compared through their names: if slot 0 holds "b" and slot 1 holds "a", the stored
    // pair (0, 1) is passed on as (1, 0). The two names are dereferenced without a test, which
    // relies on stored edges having live endpoints.
    if (!directed && a != b && *nodes.name_in_slot(b) < *nodes.name_in_slot(a)) std::swap(a, b);
    if (!f(a, b, attrs)) return false;
  }
  return true;
}

// ---- over a caller's node list ----

// The node-list position of every dense index: one lookup per node instead of two per edge.
template <class Store>
std::vector<std::optional<std::uint64_t>> dense_positions(const Store& store, const NodePositions& at) {
  const auto& nodes = store.node_table();
  std::vector<std::optional<std::uint64_t>> out;
  out.reserve(nodes.live_count());
  // Slots without a name are holes and are skipped, which turns slots into dense indices. With
  // slots 0, 2 and 3 live, the vector has three entries and slot 2 lands at index 1.
  for (std::uint64_t slot = 0; slot < nodes.slot_count(); ++slot)
    if (const auto name = nodes.name_in_slot(slot)) out.push_back(at.find(*name));
  return out;
}

// The canonical walk (the order of G.edges()) as (position, position, edge-store position), endpoints outside
// the node list skipped; false as soon as f is.
template <class Store, class F>
bool for_listed_edges(const Store& store, const NodePositions& at, F&& f) {
  // Indexed by dense index, matching the endpoints that the walk below yields; a vector indexed by
  // slot would be wrong whenever the table has holes.
  const auto pos = dense_positions(store, at);
  for (const auto& e : store.dense_edges_with_positions()) {
    // An empty position means the node is not in the caller's list, and one such endpoint is
    // enough to drop the edge.
    if (e.u >= pos.size() || e.v >= pos.size() || !pos[e.u] || !pos[e.v]) continue;
    if (!f(*pos[e.u], *pos[e.v], e.pos)) return false;
  }
  return true;
}

// Every stored weight read by the plain rule in store order (sequential reads); a refused one is
// marked and only refuses the export if its edge is emitted.
struct StoredWeights {
  // Separates reading from refusing: the constructor visits every stored edge, but whether a bad
  // weight matters is known only when the edge is emitted. Both vectors are indexed by edge-store
  // position.
  std::vector<double> w;
  std::vector<bool> refused;
  StoredWeights(const qvx_classes::EdgeAttrStore& edges, std::optional<std::string_view> name, double dflt)
      : w(edges.size(), dflt), refused(edges.size(), false) {
    // With no name every entry keeps the default and nothing is refused.
    if (!name) return;
    for (std::size_t p = 0; p < edges.size(); ++p) {
      const auto got = plain_of(&edges.at_position(p).second, name, dflt);
      if (got)
        w[p] = *got;
      else
        refused[p] = true;
    }
  }
};

// Weighted export in the order of the canonical edge walk. The weights are read up front by store
// position, then looked up as the walk reaches each edge.
template <class State>
PyObject* arrays_over(const State& s, bool directed, const NodePositions& at, std::optional<std::string_view> name,
                      double dflt) {
  Coo out;
  out.reserve(directed ? s.inner.edge_count() : 2 * s.inner.edge_count(), true);
  const StoredWeights weights(s.inner.edge_store(), name, dflt);
  const bool served = for_listed_edges(s.inner, at, [&](std::uint64_t pu, std::uint64_t pv, std::size_t p) {
    // Reached only when both endpoints are listed, so an unreadable weight on an edge outside the
    // node list does not stop the export.
    if (weights.refused[p]) return false;
    out.push_edge(directed, pu, pv, weights.w[p]);
    return true;
  });
  // Entries collected before the refusal are dropped; the caller gets a full result or None.
  if (!served) Py_RETURN_NONE;
  return out.weighted_result();
}

PyObject* adjacency_arrays(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_arrays",
                                 {{"g", true}, {"nodelist", true}, {"weight_attr", true}, {"default_weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const auto name = optional_name(a[2], "weight_attr");
    const double dflt = default_weight_arg(a[3]);
    // In a list with repeats the first occurrence takes the entries, and the rows of later ones
    // stay empty.
    const NodePositions at = NodePositions::build(a[1], Repeat::FirstWins);
    // Syncing is needed only if a stored weight will be read; with None every edge takes the
    // default.
    GraphRef g = name ? extract_synced_graph_ref(a[0], AttrSync::Edges) : extract_graph_ref(a[0]);
    if (const PyGraph* s = g.graph_state()) return arrays_over(*s, false, at, name, dflt);
    if (const PyDiGraph* s = g.digraph_state()) return arrays_over(*s, true, at, name, dflt);
    // Reached when the graph has neither simple-graph state.
    Py_RETURN_NONE;
  });
}

template <class State>
PyObject* index_arrays_over(const State& s, bool directed, const NodePositions& at, std::optional<std::string_view> absent) {
  // Needs no sync beforehand, because the check looks into the live dicts as well as the stored
  // maps.
  if (absent && !no_edge_carries(s, *absent)) Py_RETURN_NONE;
  Coo out;
  out.reserve(directed ? s.inner.edge_count() : 2 * s.inner.edge_count(), false);
  // The result is ignored because the callback never returns false; unlisted endpoints are skipped
  // inside the walk.
  for_listed_edges(s.inner, at, [&](std::uint64_t pu, std::uint64_t pv, std::size_t) {
    out.push_edge(directed, pu, pv);
    return true;
  });
  return out.index_result();
}

PyObject* adjacency_index_arrays(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_index_arrays",
                                 {{"g", true}, {"nodelist", true}, {"absent_weight_attr", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    const auto absent = optional_name(a[2], "absent_weight_attr");
    const NodePositions at = NodePositions::build(a[1], Repeat::FirstWins);
    GraphRef g = extract_graph_ref(a[0]);
    if (const PyGraph* s = g.graph_state()) return index_arrays_over(*s, false, at, absent);
    if (const PyDiGraph* s = g.digraph_state()) return index_arrays_over(*s, true, at, absent);
    Py_RETURN_NONE;
  });
}

// Like the plain export over a node list, but it walks the raw edge store, so it looks positions
// up by slot instead of dense index. `float_needed` is a by-value copy that the callback updates
// through its capture.
template <class State>
PyObject* typed_over(const State& s, bool directed, const NodePositions& at, std::string_view name, double dflt,
                     bool float_needed) {
  const auto& nodes = s.inner.node_table();
  std::vector<std::optional<std::uint64_t>> by_slot(nodes.slot_count());
  // Holes keep an empty position, so the vector can be indexed by slot directly.
  for (std::uint64_t slot = 0; slot < by_slot.size(); ++slot)
    if (const auto name = nodes.name_in_slot(slot)) by_slot[slot] = at.find(*name);
  Coo out;
  out.reserve(directed ? s.inner.edge_count() : 2 * s.inner.edge_count(), true);
  const bool served = for_store_edges(s.inner, directed, [&](std::uint64_t a, std::uint64_t b, const AttrMap& attrs) {
    const auto pu = by_slot[a];
    // Returning true skips the edge and goes on; it also avoids reading the weight, so an edge
    // outside the list can neither refuse the export nor ask for a float column.
    if (!pu) return true;
    const auto pv = by_slot[b];
    if (!pv) return true;
    const auto w = typed_of(attrs, name, dflt, float_needed);
    if (!w) return false;
    out.push_edge(directed, *pu, *pv, *w);
    return true;
  });
  if (!served) Py_RETURN_NONE;
  return out.flagged_result(float_needed);
}

PyObject* adjacency_nodelist_typed_arrays(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_nodelist_typed_arrays",
                                 {{"g", true}, {"nodelist", true}, {"weight_attr", true}, {"default_weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view name = py::arg_str(a[2], "weight_attr");
    const double dflt = default_weight_arg(a[3]);
    // Unconditional, as this entry requires a weight name and always reads the stored maps.
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    const NodePositions at = NodePositions::build(a[1], Repeat::LastWins);
    // The default's fraction counts even if every edge turns out to carry its own weight: a
    // default of 0.5 makes the flag true from the start.
    const bool float_needed = default_needs_float(dflt);
    if (const PyGraph* s = g.graph_state()) return typed_over(*s, false, at, name, dflt, float_needed);
    if (const PyDiGraph* s = g.digraph_state()) return typed_over(*s, true, at, name, dflt, float_needed);
    Py_RETURN_NONE;
  });
}

// ---- in node order ----

// Calls f(i, j) for each entry of the rows by dense index: a Graph's adjacency rows, a DiGraph's
// successor rows; false as soon as f is.
template <class F>
bool for_dense_rows(const qvx_classes::NodeTable& nodes, const qvx_classes::RowTable& rows, F&& f) {
  // Runs over dense indices, so `i` can serve directly as a matrix row.
  const std::uint64_t n = nodes.live_count();
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto row = qvx_classes::row_at_position(nodes, rows, i);
    // A node for which no row is found adds no entries.
    if (!row) continue;
    for (const auto j : *row)
      if (!f(i, static_cast<std::uint64_t>(j))) return false;
  }
  return true;
}
// The two overloads let one template read outgoing rows from either store: plain adjacency for a
// graph, successors for a digraph.
const qvx_classes::RowTable& out_rows(const qvx_classes::Graph& s) { return s.row_table(); }
const qvx_classes::RowTable& out_rows(const qvx_classes::DiGraph& s) { return s.succ_rows(); }

// Dense index of a slot (the identity while the table has no holes).
struct DenseOf {
  // Empty when slots and dense indices coincide. With slot 1 vacant, slot 3 maps to 2.
  std::optional<std::vector<std::uint64_t>> map;
  std::uint64_t operator()(std::uint64_t slot) const { return map ? (*map)[slot] : slot; }
};

// Emits entries row by row. When the store can supply edge positions alongside its rows, weights
// come from a vector filled in advance; otherwise, or when no name is given, the slower generic
// loop at the end does the work.
PyObject* default_order_arrays_graph(const qvx_classes::Graph& s, std::optional<std::string_view> name, double dflt) {
  Coo out;
  out.reserve(2 * s.edge_count(), true);
  // The rows' edge-store positions give each entry's map without a lookup per entry.
  if (const qvx_classes::RowPositions* at = name ? s.row_positions() : nullptr) {
    const auto& nodes = s.node_table();
    const DenseOf dense{nodes.slot_dense_map()};
    const auto& rows = s.adj_indices();
    const auto& edges = s.edge_store();
    // Every edge is emitted, so each weight is read once in store order (sequential), then placed.
    std::vector<double> weight_at(edges.size());
    for (std::size_t p = 0; p < edges.size(); ++p) {
      const auto w = plain_of(&edges.at_position(p).second, name, dflt);
      // Refusing right away is correct here, since there is no node list that could leave this
      // edge out.
      if (!w) Py_RETURN_NONE;
      weight_at[p] = *w;
    }
    // Two counters run side by side: `slot` covers vacant slots too, while `i` moves only past
    // live ones and is the matrix row.
    for (std::uint64_t slot = 0, i = 0; slot < nodes.slot_count() && slot < rows.size(); ++slot) {
      if (!nodes.name_in_slot(slot)) continue;
      const auto& row = rows[slot];
      const auto pos = at->row(slot);
      // Entry k of the row and entry k of the position list describe the same edge. The rows hold
      // slots, so the column still goes through `dense`.
      for (std::size_t k = 0; k < row.size() && k < pos.size(); ++k) out.push(i, dense(row[k]), weight_at[pos[k]]);
      ++i;
    }
    return out.weighted_result();
  }
  // The rows already list an undirected edge from both ends, so each entry is pushed once as met.
  const bool served = for_dense_rows(s.node_table(), s.row_table(), [&](std::uint64_t i, std::uint64_t j) {
    // An edge whose lookup gives no map weighs the default, by the rule of `plain_of`.
    const auto w = name ? plain_of(s.edge_attrs_at_positions(i, j), name, dflt) : std::optional<double>(dflt);
    if (!w) return false;
    out.push(i, j, *w);
    return true;
  });
  if (!served) Py_RETURN_NONE;
  return out.weighted_result();
}

PyObject* default_order_arrays_digraph(const qvx_classes::DiGraph& s, std::optional<std::string_view> name,
                                       double dflt) {
  Coo out;
  out.reserve(s.edge_count(), true);
  const DenseOf dense{s.node_table().slot_dense_map()};
  // Passing true keeps the stored (source, target) order; the swap by key applies only to
  // undirected edges. Entries come out in edge-store order and are not grouped by row.
  const bool served = for_store_edges(s, true, [&](std::uint64_t a, std::uint64_t b, const AttrMap& attrs) {
    const auto w = plain_of(&attrs, name, dflt);
    if (!w) return false;
    out.push(dense(a), dense(b), *w);
    return true;
  });
  if (!served) Py_RETURN_NONE;
  return out.weighted_result();
}

PyObject* adjacency_default_order_arrays(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("adjacency_default_order_arrays",
                                 {{"g", true}, {"weight_attr", true}, {"default_weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    const auto name = optional_name(a[1], "weight_attr");
    const double dflt = default_weight_arg(a[2]);
    GraphRef g = name ? extract_synced_graph_ref(a[0], AttrSync::Edges) : extract_graph_ref(a[0]);
    // The multigraph test confines this path to simple graphs; other kinds fall through to None.
    if (const auto* s = g.graph_store(); s && !g.is_multigraph()) return default_order_arrays_graph(*s, name, dflt);
    if (const auto* s = g.digraph_store(); s && !g.is_multigraph()) return default_order_arrays_digraph(*s, name, dflt);
    Py_RETURN_NONE;
  });
}

template <class State>
PyObject* default_order_index_over(const State& s, bool directed, std::optional<std::string_view> absent) {
  if (absent && !no_edge_carries(s, *absent)) Py_RETURN_NONE;
  Coo out;
  out.reserve(directed ? s.inner.edge_count() : 2 * s.inner.edge_count(), false);
  // Uses `push` and not `push_edge`: an undirected row table already holds both orientations, and
  // mirroring them again would double each entry.
  for_dense_rows(s.inner.node_table(), out_rows(s.inner), [&](std::uint64_t i, std::uint64_t j) {
    out.push(i, j);
    return true;
  });
  return out.index_result();
}

PyObject* adjacency_default_order_index_arrays(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) {
  static const py::Signature sig("adjacency_default_order_index_arrays", {{"g", true}, {"absent_weight_attr", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<2> a;
    py::bind(sig, args, nargs, kwnames, a);
    const auto absent = optional_name(a[1], "absent_weight_attr");
    GraphRef g = extract_graph_ref(a[0]);
    if (const PyGraph* s = g.graph_state()) return default_order_index_over(*s, false, absent);
    if (const PyDiGraph* s = g.digraph_state()) return default_order_index_over(*s, true, absent);
    Py_RETURN_NONE;
  });
}

// Works from the edge store, where an undirected edge appears once, so `push_edge` has to add the
// mirrored entry. A weight that cannot be held exactly ends the walk and the export.
template <class Store>
PyObject* default_order_typed_over(const Store& s, bool directed, std::string_view name, double dflt) {
  bool float_needed = default_needs_float(dflt);
  Coo out;
  out.reserve(directed ? s.edge_count() : 2 * s.edge_count(), true);
  // The store yields slots, which would leave gaps in the matrix after node removals unless made
  // dense.
  const DenseOf dense{s.node_table().slot_dense_map()};
  const bool served = for_store_edges(s, directed, [&](std::uint64_t a, std::uint64_t b, const AttrMap& attrs) {
    const auto w = typed_of(attrs, name, dflt, float_needed);
    if (!w) return false;
    // For an undirected edge between dense indices 0 and 2 with weight 5 this gives (0, 2, 5.0)
    // and (2, 0, 5.0).
    out.push_edge(directed, dense(a), dense(b), *w);
    return true;
  });
  if (!served) Py_RETURN_NONE;
  return out.flagged_result(float_needed);
}

PyObject* adjacency_default_order_typed_arrays(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) {
  static const py::Signature sig("adjacency_default_order_typed_arrays",
                                 {{"g", true}, {"weight_attr", true}, {"default_weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    const std::string_view name = py::arg_str(a[1], "weight_attr");
    const double dflt = default_weight_arg(a[2]);
    // Has to come before the store is read, or weights changed through live dicts would be missed.
    GraphRef g = extract_synced_graph_ref(a[0], AttrSync::Edges);
    if (const auto* s = g.graph_store(); s && !g.is_multigraph()) return default_order_typed_over(*s, false, name, dflt);
    if (const auto* s = g.digraph_store(); s && !g.is_multigraph()) return default_order_typed_over(*s, true, name, dflt);
    Py_RETURN_NONE;
  });
}

// ---- the biadjacency block ----

PyObject* biadjacency_coo(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("biadjacency_coo",
                                 {{"g", true}, {"row_order", true}, {"column_order", true}, {"weight", false}});
  return py::guarded_object([&]() -> PyObject* {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    const auto name = optional_name(a[3], "weight");
    // Rows and columns are looked up separately, so a key may appear in both lists.
    const NodePositions row_at = NodePositions::build(a[1], Repeat::FirstWins);
    const NodePositions col_at = NodePositions::build(a[2], Repeat::FirstWins);
    GraphRef g = name ? extract_synced_graph_ref(a[0], AttrSync::Edges) : extract_graph_ref(a[0]);
    const PyGraph* s = g.graph_state();
    // Directed graphs and multigraphs have no such state and get None.
    if (s == nullptr) Py_RETURN_NONE;
    bool all_int = true;
    Coo out;
    out.reserve(s->inner.edge_count(), true);
    // Endpoints are given as keys here, not as indices, so both lookups go straight to the
    // position maps.
    for (const auto& e : s->inner.edges_ordered()) {
      // One entry per edge: the endpoint met first as row when both orientations qualify.
      std::optional<std::uint64_t> r = row_at.find(e.u), c;
      // Tries the edge as met, then reversed. With rows [a] and columns [b], an edge met as (b, a)
      // fails first, as b is no row, and then succeeds with a as row and b as column.
      if (r) c = col_at.find(e.v);
      if (!r || !c) {
        r = row_at.find(e.v);
        c = r ? col_at.find(e.u) : std::nullopt;
        // An edge that does not join a row to a column is skipped before its weight is read, so a
        // bad weight there does no harm.
        if (!r || !c) continue;
      }
      // An edge without the attribute weighs 1.0 and leaves `all_int` untouched, so a graph
      // without any such weights still reports true.
      double w = 1.0;
      if (name && e.attrs != nullptr) {
        if (const CgseValue* v = e.attrs->get(*name)) {
          const auto got = numeric_weight(*v, all_int);
          // One unreadable weight inside the block gives up the whole export.
          if (!got) Py_RETURN_NONE;
          w = *got;
        }
      }
      out.push(*r, *c, w);
    }
    return out.flagged_result(all_int);
  });
}

PyMethodDef kCooExportFunctions[] = {
    {"adjacency_arrays", py::as_cfunction(&adjacency_arrays), METH_FASTCALL | METH_KEYWORDS,
     "adjacency_arrays(g, nodelist, weight_attr, default_weight=1.0)\n--\n\n"
     "(rows, cols, data) over the node list; None for multigraphs and unreadable weights."},
    {"adjacency_index_arrays", py::as_cfunction(&adjacency_index_arrays), METH_FASTCALL | METH_KEYWORDS,
     "adjacency_index_arrays(g, nodelist, absent_weight_attr=None)\n--\n\n"
     "(rows, cols) over the node list; None when some edge carries absent_weight_attr."},
    {"biadjacency_coo", py::as_cfunction(&biadjacency_coo), METH_FASTCALL | METH_KEYWORDS,
     "biadjacency_coo(g, row_order, column_order, weight=None)\n--\n\n"
     "(rows, cols, data, all_int) of the row-by-column block of a Graph; None otherwise."},
    {"adjacency_default_order_index_arrays", py::as_cfunction(&adjacency_default_order_index_arrays),
     METH_FASTCALL | METH_KEYWORDS,
     "adjacency_default_order_index_arrays(g, absent_weight_attr=None)\n--\n\n(rows, cols) in node order."},
    {"adjacency_default_order_arrays", py::as_cfunction(&adjacency_default_order_arrays),
     METH_FASTCALL | METH_KEYWORDS,
     "adjacency_default_order_arrays(g, weight_attr, default_weight=1.0)\n--\n\n(rows, cols, data) in node order."},
    {"adjacency_default_order_typed_arrays", py::as_cfunction(&adjacency_default_order_typed_arrays),
     METH_FASTCALL | METH_KEYWORDS,
     "adjacency_default_order_typed_arrays(g, weight_attr, default_weight=1.0)\n--\n\n"
     "(rows, cols, data, float_needed) in node order; None for weights an int64 matrix cannot hold exactly."},
    {"adjacency_nodelist_typed_arrays", py::as_cfunction(&adjacency_nodelist_typed_arrays),
     METH_FASTCALL | METH_KEYWORDS,
     "adjacency_nodelist_typed_arrays(g, nodelist, weight_attr, default_weight=1.0)\n--\n\n"
     "(rows, cols, data, float_needed) over the node list (last occurrence wins)."},
};
// Must follow the table it registers, as its constructor reads it during static initialisation.
const FunctionTableRegistration kRegisterCooExportFunctions(kCooExportFunctions);

}  // namespace

}  // namespace qvx::python
