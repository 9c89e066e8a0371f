#pragma once
// What the flow kernels share: the residual network of a store, set up once in canonical key order,
// and the augmenting-path loop over it.

#include <cstdint>
#include <limits>
#include <memory>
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
// With `ranks` (dense index -> node key rank, node_key_order.hpp) the nodes are not sorted again.
template <class Store>
std::optional<UnusableCapacity> build_network(const Store& g, std::string_view capacity, bool record, FlowNetwork& out,
                                              const std::vector<std::uint32_t>* ranks = nullptr);

// The network of g at its current revision for `capacity`, with every row entry recorded: kept in a
// small process-wide table, stamped as the weight pictures are (the store's node-key rank array and
// its revision, both of which change with every change to the nodes, edges or their attributes),
// so that repeated calls on an unchanged graph skip the setup. A store with node holes, or one on a
// thread that builds no pictures (a projection made for one call), gets a network of its own. On an
// unusable capacity `unusable` is set and null returned; nothing is kept then.
// Complexity: O(1) on a hit, as build_network on a miss.
template <class Store>
std::shared_ptr<const FlowNetwork> shared_network(const Store& g, std::string_view capacity,
                                                  std::optional<UnusableCapacity>& unusable);

struct SearchCounters {
  std::uint64_t nodes = 0;
  std::uint64_t arcs = 0;
  std::uint64_t peak = 0;
};

// Augments along shortest paths (first in scan order) until the sink is cut off, or until the flow
// reaches `limit`; the flow value, the sum of the augmentations in their order. s != t, both ranks.
// With `touched`, every arc whose residual changes is appended to it (once per augmentation), so
// that a caller running many pairs on one network can put back just those.
// Complexity: O(|V| * |E|^2).
double augment_to_maximum(IndexedResidual& r, std::uint64_t s, std::uint64_t t, SearchCounters& counters,
                          double limit = std::numeric_limits<double>::infinity(),
                          std::vector<std::uint64_t>* touched = nullptr);
// The same over the arcs of `shape` with the residuals held apart in `residual` (one per arc of
// `shape`), so that a shared network is searched without being written.
double augment_to_maximum(const IndexedResidual& shape, std::vector<double>& residual, std::uint64_t s,
                          std::uint64_t t, SearchCounters& counters,
                          double limit = std::numeric_limits<double>::infinity(),
                          std::vector<std::uint64_t>* touched = nullptr);

}  // namespace qvx::algo::flow_detail
