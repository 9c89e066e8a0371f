// Yen's shortest simple paths over dense indices. The observable orders are those of a search keyed
// by node key: the spur searches settle equal distances by key bytes and candidates of equal cost
// leave in canonical path order, so dense indices change nothing but the cost of the bookkeeping.

#include <algorithm>
#include <limits>
#include <queue>
#include <unordered_set>

#include "algorithms/paths/all_paths.hpp"
#include "algorithms/paths/detail.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct PathHash {
  std::size_t operator()(const IndexPath& p) const noexcept {
    std::uint64_t h = 1469598103934665603ULL;
    for (std::uint64_t x : p) h = (h ^ x) * 1099511628211ULL;
    return static_cast<std::size_t>(h);
  }
};

// The restricted search of one spur node, with scratch reused across searches: distances and
// predecessors are reset through the list of nodes they touched. Every search reads the same rows
// and weights, so they are copied once into one flat run of (weight, neighbour) entries, +inf
// entries left out (no search takes them); the heap entries carry the node's key rank, so that
// comparisons read no other array.
template <class Rows>
class AvoidingSearch {
 public:
  AvoidingSearch(const Rows& rows, std::uint64_t n, std::span<const std::string_view> names, const EdgeWeightFn& weight,
                 bool directed)
      : weight_(weight),
        directed_(directed),
        dist_(n, kInf),
        pred_(n, kNoPred),
        removed_node_(n, 0),
        blocked_from_spur_(n, 0),
        key_rank_(n) {
    if (n >= kNoPred) qvx::internal_failure("node index must be valid");
    // Equal distances settle by key bytes: the keys' ranks, sorted once, stand in for the bytes.
    std::vector<std::uint32_t> by_key(n);
    for (std::uint32_t i = 0; i < n; ++i) by_key[i] = i;
    std::sort(by_key.begin(), by_key.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    for (std::uint32_t r = 0; r < n; ++r) key_rank_[by_key[r]] = r;
    // Each row entry's weight is read once, up front (which also refuses an unusable weight
    // wherever it stands).
    row_begin_.reserve(n + 1);
    for (std::uint64_t u = 0; u < n; ++u) {
      row_begin_.push_back(entries_.size());
      for (const auto v : rows.row(u)) {
        if (v >= n) qvx::internal_failure("adj_indices entries are valid node slots");
        const double wt = weight_ ? weight_(u, static_cast<std::uint64_t>(v)) : 1.0;
        if (wt != kInf) entries_.push_back(RowEntry{wt, static_cast<std::uint32_t>(v)});
      }
    }
    row_begin_.push_back(entries_.size());
  }

  void remove_node(std::uint64_t v) { removed_node_[v] = 1; }
  // Removes the edge from `spur` to v (both directions in an undirected store).
  void remove_spur_edge(std::uint64_t spur, std::uint64_t v) {
    spur_ = static_cast<std::uint32_t>(spur);
    blocked_from_spur_[v] = 1;
    blocked_list_.push_back(static_cast<std::uint32_t>(v));
  }
  void clear_removals(std::span<const std::uint64_t> root) {
    for (std::uint64_t v : root) removed_node_[v] = 0;
    for (std::uint32_t v : blocked_list_) blocked_from_spur_[v] = 0;
    blocked_list_.clear();
    spur_ = kNoPred;
  }

  double weight(std::uint64_t u, std::uint64_t v) const { return weight_ ? weight_(u, v) : 1.0; }

  // The path from `start` to `goal` avoiding the removals, or none. The goal is recognised when it
  // leaves the heap.
  std::optional<IndexPath> run(std::uint64_t start, std::uint64_t goal) {
    std::optional<IndexPath> found;
    const auto s = static_cast<std::uint32_t>(start);
    touch(s);
    dist_[s] = 0.0;
    push({0.0, key_rank_[s], s});
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), After{});
      const Entry top = heap_.back();
      heap_.pop_back();
      const std::uint32_t u = top.node;
      if (u == goal) {
        IndexPath path;
        for (std::uint32_t x = u; x != kNoPred; x = pred_[x]) path.push_back(x);
        std::reverse(path.begin(), path.end());
        found = std::move(path);
        break;
      }
      if (top.dist > dist_[u]) continue;
      const bool at_spur = u == spur_;
      const RowEntry* e = entries_.data() + row_begin_[u];
      const RowEntry* const end = entries_.data() + row_begin_[u + 1];
      for (; e != end; ++e) {
        const std::uint32_t w = e->target;
        if (removed_node_[w]) continue;
        if (spur_ != kNoPred && ((at_spur && blocked_from_spur_[w]) || (!directed_ && w == spur_ && blocked_from_spur_[u])))
          continue;
        const double nd = top.dist + e->weight;
        if (nd < dist_[w]) {
          touch(w);
          dist_[w] = nd;
          pred_[w] = u;
          push({nd, key_rank_[w], w});
        }
      }
    }
    reset();
    return found;
  }

 private:
  static constexpr std::uint32_t kNoPred = 0xFFFFFFFFu;
  struct RowEntry {
    double weight;
    std::uint32_t target;
  };
  struct Entry {
    double dist;
    std::uint32_t rank;
    std::uint32_t node;
  };
  // A max-heap under "after" keeps the least distance, then the least key, on top.
  struct After {
    bool operator()(const Entry& a, const Entry& b) const {
      if (a.dist != b.dist) return a.dist > b.dist;
      return b.rank < a.rank;
    }
  };

  void push(const Entry& e) {
    heap_.push_back(e);
    std::push_heap(heap_.begin(), heap_.end(), After{});
  }
  void touch(std::uint32_t v) {
    if (dist_[v] == kInf && pred_[v] == kNoPred) touched_.push_back(v);
  }
  void reset() {
    for (std::uint32_t v : touched_) {
      dist_[v] = kInf;
      pred_[v] = kNoPred;
    }
    touched_.clear();
    heap_.clear();  // keeps its room for the next search
  }

  const EdgeWeightFn& weight_;
  bool directed_;
  std::vector<double> dist_;
  std::vector<std::uint32_t> pred_;
  std::vector<std::uint8_t> removed_node_;
  std::vector<std::uint8_t> blocked_from_spur_;
  std::vector<std::uint32_t> blocked_list_;
  std::vector<std::uint32_t> touched_;
  std::vector<std::uint32_t> key_rank_;   // position of each node's key in key-byte order
  std::vector<RowEntry> entries_;         // usable row entries, rows in node order
  std::vector<std::size_t> row_begin_;    // n + 1 offsets into entries_
  std::uint32_t spur_ = kNoPred;
  std::vector<Entry> heap_;
};

template <class Store>
std::vector<IndexPath> yen(const Store& g, std::uint64_t source, std::uint64_t target, const EdgeWeightFn& weight,
                           bool directed) {
  const std::uint64_t n = g.node_count();
  const std::vector<std::string_view> names = g.node_table().live_names();
  return detail::with_forward_rows(g, [&](const auto& rows) {
    using Rows = std::remove_cvref_t<decltype(rows)>;
    AvoidingSearch<Rows> search(rows, n, names, weight, directed);
    std::vector<IndexPath> accepted;
    std::optional<IndexPath> first = search.run(source, target);
    if (!first) return accepted;
    std::unordered_set<IndexPath, PathHash> seen;
    seen.insert(*first);
    accepted.push_back(std::move(*first));

    struct Candidate {
      IndexPath path;
      double cost;
    };
    const auto after = [&](const Candidate& a, const Candidate& b) {
      if (a.cost != b.cost) return a.cost > b.cost;
      return canonical_path_less(names, b.path, a.path);
    };
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(after)> candidates(after);

    while (accepted.size() < kShortestSimplePathsLimit) {
      const IndexPath last = accepted.back();
      for (std::size_t i = 0; i + 1 < last.size(); ++i) {
        const std::uint64_t spur = last[i];
        const std::span<const std::uint64_t> root(last.data(), i);
        for (const IndexPath& p : accepted) {
          if (p.size() > i + 1 && std::equal(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(i + 1), last.begin()))
            search.remove_spur_edge(spur, p[i + 1]);
        }
        for (std::uint64_t v : root) search.remove_node(v);
        std::optional<IndexPath> spur_path = search.run(spur, target);
        search.clear_removals(root);
        if (!spur_path) continue;
        IndexPath candidate(root.begin(), root.end());
        candidate.insert(candidate.end(), spur_path->begin(), spur_path->end());
        if (!seen.insert(candidate).second) continue;
        double cost = 0.0;
        for (std::size_t k = 0; k + 1 < candidate.size(); ++k) cost += search.weight(candidate[k], candidate[k + 1]);
        candidates.push({std::move(candidate), cost});
      }
      if (candidates.empty()) break;
      // top() is const; the path is copied out before the pop.
      accepted.push_back(candidates.top().path);
      candidates.pop();
    }
    return accepted;
  });
}

}  // namespace

std::vector<IndexPath> shortest_simple_paths_kernel(const qvx_classes::Graph& g, std::uint64_t source,
                                                    std::uint64_t target, const EdgeWeightFn& weight) {
  return yen(g, source, target, weight, false);
}

std::vector<IndexPath> shortest_simple_paths_directed(const qvx_classes::DiGraph& g, std::uint64_t source,
                                                      std::uint64_t target, const EdgeWeightFn& weight) {
  return yen(g, source, target, weight, true);
}

}  // namespace qvx::algo
