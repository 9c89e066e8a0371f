/*
 * Rebuilds a store's forward adjacency in node key order, so that row k belongs to the node of
 * rank k and lists its targets as ascending ranks. Both public overloads go through one template,
 * which inverts the ranks, walks the rows by dense index, then translates and sorts each row.
 * Stored row positions travel with their targets when they are requested and usable; otherwise
 * positions stays empty, which callers must allow for. Pair counts are looked up afterwards by
 * mapping ranks back to dense indices, giving one value per target.
 */
#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/shortest_paths/forward_rows.hpp"
#include "algorithms/algebraic/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::detail {

namespace {

// Null tells build to leave positions out; build reads these rows by dense index, so a node table
// with holes is refused.
const qvx_classes::RowPositions* forward_positions(const qvx_classes::Graph& g) {
  return g.node_table().has_holes() ? nullptr : g.row_positions();
}
// A directed store uses its successor side, to match the forward walk.
const qvx_classes::RowPositions* forward_positions(const qvx_classes::DiGraph& g) {
  return g.node_table().has_holes() ? nullptr : g.succ_row_positions();
}

template <class Store>
CanonicalRows build(const Store& g, bool with_positions) {
  CanonicalRows c;
  // The store's ranks of this revision: shared with every other reader of it.
  c.rank = *node_key_ranks(g);
  const std::size_t n = c.rank.size();
  c.order.resize(n);
  // Inverts the permutation: rank {2, 0, 1} gives order {1, 2, 0}.
  for (std::uint32_t d = 0; d < n; ++d) c.order[c.rank[d]] = d;

  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> targets;
  walk_forward_rows(g, offsets, targets);
  // One row of differing length discards the positions of the whole graph, so positions is either
  // empty or parallel to targets.
  const qvx_classes::RowPositions* stored = with_positions ? forward_positions(g) : nullptr;
  if (stored != nullptr)
    for (std::uint32_t d = 0; d < n && stored != nullptr; ++d)
      if (stored->row(d).size() != offsets[d + 1] - offsets[d]) stored = nullptr;  // not aligned: read by pair
  c.offsets.reserve(n + 1);
  c.offsets.push_back(0);
  c.targets.reserve(targets.size());
  if (stored != nullptr) c.positions.reserve(targets.size());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // (rank, position) of one row
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t d = c.order[k];
    if (stored == nullptr) {
      const std::size_t begin = c.targets.size();
      for (std::uint32_t e = offsets[d]; e < offsets[d + 1]; ++e) c.targets.push_back(c.rank[targets[e]]);
      // Only the tail just appended is sorted; earlier rows are finished.
      std::sort(c.targets.begin() + static_cast<std::ptrdiff_t>(begin), c.targets.end());
    } else {
      const auto pos = stored->row(d);
      entries.clear();
      for (std::uint32_t e = offsets[d]; e < offsets[d + 1]; ++e)
        entries.emplace_back(c.rank[targets[e]], pos[e - offsets[d]]);
      // Sorting pairs keeps each position with its target, and equal ranks fall in position order.
      std::sort(entries.begin(), entries.end());
      for (const auto& [r, p] : entries) {
        c.targets.push_back(r);
        c.positions.push_back(p);
      }
    }
    c.offsets.push_back(static_cast<std::uint32_t>(c.targets.size()));
  }
  return c;
}

}  // namespace

// out[k] belongs to rows.targets[k]. The count takes dense indices, so both ranks go through order
// first.
std::vector<double> entry_counts(const CanonicalRows& rows, const PairCount& count) {
  std::vector<double> out(rows.targets.size());
  for (std::uint64_t u = 0; u < rows.node_count(); ++u)
    for (std::uint32_t k = rows.offsets[u]; k < rows.offsets[u + 1]; ++k)
      out[k] = static_cast<double>(count(rows.order[u], rows.order[rows.targets[k]]));
  return out;
}

CanonicalRows canonical_rows(const qvx_classes::Graph& g, bool with_positions) { return build(g, with_positions); }
CanonicalRows canonical_rows(const qvx_classes::DiGraph& g, bool with_positions) {
  return build(g, with_positions);
}

}  // namespace qvx::algo::detail
