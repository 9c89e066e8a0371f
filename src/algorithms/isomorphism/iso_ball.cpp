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

// Per node, what one ball walk needs of it, in one place: the walks jump about the graph.
struct Mark {
  u64 seen;  // the walk's stamp times 16 plus the distance (at most kRadius) when reached
  u64 colour;
  u64 parents;
  u64 inner;
};

class Balls {
 public:
  Balls(const IsoSide& s, const std::vector<u64>& colour, u64 budget) : s_(s), budget_(budget), mark_(s.n) {
    for (u64 v = 0; v < s.n; ++v) mark_[v] = Mark{0, colour[v], 0, 0};
  }

  u64 of(u64 v) {
    ++stamp_;
    layer_.assign(1, v);
    mark_[v].seen = stamp_ << 4;
    mark_[v].parents = mark_[v].inner = 0;
    u64 h = mix(mark_[v].colour), read = 0;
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
      for (u64 w : layer_) {
        const Mark& m = mark_[w];
        layer_hash += mix(m.colour * 0x9e3779b97f4a7c15ULL + m.parents * 0xc2b2ae3d27d4eb4fULL + (scan ? m.inner + 1 : 0));
      }
      h = mix(h + layer_hash + layer_.size() * 0x165667b19e3779f9ULL);
      if (!scan) break;
      layer_.swap(next_);
    }
    return h;
  }

  u64 row_length(u64 w) const {
    u64 len = s_.out_start[w + 1] - s_.out_start[w];
    if (s_.directed) len += s_.in_start[w + 1] - s_.in_start[w];
    return len;
  }

 private:

  void visit(u64 w, u64 r, const std::vector<u64>& start, const std::vector<u64>& to, const std::vector<u64>& count,
             u64 weight) {
    const u64 here = (stamp_ << 4) | r, below = here + 1;
    for (u64 e = start[w]; e < start[w + 1]; ++e) {
      const u64 x = to[e];
      if (x == w) continue;  // loops are in the start colours
      Mark& m = mark_[x];
      if ((m.seen >> 4) != stamp_) {
        m.seen = below;
        m.parents = m.inner = 0;
        next_.push_back(x);
      }
      if (m.seen == below)
        m.parents += count[e] * weight;
      else if (m.seen == here)
        mark_[w].inner += count[e] * weight;
    }
  }

  const IsoSide& s_;
  const u64 budget_;
  std::vector<Mark> mark_;
  std::vector<u64> layer_, next_;
  u64 stamp_ = 0;
};

}  // namespace

void iso_ball_invariants(const IsoSide& s, const std::vector<u64>& of, const std::vector<u64>& size, u64 min_class,
                         u64 budget, u64* out) {
  // Nodes of fewer than three neighbours lie on paths and cycles or end them, where refinement and
  // the search's own individualising already see what a small ball holds.
  Balls balls(s, of, budget);
  for (u64 v = 0; v < s.n; ++v)
    if (size[of[v]] >= min_class && balls.row_length(v) >= 3) out[v] = mix(out[v] ^ balls.of(v));
}

}  // namespace qvx::algo
