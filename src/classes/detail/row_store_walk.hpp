#pragma once
// The walk both simple stores use to report edges in row order: live slots in slot order, each row
// in row order, each edge paired with its edge-store entry without hashing. The store positions of
// every slot's edges are laid out once (flat arrays); while a row is walked they sit in a
// slot-indexed position array. Undirected rows: an edge is reported from its endpoint first in node
// order (visited flags); directed rows: successor row s lists the edges (s, t), predecessor row t
// the edges (s, t), so every row entry is one edge.
//
// The readers the stores build on it (detail/row_positions.hpp) are compiled once, in
// row_store_walk.cpp.

#include <cstdint>
#include <vector>

#include "classes/detail/row_positions.hpp"
#include "classes/edge_attr_store.hpp"
#include "classes/node_table.hpp"
#include "classes/row_table.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

// `emit(s, t, pos)` receives the row's owner slot, the entry's slot and the edge's store position.
// Row entries the store does not hold are skipped. With `EveryEntry`, an undirected edge is reported
// from both of its rows (every row entry once, in row order) instead of once.
// Complexity: O(slots + row entries + edges).
template <RowSide Side, bool EveryEntry = false, class Emit>
void walk_rows_with_positions(const NodeTable& nodes, const std::vector<Row>& rows, const EdgeAttrStore& store,
                              Emit&& emit) {
  constexpr bool kUndirected = Side == RowSide::Undirected;
  // The row that lists a key's edge (both endpoints' rows for an undirected edge), and the entry there.
  constexpr auto owner = [](const SlotPair& k) { return Side == RowSide::In ? k.second : k.first; };
  constexpr auto entry = [](const SlotPair& k) { return Side == RowSide::In ? k.first : k.second; };
  const std::size_t slots = rows.size();
  std::vector<std::size_t> offsets(slots + 1, 0);
  for (const auto& [key, attrs] : store) {
    if (key.first >= slots || key.second >= slots) qvx::internal_failure("index out of bounds");
    ++offsets[owner(key) + 1];
    if (kUndirected && key.first != key.second) ++offsets[key.second + 1];
  }
  for (std::size_t s = 0; s < slots; ++s) offsets[s + 1] += offsets[s];
  std::vector<SlotPair> incident(offsets[slots]);  // (other endpoint, store position)
  {
    std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
    // The entries land in random order: the lines an edge some edges ahead writes are loaded first
    // (where the runs have advanced by then, the line is the same or the next).
    constexpr std::size_t kAhead = 16;
    const std::size_t m = store.size();
    for (std::size_t pos = 0; pos < m; ++pos) {
      if (pos + kAhead < m) {
        const SlotPair next = store.key_at_position(pos + kAhead);
        qvx::runtime::detail::prefetch_line(incident.data() + fill[owner(next)]);
        if (kUndirected) qvx::runtime::detail::prefetch_line(incident.data() + fill[next.second]);
      }
      const SlotPair key = store.at_position(pos).first;
      incident[fill[owner(key)]++] = {entry(key), pos};
      if (kUndirected && key.first != key.second) incident[fill[key.second]++] = {key.first, pos};
    }
  }
  std::vector<std::uint64_t> position(slots, kNoSlot);
  constexpr bool kOnce = kUndirected && !EveryEntry;
  std::vector<bool> visited(kOnce ? slots : 0, false);
  for (std::uint64_t s = 0; s < slots; ++s) {
    if (!nodes.is_live(s)) continue;
    for (std::size_t k = offsets[s]; k < offsets[s + 1]; ++k) position[incident[k].first] = incident[k].second;
    for (std::uint64_t t : rows[s]) {
      if (t >= slots) qvx::internal_failure("index out of bounds");
      if (position[t] == kNoSlot) continue;
      if constexpr (kOnce) {
        if (visited[t]) continue;
      }
      emit(s, t, static_cast<std::size_t>(position[t]));
    }
    for (std::size_t k = offsets[s]; k < offsets[s + 1]; ++k) position[incident[k].first] = kNoSlot;
    if constexpr (kOnce) visited[s] = true;
  }
}

// As walk_rows_with_positions, `emit(s, t, attrs)` receiving the edge's attributes.
template <RowSide Side, class Emit>
void walk_rows_with_store(const NodeTable& nodes, const std::vector<Row>& rows, const EdgeAttrStore& store,
                          Emit&& emit) {
  walk_rows_with_positions<Side>(nodes, rows, store, [&](std::uint64_t s, std::uint64_t t, std::size_t pos) {
    emit(s, t, &store.at_position(pos).second);
  });
}

}  // namespace qvx_classes::detail
