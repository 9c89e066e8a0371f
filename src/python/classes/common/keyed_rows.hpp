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

#include "python/classes/common/node_order_slots.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::keyed_rows {

// The rows by slot (the store's own vector).
template <class S>
const auto& out_rows(const S& s) noexcept {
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

// The edge-store cell of the keyed edges between slots a and b (ordered as the class orders pairs).
template <class S>
const auto* cell_between(const S& s, std::uint64_t a, std::uint64_t b) {
  if constexpr (S::kOrderedPairs)
    return s.inner.edge_store().get({a, b});
  else
    return s.inner.edge_store().get({std::min(a, b), std::max(a, b)});
}

}  // namespace qvx::python::keyed_rows
