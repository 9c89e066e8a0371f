#pragma once
// The edge-walk cycle search, generic over its rows: per position a row of (head, identity) entries
// in row order. Directed rows list each edge once, so their identity is never needed; undirected
// rows list an edge at both ends, the same identity at each.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "algorithms/cycles/cycles.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::cycles_detail {

// Rows copied flat, with a key and (undirected) an edge identity per entry.
struct WalkRows {
  std::vector<std::uint64_t> offsets{0};
  std::vector<std::uint64_t> heads;
  std::vector<std::uint64_t> keys;  // empty: every key is 0
  std::vector<std::uint64_t> ids;   // empty: directed
  std::uint64_t id_count = 0;
  std::uint64_t nodes() const noexcept { return offsets.size() - 1; }
};

// Rows given per position as blocks (neighbour, keys of the pair in key order); identities are
// assigned at the block's earlier end and found again at the later end by a mark per neighbour,
// with no hashing. Complexity: O(n + entries).
template <class ForEachBlock>
WalkRows undirected_walk_rows(std::uint64_t n, ForEachBlock&& blocks) {
  WalkRows r;
  r.offsets.assign(n + 1, 0);
  // later[w]: blocks (u, w) with u < w, as (u, first id), listed when u is scanned.
  std::vector<std::uint64_t> later_count(n + 1, 0);
  for (std::uint64_t u = 0; u < n; ++u)
    blocks(u, [&](std::uint64_t w, std::uint64_t, std::span<const std::uint64_t> ks) {
      if (w >= n) qvx::internal_failure("index out of bounds");
      r.offsets[u + 1] += ks.size();
      if (w > u) ++later_count[w + 1];
    });
  for (std::uint64_t u = 0; u < n; ++u) {
    r.offsets[u + 1] += r.offsets[u];
    later_count[u + 1] += later_count[u];
  }
  r.heads.resize(r.offsets[n]);
  r.keys.resize(r.offsets[n]);
  r.ids.resize(r.offsets[n]);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> later(later_count[n]);
  std::vector<std::uint64_t> later_fill(later_count.begin(), later_count.end() - 1);
  std::vector<std::uint64_t> mark(n, 0);
  std::uint64_t next = 0;
  for (std::uint64_t u = 0; u < n; ++u) {
    for (std::uint64_t j = later_count[u]; j < later_count[u + 1]; ++j) mark[later[j].first] = later[j].second;
    std::uint64_t at = r.offsets[u];
    blocks(u, [&](std::uint64_t w, std::uint64_t, std::span<const std::uint64_t> ks) {
      std::uint64_t first = 0;
      if (w >= u) {
        first = next;
        next += ks.size();
        if (w > u) later[later_fill[w]++] = {u, first};
      } else {
        first = mark[w];
      }
      for (std::size_t t = 0; t < ks.size(); ++t, ++at) {
        r.heads[at] = w;
        r.keys[at] = ks[t];
        r.ids[at] = first + t;
      }
    });
  }
  r.id_count = next;
  return r;
}

// Per-start membership by stamp: a node is in the set when its stamp is the current one, so a
// fresh set costs one increment.
class StampSet {
 public:
  explicit StampSet(std::uint64_t n) : stamp_(n, 0) {}
  void clear() noexcept { ++current_; }
  bool contains(std::uint64_t i) const noexcept { return stamp_[i] == current_; }
  void insert(std::uint64_t i) noexcept { stamp_[i] = current_; }
  void erase(std::uint64_t i) noexcept { stamp_[i] = 0; }

 private:
  std::vector<std::uint64_t> stamp_;
  std::uint64_t current_ = 1;
};

// The search: starts in node order, a walk per start over edges not yet walked from it, and the
// path of the walk kept as the edge list and its active heads. `row(v)` gives v's heads, `key_at`
// and `id_at` the key and the identity of v's entry i (id_at only when `undirected`).
template <class Rows>
std::optional<WalkedCycle> edge_walk_search(const Rows& rows, std::uint64_t n, std::uint64_t id_count,
                                            bool undirected) {
  std::vector<std::uint8_t> explored(n, 0);
  StampSet seen(n), active(n), visited(n), walked(undirected ? id_count : 0);
  std::vector<std::uint64_t> next_index(n, 0);
  std::vector<std::uint64_t> seen_list;
  std::vector<std::uint64_t> stack;
  WalkedCycle edges;
  for (std::uint64_t s = 0; s < n; ++s) {
    if (explored[s] != 0) continue;
    seen.clear();
    active.clear();
    visited.clear();
    if (undirected) walked.clear();
    seen_list.assign(1, s);
    seen.insert(s);
    active.insert(s);
    std::optional<std::uint64_t> previous_head;
    stack.assign(1, s);
    edges.clear();
    while (!stack.empty()) {
      const std::uint64_t v = stack.back();
      if (!visited.contains(v)) {
        visited.insert(v);
        next_index[v] = 0;
      }
      const auto row = rows.row(v);
      const std::uint64_t i = next_index[v];
      if (i >= row.size()) {
        stack.pop_back();
        continue;
      }
      const std::uint64_t w = row[i];
      if (w >= n) qvx::internal_failure("index out of bounds");
      next_index[v] = i + 1;
      if (undirected) {
        const std::uint64_t id = rows.id_at(v, i);
        if (walked.contains(id)) continue;
        walked.insert(id);
      }
      // An explored node leads only to explored nodes, none on a cycle: walking it again from every
      // later start would make the search quadratic and could add nothing.
      if (explored[w] != 0) continue;
      stack.push_back(w);
      if (previous_head && v != *previous_head) {
        // Backtracked: drop the path's edges back to the last one that ends at v.
        while (true) {
          if (edges.empty()) {
            active.clear();
            active.insert(v);
            break;
          }
          active.erase(edges.back().head);
          edges.pop_back();
          if (!edges.empty() && edges.back().head == v) break;
        }
      }
      edges.push_back(WalkedEdge{v, w, rows.key_at(v, i)});
      if (active.contains(w)) {
        std::size_t first = 0;
        while (edges[first].tail != w) ++first;
        return WalkedCycle(edges.begin() + static_cast<std::ptrdiff_t>(first), edges.end());
      }
      seen.insert(w);
      seen_list.push_back(w);
      active.insert(w);
      previous_head = w;
    }
    for (const std::uint64_t x : seen_list) explored[x] = 1;
  }
  return std::nullopt;
}

// WalkRows as the search reads them.
struct FlatWalkRows {
  const WalkRows& r;
  std::span<const std::uint64_t> row(std::uint64_t v) const {
    return {r.heads.data() + r.offsets[v], r.heads.data() + r.offsets[v + 1]};
  }
  std::uint64_t key_at(std::uint64_t v, std::uint64_t i) const { return r.keys.empty() ? 0 : r.keys[r.offsets[v] + i]; }
  std::uint64_t id_at(std::uint64_t v, std::uint64_t i) const { return r.ids[r.offsets[v] + i]; }
};

}  // namespace qvx::algo::cycles_detail
