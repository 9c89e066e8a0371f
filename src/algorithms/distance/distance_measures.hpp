#pragma once
// The eccentricity family of an undirected, unweighted graph: every node's eccentricity (the
// largest hop distance to a node it reaches) and, from the same run, the diameter, radius, center
// and periphery. One kernel gives all five answers, by a per-source breadth-first sweep or the
// bit-parallel engine with the eccentricity sink, as the engine's gate picks.

#include <cstdint>
#include <string>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/parallel_arm.hpp"
#include "algorithms/distance/bitpar.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct NodeEccentricity {
  std::string name;  // canonical key
  std::uint64_t eccentricity;
};

struct DistanceMeasures {
  std::vector<NodeEccentricity> eccentricities;  // node order
  std::vector<std::string> center;               // name order (bytes unsigned, a proper prefix first)
  std::vector<std::string> periphery;            // name order
  std::uint64_t diameter = 0;                    // 0 without nodes
  std::uint64_t radius = 0;
};

// Counters: nodes reached summed over the sources, row entries scanned, peak frontier. Nodes a
// source cannot reach are ignored, so no connectivity is needed.
// Complexity: O(|V| * (|V| + |E|)) time, O(|V| + |E|) memory.
KernelOutput<DistanceMeasures> distance_measures(const qvx_classes::Graph& g, ParallelArm arm);

// The eccentricity and reached count of every source over the rows by one stamped breadth-first
// search per source, on the calling thread; the counters as above.
// Complexity: O(|V| * (|V| + |E|)).
struct SourceEccentricities {
  std::vector<std::uint64_t> eccentricity;
  std::vector<std::uint64_t> reached;
  std::uint64_t edges_scanned = 0;
  std::uint64_t peak = 0;
};
SourceEccentricities eccentricities_per_source(const CompactRows& rows);

// The same through the engine at width W, sequentially or on the pool.
SourceEccentricities eccentricities_bitpar(const CompactRows& rows, unsigned width, bool pool);

}  // namespace qvx::algo
