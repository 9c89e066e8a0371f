#include "classes/detail/row_store_walk.hpp"

#include <limits>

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
  walk_side<false>(side, nodes, rows.rows(), store, [&](std::uint64_t s, std::uint64_t t, std::size_t pos) {
    if (t >= dense.size() || dense[t] == kNoSlot) qvx::internal_failure("index rows hold valid node slots");
    out.push_back(swapped ? DenseEdge{dense[t], dense[s], pos} : DenseEdge{dense[s], dense[t], pos});
  });
  return out;
}

const RowPositions* cached_row_positions(const NodeTable& nodes, const RowTable& rows, const EdgeAttrStore& store,
                                         RowSide side) {
  if (store.size() >= std::numeric_limits<std::uint32_t>::max()) return nullptr;
  return &rows.row_positions([&] {
    const std::vector<Row>& by_slot = rows.rows();
    RowPositions out;
    out.offsets.resize(by_slot.size() + 1, 0);
    for (std::size_t s = 0; s < by_slot.size(); ++s) out.offsets[s + 1] = out.offsets[s] + by_slot[s].size();
    out.positions.reserve(out.offsets.back());
    // Every entry in row order, live slots in slot order (the rows of holes are empty).
    walk_side<true>(side, nodes, by_slot, store, [&](std::uint64_t, std::uint64_t, std::size_t pos) {
      out.positions.push_back(static_cast<std::uint32_t>(pos));
    });
    if (out.positions.size() != out.offsets.back()) qvx::internal_failure("row entries are edges of the store");
    return out;
  });
}

}  // namespace qvx_classes::detail
