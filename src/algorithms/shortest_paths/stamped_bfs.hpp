#pragma once
// The level-by-level search with visit stamps that every multi-source unweighted kernel runs.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "algorithms/common/source_sweeps.hpp"
#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::detail {

// One search from `source` on the scratch: reach(parent, v, level) for every newly reached node
// (the source itself is not reported), level by level, each level's nodes in discovery order and
// each row in row order; nodes at level `cutoff` are not expanded; stops as soon as all n nodes
// (n = the scratch's size) are reached. Begins by advancing the stamp, clearing the stamps only on
// wrap-around.
template <class Reach>
void stamped_bfs(StampedBfsScratch& sc, const CsrPicture& rows, std::uint64_t source,
                 std::optional<std::uint64_t> cutoff, Reach&& reach) {
  const std::uint64_t n = sc.stamps.size();
  if (source >= n || rows.offsets.size() != n + 1) qvx::internal_failure("index out of bounds");
  if (sc.stamp == std::numeric_limits<std::uint32_t>::max()) {
    std::fill(sc.stamps.begin(), sc.stamps.end(), 0);
    sc.stamp = 1;
  } else {
    ++sc.stamp;
  }
  const std::uint32_t cur = sc.stamp;
  sc.current.clear();
  sc.next.clear();
  sc.stamps[source] = cur;
  sc.current.push_back(static_cast<std::uint32_t>(source));
  std::uint64_t reached = 1;
  if ((cutoff && *cutoff == 0) || n < 2) return;
  const std::uint64_t m = rows.targets.size();
  for (std::uint64_t level = 1;; ++level) {
    for (const std::uint32_t u : sc.current) {
      const std::uint64_t b = rows.offsets[u], e = rows.offsets[u + 1];
      if (b > e || e > m) qvx::internal_failure("row offsets out of order");
      for (std::uint64_t k = b; k < e; ++k) {
        const std::uint32_t v = rows.targets[k];
        if (v >= n) qvx::internal_failure("index out of bounds");
        if (sc.stamps[v] == cur) continue;
        sc.stamps[v] = cur;
        reach(u, v, level);
        sc.next.push_back(v);
        if (++reached == n) return;
      }
    }
    sc.current.swap(sc.next);
    sc.next.clear();
    if (sc.current.empty() || (cutoff && level >= *cutoff)) return;
  }
}

}  // namespace qvx::algo::detail
