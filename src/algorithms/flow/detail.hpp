#pragma once
// What the flow kernels share: the residual network of a store, set up once in canonical key order,
// and the augmenting-path loop over it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/flow/flow.hpp"

namespace qvx::algo::flow_detail {

// A store's network: the residual with its initial capacities, and the two index maps.
struct FlowNetwork {
  IndexedResidual residual;
  std::vector<std::uint64_t> rank_of_dense;
  std::vector<std::uint64_t> dense_of_rank;
  // Every row entry in setup order (node order, then row order) with its arc and capacity; only
  // kept when the flows are to be reported.
  struct Recorded {
    std::uint64_t arc;
    std::uint64_t u;  // dense
    std::uint64_t v;  // dense
    double capacity;
  };
  std::vector<Recorded> recorded;
};

// Sets up `out` from the rows of g (an undirected edge as both its arcs; a directed edge as its arc,
// with a reverse arc that does not exist until flow crosses it, unless the store has the reverse
// edge). The first capacity of a pair wins. Returns the first unusable capacity instead.
// Complexity: O(|V| log |V| + |E| log |E|).
template <class Store>
std::optional<UnusableCapacity> build_network(const Store& g, std::string_view capacity, bool record, FlowNetwork& out);

struct SearchCounters {
  std::uint64_t nodes = 0;
  std::uint64_t arcs = 0;
  std::uint64_t peak = 0;
};

// Augments along shortest paths (first in scan order) until the sink is cut off; the flow value,
// the sum of the augmentations in their order. s != t, both ranks.
// Complexity: O(|V| * |E|^2).
double augment_to_maximum(IndexedResidual& r, std::uint64_t s, std::uint64_t t, SearchCounters& counters);

}  // namespace qvx::algo::flow_detail
