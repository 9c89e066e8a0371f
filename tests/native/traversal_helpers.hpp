#pragma once
// What the traversal kernel tests share: tree edges by name, and the four stores given the same
// random insertions (and, half the time, the removal of one node, which leaves a hole), on which
// every kernel is compared with a search by names.

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx_test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

template <class Table>
Pairs named(const Table& nodes, const qvx::algo::TreeEdges& edges) {
  Pairs out;
  for (const auto& [p, c] : qvx::algo::tree_edge_names(nodes, edges)) out.emplace_back(p, c);
  return out;
}

// Stores from edge lists (and nodes added first, in order).
inline qvx_classes::Graph graph_of(const Pairs& edges, const std::vector<std::string>& nodes = {}) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& n : nodes) g.add_node(n, {});
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}
inline qvx_classes::DiGraph digraph_of(const Pairs& edges) {
  qvx_classes::DiGraph g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& [u, v] : edges) g.add_edge(u, v, {});
  return g;
}

struct FourStores {
  qvx_classes::Graph g{qvx::runtime::CompatibilityMode::strict};
  qvx_classes::DiGraph d{qvx::runtime::CompatibilityMode::strict};
  qvx_classes::MultiGraph mg{qvx::runtime::CompatibilityMode::strict};
  qvx_classes::MultiDiGraph md{qvx::runtime::CompatibilityMode::strict};

  // `nodes` random names first (when positive), then m random edges between names below n.
  static FourStores random(std::mt19937_64& rng, int n, int m, int nodes = 0) {
    FourStores s;
    for (int i = 0; i < nodes; ++i) {
      const std::string x = std::to_string(rng() % n);
      s.g.add_node(x, {});
      s.d.add_node(x, {});
      (void)s.mg.add_node(x, {});
      s.md.add_node(x, {});
    }
    for (int i = 0; i < m; ++i) {
      const std::string u = std::to_string(rng() % n), v = std::to_string(rng() % n);
      s.g.add_edge(u, v, {});
      s.d.add_edge(u, v, {});
      (void)s.mg.add_edge(u, v, std::nullopt, {});
      s.md.add_edge(u, v, std::nullopt, {});
    }
    if (rng() % 2 == 0) {
      const std::string gone = std::to_string(rng() % n);
      s.g.remove_node(gone);
      s.d.remove_node(gone);
      s.mg.remove_node(gone);
      s.md.remove_node(gone);
    }
    return s;
  }
};

}  // namespace qvx_test
