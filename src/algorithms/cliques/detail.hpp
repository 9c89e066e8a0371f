#pragma once
// What the clique kernels share: the neighbour sets as sorted rows without self-loops, each node's
// rank in key byte order, and the pivoting Bron-Kerbosch search on an explicit stack.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "algorithms/cliques/cliques.hpp"

namespace qvx::algo::detail {

// N(i) for every dense index: distinct neighbours other than i, ascending.
struct CliqueRows {
  std::vector<std::uint64_t> offsets;  // n + 1
  std::vector<std::uint32_t> targets;
  std::uint64_t row_entries = 0;  // the store's row lengths added up, self-loops included
  std::span<const std::uint32_t> row(std::uint64_t i) const noexcept {
    return {targets.data() + offsets[i], targets.data() + offsets[i + 1]};
  }
  std::uint64_t size(std::uint64_t i) const noexcept { return offsets[i + 1] - offsets[i]; }
  bool adjacent(std::uint64_t i, std::uint32_t j) const noexcept {
    const auto r = row(i);
    return std::binary_search(r.begin(), r.end(), j);
  }
};

// Complexity: O(n + row entries * log degree).
CliqueRows clique_rows(const qvx_classes::Graph& g);

// rank[i]: node i's position among the nodes sorted by key bytes. Complexity: O(n log n) comparisons.
std::vector<std::uint32_t> key_ranks(const qvx_classes::Graph& g);

// Hands every maximal clique (its members in no fixed order) to on_clique; returns the most frames
// that were on the work stack at once (0 for n = 0).
// Complexity: O(3^(n/3)) frames.
std::uint64_t each_maximal_clique(const CliqueRows& rows, std::uint64_t n,
                                  const std::function<void(const DenseClique&)>& on_clique);

// The cliques (dense indices) sorted member by member by rank, a clique that runs out first being
// the smaller; with `members_by_rank` each clique's members are put in rank order first, else they
// keep their order. Complexity: O(k log k) clique comparisons.
CliqueList sort_cliques_by_rank(const CliqueList& cliques, const std::vector<std::uint32_t>& rank,
                                bool members_by_rank);

}  // namespace qvx::algo::detail
