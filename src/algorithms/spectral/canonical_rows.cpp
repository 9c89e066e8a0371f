/*
 * Renumbers a store's nodes by the byte order of their names and rewrites its forward rows in that
 * numbering, each row ascending. The result therefore does not depend on the order in which nodes
 * or edges were added. One template serves both store types.
 */
#include <algorithm>
#include <numeric>
#include <string_view>

#include "algorithms/shortest_paths/forward_rows.hpp"
#include "algorithms/spectral/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::detail {

namespace {

template <class Store>
CanonicalRows build(const Store& g) {
  CanonicalRows c;
  const std::vector<std::string_view> names = g.node_table().live_names();
  const std::size_t n = names.size();
  // Positions are held in 32 bits from here on, including the loop counters compared with n.
  if (n >= std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("node count beyond 32-bit indices");
  c.order.resize(n);
  std::iota(c.order.begin(), c.order.end(), 0u);
  // string_view compares bytes as unsigned chars, a proper prefix first; names are unique.
  std::sort(c.order.begin(), c.order.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  c.rank.resize(n);
  // The inverse of order: names c, a, b give order {1, 2, 0} and rank {2, 0, 1}.
  for (std::uint32_t k = 0; k < n; ++k) c.rank[c.order[k]] = k;

  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> targets;
  walk_forward_rows(g, offsets, targets);
  c.offsets.reserve(n + 1);
  c.offsets.push_back(0);
  c.targets.reserve(targets.size());
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t d = c.order[k];
    const std::size_t begin = c.targets.size();
    for (std::uint32_t e = offsets[d]; e < offsets[d + 1]; ++e) c.targets.push_back(c.rank[targets[e]]);
    // Mapping targets to ranks can disturb their order, so the row just appended is sorted.
    // Starting at begin leaves the finished rows before it untouched.
    std::sort(c.targets.begin() + static_cast<std::ptrdiff_t>(begin), c.targets.end());
    c.offsets.push_back(static_cast<std::uint32_t>(c.targets.size()));
  }
  return c;
}

}  // namespace

CanonicalRows canonical_rows(const qvx_classes::Graph& g) { return build(g); }
CanonicalRows canonical_rows(const qvx_classes::DiGraph& g) { return build(g); }

}  // namespace qvx::algo::detail
