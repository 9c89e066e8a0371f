#pragma once
// The two-ended breadth-first search behind the reachability tests and the multigraph hop count:
// one fringe grows from each end a whole level at a time, the smaller fringe first (the forward
// one on a tie), and the first neighbour already seen by the other side ends the search. Levels
// are expanded whole, so every node the other side has seen when the ends meet lies on its current
// level, and forward level + 1 + backward level is the hop count.

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::algo::detail {

// The hop count from s to t (n nodes, s and t below n) walking `forward` rows from s and
// `backward` rows from t (the same rows for an undirected store); none when they never meet.
// Complexity: O(n + m) time, two bytes per node.
template <class ForwardRows, class BackwardRows>
std::optional<std::uint64_t> two_ended_hops(std::uint64_t n, std::uint64_t s, std::uint64_t t,
                                            const ForwardRows& forward, const BackwardRows& backward) {
  if (s == t) return 0;
  std::vector<std::uint8_t> seen_fwd(n, 0), seen_bwd(n, 0);
  seen_fwd[s] = 1;
  seen_bwd[t] = 1;
  std::vector<std::uint64_t> fwd{s}, bwd{t}, next;
  std::uint64_t level_fwd = 0, level_bwd = 0;
  auto expand = [&](std::vector<std::uint64_t>& frontier, std::vector<std::uint8_t>& mine,
                    const std::vector<std::uint8_t>& other, const auto& rows) -> bool {
    next.clear();
    for (const std::uint64_t u : frontier) {
      for (const std::uint64_t v : rows.row(u)) {
        if (v >= n) qvx::internal_failure("index out of bounds");
        if (other[v] != 0) return true;
        if (mine[v] != 0) continue;
        mine[v] = 1;
        next.push_back(v);
      }
    }
    frontier.swap(next);
    return false;
  };
  for (;;) {
    if (bwd.size() < fwd.size()) {
      if (expand(bwd, seen_bwd, seen_fwd, backward)) return level_fwd + level_bwd + 1;
      ++level_bwd;
      if (bwd.empty()) return std::nullopt;
    } else {
      if (expand(fwd, seen_fwd, seen_bwd, forward)) return level_fwd + level_bwd + 1;
      ++level_fwd;
      if (fwd.empty()) return std::nullopt;
    }
  }
}

}  // namespace qvx::algo::detail
