#pragma once
// The out-rows of a multigraph state, one way for both classes: a MultiGraph's adjacency rows, a
// MultiDiGraph's successor rows. Each row maps a member's slot to the pair's keys in key order; the
// object a row shows for a member comes from the class's row mirror.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/multi_node_table.hpp"
#include "classes/node_table.hpp"
#include "python/classes/common/node_order_slots.hpp"
#include "python/classes/common/row_lists.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python::keyed_rows {

// The rows by slot (the store's own vector).
template <class S>
const auto& out_rows(const S& s) {
  if constexpr (S::kOrderedPairs)
    return s.inner.succ_rows();
  else
    return s.inner.adjacency();
}

// Slot -> dense index for every slot (holes hold no meaningful value).
template <class S>
std::vector<std::uint64_t> slot_dense_map(const S& s) {
  return table_slot_dense_map(s.inner.node_table());
}

// The member names of u's out-row in row order; none for an absent node.
template <class S>
std::optional<std::vector<std::string_view>> out_row_names(const S& s, std::string_view u) {
  if constexpr (S::kOrderedPairs)
    return s.inner.successors(u);
  else
    return s.inner.neighbors(u);
}

// The object u's out-row shows for v.
template <class S>
py::Ref out_row_shown(const S& s, std::string_view u, std::string_view v) {
  if constexpr (S::kOrderedPairs)
    return s.succ_row_key_object(u, v);
  else
    return s.adj_row_key_object(u, v);
}

// No out-row cell shows an object of its own: every member is shown as its node's display object.
template <class S>
bool out_rows_plain(const S& s) noexcept {
  if constexpr (S::kOrderedPairs)
    return s.succ_py_keys.empty();
  else
    return s.adj_py_keys.empty();
}

// The rows by slot of one side: the out-rows, or with `pred` a directed class's predecessor rows.
template <class S>
const auto& side_rows(const S& s, bool pred) {
  if constexpr (S::kOrderedPairs)
    if (pred) return s.inner.pred_rows();
  return out_rows(s);
}

// No cell of that side's rows shows an object of its own.
template <class S>
bool side_rows_plain(const S& s, bool pred) noexcept {
  if constexpr (S::kOrderedPairs)
    if (pred) return s.pred_py_keys.empty();
  return out_rows_plain(s);
}

// Whether the table finds the slot at a dense index directly, without the rank search that the
// next caller after a node removal would build first.
inline bool slot_at_is_direct(const qvx_classes::NodeTable& t) noexcept { return !t.has_holes(); }
inline bool slot_at_is_direct(const qvx_classes::MultiNodeTable& t) noexcept { return !t.has_tombstones(); }

// The slot of the node `n` names, or none: an exact int through the graph's index of it (its place
// in node order, known for an int naming the node at that place without a search) while that place
// leads to the slot directly, anything else by its key text.
template <class S>
std::optional<std::uint64_t> node_slot(S& s, PyObject* n) {
  const auto& table = s.inner.node_table();
  if (PyLong_CheckExact(n) && slot_at_is_direct(table))
    if (const std::optional<std::uint64_t> i = s.node_index_cached(n)) return table.slot_at(*i);
  NodeKeyBuffer buf;
  return s.slot_of(node_key_to_string_inline(n, buf));
}

// The row of the live slot `slot` on one side as a new list, each member once in row order: with
// `plain` each member's node object (taken by slot, or by name for a read soon after the nodes
// changed), else `shown(owner name, member name)`.
template <class S, class Shown>
py::Ref side_row_list(S& s, std::uint64_t slot, bool pred, bool plain, Shown&& shown) {
  const auto& rows = side_rows(s, pred);
  if (slot >= rows.size()) qvx::internal_failure("row references a live slot");
  py::Ref by_slot;
  if (plain) by_slot = s.slot_objects_for(rows[slot].size());
  return member_object_list(s, slot, rows[slot], by_slot.get(), shown);
}

// The edge-store cell of the keyed edges between slots a and b (ordered as the class orders pairs).
template <class S>
const auto* cell_between(const S& s, std::uint64_t a, std::uint64_t b) {
  if constexpr (S::kOrderedPairs)
    return s.inner.edge_store().get({a, b});
  else
    return s.inner.edge_store().get({std::min(a, b), std::max(a, b)});
}

}  // namespace qvx::python::keyed_rows
