// The match order: breadth-first over each connected part, so every node after a part's first has
// a neighbour placed before it (its candidates are that neighbour's image's row), and within a level
// the nodes most tied to the placed ones come first (they meet the most adjacency tests soonest).

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <queue>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"

namespace qvx::algo {

namespace {

using u64 = std::uint64_t;

struct Entry {
  u64 conn, degree, rarity, node;
};

// The heap's top: most edges to placed nodes, then largest degree, then rarest class, then smallest
// position.
struct Below {
  bool operator()(const Entry& x, const Entry& y) const {
    if (x.conn != y.conn) return x.conn < y.conn;
    if (x.degree != y.degree) return x.degree < y.degree;
    if (x.rarity != y.rarity) return x.rarity > y.rarity;
    return x.node > y.node;
  }
};

}  // namespace

IsoOrder iso_match_order(const IsoSide& a, const IsoColours& colours) {
  const u64 n = a.n;
  IsoOrder out;
  out.node.reserve(n);
  out.root.reserve(n);
  auto degree = [&](u64 v) { return a.deg_out[v] + (a.directed ? a.deg_in[v] : 0); };
  auto rarity = [&](u64 v) { return colours.size[colours.of_a[v]]; };
  std::vector<u64> rank(n);
  std::iota(rank.begin(), rank.end(), u64{0});
  std::sort(rank.begin(), rank.end(), [&](u64 x, u64 y) {
    if (rarity(x) != rarity(y)) return rarity(x) < rarity(y);
    if (degree(x) != degree(y)) return degree(x) > degree(y);
    return x < y;
  });
  constexpr u64 kUnseen = ~u64{0};
  std::vector<u64> level_of(n, kUnseen), conn(n, 0);
  std::vector<std::uint8_t> placed(n, 0);
  std::vector<Entry> storage;
  std::priority_queue<Entry, std::vector<Entry>, Below> heap(Below{}, std::move(storage));
  std::vector<u64> level, next;
  u64 depth_of_level = 0;
  auto entry = [&](u64 v) { return Entry{conn[v], degree(v), rarity(v), v}; };
  auto visit = [&](u64 v, const std::vector<u64>& start, const std::vector<u64>& to) {
    for (u64 e = start[v]; e < start[v + 1]; ++e) {
      const u64 w = to[e];
      if (w == v || placed[w] != 0) continue;
      ++conn[w];
      if (level_of[w] == kUnseen) {
        level_of[w] = depth_of_level + 1;
        next.push_back(w);
      } else if (level_of[w] == depth_of_level) {
        heap.push(entry(w));
      }
    }
  };
  for (u64 r : rank) {
    if (level_of[r] != kUnseen) continue;
    ++depth_of_level;
    level_of[r] = depth_of_level;
    level.assign(1, r);
    bool first = true;
    while (!level.empty()) {
      for (u64 v : level) heap.push(entry(v));
      next.clear();
      while (!heap.empty()) {
        const Entry top = heap.top();
        heap.pop();
        const u64 v = top.node;
        if (placed[v] != 0 || top.conn != conn[v]) continue;  // placed, or an older entry
        placed[v] = 1;
        out.node.push_back(v);
        out.root.push_back(first ? 1 : 0);
        first = false;
        visit(v, a.out_start, a.out_to);
        if (a.directed) visit(v, a.in_start, a.in_to);
      }
      ++depth_of_level;
      level.swap(next);
    }
  }
  return out;
}

}  // namespace qvx::algo
