#pragma once
// The Dijkstra searches of a MultiDiGraph: a path to one target, a length to one target and a
// single-source sweep with an optional cutoff. Each runs either on a shared least-weight adjacency
// (per-node state in the thread's DijkstraScratch: no allocation once warm, nothing hashed in the
// loop) or on the keyed storage itself, reading each relaxed pair's least weight with the strict
// keyed reading; a rejected weight ends that search as not answerable. Both give the same answers.
//
// Heap ties leave in push order (the source is push 1); a popped entry more than 1e-12 above the
// node's distance is stale; a relaxation must improve by more than 1e-12. Lengths carry the exact
// integer sum beside the float while every weight on the path is integral. No Python object is
// touched: the searches run with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_scratch.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "algorithms/shortest_paths/multidigraph_adjacency.hpp"
#include "algorithms/shortest_paths/path_length.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

enum class MultiDiGraphSearchStatus : std::uint8_t { Found, NoPath, NotAnswerable };

struct MultiDiGraphPathOutcome {
  MultiDiGraphSearchStatus status = MultiDiGraphSearchStatus::NoPath;
  std::vector<std::string> path;  // Found: canonical keys, source first
};

struct MultiDiGraphLengthOutcome {
  MultiDiGraphSearchStatus status = MultiDiGraphSearchStatus::NoPath;
  PathLength length;  // Found only
};

// A sweep's settled nodes in settle order, source first (none for an absent source). Node indices
// are positions of the adjacency's `names` for the cached sweep and store slots for the keyed one.
struct MultiDiGraphSweep {
  bool answerable = true;
  SingleSourceSettled settled;
};

// Target searches: an absent source or target gives NoPath; source == target gives [source] (length
// 0, integral) without reading a weight. Complexity: O((V + E) log V) within the target's distance.
MultiDiGraphPathOutcome multidigraph_dijkstra_path_search_cached(const MultiDiGraphWeightedAdjacency& adj,
                                                                 std::string_view source, std::string_view target);
MultiDiGraphPathOutcome multidigraph_dijkstra_path_search(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                                          std::string_view target, std::string_view weight);
MultiDiGraphLengthOutcome multidigraph_dijkstra_length_search_cached(const MultiDiGraphWeightedAdjacency& adj,
                                                                     std::string_view source,
                                                                     std::string_view target);
MultiDiGraphLengthOutcome multidigraph_dijkstra_length_search(const qvx_classes::MultiDiGraph& g,
                                                              std::string_view source, std::string_view target,
                                                              std::string_view weight);

// Sweeps: a present cutoff skips candidates above it (equal passes, NaN skips nothing); the source
// is settled whatever the cutoff. The keyed sweep reads a pair's weight before the cutoff and
// settled tests, so a rejected edge it meets ends it even toward a settled node.
// Complexity: O((V + E) log V) for the part within reach.
MultiDiGraphSweep multidigraph_dijkstra_search_cached(const MultiDiGraphWeightedAdjacency& adj,
                                                      std::string_view source, std::optional<double> cutoff);
MultiDiGraphSweep multidigraph_dijkstra_search(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                               std::string_view weight, std::optional<double> cutoff);

// The thread's scratch as the cached searches left it, for tests.
DijkstraScratchStats dijkstra_scratch_stats() noexcept;

}  // namespace qvx::algo
