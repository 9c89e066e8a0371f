// The greedy clique and clique removal.

#include <algorithm>
#include <utility>

#include "algorithms/cliques/detail.hpp"
#include "algorithms/cliques/heuristic.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

std::vector<std::uint64_t> max_clique_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::uint64_t> clique;
  if (n == 0) return clique;
  const detail::IndexRows rows(g.node_table(), g.row_table());
  const std::vector<std::uint32_t> rank = detail::key_ranks(g);
  std::uint64_t start = 0;
  for (std::uint64_t i = 1; i < n; ++i)
    if (rows.row(i).size() >= rows.row(start).size()) start = i;
  clique.push_back(start);
  std::vector<std::uint8_t> candidate(n, 0), marked(n, 0);
  std::vector<std::uint64_t> candidates;
  for (const auto x : rows.row(start)) {
    if (x >= n) qvx::internal_failure("adj_indices entries are valid node slots");
    if (x != start && candidate[x] == 0) {
      candidate[x] = 1;
      candidates.push_back(x);
    }
  }
  while (!candidates.empty()) {
    std::uint64_t best = candidates.front();
    std::uint64_t best_count = 0;
    bool first = true;
    for (const std::uint64_t x : candidates) {
      std::uint64_t count = 0;
      for (const auto y : rows.row(x)) count += candidate[y];
      if (first || count > best_count || (count == best_count && rank[x] > rank[best])) {
        best = x;
        best_count = count;
        first = false;
      }
    }
    candidate[best] = 0;
    clique.push_back(best);
    for (const auto y : rows.row(best)) marked[y] = 1;
    std::size_t kept = 0;
    for (const std::uint64_t x : candidates) {
      if (candidate[x] != 0 && marked[x] != 0)
        candidates[kept++] = x;
      else
        candidate[x] = 0;
    }
    candidates.resize(kept);
    for (const auto y : rows.row(best)) marked[y] = 0;
  }
  std::sort(clique.begin(), clique.end(), [&](std::uint64_t a, std::uint64_t b) { return rank[a] < rank[b]; });
  return clique;
}

namespace {

struct CliqueAndSet {
  std::vector<std::uint32_t> clique;
  std::vector<std::uint32_t> independent;
};

// One clique and one independent set of the nodes in `set` (kept in ascending key order, so the
// pivot, the smallest key, is its first member). The set is split in place: pivot, its neighbours
// in the set, then the rest, each part keeping the order; a frame waits on the neighbour part and
// then on the rest, as the two recursive calls would. at[v] is v's place in `set` for every member
// (any value for the other nodes, as long as it lies outside every part's range: n is used).
CliqueAndSet ramsey(const detail::CliqueRows& rows, std::vector<std::uint32_t>& set, std::vector<std::uint64_t>& stamp,
                    std::uint64_t& stamp_now, std::vector<std::size_t>& at) {
  struct Frame {
    std::uint32_t pivot;
    std::size_t rest_begin, rest_end;
    bool neighbours_done;
    CliqueAndSet first;
  };
  std::vector<Frame> stack;
  CliqueAndSet done;
  std::size_t begin = 0, end = set.size();
  for (;;) {
    // Descend along the neighbour parts until a part is empty.
    while (begin < end) {
      const std::uint32_t pivot = set[begin];
      ++stamp_now;
      bool any = false;
      for (const std::uint32_t x : rows.row(pivot)) {
        stamp[x] = stamp_now;
        any = any || (at[x] > begin && at[x] < end);
      }
      // Without neighbours in the part the split is the part itself: no pass over it.
      std::size_t split = begin + 1;
      if (any) {
        const auto mid = std::stable_partition(set.begin() + static_cast<std::ptrdiff_t>(begin + 1),
                                               set.begin() + static_cast<std::ptrdiff_t>(end),
                                               [&](std::uint32_t x) { return stamp[x] == stamp_now; });
        split = static_cast<std::size_t>(mid - set.begin());
        for (std::size_t k = begin + 1; k < end; ++k) at[set[k]] = k;
      }
      stack.push_back({pivot, split, end, false, {}});
      begin += 1;
      end = split;
    }
    done = {};
    // Unwind: a frame whose neighbour part is done starts its rest; one whose rest is done
    // combines both answers.
    for (;;) {
      if (stack.empty()) return done;
      Frame& top = stack.back();
      if (!top.neighbours_done) {
        top.neighbours_done = true;
        top.first = std::move(done);
        begin = top.rest_begin;
        end = top.rest_end;
        break;
      }
      CliqueAndSet& second = done;
      CliqueAndSet& first = top.first;
      first.clique.push_back(top.pivot);
      second.independent.push_back(top.pivot);
      CliqueAndSet combined;
      combined.clique = first.clique.size() < second.clique.size() ? std::move(second.clique) : std::move(first.clique);
      combined.independent = first.independent.size() >= second.independent.size() ? std::move(first.independent)
                                                                                   : std::move(second.independent);
      stack.pop_back();
      done = std::move(combined);
    }
  }
}

}  // namespace

CliqueRemoval clique_removal_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  CliqueRemoval out;
  if (n == 0) return out;
  const detail::CliqueRows rows = detail::clique_rows(g);
  const std::vector<std::uint32_t> rank = detail::key_ranks(g);
  const auto by_key = [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; };
  std::vector<std::uint32_t> remaining(n);
  for (std::uint64_t i = 0; i < n; ++i) remaining[rank[i]] = static_cast<std::uint32_t>(i);
  std::vector<std::uint64_t> stamp(n, 0);
  std::uint64_t stamp_now = 0;
  std::vector<std::uint8_t> removed(n, 0);
  std::vector<std::size_t> at(n, n);
  std::vector<std::uint32_t> best;
  bool have_best = false;
  while (!remaining.empty()) {
    std::vector<std::uint32_t> work(remaining);
    for (std::size_t k = 0; k < work.size(); ++k) at[work[k]] = k;
    CliqueAndSet found = ramsey(rows, work, stamp, stamp_now, at);
    for (const std::uint32_t v : work) at[v] = n;
    // A non-empty set always gives a clique; the smallest key alone keeps every pass moving anyway.
    if (found.clique.empty()) found.clique.push_back(remaining.front());
    std::sort(found.clique.begin(), found.clique.end(), by_key);
    for (const std::uint32_t v : found.clique) {
      removed[v] = 1;
      out.cliques.members.push_back(v);
    }
    out.cliques.offsets.push_back(out.cliques.members.size());
    if (!found.independent.empty() && (!have_best || found.independent.size() >= best.size())) {
      best = std::move(found.independent);
      have_best = true;
    }
    std::erase_if(remaining, [&](std::uint32_t v) { return removed[v] != 0; });
  }
  std::sort(best.begin(), best.end(), by_key);
  out.independent.assign(best.begin(), best.end());
  return out;
}

}  // namespace qvx::algo
