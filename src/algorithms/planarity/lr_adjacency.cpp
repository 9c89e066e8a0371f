// The simple adjacency of the left-right test, rebuilt in place.

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

void LrAdjacency::assign(std::uint64_t nodes, std::span<const qvx_classes::DensePair> pairs) {
  const std::uint64_t count = pairs.size();
  if (nodes > kLrMaxEntries || count > kLrMaxEntries / 2)
    qvx::throw_error(qvx::ErrorKind::Memory, "graph too large for the planarity test");
  n = nodes;
  // A pair is taken when its {min, max} was not taken before: the pairs are grouped by their
  // smaller end (stable), and a stamp per larger end finds repeats within a group.
  fill_.assign(n + 1, 0);
  for (const auto& p : pairs) {
    if (p.u >= n || p.v >= n) qvx::internal_failure("index out of bounds");
    if (p.u != p.v) ++fill_[std::min(p.u, p.v) + 1];
  }
  for (std::uint64_t i = 1; i <= n; ++i) fill_[i] += fill_[i - 1];
  order_.resize(fill_[n]);
  for (std::uint64_t i = 0; i < count; ++i)
    if (pairs[i].u != pairs[i].v) order_[fill_[std::min(pairs[i].u, pairs[i].v)]++] = static_cast<LrId>(i);
  kept_.assign(count, 0);
  stamp_.assign(n, kLrNone);
  for (const std::uint64_t i : order_) {
    const std::uint64_t lo = std::min(pairs[i].u, pairs[i].v), hi = std::max(pairs[i].u, pairs[i].v);
    if (stamp_[hi] == lo) continue;
    stamp_[hi] = static_cast<LrId>(lo);
    kept_[i] = 1;
  }
  // Rows in CSR form, each edge appended to both ends in pair order.
  start.assign(n + 1, 0);
  for (std::uint64_t i = 0; i < count; ++i)
    if (kept_[i]) {
      ++start[pairs[i].u + 1];
      ++start[pairs[i].v + 1];
    }
  for (std::uint64_t i = 1; i <= n; ++i) start[i] += start[i - 1];
  to.resize(start[n]);
  twin.resize(start[n]);
  fill_.assign(start.begin(), start.end() - 1);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!kept_[i]) continue;
    const std::uint64_t u = pairs[i].u, v = pairs[i].v;
    const std::uint64_t pu = fill_[u]++, pv = fill_[v]++;
    to[pu] = static_cast<LrId>(v);
    to[pv] = static_cast<LrId>(u);
    twin[pu] = static_cast<LrId>(pv);
    twin[pv] = static_cast<LrId>(pu);
  }
}

void LrConflictPair::swap_sides() noexcept {
  std::swap(left_low, right_low);
  std::swap(left_high, right_high);
}

}  // namespace qvx::algo
