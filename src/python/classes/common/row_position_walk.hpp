#pragma once
// The pairs of a simple store's rows as G.edges() walks them (live slots in order, each row in row
// order; an undirected store gives each edge once, from its lower slot), found through the positions
// the store keeps for its row entries. Each pair's place in the walk goes to its store position, so
// that the edge maps can then be read in store order, where they lie in sequence.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "classes/detail/keyed_replay.hpp"
#include "classes/detail/row_block_prefetch.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/node_table.hpp"
#include "classes/row_table.hpp"
#include "python/classes/common/advised_vector.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

struct PositionWalk {
  std::vector<qvx_classes::detail::SimplePair> pairs;  // dense ends, in walk order
  std::vector<std::uint32_t> place;                    // by store position: its pair's place in the walk
};

// `edges`: the store's edge count; `undirected`: each row entry whose other end lies in a lower slot
// is the same edge met from there, and is skipped; `kPlaces`: false leaves `place` empty, for callers
// with no maps to carry over (a write to a random place per edge otherwise).
// Complexity: O(slots + row entries).
template <bool kPlaces = true>
PositionWalk walk_by_row_positions(const qvx_classes::NodeTable& table, const std::vector<qvx_classes::Row>& rows,
                                   const qvx_classes::RowPositions& positions, std::size_t edges, bool undirected) {
  namespace detail = qvx_classes::detail;
  // Without holes a slot is its own dense index, and the neighbours need no lookup.
  const auto map = table.slot_dense_map();
  const std::uint64_t* dense = map ? map->data() : nullptr;
  PositionWalk walk;
  // Every row entry is written, and the count moves on only for those kept: an undirected walk skips
  // half its entries in no pattern a branch predicts. One cell past the last pair takes the write of
  // a skipped entry at the end.
  walk.pairs.resize(edges + 1);
  detail::SimplePair* out = walk.pairs.data();
  std::size_t k = 0;
  std::uint32_t spare = 0;
  if constexpr (kPlaces) walk.place = advised_vector<std::uint32_t>(edges);
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    // The rows' blocks lie scattered: each is loaded some rows ahead.
    if (s + detail::kRowBlocksAhead < rows.size()) detail::prefetch_row_block(rows[s + detail::kRowBlocksAhead]);
    if (!table.is_live(s)) continue;
    const qvx_classes::Row& row = rows[s];
    const auto pos = positions.row(s);
    if (pos.size() != row.size()) qvx::internal_failure("row positions follow the rows");
    const auto ds = static_cast<std::uint32_t>(dense ? dense[s] : s);
    for (std::size_t j = 0; j < row.size(); ++j) {
      const std::uint64_t t = row[j];
      const bool keep = !undirected || t >= s;
      if (k > edges) qvx::internal_failure("the walk meets every edge once");
      out[k] = {ds, static_cast<std::uint32_t>(dense ? dense[t] : t)};
      // A skipped entry's place is its edge's, written from the lower slot's row already.
      if constexpr (kPlaces) *(keep ? &walk.place[pos[j]] : &spare) = static_cast<std::uint32_t>(k);
      k += keep ? 1 : 0;
    }
  }
  if (k != edges) qvx::internal_failure("the walk meets every edge once");
  walk.pairs.resize(edges);
  return walk;
}

}  // namespace qvx::python
