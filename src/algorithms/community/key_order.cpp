// Communities of dense positions in canonical key order.

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "algorithms/community/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::community {

void sort_communities_by_key(const qvx_classes::Graph& g, std::vector<std::vector<std::uint64_t>>& communities) {
  const std::vector<std::string_view> names = g.node_table().live_names();
  // std::string_view compares bytes as unsigned chars, the shorter first on a common prefix.
  auto by_key = [&](std::uint64_t x, std::uint64_t y) { return names[x] < names[y]; };
  for (auto& c : communities) std::sort(c.begin(), c.end(), by_key);
  std::stable_sort(communities.begin(), communities.end(),
                   [&](const auto& x, const auto& y) { return by_key(x.front(), y.front()); });
}

}  // namespace qvx::algo::community
