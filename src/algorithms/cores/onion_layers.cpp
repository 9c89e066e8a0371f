// Onion layers: peeling by the smallest remaining degree, each layer removed as one block.

#include <algorithm>

#include "algorithms/cores/cores.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

// Peels the graph in rounds and returns (dense index, layer) pairs in removal order. Degrees are
// counted without self-loops, and degree buckets supply each round's block: the live nodes whose
// degree is at most the threshold k. Removing a block lowers its neighbours' degrees and files
// them again under the new ones, which feeds the next round, while k never falls.
KernelOutput<std::vector<std::pair<std::uint64_t, std::uint64_t>>> onion_layers_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  auto out = kernel_output(std::vector<std::pair<std::uint64_t, std::uint64_t>>{}, "onion_layers", "O(|V| * |E|)");
  if (n == 0) return out;
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::vector<std::uint64_t>> nbrs(n);
  std::vector<std::uint64_t> deg(n);
  std::uint64_t top = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    for (const auto j : rows.row(i)) {
      if (j >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      if (j != i) nbrs[i].push_back(j);
    }
    deg[i] = nbrs[i].size();
    top = std::max(top, deg[i]);
  }
  std::vector<std::uint8_t> alive(n, 1);
  std::uint64_t remaining = n, layer = 1;
  // Nodes with no neighbour but themselves form layer 1 alone, and peeling then starts at layer 2.
  for (std::uint64_t i = 0; i < n; ++i)
    if (deg[i] == 0) {
      alive[i] = 0;
      --remaining;
      out.value.emplace_back(i, 1);
      layer = 2;
    }
  std::vector<std::vector<std::uint64_t>> buckets(top + 2);
  std::uint64_t m = top + 1;
  for (std::uint64_t i = 0; i < n; ++i)
    if (alive[i] != 0) {
      buckets[deg[i]].push_back(i);
      m = std::min(m, deg[i]);
    }
  std::uint64_t k = 1, decrements = 0;
  std::vector<std::uint64_t> block;
  while (remaining > 0) {
    std::uint64_t d = m;
    for (;; ++d) {
      if (d >= buckets.size()) qvx::internal_failure("a live node sits in a degree bucket");
      auto& b = buckets[d];
      while (!b.empty() && (alive[b.back()] == 0 || deg[b.back()] != d)) b.pop_back();
      if (!b.empty()) break;
    }
    k = std::max(k, d);
    block.clear();
    // Buckets d through k all go, since a node that earlier removals pushed below k belongs to
    // this round too. Old entries stay behind when a degree falls: on the path 0-1-2, node 1 ends
    // in bucket 0 and its entries in buckets 1 and 2 no longer match its degree.
    for (std::uint64_t b = d; b <= k && b < buckets.size(); ++b) {
      for (const std::uint64_t v : buckets[b])
        if (alive[v] != 0 && deg[v] == b) block.push_back(v);
      buckets[b].clear();
    }
    std::sort(block.begin(), block.end(),
              [&](std::uint64_t a, std::uint64_t b) { return deg[a] != deg[b] ? deg[a] < deg[b] : a < b; });
    // The whole block is marked dead before any degree falls, so edges inside it cause no
    // decrement.
    for (const std::uint64_t v : block) {
      alive[v] = 0;
      out.value.emplace_back(v, layer);
    }
    remaining -= block.size();
    m = d;
    for (const std::uint64_t v : block)
      for (const std::uint64_t w : nbrs[v]) {
        if (alive[w] == 0) continue;
        --deg[w];
        buckets[deg[w]].push_back(w);
        ++decrements;
        m = std::min(m, deg[w]);
      }
    ++layer;
  }
  out.nodes_touched = n;
  out.edges_scanned = decrements;
  return out;
}

}  // namespace qvx::algo
