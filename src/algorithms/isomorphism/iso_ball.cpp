// Ball invariants: what colour refinement cannot see on regular graphs. Refinement from degrees
// leaves a regular graph in one class, so the search would try every node of G2 for its first node.
// A node's breadth-first ball holds the short cycles near it (edges inside a layer, nodes with two
// parents), and on random graphs the few nodes near short cycles differ from each other: with these
// as extra start colours, refinement splits the rest as individualising one node would.

#include <cstdint>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"

namespace qvx::algo {

namespace {

using u64 = std::uint64_t;

u64 mix(u64 x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The ball stops at a fixed radius, or before the layer whose rows would take the edges read past
// the budget: both depend only on the ball's shape, so isomorphic nodes stop alike.
constexpr u64 kRadius = 10;
constexpr u64 kInTag = 0x100000000ULL;  // a predecessor edge weighs apart from a successor edge

class Balls {
 public:
  Balls(const IsoSide& s, const std::vector<u64>& colour, u64 budget)
      : s_(s), colour_(colour), budget_(budget), seen_(s.n, 0), dist_(s.n, 0), parents_(s.n, 0), inner_(s.n, 0) {}

  bool cyclic = false;  // some ball so far held a cycle

  u64 of(u64 v) {
    ++stamp_;
    layer_.assign(1, v);
    seen_[v] = stamp_;
    dist_[v] = 0;
    parents_[v] = inner_[v] = 0;
    u64 h = mix(colour_[v]), read = 0;
    for (u64 r = 0; !layer_.empty(); ++r) {
      u64 cost = 0;
      for (u64 w : layer_) cost += row_length(w);
      const bool scan = r < kRadius && read + cost <= budget_;
      if (scan) {
        read += cost;
        next_.clear();
        for (u64 w : layer_) {
          visit(w, r, s_.out_start, s_.out_to, s_.out_count, 1);
          if (s_.directed) visit(w, r, s_.in_start, s_.in_to, s_.in_count, kInTag);
        }
      }
      u64 layer_hash = 0;
      for (u64 w : layer_) layer_hash += mix(colour_[w] ^ mix(parents_[w] ^ mix(scan ? inner_[w] + 1 : 0)));
      h = mix(h ^ mix(layer_hash + layer_.size()));
      if (!scan) break;
      layer_.swap(next_);
    }
    return h;
  }

 private:
  u64 row_length(u64 w) const {
    u64 len = s_.out_start[w + 1] - s_.out_start[w];
    if (s_.directed) len += s_.in_start[w + 1] - s_.in_start[w];
    return len;
  }

  void visit(u64 w, u64 r, const std::vector<u64>& start, const std::vector<u64>& to, const std::vector<u64>& count,
             u64 weight) {
    for (u64 e = start[w]; e < start[w + 1]; ++e) {
      const u64 x = to[e];
      if (x == w) continue;  // loops are in the start colours
      if (seen_[x] != stamp_) {
        seen_[x] = stamp_;
        dist_[x] = r + 1;
        parents_[x] = inner_[x] = 0;
        next_.push_back(x);
      }
      if (dist_[x] == r + 1) {
        if (parents_[x] != 0 || count[e] > 1) cyclic = true;
        parents_[x] += count[e] * weight;
      } else if (dist_[x] == r) {
        cyclic = true;
        inner_[w] += count[e] * weight;
      }
    }
  }

  const IsoSide& s_;
  const std::vector<u64>& colour_;
  const u64 budget_;
  std::vector<u64> seen_, dist_, parents_, inner_, layer_, next_;
  u64 stamp_ = 0;
};

}  // namespace

bool iso_ball_invariants(const IsoSide& a, const IsoSide& b, const IsoColours& colours, u64 min_class, u64 budget,
                         std::vector<u64>& extra) {
  const u64 n = a.n;
  extra.resize(2 * n, 0);
  Balls ba(a, colours.of_a, budget), bb(b, colours.of_b, budget);
  for (u64 v = 0; v < n; ++v) {
    if (colours.size[colours.of_a[v]] >= min_class) extra[v] = mix(extra[v] ^ ba.of(v));
    if (colours.size[colours.of_b[v]] >= min_class) extra[n + v] = mix(extra[n + v] ^ bb.of(v));
  }
  return ba.cyclic || bb.cyclic;
}

}  // namespace qvx::algo
