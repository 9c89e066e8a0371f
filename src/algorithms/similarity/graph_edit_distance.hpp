#pragma once
// Exact graph edit distance under unit costs between two simple graphs of one directedness, by
// enumeration of the partial injective maps from g1's nodes to g2's, with every optimal map.

#include <cstdint>
#include <optional>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::similarity {

inline constexpr std::uint64_t kDeleted = ~std::uint64_t{0};

struct GedResult {
  double best = 0.0;  // +inf when no complete map is within the bound
  // Per optimal map, the image of each g1 position (kDeleted for a deleted node), ascending
  // lexicographically with a deletion above every image.
  std::vector<std::vector<std::uint64_t>> optimal;
  // Complete maps evaluated (for measurements of the pruning).
  std::uint64_t evaluated = 0;
};

// `prune`: skip partial maps whose lower bound leaves no completion within 1e-12 of the best or
// within the bound; the result is the same either way.
GedResult ged_assignment_search(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2,
                                std::optional<double> upper_bound, bool prune = true);
GedResult ged_assignment_search_digraph(const qvx_classes::DiGraph& g1, const qvx_classes::DiGraph& g2,
                                        std::optional<double> upper_bound, bool prune = true);

}  // namespace qvx::algo::similarity
