// Every shortest unweighted path between two nodes: breadth-first predecessor lists up to the
// target's level, then the predecessor-path enumeration.

#include <limits>

#include "algorithms/paths/all_paths.hpp"
#include "algorithms/traversal/predecessor_levels.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

template <class Store>
std::vector<IndexPath> bfs_paths(const Store& g, std::uint64_t source, std::uint64_t target) {
  // The enumeration leaves this case to its caller: it returns nothing when the target's own
  // predecessor list is empty.
  if (source == target) return {IndexPath{source}};
  const std::uint64_t n = g.node_count();
  const PredecessorLevels levels = predecessor_levels_to(g, source, target);
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  // The predecessor lists are laid out in queue order, not by node, so this maps a dense index to
  // its place in that order. Nodes the search did not reach keep kNone.
  std::vector<std::uint64_t> position(n, kNone);
  for (std::size_t i = 0; i < levels.order.size(); ++i) position[levels.order[i]] = i;
  if (position[target] == kNone) return {};
  const auto preds = [&](std::uint64_t x) -> std::span<const std::uint64_t> {
    const std::uint64_t p = position[x];
    if (p == kNone) return {};
    // The list at place p ends at pred_ends[p] and starts where the one before it ended. With ends
    // 0, 1, 3, place 2 covers preds[1] and preds[2], and place 0 starts at 0.
    const std::size_t begin = p == 0 ? 0 : levels.pred_ends[p - 1];
    return std::span<const std::uint64_t>(levels.preds).subspan(begin, levels.pred_ends[p] - begin);
  };
  return enumerate_predecessor_paths(preds, n, source, target);
}

}  // namespace

std::vector<IndexPath> all_shortest_paths_bfs(const qvx_classes::Graph& g, std::uint64_t source, std::uint64_t target) {
  return bfs_paths(g, source, target);
}

std::vector<IndexPath> all_shortest_paths_bfs(const qvx_classes::DiGraph& g, std::uint64_t source,
                                              std::uint64_t target) {
  return bfs_paths(g, source, target);
}

}  // namespace qvx::algo
