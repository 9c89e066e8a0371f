// k-clique communities: maximal cliques of at least k members, chained where two share k - 1
// members, each chain's members together.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "algorithms/cliques/cliques.hpp"
#include "algorithms/community/community.hpp"
#include "algorithms/community/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::community {

std::vector<std::vector<std::uint64_t>> k_clique_communities_kernel(const qvx_classes::Graph& g, std::uint64_t k) {
  // With k = 1 the overlap test below would accept zero shared members and chain every clique;
  // with k = 0, `k - 1` would wrap around.
  if (k < 2) return {};
  const CliqueList all = find_cliques_dense(g).value;
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].size() >= k) kept.push_back(i);
  const std::uint64_t n = g.node_count();
  const std::size_t c = kept.size();
  std::vector<std::vector<std::size_t>> adjacent(c);
  // `stamp[x] == i` means x is in clique i, so nothing is cleared between rounds. SIZE_MAX matches
  // no clique index.
  std::vector<std::size_t> stamp(n, SIZE_MAX);
  for (std::size_t i = 0; i < c; ++i) {
    for (const auto x : all[kept[i]]) stamp[x] = i;
    for (std::size_t j = i + 1; j < c; ++j) {
      std::uint64_t shared = 0;
      for (const auto x : all[kept[j]]) shared += stamp[x] == i ? 1 : 0;
      // For k = 3, {0,1,2} and {1,2,3} share two members and are linked; {3,4,5} shares only 3
      // with the second and is not.
      if (shared >= k - 1) {
        adjacent[i].push_back(j);
        adjacent[j].push_back(i);
      }
    }
  }
  std::vector<bool> visited(c, false);
  // Stamped with the community id: a node met in several cliques of one chain is added once, yet
  // can still join another community.
  std::vector<std::size_t> member_stamp(n, SIZE_MAX);
  std::vector<std::vector<std::uint64_t>> out;
  std::deque<std::size_t> queue;
  for (std::size_t s = 0; s < c; ++s) {
    if (visited[s]) continue;
    const std::size_t id = out.size();
    // The reference stays valid because `out` does not grow again until the next start clique.
    std::vector<std::uint64_t>& members = out.emplace_back();
    visited[s] = true;
    queue.push_back(s);
    while (!queue.empty()) {
      const std::size_t q = queue.front();
      queue.pop_front();
      for (const auto x : all[kept[q]]) {
        if (member_stamp[x] != id) {
          member_stamp[x] = id;
          members.push_back(x);
        }
      }
      for (const std::size_t t : adjacent[q]) {
        if (!visited[t]) {
          // Marked when queued, not when taken out, so a clique reached from two neighbours is
          // queued once.
          visited[t] = true;
          queue.push_back(t);
        }
      }
    }
  }
  // Members in key order; the communities stay in the order of their lowest-numbered clique.
  const std::vector<std::string_view> names = g.node_table().live_names();
  auto by_key = [&](std::uint64_t x, std::uint64_t y) { return names[x] < names[y]; };
  for (auto& m : out) std::sort(m.begin(), m.end(), by_key);
  return out;
}

}  // namespace qvx::algo::community
