// Maximum cardinality searches: the chordality test, the chordal cliques and the treewidth.

#include <algorithm>
#include <span>
#include <vector>

#include "algorithms/chordal/chordal.hpp"
#include "algorithms/chordal/weight_buckets.hpp"
#include "algorithms/cliques/detail.hpp"
#include "algorithms/components/components.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// What a search has numbered so far: each node's numbering step and its neighbours numbered
// before it. Two numbered nodes are adjacent exactly when the earlier one is among the later one's
// earlier neighbours, so a set of numbered nodes is tested pair by pair against those short runs
// (marked once per member) instead of against whole rows.
class EarlierNeighbours {
 public:
  explicit EarlierNeighbours(std::uint64_t n) : begin_(n, 0), end_(n, 0), step_(n, kUnnumbered), mark_(n, 0) {}

  template <class Members>
  void number(std::uint64_t v, const Members& earlier) {
    step_[v] = steps_++;
    begin_[v] = runs_.size();
    for (const auto x : earlier)
      if (x != v) runs_.push_back(static_cast<std::uint32_t>(x));
    end_[v] = runs_.size();
  }

  // Every pair of distinct members adjacent; every member numbered.
  template <class Members>
  bool clique(const Members& members) {
    if (members.size() < 2) return true;
    for (const auto a : members) {
      ++stamp_;
      for (std::uint64_t k = begin_[a]; k < end_[a]; ++k) mark_[runs_[k]] = stamp_;
      for (const auto b : members)
        if (step_[b] < step_[a] && mark_[b] != stamp_) return false;
    }
    return true;
  }

 private:
  static constexpr std::uint64_t kUnnumbered = UINT64_MAX;
  std::vector<std::uint64_t> begin_, end_, step_, mark_;
  std::vector<std::uint32_t> runs_;
  std::uint64_t steps_ = 0, stamp_ = 0;
};

bool has_self_loop(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  for (std::uint64_t i = 0; i < n; ++i)
    for (const auto j : rows.row(i))
      if (j == i) return true;
  return false;
}

}  // namespace

bool is_chordal_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n < 4) return true;
  const detail::IndexRows rows(g.node_table(), g.row_table());
  detail::WeightBuckets buckets(n, 0, n);
  std::vector<std::uint64_t> numbered_at(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint32_t v = buckets.pick("highest-weight bucket is non-empty");
    numbered_at[v] = k;
    buckets.number(v);
    for (const auto y : rows.row(v)) {
      if (y >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      if (!buckets.numbered(y)) buckets.raise(y);
    }
  }
  // sigma is the numbering reversed, so L(v) holds the neighbours numbered before v; every L(v)
  // must be a clique. Each edge lies in the L of its later-numbered end (a self-loop in none), so
  // a, b of L(v) with b numbered before a are adjacent exactly when b is in L(a): L(a) is marked
  // once and every such b looked up in the marks.
  std::vector<std::uint64_t> offsets(n + 1, 0);
  for (std::uint64_t v = 0; v < n; ++v)
    for (const auto u : rows.row(v))
      if (numbered_at[u] < numbered_at[v]) ++offsets[v + 1];
  for (std::uint64_t v = 0; v < n; ++v) offsets[v + 1] += offsets[v];
  std::vector<std::uint32_t> earlier(offsets[n]);
  for (std::uint64_t v = 0; v < n; ++v) {
    std::uint64_t at = offsets[v];
    for (const auto u : rows.row(v))
      if (numbered_at[u] < numbered_at[v]) earlier[at++] = static_cast<std::uint32_t>(u);
  }
  const auto run = [&](std::uint64_t v) {
    return std::span<const std::uint32_t>(earlier.data() + offsets[v], offsets[v + 1] - offsets[v]);
  };
  std::vector<std::uint64_t> mark(n, 0);
  std::uint64_t stamp = 0;
  for (std::uint64_t v = 0; v < n; ++v) {
    const auto l = run(v);
    if (l.size() < 2) continue;
    for (const std::uint32_t a : l) {
      ++stamp;
      for (const std::uint32_t x : run(a)) mark[x] = stamp;
      for (const std::uint32_t b : l)
        if (numbered_at[b] < numbered_at[a] && mark[b] != stamp) return false;
    }
  }
  return true;
}

std::optional<CliqueList> chordal_graph_cliques_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const ComponentSearchOf<std::uint64_t> search = component_search_indices(g);
  CliqueList out;
  if (n == 0) return out;
  const detail::CliqueRows rows = detail::clique_rows(g);
  const std::vector<std::uint32_t> rank = detail::key_ranks(g);
  const auto by_key = [&](std::uint64_t a, std::uint64_t b) { return rank[a] < rank[b]; };
  std::vector<std::uint64_t> position(n, 0);
  EarlierNeighbours numbered(n);
  std::vector<std::uint64_t> stamp(n, 0);
  std::uint64_t stamp_now = 0;
  const auto emit = [&](std::vector<std::uint64_t> clique) {
    std::sort(clique.begin(), clique.end(), by_key);
    for (const std::uint64_t v : clique) out.members.push_back(static_cast<std::uint32_t>(v));
    out.offsets.push_back(out.members.size());
  };
  for (const auto& component : search.components) {
    const std::uint64_t m = component.size();
    if (m == 0) continue;
    if (m == 1) {
      emit(component);
      continue;
    }
    std::vector<std::uint64_t> sorted(component);
    std::sort(sorted.begin(), sorted.end(), by_key);
    for (std::uint64_t p = 0; p < m; ++p) position[sorted[p]] = p;
    // Position 0 (the smallest key) is numbered before any pick.
    detail::WeightBuckets buckets(m, 1, m);
    buckets.number(0);
    numbered.number(sorted[0], std::vector<std::uint64_t>{});
    for (const std::uint32_t x : rows.row(sorted[0]))
      if (!buckets.numbered(position[x])) buckets.raise(position[x]);
    std::vector<std::uint64_t> clique{sorted[0]};
    std::vector<std::uint64_t> next;
    for (std::uint64_t step = 1; step < m; ++step) {
      const std::uint32_t p = buckets.pick("highest-weight bucket is non-empty");
      if (!numbered.clique(clique)) return std::nullopt;
      const std::uint64_t v = sorted[p];
      next.clear();
      ++stamp_now;
      for (const std::uint32_t x : rows.row(v))
        if (buckets.numbered(position[x])) {
          next.push_back(x);
          stamp[x] = stamp_now;
        }
      next.push_back(v);
      stamp[v] = stamp_now;
      const bool grows = next.size() >= clique.size() &&
                         std::all_of(clique.begin(), clique.end(), [&](std::uint64_t u) { return stamp[u] == stamp_now; });
      if (!grows) emit(clique);
      clique.swap(next);
      buckets.number(p);
      numbered.number(v, clique);
      for (const std::uint32_t x : rows.row(v))
        if (!buckets.numbered(position[x])) buckets.raise(position[x]);
    }
    // The last candidate is tested like every other: a cycle without chord may fail only here.
    if (!numbered.clique(clique)) return std::nullopt;
    emit(clique);
  }
  return out;
}

std::optional<std::uint64_t> chordal_graph_treewidth_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0 || has_self_loop(g)) return std::nullopt;
  const detail::CliqueRows rows = detail::clique_rows(g);
  detail::WeightBuckets buckets(n, 0, n + 1);
  std::uint64_t best = 0;
  std::vector<std::uint32_t> earlier;
  EarlierNeighbours numbered(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint32_t v = buckets.pick("non-empty bucket");
    buckets.number(v);
    earlier.clear();
    for (const std::uint32_t x : rows.row(v))
      if (buckets.numbered(x) && x != v) earlier.push_back(x);
    if (!numbered.clique(earlier)) return std::nullopt;
    numbered.number(v, earlier);
    best = std::max<std::uint64_t>(best, earlier.size() + 1);
    for (const std::uint32_t x : rows.row(v))
      if (!buckets.numbered(x)) buckets.raise(x);
  }
  return best == 0 ? 0 : best - 1;
}

}  // namespace qvx::algo
