#pragma once
// SimRank by dense fixed-point iteration: neighbours for an undirected store, predecessors for a
// directed one. Only pairs p < q are computed, then mirrored.

#include <cstdint>
#include <optional>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::similarity {

struct SimRankParams {
  double importance_factor = 0.9;
  std::uint64_t max_iterations = 100;
  double tolerance = 1e-4;
};

// The final n x n matrix, row-major by position. Refuses with MemoryError, before allocating,
// a graph whose two matrices would not fit.
std::vector<double> simrank_similarity_kernel(const qvx_classes::Graph& g, const SimRankParams& p);
std::vector<double> simrank_similarity_kernel_directed(const qvx_classes::DiGraph& g, const SimRankParams& p);

// The similarity of two positions of an undirected store.
double simrank_pair_similarity(const qvx_classes::Graph& g, std::uint64_t source, std::uint64_t target,
                               const SimRankParams& p);

}  // namespace qvx::algo::similarity
