// Euler's bound and the exact test on a store.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "algorithms/planarity/planarity.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// 3n - 6 as the bound on the simple pairs of a planar graph with n >= 3 nodes.
bool within_euler_bound(std::uint64_t n, std::uint64_t pairs) { return pairs <= 3 * n - 6; }

}  // namespace

std::uint64_t simple_pair_count(const qvx_classes::Graph& g) {
  // A self-loop stands once in its own node's row: one sequential pass over the rows.
  const auto& rows = g.adj_indices();
  const auto& table = g.node_table();
  std::uint64_t loops = 0;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    if (!table.is_live(s)) continue;
    for (const auto t : rows[s]) loops += t == s ? 1 : 0;
  }
  return g.edge_count() - std::min(loops, g.edge_count());
}

bool is_planar_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  if (n < 5) return true;
  // Self-loops are no obstacle to planarity: only distinct pairs count against the bound.
  if (within_euler_bound(n, g.edge_count())) return true;
  return within_euler_bound(n, simple_pair_count(g));
}

void load_simple_adjacency(const qvx_classes::Graph& g, LrPlanarityState& state,
                           std::vector<qvx_classes::DensePair>& pairs) {
  pairs.clear();
  pairs.reserve(g.edge_count());
  if (!g.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) { pairs.push_back({u, v}); }))
    pairs = g.dense_edge_pairs();
  state.adjacency().assign(g.node_count(), pairs);
  state.reset();
}

bool is_planar_lr_kernel(const qvx_classes::Graph& g, LrPlanarityState& state,
                         std::vector<qvx_classes::DensePair>& pairs) {
  const std::uint64_t n = g.node_count();
  if (n < 5) return true;
  if (!within_euler_bound(n, g.edge_count()) && !within_euler_bound(n, simple_pair_count(g))) return false;
  load_simple_adjacency(g, state, pairs);
  return state.orient_and_test();
}

bool is_planar_lr_kernel(const qvx_classes::Graph& g) {
  LrPlanarityState state;
  std::vector<qvx_classes::DensePair> pairs;
  return is_planar_lr_kernel(g, state, pairs);
}

}  // namespace qvx::algo
