/*
 * Assigns each node to its nearest center with a single queue shared by all waves. The center list
 * is first reduced to distinct cells, then every center that is a node is seeded at hop 0, and
 * each node passes its owner on to the neighbours it improves. A final pass in index order fills
 * the cells and the unreachable list.
 */
#include "algorithms/shortest_paths/voronoi_cells.hpp"

#include <limits>
#include <string_view>
#include <unordered_map>

#include "classes/graph_store.hpp"

namespace qvx::algo {

VoronoiCells voronoi_cells_kernel(const qvx_classes::Graph& g, std::span<const std::string> centers) {
  constexpr std::uint64_t kFar = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint32_t kNoOwner = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t n = g.node_count();
  VoronoiCells out;
  // Each list position's cell: the distinct centers in first-occurrence order.
  std::vector<std::uint32_t> cell_of(centers.size());
  {
    std::unordered_map<std::string_view, std::uint32_t> seen;
    seen.reserve(centers.size());
    for (std::size_t p = 0; p < centers.size(); ++p) {
      auto [it, fresh] = seen.emplace(centers[p], static_cast<std::uint32_t>(out.centers.size()));
      if (fresh) out.centers.push_back(centers[p]);
      cell_of[p] = it->second;
    }
  }
  out.members.resize(out.centers.size());
  std::vector<std::uint32_t> owner(n, kNoOwner);  // a cell index
  std::vector<std::uint64_t> hops(n, kFar);
  std::vector<std::uint64_t> queue;
  queue.reserve(n + centers.size());
  for (std::size_t p = 0; p < centers.size(); ++p) {
    const auto i = g.node_table().index_of(centers[p]);
    if (!i) continue;
    owner[*i] = cell_of[p];
    hops[*i] = 0;
    queue.push_back(*i);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint64_t f = queue[head];
    const auto row = g.row_at_position(f);
    if (!row) continue;
    for (std::uint64_t e : *row) {
      // The comparison is strict, so a wave arriving later with an equal count cannot take a node
      // over: at 2 hops from two centers, the owner queued first stays. Only nodes with a finite
      // count are queued, so the + 1 never wraps.
      if (hops[f] + 1 < hops[e]) {
        hops[e] = hops[f] + 1;
        owner[e] = owner[f];
        queue.push_back(e);
      }
    }
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    if (owner[i] == kNoOwner)
      out.unreachable.push_back(i);
    else
      out.members[owner[i]].push_back(i);
  }
  return out;
}

}  // namespace qvx::algo
