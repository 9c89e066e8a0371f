#pragma once
// What the community kernels share: communities of dense positions put in canonical key order.

#include <cstdint>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo::community {

// Members of every community ascending by key bytes (a proper prefix first), then the communities
// by their first members. Complexity: O(members log members) key comparisons.
void sort_communities_by_key(const qvx_classes::Graph& g, std::vector<std::vector<std::uint64_t>>& communities);

}  // namespace qvx::algo::community
