#pragma once
// Node weights read from a node attribute, for the kernels that weigh nodes (the weighted vertex
// cover, the maximum-weight clique). A missing attribute weighs 1.0; booleans, numbers and numeric
// text count as the number they stand for, negatives, zero, infinities and NaN included. Text that
// is no number and a nested map are no weight: the first such node is reported, so that the entry
// point refuses it instead of reading a substitute.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct NodeWeights {
  std::vector<double> values;            // by dense index; complete only without `unusable`
  std::optional<std::uint64_t> unusable;  // dense index of the first node whose value is no weight
};

// Without a name every node weighs 1.0. Complexity: O(n) attribute lookups.
NodeWeights read_node_weights(const qvx_classes::Graph& g, std::optional<std::string_view> name);

}  // namespace qvx::algo
