// What is folded from the maximal cliques: per-node counts and clique numbers, the clique number,
// and the overlaps that make the maximal-clique graph's edges.

#include <algorithm>

#include "algorithms/cliques/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

std::vector<std::uint64_t> number_of_cliques_kernel(const qvx_classes::Graph& g) {
  std::vector<std::uint64_t> counts(g.node_table().live_count(), 0);
  const CliqueList found = find_cliques_dense(g).value;
  // A clique lists a node once, so each occurrence in the flat member array is one clique and the
  // offsets aren't needed.
  for (const std::uint32_t i : found.members) ++counts[i];
  return counts;
}

std::vector<std::uint64_t> node_clique_number_kernel(const qvx_classes::Graph& g) {
  std::vector<std::uint64_t> best(g.node_table().live_count(), 1);
  const CliqueList found = find_cliques_dense(g).value;
  for (std::size_t k = 0; k < found.size(); ++k)
    for (const std::uint32_t i : found[k]) best[i] = std::max<std::uint64_t>(best[i], found[k].size());
  return best;
}

KernelOutput<std::uint64_t> graph_clique_number_kernel(const qvx_classes::Graph& g) {
  KernelOutput<CliqueList> found = find_cliques_dense(g);
  // Stays 0 when there are no cliques to fold.
  std::uint64_t best = 0;
  for (std::size_t k = 0; k < found.value.size(); ++k) best = std::max<std::uint64_t>(best, found.value[k].size());
  return {best, std::move(found.algorithm), std::move(found.complexity), found.nodes_touched, found.edges_scanned,
          found.queue_peak};
}

// Every member must be below n, as it indexes the mark array unchecked.
std::vector<std::pair<std::uint64_t, std::uint64_t>> clique_overlap_edges(const CliqueList& cliques,
                                                                          std::uint64_t n) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  std::vector<std::uint8_t> member(n, 0);
  // Written as i + 1 < size because size() - 1 would wrap around on an empty list.
  for (std::size_t i = 0; i + 1 < cliques.size(); ++i) {
    // With cliques {0,1}, {1,2}, {3}, i = 0 marks 0 and 1; the second clique hits on 1 and gives
    // (0, 1), the third gives nothing.
    for (const std::uint32_t v : cliques[i]) member[v] = 1;
    for (std::size_t j = i + 1; j < cliques.size(); ++j)
      if (std::any_of(cliques[j].begin(), cliques[j].end(), [&](std::uint32_t v) { return member[v] != 0; }))
        out.emplace_back(i, j);
    // Unmarks just this clique's members, cheaper than refilling n bytes; marks left behind would
    // pair the next clique with ones it doesn't touch.
    for (const std::uint32_t v : cliques[i]) member[v] = 0;
  }
  return out;
}

}  // namespace qvx::algo
