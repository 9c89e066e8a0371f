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
// predecessors are reset through the list of nodes they touched.
template <class Rows>
class AvoidingSearch {
 public:
  AvoidingSearch(const Rows& rows, std::uint64_t n, std::span<const std::string_view> names, const EdgeWeightFn& weight,
                 bool directed)
      : rows_(rows),
        n_(n),
        weight_(weight),
        directed_(directed),
        dist_(n, kInf),
        pred_(n, kNoPred),
        removed_node_(n, 0),
        blocked_from_spur_(n, 0),
        key_rank_(n) {
    // Equal distances settle by key bytes: the keys' ranks, sorted once, stand in for the bytes.
    std::vector<std::uint64_t> by_key(n);
    for (std::uint64_t i = 0; i < n; ++i) by_key[i] = i;
    std::sort(by_key.begin(), by_key.end(), [&](std::uint64_t a, std::uint64_t b) { return names[a] < names[b]; });
    for (std::uint64_t r = 0; r < n; ++r) key_rank_[by_key[r]] = r;
    // Every search reads the same weights: each row entry's weight is read once, up front (which
    // also refuses an unusable weight wherever it stands).
    if (!weight_) return;
    row_weight_begin_.reserve(n + 1);
    for (std::uint64_t u = 0; u < n; ++u) {
      row_weight_begin_.push_back(row_weights_.size());
      for (const auto v : rows_.row(u)) row_weights_.push_back(weight_(u, static_cast<std::uint64_t>(v)));
    }
    row_weight_begin_.push_back(row_weights_.size());
  }

  void remove_node(std::uint64_t v) { removed_node_[v] = 1; }
  // Removes the edge from `spur` to v (both directions in an undirected store).
  void remove_spur_edge(std::uint64_t spur, std::uint64_t v) {
    spur_ = spur;
    blocked_from_spur_[v] = 1;
    blocked_list_.push_back(v);
  }
  void clear_removals(std::span<const std::uint64_t> root) {
    for (std::uint64_t v : root) removed_node_[v] = 0;
    for (std::uint64_t v : blocked_list_) blocked_from_spur_[v] = 0;
    blocked_list_.clear();
    spur_ = kNoPred;
  }

  double weight(std::uint64_t u, std::uint64_t v) const { return weight_ ? weight_(u, v) : 1.0; }

  // The path from `start` to `goal` avoiding the removals, or none. The goal is recognised when it
  // leaves the heap.
  std::optional<IndexPath> run(std::uint64_t start, std::uint64_t goal) {
    std::optional<IndexPath> found;
    touch(start);
    dist_[start] = 0.0;
    heap_.push({0.0, start});
    while (!heap_.empty()) {
      const Entry top = heap_.top();
      heap_.pop();
      const std::uint64_t u = top.node;
      if (u == goal) {
        IndexPath path;
        for (std::uint64_t x = goal; x != kNoPred; x = pred_[x]) path.push_back(x);
        std::reverse(path.begin(), path.end());
        found = std::move(path);
        break;
      }
      if (top.dist > dist_[u]) continue;
      const auto row = rows_.row(u);
      for (std::size_t k = 0; k < row.size(); ++k) {
        const std::uint64_t w = row[k];
        if (w >= n_) qvx::internal_failure("adj_indices entries are valid node slots");
        if (removed_node_[w] || blocked(u, w)) continue;
        const double wt = weight_ ? row_weights_[row_weight_begin_[u] + k] : 1.0;
        if (wt == kInf) continue;
        const double nd = top.dist + wt;
        if (nd < dist_[w]) {
          touch(w);
          dist_[w] = nd;
          pred_[w] = u;
          heap_.push({nd, w});
        }
      }
    }
    reset();
    return found;
  }

 private:
  static constexpr std::uint64_t kNoPred = std::numeric_limits<std::uint64_t>::max();
  struct Entry {
    double dist;
    std::uint64_t node;
  };
  struct After {
    const std::vector<std::uint64_t>* rank;
    // priority_queue keeps the greatest on top: "after" puts the least distance, then the least
    // key, on top.
    bool operator()(const Entry& a, const Entry& b) const {
      if (a.dist != b.dist) return a.dist > b.dist;
      return (*rank)[b.node] < (*rank)[a.node];
    }
  };

  bool blocked(std::uint64_t u, std::uint64_t w) const {
    if (spur_ == kNoPred) return false;
    if (u == spur_ && blocked_from_spur_[w]) return true;
    return !directed_ && w == spur_ && blocked_from_spur_[u];
  }
  void touch(std::uint64_t v) {
    if (dist_[v] == kInf && pred_[v] == kNoPred) touched_.push_back(v);
  }
  void reset() {
    for (std::uint64_t v : touched_) {
      dist_[v] = kInf;
      pred_[v] = kNoPred;
    }
    touched_.clear();
    heap_ = Heap(After{&key_rank_});
  }

  using Heap = std::priority_queue<Entry, std::vector<Entry>, After>;
  const Rows& rows_;
  std::uint64_t n_;
  const EdgeWeightFn& weight_;
  bool directed_;
  std::vector<double> dist_;
  std::vector<std::uint64_t> pred_;
  std::vector<std::uint8_t> removed_node_;
  std::vector<std::uint8_t> blocked_from_spur_;
  std::vector<std::uint64_t> blocked_list_;
  std::vector<std::uint64_t> touched_;
  std::vector<std::uint64_t> key_rank_;        // position of each node's key in key-byte order
  std::vector<double> row_weights_;            // by row entry, rows in node order
  std::vector<std::size_t> row_weight_begin_;  // n + 1 offsets into row_weights_
  std::uint64_t spur_ = kNoPred;
  Heap heap_{After{&key_rank_}};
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
