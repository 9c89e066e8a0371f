// The breadth-first layers kernels of the simple stores.

#include "algorithms/traversal/bfs_layers.hpp"

#include <limits>

#include "algorithms/common/node_state_map.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Runs a breadth-first search one whole layer at a time, from all sources at once. Each round
// appends the current frontier to the entries, records where that layer ends, and then gathers the
// unmarked neighbours as the next frontier. Nodes are marked when they are gathered, so each
// belongs to one layer and keeps the first parent that reached it.
template <class Index, class Rows>
BfsLayers layers(const Rows& rows, const qvx_classes::NodeTable& nodes, std::span<const std::string_view> sources,
                 std::uint64_t max_layers) {
  struct Entry {
    Index node;
    Index parent;
  };
  const std::uint64_t n = nodes.live_count();
  NodeStateMap<bool> marked(n, false);
  std::vector<Entry> frontier, next;
  for (std::string_view key : sources) {
    auto i = nodes.index_of(key);
    if (!i || marked.get(*i)) continue;
    marked.set_byte(*i, true);
    frontier.push_back(Entry{static_cast<Index>(*i), static_cast<Index>(*i)});
  }
  BfsLayers out;
  // With max_layers 0 the loop never starts, so not even the sources are reported.
  while (!frontier.empty() && out.ends.size() < max_layers) {
    for (const Entry& e : frontier) out.entries.push_back(TreeEdge{e.parent, e.node});
    out.ends.push_back(out.entries.size());
    // Stops before the last wanted layer is expanded; its neighbours would be gathered only to be
    // thrown away.
    if (out.ends.size() == max_layers) break;
    next.clear();
    for (const Entry& e : frontier) {
      for (const auto entry : rows.row(e.node)) {
        const std::uint64_t v = entry;
        if (v >= n) qvx::internal_failure("index out of bounds");
        if (marked.get(v)) continue;
        marked.set_byte(v, true);
        next.push_back(Entry{static_cast<Index>(v), e.node});
      }
    }
    // Swapping lets both buffers keep their capacity from layer to layer.
    frontier.swap(next);
  }
  return out;
}

}  // namespace

BfsLayers bfs_layers_kernel(const qvx_classes::Graph& g, std::span<const std::string_view> sources,
                            std::uint64_t max_layers) {
  return layers<std::uint64_t>(detail::IndexRows(g.node_table(), g.row_table()), g.node_table(), sources, max_layers);
}

BfsLayers bfs_layers_kernel_directed(const qvx_classes::DiGraph& g, std::span<const std::string_view> sources,
                                     std::uint64_t max_layers) {
  return detail::with_directed_rows(g, false, [&](const auto& rows) {
    // Below this bound every node index fits 32 bits, so the narrowing casts in the search lose
    // nothing and a frontier entry takes 8 bytes instead of 16.
    if (g.node_count() < std::numeric_limits<std::uint32_t>::max())
      return layers<std::uint32_t>(rows, g.node_table(), sources, max_layers);
    return layers<std::uint64_t>(rows, g.node_table(), sources, max_layers);
  });
}

}  // namespace qvx::algo
