#pragma once
// The undirected form of a DiGraph as an undirected store holds it after adding every arc of the
// source-major walk (tails in node order, each successor row in row order) in turn: the new edges in
// walk order (an arc whose reverse came earlier in the walk joins that edge), and the rows that
// linking those edges one by one leaves. The rows are built node by node from the node's own two
// rows, where linking would append to two rows far apart per edge.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "classes/dense_edge.hpp"
#include "classes/row_table.hpp"
#include "runtime/attr_map.hpp"

namespace qvx_classes {

class DiGraph;

struct UndirectedPairing {
  // pair_at holds 32 bits an arc: half the bytes of the one array the walk writes at random.
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // Set in pair_at for the second arc of a pair.
  static constexpr std::uint32_t kRepeat = std::uint32_t{1} << 31;
  // The most arcs a pairing takes (pair indices stay below kRepeat, and kNone is no index).
  static constexpr std::size_t kMaxArcs = kRepeat - 1;
  // The new edges by dense indices (tail, head of the first arc), in walk order.
  std::vector<DensePair> pairs;
  // By the source's edge-store position: the arc's edge in `pairs`, kRepeat set for a second arc.
  std::vector<std::uint32_t> pair_at;
  // The second arcs in walk order: (edge-store position, edge in `pairs`).
  std::vector<std::pair<std::size_t, std::size_t>> repeats;
  // The walk's arcs as runs of one self-loop flag: (arcs, loop), in walk order.
  std::vector<std::pair<std::size_t, bool>> loop_runs;
  // With rows asked for, by dense index: the entries (dense) and the capacity linking the edges in
  // order would give each row, in an undirected store of these nodes only.
  std::vector<Row> rows;
};

// Requires at most kMaxArcs arcs. Complexity: O(slots + row entries) (no edge-store probe); the rows
// add a sort of each predecessor row not already in node order.
UndirectedPairing undirected_pairing(const DiGraph& g, bool with_rows);

// As undirected_pairing(g, true) with pair_at and repeats left empty, for a caller that reads no arc's
// map: the successor rows' positions are neither read nor made.
UndirectedPairing undirected_pairing_unplaced(const DiGraph& g);

// Empties pairing.pairs and keeps its block for the next pairing of as many arcs (kept_blocks.hpp):
// for a caller done with the pairs.
void keep_pairs(UndirectedPairing& pairing) noexcept;

// Whether a second arc's map merged into its pair's map (its entries inserted in order, a present key
// keeping its place) is the second map itself: the pair's map is empty, or both list the same keys in
// the same order. The merge then takes a hold on the second map, where inserting copied the pair's
// map first (it is shared with the source) and then overwrote every value.
inline bool merge_yields_second(const qvx::runtime::AttrMap& pair_map, const qvx::runtime::AttrMap& second) noexcept {
  if (pair_map.empty()) return true;
  if (pair_map.size() != second.size()) return false;
  for (std::size_t i = 0; i < second.size(); ++i)
    if (pair_map.entry(i).key() != second.entry(i).key()) return false;
  return true;
}

}  // namespace qvx_classes
