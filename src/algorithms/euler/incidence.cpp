// Flat incidence lists and successor rows for the Euler walks.

#include "algorithms/euler/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo::euler_detail {

namespace {

// Two passes over rows given as blocks (neighbour, parallel-edge count) per position: sizes, then
// the fill. A block is numbered at its smaller end, each of its edges once.
template <class ForEachBlock>
Incidence build_incidence(std::uint64_t n, ForEachBlock&& blocks) {
  // blocks is run twice for each position and must yield the same blocks both times, because the
  // second run fills exactly the room the first one measured.
  Incidence inc;
  inc.offsets.assign(n + 1, 0);
  for (std::uint64_t u = 0; u < n; ++u)
    blocks(u, [&](std::uint64_t w, std::uint64_t count) {
      if (w >= n) qvx::internal_failure("index out of bounds");
      // Counts go one place to the right, so that the prefix sum below turns offsets[u] into the
      // start of row u.
      inc.offsets[u + 1] += count;
    });
  for (std::uint64_t u = 0; u < n; ++u) inc.offsets[u + 1] += inc.offsets[u];
  inc.heads.resize(inc.offsets[n]);
  inc.edges.resize(inc.offsets[n]);
  std::vector<std::uint64_t> fill(inc.offsets.begin(), inc.offsets.end() - 1);
  std::uint64_t next = 0;
  for (std::uint64_t u = 0; u < n; ++u)
    blocks(u, [&](std::uint64_t w, std::uint64_t count) {
      // An edge to a smaller position was already numbered and placed in both rows when that
      // position was scanned.
      if (w < u) return;
      for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t e = next++;
        // A full row here means that one end lists an edge which the other does not; the test
        // stops the write from running into the next row.
        if (fill[u] >= inc.offsets[u + 1]) qvx::internal_failure("rows are symmetric");
        inc.heads[fill[u]] = w;
        inc.edges[fill[u]++] = e;
        // A self-loop has a single place in its row. With edges 0-1 and 1-1, offsets become 0, 1,
        // 3, heads 1, 0, 1 and edges 0, 0, 1.
        if (w == u) continue;
        if (fill[w] >= inc.offsets[w + 1]) qvx::internal_failure("rows are symmetric");
        inc.heads[fill[w]] = u;
        inc.edges[fill[w]++] = e;
      }
    });
  inc.edge_count = next;
  return inc;
}

}  // namespace

Incidence graph_incidence(const qvx_classes::Graph& g) {
  const detail::IndexRows rows(g.node_table(), g.row_table());
  return build_incidence(g.node_table().live_count(), [&](std::uint64_t u, auto&& block) {
    for (const auto w : rows.row(u)) block(static_cast<std::uint64_t>(w), 1);
  });
}

Incidence multigraph_incidence(const qvx_classes::MultiGraph& g) {
  const auto& nodes = g.node_table();
  const std::vector<std::uint64_t> dense = g.slot_dense_map();
  // Translates a position back to its slot, the inverse of dense, since the adjacency is indexed
  // by slot while the walks use positions.
  std::vector<std::uint64_t> slots;
  slots.reserve(nodes.live_count());
  for (const std::uint64_t s : nodes.order())
    if (s != qvx_classes::kNoSlot) slots.push_back(s);
  return build_incidence(slots.size(), [&](std::uint64_t u, auto&& block) {
    for (const auto& [b, keys] : g.adjacency()[slots[u]]) {
      if (b >= dense.size() || dense[b] == qvx_classes::kNoSlot) qvx::internal_failure("row references a live slot");
      block(dense[b], keys.size());
    }
  });
}

FlatRows multidigraph_successors(const qvx_classes::MultiDiGraph& g) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  const auto map = nodes.slot_dense_map();
  FlatRows out;
  out.offsets.assign(n + 1, 0);
  out.heads.reserve(g.edge_count());
  for (std::uint64_t u = 0; u < n; ++u) {
    const auto slot = nodes.slot_at(u);
    if (!slot || *slot >= g.succ_rows().size()) qvx::internal_failure("live entry");
    for (const auto& [b, keys] : g.succ_rows()[*slot]) {
      // Without a map the slot number already is the position. With one, b is checked against the
      // map's size before it is used as an index.
      const std::uint64_t w = map ? (b < map->size() ? (*map)[b] : qvx_classes::kNoSlot) : b;
      if (w >= n) qvx::internal_failure("row references a live slot");
      // One copy of w per key: two keys to node 1 and one to node 2 give the row 1, 1, 2.
      out.heads.insert(out.heads.end(), keys.size(), w);
    }
    out.offsets[u + 1] = out.heads.size();
  }
  return out;
}

}  // namespace qvx::algo::euler_detail
