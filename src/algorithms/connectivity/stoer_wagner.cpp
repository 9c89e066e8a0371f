// The Stoer-Wagner minimum cut on dense indices. Each phase takes the eligible node of largest key,
// the lowest index among equal keys: by a scan over the active nodes where the active arcs are
// many, else from a heap of (key, index) entries of the nodes whose key grew, stale entries
// skipped; both pick the same node, since keys only grow (weights are never negative).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/connectivity/cut_sets.hpp"
#include "algorithms/connectivity/cuts.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo {

namespace {

struct Arc {
  std::uint32_t to;
  double w;
};

// Finite and not negative, 1.0 when absent; none otherwise.
std::optional<double> merge_weight(const qvx::runtime::AttrMap* attrs, std::string_view weight) {
  const qvx::runtime::WeightReading r = qvx::runtime::read_weight(attrs, weight);
  if (r.status == qvx::runtime::WeightStatus::Unusable || r.value < 0.0) return std::nullopt;
  return r.value;
}

class Phases {
 public:
  explicit Phases(std::vector<std::vector<Arc>> adj)
      : adj_(std::move(adj)),
        n_(adj_.size()),
        active_(n_, 1),
        in_a_(n_, 0),
        key_(n_, 0.0),
        pos_(n_, kNone),
        members_(n_),
        alive_(n_),
        where_(n_, kNone) {
    std::iota(alive_.begin(), alive_.end(), std::uint32_t{0});
    for (std::uint32_t k = 0; k < n_; ++k) members_[k].push_back(k);
  }

  std::optional<StoerWagnerCut> run() {
    double best = std::numeric_limits<double>::max();
    std::optional<std::vector<std::uint32_t>> best_set;
    for (std::uint64_t p = 0; p + 1 < n_; ++p) {
      const auto [s, t] = grow();
      if (key_[t] < best) {
        best = key_[t];
        best_set = members_[t];
      }
      merge(s, t);
    }
    if (!best_set) return std::nullopt;
    StoerWagnerCut cut;
    cut.value = best;
    std::vector<std::uint8_t> in_best(n_, 0);
    for (std::uint32_t k : *best_set) in_best[k] = 1;
    for (std::uint32_t k = 0; k < n_; ++k) (in_best[k] != 0 ? cut.side_a : cut.side_b).push_back(k);
    return cut;
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  // `sel` joins A; its arcs raise the keys of the eligible nodes (in the heap when `heaped`).
  void join(std::uint32_t sel, bool heaped) {
    in_a_[sel] = 1;
    for (const Arc& a : adj_[sel]) {
      if (active_[a.to] == 0 || in_a_[a.to] != 0) continue;
      const double old = key_[a.to];
      key_[a.to] += a.w;
      if (heaped && key_[a.to] != old) raise(a.to);
    }
  }

  // One phase: every active node joins A; returns the last two.
  std::pair<std::uint32_t, std::uint32_t> grow() {
    std::uint64_t arcs = 0;
    for (std::uint32_t k : alive_) {
      key_[k] = 0.0;
      in_a_[k] = 0;
      arcs += adj_[k].size();
    }
    const std::uint64_t count = alive_.size();
    std::uint32_t prev = kNone, last = kNone;
    const bool heaped = arcs < count * count / 8;
    auto take = [&](std::uint32_t sel) {
      prev = last;
      last = sel;
      join(sel, heaped);
    };
    if (!heaped) {
      for (std::uint64_t step = 0; step < count; ++step) {
        std::uint32_t sel = kNone;
        double top = -1.0;
        for (std::uint32_t k : alive_)
          if (in_a_[k] == 0 && key_[k] > top) {
            top = key_[k];
            sel = k;
          }
        take(sel);
      }
    } else {
      // The nodes whose key grew, in a heap indexed by node (larger key first, then the lower
      // index), raised in place as their keys grow; their keys are positive, so when none is left
      // every eligible key is 0 and the lowest eligible index is next.
      std::size_t lowest = 0;  // into alive_
      for (std::uint64_t step = 0; step < count; ++step) {
        std::uint32_t sel;
        if (!heap_.empty()) {
          sel = pop_top();
        } else {
          while (in_a_[alive_[lowest]] != 0) ++lowest;
          sel = alive_[lowest];
        }
        take(sel);
      }
    }
    return {prev, last};
  }

  bool before(std::uint32_t x, std::uint32_t y) const noexcept {
    return key_[x] > key_[y] || (key_[x] == key_[y] && x < y);
  }
  void place(std::size_t i, std::uint32_t v) noexcept {
    heap_[i] = v;
    where_[v] = static_cast<std::uint32_t>(i);
  }
  // v's key grew: in at the bottom if it is not in yet, then up.
  void raise(std::uint32_t v) {
    std::size_t i = where_[v];
    if (i == kNone) {
      i = heap_.size();
      heap_.push_back(v);
    }
    while (i > 0) {
      const std::size_t up = (i - 1) / 2;
      if (!before(v, heap_[up])) break;
      place(i, heap_[up]);
      i = up;
    }
    place(i, v);
  }
  std::uint32_t pop_top() {
    const std::uint32_t top = heap_.front();
    where_[top] = kNone;
    const std::uint32_t last = heap_.back();
    heap_.pop_back();
    if (heap_.empty()) return top;
    std::size_t i = 0;
    for (;;) {
      std::size_t child = 2 * i + 1;
      if (child >= heap_.size()) break;
      if (child + 1 < heap_.size() && before(heap_[child + 1], heap_[child])) ++child;
      if (!before(heap_[child], last)) break;
      place(i, heap_[child]);
      i = child;
    }
    place(i, last);
    return top;
  }

  void drop_arc(std::uint32_t from, std::uint32_t to) {
    std::vector<Arc>& row = adj_[from];
    for (std::size_t i = 0; i < row.size(); ++i)
      if (row[i].to == to) {
        row[i] = row.back();
        row.pop_back();
        return;
      }
  }

  // t into s: the positive weights of t's arcs move to s's (zero-weight arcs are not carried).
  void merge(std::uint32_t s, std::uint32_t t) {
    std::vector<Arc>& row_s = adj_[s];
    for (std::size_t i = 0; i < row_s.size(); ++i) pos_[row_s[i].to] = static_cast<std::uint32_t>(i);
    for (const Arc& a : adj_[t]) {
      if (a.to == s || !(a.w > 0.0)) continue;
      if (pos_[a.to] != kNone) {
        row_s[pos_[a.to]].w += a.w;
        for (Arc& back : adj_[a.to])
          if (back.to == s) {
            back.w += a.w;
            break;
          }
      } else {
        pos_[a.to] = static_cast<std::uint32_t>(row_s.size());
        row_s.push_back({a.to, a.w});
        adj_[a.to].push_back({s, a.w});
      }
    }
    for (const Arc& a : row_s) pos_[a.to] = kNone;
    for (const Arc& a : adj_[t]) drop_arc(a.to, t);
    adj_[t].clear();
    adj_[t].shrink_to_fit();
    active_[t] = 0;
    alive_.erase(std::find(alive_.begin(), alive_.end(), t));
    members_[s].insert(members_[s].end(), members_[t].begin(), members_[t].end());
    members_[t].clear();
  }

  std::vector<std::vector<Arc>> adj_;
  std::uint64_t n_;
  std::vector<std::uint8_t> active_;
  std::vector<std::uint8_t> in_a_;
  std::vector<double> key_;
  std::vector<std::uint32_t> pos_;
  std::vector<std::vector<std::uint32_t>> members_;
  std::vector<std::uint32_t> alive_;  // ascending
  std::vector<std::uint32_t> heap_;   // node indices
  std::vector<std::uint32_t> where_;  // heap position by node, kNone when out
};

}  // namespace

std::optional<double> stoer_wagner_weight(const qvx::runtime::AttrMap* attrs, std::string_view weight) {
  return merge_weight(attrs, weight);
}

StoerWagnerResult stoer_wagner_kernel(const qvx_classes::Graph& g, std::string_view weight) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::vector<Arc>> adj(n);
  for (const qvx_classes::DenseTriple& e : g.dense_edges_with_attrs()) {
    if (e.u == e.v) continue;
    const std::optional<double> w = merge_weight(e.attrs, weight);
    if (!w) return UnusableCutWeight{e.u, e.v};
    // An absent table entry counts 0.0, so a stored -0.0 enters as 0.0.
    adj[e.u].push_back({static_cast<std::uint32_t>(e.v), 0.0 + *w});
    adj[e.v].push_back({static_cast<std::uint32_t>(e.u), 0.0 + *w});
  }
  if (n < 2) return std::optional<StoerWagnerCut>{};
  return Phases(std::move(adj)).run();
}

}  // namespace qvx::algo
