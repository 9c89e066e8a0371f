/*
 * Pairs row entries with their edges' positions in the edge store, either as a list of edges in
 * dense indices or as flat per-slot runs of 32-bit positions. Both readers get the positions from
 * the templated row walk, reached through a switch that turns the run-time side into a template
 * argument. The list reader takes the runs instead when the row table already holds them, but does
 * not build them itself.
 */
#include "classes/detail/row_store_walk.hpp"

#include <limits>

#include "classes/detail/row_block_prefetch.hpp"
#include "classes/detail/simple_store_rules.hpp"

namespace qvx_classes::detail {

namespace {

// The walk for a side known only at run time.
template <bool EveryEntry, class Emit>
void walk_side(RowSide side, const NodeTable& nodes, const std::vector<Row>& rows, const EdgeAttrStore& store,
               Emit&& emit) {
  switch (side) {
    case RowSide::Undirected:
      return walk_rows_with_positions<RowSide::Undirected, EveryEntry>(nodes, rows, store, emit);
    case RowSide::Out:
      return walk_rows_with_positions<RowSide::Out, EveryEntry>(nodes, rows, store, emit);
    case RowSide::In:
      return walk_rows_with_positions<RowSide::In, EveryEntry>(nodes, rows, store, emit);
  }
  qvx::internal_failure("row side is undirected, out or in");
}

}  // namespace

std::vector<DenseEdge> dense_walk_with_positions(const NodeTable& nodes, const RowTable& rows,
                                                 const EdgeAttrStore& store, RowSide side) {
  if (rows.size() < nodes.slot_count()) qvx::internal_failure("index out of bounds");
  const std::vector<std::uint64_t> dense = dense_positions(nodes);
  const bool swapped = side == RowSide::In;
  std::vector<DenseEdge> out;
  out.reserve(store.size());
  if (const RowPositions* at = rows.built_row_positions()) {
    // The positions of every entry are at hand (and name held edges): the rows alone are walked.
    const std::vector<Row>& by_slot = rows.rows();
    for (std::uint64_t s = 0; s < by_slot.size(); ++s) {
      if (s + kRowBlocksAhead < by_slot.size()) prefetch_row_block(by_slot[s + kRowBlocksAhead]);
      if (!nodes.is_live(s)) continue;
      const Row& r = by_slot[s];
      const auto pos = at->row(s);
      // Entry j of the row is paired with position j of the run by index alone, so unequal lengths
      // would attach edges to wrong positions or read past the run.
      if (pos.size() != r.size()) qvx::internal_failure("row positions follow the rows");
      for (std::size_t j = 0; j < r.size(); ++j) {
        const std::uint64_t t = r[j];
        if (t >= dense.size() || dense[t] == kNoSlot) qvx::internal_failure("index rows hold valid node slots");
        // An undirected edge once, from its endpoint first in node order.
        if (side == RowSide::Undirected && t < s) continue;
        // A predecessor row belongs to the target: entry 1 in the row of slot 4 is the edge 1 ->
        // 4, so the entry's dense index goes first.
        out.push_back(swapped ? DenseEdge{dense[t], dense[s], pos[j]} : DenseEdge{dense[s], dense[t], pos[j]});
      }
    }
    return out;
  }
  walk_side<false>(side, nodes, rows.rows(), store, [&](std::uint64_t s, std::uint64_t t, std::size_t pos) {
    if (t >= dense.size() || dense[t] == kNoSlot) qvx::internal_failure("index rows hold valid node slots");
    out.push_back(swapped ? DenseEdge{dense[t], dense[s], pos} : DenseEdge{dense[s], dense[t], pos});
  });
  return out;
}

const RowPositions* cached_row_positions(const NodeTable& nodes, const RowTable& rows, const EdgeAttrStore& store,
                                         RowSide side) {
  // Keeps the narrowing to 32 bits below lossless, since the largest position is size() - 1.
  if (store.size() >= std::numeric_limits<std::uint32_t>::max()) return nullptr;
  return &rows.row_positions([&] {
    const std::vector<Row>& by_slot = rows.rows();
    RowPositions out;
    out.offsets.resize(by_slot.size() + 1, 0);
    // Running sums of the row lengths: rows of 2, 0 and 3 entries give 0, 2, 2, 5, so slot 2 owns
    // positions 2 to 4.
    for (std::size_t s = 0; s < by_slot.size(); ++s) out.offsets[s + 1] = out.offsets[s] + by_slot[s].size();
    out.positions.reserve(out.offsets.back());
    // Every entry in row order, live slots in slot order (the rows of holes are empty).
    walk_side<true>(side, nodes, by_slot, store, [&](std::uint64_t, std::uint64_t, std::size_t pos) {
      out.positions.push_back(static_cast<std::uint32_t>(pos));
    });
    // The walk skips entries the store lacks, which would shift every later run against its
    // offsets; the total exposes that.
    if (out.positions.size() != out.offsets.back()) qvx::internal_failure("row entries are edges of the store");
    return out;
  });
}

}  // namespace qvx_classes::detail
