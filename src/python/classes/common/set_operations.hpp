#pragma once
// Two-operand graph operations answered store to store, one body for every graph class:
// composition, disjoint union, difference and symmetric difference. Results are always of the class
// itself (never a subclass), with fresh counters and caches; the operands are only read (their write
// logs are drained, so that a result never starts clean over edits its sources had not pushed yet).
//
// A class passes `Rules` with
//   static bool compose_declines(const S&): whether composing with the graph is left to the caller;
//   static bool has_overrides(const S&): whether the graph's rows show objects of their own;
//   static bool new_edge_cells(S& out, S& src, std::string_view u, std::string_view v, bool alike):
//     for an edge new in a composition, keeps the row displays `src` gives it in `out` (`alike`:
//     both endpoints show in the result as in `src`); false declines the whole composition.
// Included by the files that build the type tables.

#include <Python.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/dense_edge.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/error.hpp"

namespace qvx::python::set_operations {

namespace detail {

// Every edge of a store by the dense indices of its endpoints, in its walk order.
template <class Store>
auto edge_pairs(const Store& g) {
  if constexpr (requires { g.dense_edge_pairs(); })
    return g.dense_edge_pairs();
  else
    return g.dense_edges_with_positions();
}

using qvx::runtime::AttrMap;
using IndexEdge = std::tuple<std::uint64_t, std::uint64_t, AttrMap>;

// The operand named `name`: the binding layer's argument error for anything but the class.
template <class S>
BindingObject<S>* graph_operand(PyObject* o, const char* name) {
  if (!is_binding<S>(o)) py::argument_error(name, py::cannot_convert(o, BindingClass<S>::name));
  return reinterpret_cast<BindingObject<S>*>(o);
}

// A live node of a store in node order: its dense index, slot and name.
struct LiveNode {
  std::uint64_t slot;
  std::string_view name;
};
template <class Store>
std::vector<LiveNode> live_nodes(const Store& g) {
  const auto& table = g.node_table();
  std::vector<LiveNode> out;
  out.reserve(table.live_count());
  for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot)
    if (auto name = table.name_in_slot(slot)) out.push_back({slot, *name});
  return out;
}

inline void update_dict(PyObject* target, PyObject* source) {
  if (PyDict_Update(target, source) < 0) py::throw_already_set();
}

// Drains the operand's write log; true when its store may lag its live edge dicts.
template <class S>
bool drained_and_stale(S& s) {
  s.drain_edge_attr_watch();
  return s.dirty_state() != S::DirtyState::Clean;
}

// Whether every live edge dict of `s` comes back equal from its stored map: exact str names and
// values of the types the store keeps exactly (bool, float, str, int within 64 bits). The store must
// be in step with the dicts for this to count.
template <class S>
bool live_edge_dicts_restorable(const S& s) {
  bool ok = true;
  s.edge_dicts.for_each([&](std::size_t, PyObject* d) {
    if (!ok) return;
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (ok && PyDict_Next(d, &pos, &k, &v)) {
      PyTypeObject* t = Py_TYPE(v);
      if (!PyUnicode_CheckExact(k))
        ok = false;
      else if (t == &PyBool_Type || t == &PyFloat_Type || t == &PyUnicode_Type)
        continue;
      else if (t == &PyLong_Type) {
        int overflow = 0;
        PyLong_AsLongLongAndOverflow(v, &overflow);
        ok = overflow == 0;
      } else {
        ok = false;
      }
    }
  });
  return ok;
}

// As the row-display record decides it: the same object, or one of the same type that is equal.
inline bool displays_alike(PyObject* a, PyObject* b) {
  if (a == b) return true;
  if (Py_TYPE(a) != Py_TYPE(b)) return false;
  int eq = PyObject_RichCompareBool(a, b, Py_EQ);
  if (eq < 0) PyErr_Clear();
  return eq == 1;
}

// Cells made for the result before the batch that creates their node or edge, put once it exists.
using PendingCells = std::vector<std::pair<std::size_t, py::Ref>>;
inline void put_pending(RefCells& cells, PendingCells& pending) {
  for (auto& [i, d] : pending) cells.put(i, d.get());
  pending.clear();
}

// ---- composition ----

template <class S, class Rules>
struct Composer {
  S& out;
  bool carry_edge_dicts;  // false: the stored merge carries every edge attribute exactly

  // One operand's nodes, then its edges, merged into the result; `first` for the first operand.
  // False when the rows of a new edge would show what the class cannot keep (nothing is left to use).
  bool pass(S& s, bool first) {
    const std::vector<LiveNode> nodes = live_nodes(s.inner);
    const std::size_t n = nodes.size();
    const auto& src_maps = s.inner.node_attr_maps();
    const auto& out_table = out.inner.node_table();
    std::vector<std::uint64_t> to_out(n);
    std::vector<char> is_new(n, 0);
    // Whether the result shows the node as this operand does (its own object, or one of the same
    // type and equal): rows between two such nodes need no override from this operand.
    std::vector<char> same_display(n, 0);
    std::uint64_t next = out.inner.node_count();
    std::vector<std::pair<std::string, AttrMap>> items;
    items.reserve(n);
    out.node_key_map.reserve(out.node_key_map.size() + n);
    PendingCells node_cells;
    const bool node_dicts = !s.node_dicts.empty() || !out.node_dicts.empty();
    for (std::size_t i = 0; i < n; ++i) {
      const auto [slot, name] = nodes[i];
      const std::optional<std::uint64_t> held = first ? std::nullopt : out_table.index_of(name);
      to_out[i] = held ? *held : next++;
      py::Ref shown = s.py_node_key(name);
      auto [entry, inserted] = out.node_key_map.try_emplace(name, shown);
      is_new[i] = inserted ? 1 : 0;
      same_display[i] = inserted || displays_alike(entry->second.get(), shown.get()) ? 1 : 0;
      const AttrMap& stored = src_maps[slot];
      if (node_dicts) carry_node_dict(s.node_dicts.at(slot), stored, held, to_out[i], node_cells);
      items.emplace_back(std::string(name), stored);
    }
    out.inner.extend_nodes_with_attrs_unrecorded(std::move(items));
    put_pending(out.node_dicts, node_cells);

    const std::vector<qvx_classes::DenseEdge> walk = s.inner.dense_edges_with_positions();
    const std::size_t base = out.inner.edge_count();
    std::size_t created = 0;
    const bool edge_dicts = carry_edge_dicts && (!s.edge_dicts.empty() || !out.edge_dicts.empty());
    std::vector<IndexEdge> edges;
    edges.reserve(walk.size());
    PendingCells edge_cells;
    const auto& store = s.inner.edge_store();
    for (const auto& e : walk) {
      const std::uint64_t rx = to_out[e.u], ry = to_out[e.v];
      std::optional<std::size_t> at;
      if (!first && !is_new[e.u] && !is_new[e.v]) at = out.inner.edge_position_slots(rx, ry);
      const std::size_t pos = at ? *at : base + created++;
      const std::string_view x = nodes[e.u].name, y = nodes[e.v].name;
      // An edge the result holds already keeps the first operand's row displays.
      if (!at && !Rules::new_edge_cells(out, s, x, y, same_display[e.u] && same_display[e.v])) return false;
      if (edge_dicts) carry_edge_dict(s.edge_dicts.at(e.pos), store.at_position(e.pos).second, at, pos, edge_cells);
      edges.emplace_back(rx, ry, AttrMap());
    }
    copy_walk_maps(s.inner, walk, edges);
    out.inner.extend_index_attr_edges_unrecorded(std::move(edges));
    put_pending(out.edge_dicts, edge_cells);
    return true;
  }

  // The result's dict of a node or edge takes the source's dict, or its stored attributes when the
  // result has a dict and the source none; a source dict with no result dict yet starts one from
  // what the result stores so far (`fresh(held)`), placed at `at` once the result is built.
  template <class Fresh>
  static void carry_dict(const RefCells& result_dicts, PyObject* sd, const AttrMap& stored,
                         std::optional<std::size_t> held, std::size_t at, PendingCells& pending, Fresh&& fresh) {
    PyObject* rd = held ? result_dicts.at(*held) : nullptr;
    if (rd != nullptr) {
      if (sd != nullptr)
        update_dict(rd, sd);
      else if (!stored.empty())
        update_dict(rd, attr_map_to_py_dict(stored).get());
      return;
    }
    if (sd == nullptr) return;
    py::Ref d = fresh(held);
    update_dict(d.get(), sd);
    pending.emplace_back(at, std::move(d));
  }

  void carry_node_dict(PyObject* sd, const AttrMap& stored, std::optional<std::uint64_t> held, std::uint64_t at,
                       PendingCells& pending) {
    carry_dict(out.node_dicts, sd, stored, held, at, pending, [&](std::optional<std::size_t> h) {
      return h ? attr_map_to_py_dict(out.inner.node_attr_maps()[*h]) : py::checked(PyDict_New());
    });
  }

  void carry_edge_dict(PyObject* sd, const AttrMap& stored, std::optional<std::size_t> held, std::size_t pos,
                       PendingCells& pending) {
    carry_dict(out.edge_dicts, sd, stored, held, pos, pending, [&](std::optional<std::size_t> h) {
      return attr_map_to_edge_attr_dict(out.edge_attr_watch, h ? &out.inner.edge_store().at_position(*h).second : nullptr);
    });
  }
};

template <class S, class Rules>
std::unique_ptr<S> compose_states(S& g, S& h) {
  if (Rules::compose_declines(g) || Rules::compose_declines(h)) return nullptr;
  auto out = std::make_unique<S>(qvx::runtime::RuntimePolicy(g.inner.mode()));
  update_dict(out->graph_attrs.get(), g.graph_attrs.get());
  update_dict(out->graph_attrs.get(), h.graph_attrs.get());
  const bool g_stale = drained_and_stale(g);
  const bool h_stale = drained_and_stale(h);
  // Edge dicts are carried only where the stored maps would not give them back as they are.
  bool stored_suffices = true;
  for (auto [s, stale] : {std::pair<S*, bool>{&g, g_stale}, {&h, h_stale}})
    if (stored_suffices && !s->edge_dicts.empty()) stored_suffices = !stale && live_edge_dicts_restorable(*s);
  Composer<S, Rules> c{*out, !stored_suffices};
  if (!c.pass(g, true) || !c.pass(h, false)) return nullptr;
  // The carried dicts hold what the stale stores lack: every one counts as written.
  if ((g_stale || h_stale) && !out->edge_dicts.empty()) out->mark_mirror_dirty();
  return out;
}

// ---- disjoint union ----

template <class S>
void append_renumbered(S& out, S& s, std::uint64_t offset) {
  const std::vector<LiveNode> nodes = live_nodes(s.inner);
  const auto& src_maps = s.inner.node_attr_maps();
  std::vector<std::pair<std::string, AttrMap>> items;
  items.reserve(nodes.size());
  PendingCells node_cells;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    items.emplace_back(std::to_string(offset + i), src_maps[nodes[i].slot]);
    if (PyObject* d = s.node_dicts.at(nodes[i].slot)) node_cells.emplace_back(offset + i, plain_dict_copy(d));
  }
  out.inner.extend_nodes_with_attrs_unrecorded(std::move(items));
  put_pending(out.node_dicts, node_cells);

  const std::vector<qvx_classes::DenseEdge> walk = s.inner.dense_edges_with_positions();
  const std::size_t base = out.inner.edge_count();
  std::vector<IndexEdge> edges;
  edges.reserve(walk.size());
  PendingCells edge_cells;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    edges.emplace_back(offset + e.u, offset + e.v, AttrMap());
    if (PyObject* d = s.edge_dicts.at(e.pos))
      edge_cells.emplace_back(base + i, edge_attr_dict_from_dict(out.edge_attr_watch, d));
  }
  copy_walk_maps(s.inner, walk, edges);
  out.inner.extend_index_attr_edges_unrecorded(std::move(edges));
  put_pending(out.edge_dicts, edge_cells);
}

template <class S>
std::unique_ptr<S> disjoint_union_states(S& g, S& h) {
  auto out = std::make_unique<S>(qvx::runtime::RuntimePolicy(g.inner.mode()));
  update_dict(out->graph_attrs.get(), g.graph_attrs.get());
  update_dict(out->graph_attrs.get(), h.graph_attrs.get());
  const bool stale = drained_and_stale(g) | drained_and_stale(h);
  const std::uint64_t offset = g.inner.node_count();
  append_renumbered(*out, g, 0);
  append_renumbered(*out, h, offset);
  // The nodes are 0 ... n-1: they show as ints without an entry each.
  out->lazy_int_node_stop = static_cast<std::int64_t>(out->inner.node_count());
  if (stale && !out->edge_dicts.empty()) out->mark_mirror_dirty();
  return out;
}

// ---- difference and symmetric difference ----

// For each dense index of `from`, the slot of the same node in `to`, or none.
template <class Store>
std::vector<std::optional<std::uint64_t>> slots_in(const Store& from, const Store& to) {
  std::vector<std::optional<std::uint64_t>> out;
  out.reserve(from.node_count());
  from.node_table().for_each_live_name([&](std::string_view name) { out.push_back(to.node_table().slot_of(name)); });
  return out;
}

// G's nodes with the edges `keep` selects; none (nothing built) when a node of H is not one of G's
// or a row shows an override, which the node-level result could not keep.
template <class S, class Rules, class Select>
std::unique_ptr<S> difference_like(S& g, S& h, Select&& select) {
  if (Rules::has_overrides(g) || Rules::has_overrides(h)) return nullptr;
  const auto h_in_g = slots_in(h.inner, g.inner);
  for (const auto& slot : h_in_g)
    if (!slot) return nullptr;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs = select(h_in_g);
  auto out = std::make_unique<S>(qvx::runtime::RuntimePolicy(g.inner.mode()));
  out->node_key_map = g.node_key_map;
  out->lazy_int_node_stop = g.lazy_int_node_stop;
  const std::vector<std::string_view> names = g.inner.nodes();
  out->inner.extend_nodes_with_attrs_unrecorded(std::span<const std::string_view>(names));
  out->inner.extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>(pairs));
  out->nodes_seq = out->inner.node_count();
  out->edges_seq = out->inner.edge_count();
  return out;
}

// G's edges that H lacks, in G's walk order.
template <class S>
std::vector<std::pair<std::uint64_t, std::uint64_t>> g_only_edges(const S& g, const S& h) {
  const auto g_in_h = slots_in(g.inner, h.inner);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& e : edge_pairs(g.inner)) {
    const auto& a = g_in_h[e.u];
    const auto& b = g_in_h[e.v];
    if (a && b && h.inner.edge_position_slots(*a, *b)) continue;
    out.emplace_back(e.u, e.v);
  }
  return out;
}

template <class S, class Rules>
std::unique_ptr<S> difference_states(S& g, S& h) {
  return difference_like<S, Rules>(g, h, [&](const auto&) { return g_only_edges(g, h); });
}

template <class S, class Rules>
std::unique_ptr<S> symmetric_difference_states(S& g, S& h) {
  return difference_like<S, Rules>(g, h, [&](const std::vector<std::optional<std::uint64_t>>& h_in_g) {
    auto out = g_only_edges(g, h);
    // H's edges that G lacks, in H's walk order, by G's dense indices.
    const auto g_dense = g.inner.node_table().slot_dense_map();
    auto dense = [&](std::uint64_t slot) { return g_dense ? (*g_dense)[slot] : slot; };
    for (const auto& e : edge_pairs(h.inner)) {
      const std::uint64_t a = *h_in_g[e.u], b = *h_in_g[e.v];
      if (g.inner.edge_position_slots(a, b)) continue;
      out.emplace_back(dense(a), dense(b));
    }
    return out;
  });
}

// Shared borrows of both operands for the body, the result wrapped as a new base-class graph.
template <class S, class Build>
PyObject* two_operand(PyObject* self, BindingObject<S>* other, Build&& build) {
  return with_shared_as<S>(self, [&](S& s) -> PyObject* {
    py::SharedBorrow b(other->borrow);
    std::unique_ptr<S> state = build(s, *other->state);
    if (!state) Py_RETURN_NONE;
    return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state)).release();
  });
}

// The `h` of difference and symmetric difference: anything but a graph of the class free to read
// gives none.
template <class S, class Build>
PyObject* two_operand_or_none(PyObject* self, PyObject* h, Build&& build) {
  return with_shared_as<S>(self, [&](S& s) -> PyObject* {
    if (!is_binding<S>(h)) Py_RETURN_NONE;
    auto* o = reinterpret_cast<BindingObject<S>*>(h);
    if (!o->borrow.try_shared()) Py_RETURN_NONE;
    struct Release {
      BindingObject<S>* o;
      ~Release() { o->borrow.release_shared(); }
    } release{o};
    std::unique_ptr<S> state = build(s, *o->state);
    if (!state) Py_RETURN_NONE;
    return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state)).release();
  });
}

// The one operand of a method taking `sig` (borrowed from the call's arguments).
inline PyObject* operand_arg(const py::Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  py::Bound<1> a;
  py::bind(sig, args, nargs, kwnames, a);
  return a[0];
}

}  // namespace detail

// `_native_compose(other)`: both graphs overlaid, `other`'s attributes winning; None when declined.
template <class S, class Rules>
PyObject* native_compose(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_compose"), {{"other", true}});
  return py::guarded_object([&] {
    auto* other = detail::graph_operand<S>(detail::operand_arg(sig, args, nargs, kwnames), "other");
    return detail::two_operand<S>(self, other, detail::compose_states<S, Rules>);
  });
}

// `_native_disjoint_union(other)`: both graphs side by side, their nodes renumbered 0, 1, ...
template <class S>
PyObject* native_disjoint_union(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_disjoint_union"), {{"other", true}});
  return py::guarded_object([&] {
    auto* other = detail::graph_operand<S>(detail::operand_arg(sig, args, nargs, kwnames), "other");
    return detail::two_operand<S>(self, other, detail::disjoint_union_states<S>);
  });
}

// `_native_difference(h)`: self's nodes with its edges `h` lacks; None when declined.
template <class S, class Rules>
PyObject* native_difference(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_difference"), {{"h", true}});
  return py::guarded_object([&] {
    return detail::two_operand_or_none<S>(self, detail::operand_arg(sig, args, nargs, kwnames),
                                          detail::difference_states<S, Rules>);
  });
}

// `_native_symmetric_difference(h)`: self's nodes with the edges in exactly one of the two graphs,
// self's first; None when declined.
template <class S, class Rules>
PyObject* native_symmetric_difference(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_native_symmetric_difference"), {{"h", true}});
  return py::guarded_object([&] {
    return detail::two_operand_or_none<S>(self, detail::operand_arg(sig, args, nargs, kwnames),
                                          detail::symmetric_difference_states<S, Rules>);
  });
}

}  // namespace qvx::python::set_operations
