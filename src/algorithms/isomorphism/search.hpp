#pragma once
// The backtracking search shared by the exact tests and VF2++ (included by isomorphism.hpp). One
// frame per depth holds where its candidates come from and how far it has got, so the depth is
// bounded by memory rather than by the thread's stack.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::algo {

namespace iso_detail {

inline constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

inline bool same_degree(const IsoSide& a, std::uint64_t u, const IsoSide& b, std::uint64_t k) {
  return a.deg_out[u] == b.deg_out[k] && (!a.directed || a.deg_in[u] == b.deg_in[k]);
}

// Mapped neighbours of u (through one row kind) against the used neighbours of k: every edge of u
// to a mapped node must meet as many edges of k to its image, and k may have no further edge to a
// used node. Together over both row kinds this is the full row comparison against every mapped node.
inline bool rows_agree(const std::vector<std::uint64_t>& a_start, const std::vector<std::uint64_t>& a_to,
                       const std::vector<std::uint64_t>& a_count, const std::vector<std::uint64_t>& b_start,
                       const std::vector<std::uint64_t>& b_to, const IsoSide& b, bool outward, std::uint64_t u,
                       std::uint64_t k, const std::vector<std::uint64_t>& image,
                       const std::vector<std::uint64_t>& preimage) {
  std::uint64_t mapped = 0;
  for (std::uint64_t e = a_start[u]; e < a_start[u + 1]; ++e) {
    const std::uint64_t w = a_to[e];
    if (w == u || image[w] == kNone) continue;
    ++mapped;
    const std::uint64_t x = image[w];
    if ((outward ? b.count(k, x) : b.count(x, k)) != a_count[e]) return false;
  }
  std::uint64_t used = 0;
  for (std::uint64_t e = b_start[k]; e < b_start[k + 1]; ++e) {
    const std::uint64_t y = b_to[e];
    if (y != k && preimage[y] != kNone) ++used;
  }
  return mapped == used;
}

inline bool consistent(const IsoSide& a, const IsoSide& b, std::uint64_t u, std::uint64_t k,
                       const std::vector<std::uint64_t>& image, const std::vector<std::uint64_t>& preimage) {
  if (preimage[k] != kNone || !same_degree(a, u, b, k)) return false;
  // Equal degrees and equal adjacency to everything else force equal self-loops in a complete
  // mapping; comparing them here only cuts a dead branch sooner.
  if (a.count(u, u) != b.count(k, k)) return false;
  if (!rows_agree(a.out_start, a.out_to, a.out_count, b.out_start, b.out_to, b, true, u, k, image, preimage))
    return false;
  return !a.directed ||
         rows_agree(a.in_start, a.in_to, a.in_count, b.in_start, b.in_to, b, false, u, k, image, preimage);
}

}  // namespace iso_detail

template <class Each>
void iso_search(const IsoSide& a, const IsoSide& b, const std::vector<std::uint64_t>& order, Each&& each) {
  using iso_detail::kNone;
  const std::uint64_t n = a.n;
  if (b.n != n || order.size() != n) qvx::internal_failure("isomorphism search over unequal sides");
  std::vector<std::uint64_t> image(n, kNone), preimage(n, kNone);
  if (n == 0) {
    each(image);
    return;
  }
  // G2's positions grouped by degree record, ascending within a group: a node without a mapped
  // neighbour draws its candidates from its own group.
  std::vector<std::uint64_t> by_degree(n);
  for (std::uint64_t k = 0; k < n; ++k) by_degree[k] = k;
  auto record_less = [&](std::uint64_t x, std::uint64_t y) {
    const std::uint64_t xi = b.directed ? b.deg_in[x] : 0, yi = b.directed ? b.deg_in[y] : 0;
    if (b.deg_out[x] != b.deg_out[y]) return b.deg_out[x] < b.deg_out[y];
    if (xi != yi) return xi < yi;
    return x < y;
  };
  std::sort(by_degree.begin(), by_degree.end(), record_less);

  struct Frame {
    const std::uint64_t* next;  // the candidates still to try, ascending
    const std::uint64_t* end;
    std::uint64_t taken;  // the candidate now assigned, kNone before the first
  };
  std::vector<Frame> frames(n);

  auto open = [&](std::uint64_t d) {
    const std::uint64_t u = order[d];
    // The group of u's degree record (empty when G2 has none).
    auto lo = std::partition_point(by_degree.begin(), by_degree.end(), [&](std::uint64_t k) {
      if (b.deg_out[k] != a.deg_out[u]) return b.deg_out[k] < a.deg_out[u];
      return b.directed && b.deg_in[k] < a.deg_in[u];
    });
    auto hi = std::partition_point(lo, by_degree.end(), [&](std::uint64_t k) { return iso_detail::same_degree(a, u, b, k); });
    const std::uint64_t* best = by_degree.data() + (lo - by_degree.begin());
    const std::uint64_t* best_end = by_degree.data() + (hi - by_degree.begin());
    // Every consistent candidate is a neighbour of each mapped neighbour's image: take the shortest
    // such row (sorted ascending, so the order is the group's).
    auto consider = [&](const std::vector<std::uint64_t>& a_start, const std::vector<std::uint64_t>& a_to,
                        const std::vector<std::uint64_t>& b_start, const std::vector<std::uint64_t>& b_to) {
      for (std::uint64_t e = a_start[u]; e < a_start[u + 1]; ++e) {
        const std::uint64_t w = a_to[e];
        if (w == u || image[w] == kNone) continue;
        const std::uint64_t x = image[w];
        if (b_start[x + 1] - b_start[x] < static_cast<std::uint64_t>(best_end - best)) {
          best = b_to.data() + b_start[x];
          best_end = b_to.data() + b_start[x + 1];
        }
      }
    };
    if (b.directed) {
      consider(a.out_start, a.out_to, b.in_start, b.in_to);  // u -> w: k -> image(w)
      consider(a.in_start, a.in_to, b.out_start, b.out_to);  // w -> u: image(w) -> k
    } else {
      consider(a.out_start, a.out_to, b.out_start, b.out_to);
    }
    frames[d] = Frame{best, best_end, kNone};
  };

  std::uint64_t depth = 0;
  open(0);
  for (;;) {
    Frame& f = frames[depth];
    const std::uint64_t u = order[depth];
    if (f.taken != kNone) {
      preimage[f.taken] = kNone;
      image[u] = kNone;
      f.taken = kNone;
    }
    while (f.next != f.end && !iso_detail::consistent(a, b, u, *f.next, image, preimage)) ++f.next;
    if (f.next == f.end) {
      if (depth == 0) return;
      --depth;
      continue;
    }
    f.taken = *f.next++;
    image[u] = f.taken;
    preimage[f.taken] = u;
    if (depth + 1 == n) {
      if (!each(image)) return;
      continue;
    }
    ++depth;
    open(depth);
  }
}

}  // namespace qvx::algo
