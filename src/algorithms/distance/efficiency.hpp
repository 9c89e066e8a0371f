#pragma once
// Efficiency measures of an undirected graph over hop distances: the global efficiency (the mean
// of 1/d over ordered pairs of distinct nodes, unreachable pairs 0) and the local efficiency (the
// mean over the nodes of the global efficiency of the subgraph their neighbours induce). Every
// float sum runs on the calling thread in a fixed order, so the pool route gives the same bits.
// Pure native code; run with the interpreter lock released.

#include <cstdint>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// One source's search: levels[0] = 1 (the source), levels[d] the nodes first found at distance d.
// The search stops once every node is found; it keeps no count of the entries it read.
struct LevelHistogram {
  std::vector<std::uint64_t> levels;
  std::uint64_t edges_scanned = 0;
  std::uint64_t widest_level = 1;
};
LevelHistogram efficiency_level_histogram(StampedBfsScratch& scratch, const CsrPicture& rows, std::uint64_t source);

// Whether the sources run on the pool: n >= 128 and n x (row entries) >= 262144 (saturating).
bool global_efficiency_uses_pool(std::uint64_t n, std::uint64_t entries) noexcept;

// Counters: n, 0, widest level. Complexity: O(|V| * (|V| + |E|)).
KernelOutput<double> global_efficiency_kernel(const qvx_classes::Graph& g);

// Each neighbour row sorted by canonical key (bytes unsigned, a proper prefix first); sums in
// that order. Counters: n, row entries scanned, widest queue.
// Complexity: O(|V| * d_max * (d_max + |E_sub|)).
KernelOutput<double> local_efficiency_kernel(const qvx_classes::Graph& g);

}  // namespace qvx::algo
