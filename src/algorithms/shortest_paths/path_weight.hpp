#pragma once
// Totals of an edge attribute along a node path given by the caller, over the simple stores (a
// multigraph is read through its minimum-weight projection by the caller).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::runtime {
class AttrMap;
}

namespace qvx::algo {

// The weight of one path step, the stored value as it is: absent 1.0, a boolean 1.0 or 0.0, an
// integer, a float (negatives and infinities included) or a numeric text; none (refused) for NaN,
// a text that does not parse and a nested map.
std::optional<double> path_step_weight(const qvx::runtime::AttrMap& attrs, std::string_view weight) noexcept;

enum class PathWeightStatus : std::uint8_t {
  Total,        // `total` holds the sum
  MissingEdge,  // a node of the path is not in the store, or a step has no edge
  Refused,      // the weight of step `step` (keys[step] to keys[step + 1]) was refused
};

struct PathWeightOutcome {
  PathWeightStatus status = PathWeightStatus::Total;
  double total = 0.0;
  std::size_t step = 0;
};

// The float total over consecutive pairs, left to right; a path of fewer than two keys weighs 0.0.
// Undirected: the edge between the two keys; directed: the edge from the first to the second. A
// missing edge anywhere wins over a refused weight (no partial total either way).
// Complexity: O(k) edge lookups for k keys.
PathWeightOutcome path_weight_kernel(const qvx_classes::Graph& g, const std::vector<std::string>& keys,
                                     std::string_view weight);
PathWeightOutcome path_weight_kernel_directed(const qvx_classes::DiGraph& g, const std::vector<std::string>& keys,
                                              std::string_view weight);

// The exact total of a path of dense node values, each of which must be the dense index of the node
// whose key is that same integer. An int while every weight is an int, a float from the first float
// on (the exact sum so far converted once). None for anything it cannot total exactly: a value
// whose node is elsewhere, a missing edge or weight, a boolean, text or map weight, an int sum past
// the signed 64-bit range.
struct IntPathWeight {
  bool is_float = false;
  std::int64_t exact = 0;
  double total = 0.0;
};
// Complexity: O(k) edge lookups by position for k values.
std::optional<IntPathWeight> int_path_weight_kernel(const qvx_classes::Graph& g, const std::vector<std::uint64_t>& path,
                                                    std::string_view weight);
std::optional<IntPathWeight> int_path_weight_kernel_directed(const qvx_classes::DiGraph& g,
                                                             const std::vector<std::uint64_t>& path,
                                                             std::string_view weight);

}  // namespace qvx::algo
