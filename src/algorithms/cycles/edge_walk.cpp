// The edge-walk cycle search over rows in row order: the simple stores' own rows, and a
// multigraph's keyed edges (each parallel edge an entry of its own, keys in key order).

#include "algorithms/cycles/cycles.hpp"
#include "algorithms/cycles/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

namespace {

using cycles_detail::FlatWalkRows;
using cycles_detail::WalkRows;

// A directed store's successor rows read in place; every key is 0.
struct InPlaceRows {
  detail::IndexRows rows;
  qvx_classes::RowSpan row(std::uint64_t v) const noexcept { return rows.row(v); }
  std::uint64_t key_at(std::uint64_t, std::uint64_t) const noexcept { return 0; }
  // The search calls this only when told the rows are undirected, which this file never does with
  // these rows; the member must still exist for the template to compile.
  std::uint64_t id_at(std::uint64_t, std::uint64_t) const noexcept { return 0; }
};

// Calls f(dense slot position, slot) over the live slots of a multigraph in node order.
template <class F>
void for_each_multigraph_node(const qvx_classes::MultiGraph& g, F&& f) {
  std::uint64_t i = 0;
  for (const std::uint64_t s : g.node_table().order())
    if (s != qvx_classes::kNoSlot) f(i++, s);
}

// The returned span views `scratch`, so it holds only until the next call with the same buffer;
// the row builder copies the keys out before the next block is made.
template <class KeyedSet>
std::span<const std::uint64_t> keys_of(const KeyedSet& ks, std::vector<std::uint64_t>& scratch) {
  scratch.clear();
  ks.for_each([&](std::uint64_t k) { scratch.push_back(k); });
  return scratch;
}

}  // namespace

// Each neighbour is passed on as a block with one key, 0, so both ends of an edge carry the same
// identity. For a lone edge 0-1 both entries get identity 0: after walking 0 to 1 the way back is
// already walked, and no false two-node cycle closes.
std::optional<WalkedCycle> find_cycle_simple_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  const std::uint64_t zero = 0;
  // The builder runs this callback twice per position, first to count and then to fill, so both
  // passes must yield the same blocks in the same order.
  const WalkRows r = cycles_detail::undirected_walk_rows(n, [&](std::uint64_t u, auto&& block) {
    for (const auto w : rows.row(u)) block(static_cast<std::uint64_t>(w), 1, std::span<const std::uint64_t>(&zero, 1));
  });
  return cycles_detail::edge_walk_search(FlatWalkRows{r}, n, r.id_count, true);
}

std::optional<WalkedCycle> find_cycle_simple_directed_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  // With no identities to track, opposite edges 0 to 1 and 1 to 0 do close a cycle of two.
  return cycles_detail::edge_walk_search(InPlaceRows{detail::IndexRows(g.node_table(), g.succ_rows())}, n, 0, false);
}

std::optional<WalkedCycle> find_cycle_multigraph_kernel(const qvx_classes::MultiGraph& g) {
  const std::uint64_t n = g.node_count();
  const std::vector<std::uint64_t> dense = g.slot_dense_map();
  std::vector<std::uint64_t> slots(n);
  for_each_multigraph_node(g, [&](std::uint64_t i, std::uint64_t s) { slots[i] = s; });
  std::vector<std::uint64_t> scratch;
  const WalkRows r = cycles_detail::undirected_walk_rows(n, [&](std::uint64_t u, auto&& block) {
    for (const auto& [b, ks] : g.adjacency()[slots[u]]) {
      if (b >= dense.size() || dense[b] == qvx_classes::kNoSlot) qvx::internal_failure("row references a live slot");
      // Every parallel edge gets its own identity. With two edges between 0 and 1, identities 0
      // and 1, the walk goes out by the first, skips it on the way back and returns by the second,
      // closing a cycle.
      block(dense[b], ks.size(), keys_of(ks, scratch));
    }
  });
  return cycles_detail::edge_walk_search(FlatWalkRows{r}, n, r.id_count, true);
}

std::optional<WalkedCycle> find_cycle_multidigraph_kernel(const qvx_classes::MultiDiGraph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  const auto map = nodes.slot_dense_map();
  WalkRows r;
  r.offsets.assign(n + 1, 0);
  r.heads.reserve(g.edge_count());
  r.keys.reserve(g.edge_count());
  std::uint64_t u = 0;
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    for (const auto& [b, ks] : g.succ_rows()[s]) {
      // Without a map the slot number itself serves as the position; the size test keeps a slot
      // beyond the map from being read.
      const std::uint64_t w = map ? (b < map->size() ? (*map)[b] : qvx_classes::kNoSlot) : b;
      if (w >= n) qvx::internal_failure("row references a live slot");
      ks.for_each([&](std::uint64_t k) {
        r.heads.push_back(w);
        r.keys.push_back(k);
      });
    }
    // Closes the row once all its keys are in; a node without successors repeats the offset. Two
    // keys from the first node and none from the second give 0, 2, 2.
    r.offsets[++u] = r.heads.size();
  }
  return cycles_detail::edge_walk_search(FlatWalkRows{r}, n, 0, false);
}

}  // namespace qvx::algo
