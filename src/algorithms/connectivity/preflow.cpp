/*
 * Answers how many units can flow between two nodes when every other node may carry only one. A
 * store is first turned into a network whose nodes are split into an in-copy and an out-copy; that
 * network stays unchanged while each query copies its capacities into scratch buffers. A query
 * floods the source's arcs, then repeatedly takes the highest copy holding excess and pushes the
 * excess downhill or raises the copy. It ends when the sink holds the cutoff or no copy is left to
 * process.
 */
#include "algorithms/connectivity/preflow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Excess and residual capacity at or below this count as zero, so tiny rounding remainders cause
// no pushes.
constexpr double kTolerance = 1e-10;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

bool positive(double x) noexcept { return x > kTolerance; }
std::uint64_t sat_inc(std::uint64_t h) noexcept { return h == kMax ? kMax : h + 1; }
std::uint64_t sat_dec(std::uint64_t c) noexcept { return c == 0 ? 0 : c - 1; }

// The count of a flow value: rounded half away from zero, saturating, not a number giving 0.
std::uint64_t rounded_count(double v) noexcept {
  // The negated test also catches not-a-number. The bound below is 2^64, the first double too
  // large for the cast.
  if (!(v > 0.0)) return 0;
  const double r = std::round(v);
  if (r >= 18446744073709551616.0) return kMax;
  return static_cast<std::uint64_t>(r);
}

// One object serves one run: the constructor resets the scratch and run() consumes that state.
// Network and scratch are held by reference and must outlive it.
class Run {
 public:
  Run(const IndexedSplitNetwork& net, std::uint64_t source, std::uint64_t sink, double cutoff, PreflowScratch& w)
      : net_(net), n_(net.copies()), s_(source), t_(sink), cutoff_(cutoff), w_(w) {
    w_.capacity.resize(net.arcs.size());
    for (std::size_t a = 0; a < net.arcs.size(); ++a) w_.capacity[a] = net.arcs[a].capacity;
    w_.height.assign(n_, 0);
    // Heights go up to 2 * n_ + 1, so the counters need 2 * n_ + 2 slots. Here n_ counts copies,
    // not nodes.
    w_.count.assign(2 * n_ + 2, 0);
    w_.excess.assign(n_, 0.0);
    w_.current.assign(n_, 0);
    w_.active.assign(n_, 0);
    w_.heap.clear();
  }

  LocalFlowAnswer run() {
    // At height n_ the source lies above every copy at the start, so excess that cannot reach the
    // sink must climb past n_ before it flows back.
    w_.height[s_] = n_;
    w_.count[0] = n_ - 1;
    w_.count[n_] = 1;
    for (const std::uint64_t a : net_.arc_lists[s_]) {
      if (!positive(w_.capacity[a])) continue;
      const double d = w_.capacity[a];
      // Gives 0 for a finite capacity and not-a-number for an infinite one; positive() rejects
      // both, so the arc counts as used up.
      w_.capacity[a] = d - d;
      w_.capacity[net_.arcs[a].partner] += d;
      w_.excess[s_] -= d;
      const std::uint64_t h = net_.arcs[a].head;
      w_.excess[h] += d;
      if (h == t_ && w_.excess[t_] >= cutoff_) return finish_at_cutoff();
      enqueue(h);
    }
    while (!w_.heap.empty()) {
      std::pop_heap(w_.heap.begin(), w_.heap.end());
      const auto [h, x] = w_.heap.back();
      w_.heap.pop_back();
      if (w_.active[x] == 0) continue;
      // The gap rule can raise a copy while it waits in the heap. Its entry then has an old height
      // and is queued again with the current one, which keeps the highest-first order.
      if (h != w_.height[x]) {
        push_heap(x);
        continue;
      }
      // Cleared before discharging, because enqueue ignores a copy that is still marked active.
      w_.active[x] = 0;
      if (positive(w_.excess[x]) && discharge(x)) return finish_at_cutoff();
      enqueue(x);
    }
    answer_.value = rounded_count(std::min(w_.excess[t_], cutoff_));
    return answer_;
  }

 private:
  LocalFlowAnswer finish_at_cutoff() {
    answer_.value = rounded_count(cutoff_);
    return answer_;
  }

  void push_heap(std::uint64_t x) {
    w_.heap.emplace_back(w_.height[x], x);
    std::push_heap(w_.heap.begin(), w_.heap.end());
    answer_.queue_peak = std::max<std::uint64_t>(answer_.queue_peak, w_.heap.size());
  }

  void enqueue(std::uint64_t y) {
    if (y == s_ || y == t_ || !positive(w_.excess[y]) || w_.active[y] != 0) return;
    w_.active[y] = 1;
    push_heap(y);
  }

  // True when the sink reached the cutoff (the whole run ends).
  bool discharge(std::uint64_t x) {
    const std::vector<std::uint64_t>& list = net_.arc_lists[x];
    const std::uint64_t len = list.size();
    while (positive(w_.excess[x])) {
      const std::uint64_t i = w_.current[x];
      if (i < len) {
        answer_.edges_scanned += 1;
        const std::uint64_t a = list[i];
        const FlowArc& arc = net_.arcs[a];
        const double d = std::min(w_.excess[x], w_.capacity[a]);
        // A push goes only exactly one level down. A rejected arc is passed over until the next
        // relabel, while a successful push leaves the cursor in place so the same arc is tested
        // again.
        if (!positive(w_.capacity[a]) || w_.height[x] != sat_inc(w_.height[arc.head]) || !positive(d)) {
          w_.current[x] = i + 1;
          continue;
        }
        w_.capacity[a] -= d;
        w_.capacity[arc.partner] += d;
        w_.excess[x] -= d;
        w_.excess[arc.head] += d;
        if (arc.head == t_ && w_.excess[t_] >= cutoff_) return true;
        enqueue(arc.head);
        continue;
      }
      if (len == 0) return false;
      answer_.edges_scanned += len;
      std::uint64_t smallest = kMax;
      bool any = false;
      for (const std::uint64_t a : list) {
        if (!positive(w_.capacity[a])) continue;
        any = true;
        // The new height is one above the lowest head still reachable: heads at 3 and 5 give 4,
        // which makes the arc to the first one usable.
        smallest = std::min(smallest, sat_inc(w_.height[net_.arcs[a].head]));
      }
      if (!any) return false;
      const std::uint64_t old = w_.height[x];
      // Read before the counter drops: a count of 1 means x is the last copy at this height, and
      // its move leaves the level empty.
      const bool gap = old < n_ && w_.count[old] == 1;
      w_.count[old] = sat_dec(w_.count[old]);
      w_.height[x] = std::min(smallest, 2 * n_ + 1);
      w_.count[w_.height[x]] += 1;
      w_.current[x] = 0;
      if (gap) {
        // Residual arcs descend at most one level, so no copy above the empty level can still
        // reach the sink. With n_ = 8 and level 3 empty, copies at 4 to 7 jump to 9, x included if
        // its new height is among them.
        for (std::uint64_t k = 0; k < n_; ++k) {
          if (k == s_ || k == t_) continue;
          const std::uint64_t hk = w_.height[k];
          if (hk <= old || hk >= n_) continue;
          w_.count[hk] = sat_dec(w_.count[hk]);
          w_.height[k] = n_ + 1;
          w_.count[n_ + 1] += 1;
          w_.current[k] = 0;
        }
      }
      if (w_.height[x] > 2 * n_) return false;
    }
    return false;
  }

  const IndexedSplitNetwork& net_;
  std::uint64_t n_;
  std::uint64_t s_;
  std::uint64_t t_;
  double cutoff_;
  PreflowScratch& w_;
  LocalFlowAnswer answer_;
};

}  // namespace

IndexedSplitNetwork build_indexed_split_network(const qvx_classes::Graph& g, double edge_capacity) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  const detail::IndexRows rows(nodes, g.row_table());
  IndexedSplitNetwork net;
  net.nodes = n;
  // Two internal arcs per node, and four per edge, since an edge stands in both ends' rows and
  // each entry adds an arc and its reverse.
  net.arcs.reserve(2 * n + 4 * g.edge_count());
  net.arc_lists.resize(2 * n);
  // While the internal arcs are added, an arc's index is the copy it leaves.
  for (std::uint64_t k = 0; k < n; ++k) {
    // Head and partner are the same number here: for k = 3, arc 6 leads from copy 6 to copy 7 and
    // its reverse is arc 7. Capacity 1 lets a node carry one path.
    net.arcs.push_back({2 * k + 1, 2 * k + 1, 1.0});
    net.arc_lists[2 * k].push_back(2 * k);
    net.arcs.push_back({2 * k, 2 * k, 0.0});
    net.arc_lists[2 * k + 1].push_back(2 * k + 1);
  }
  for (std::uint64_t u = 0; u < n; ++u) {
    for (const auto entry : rows.row(u)) {
      const std::uint64_t w = entry;
      if (w >= n) qvx::internal_failure("index out of bounds");
      if (w == u) continue;
      const std::uint64_t a = net.arcs.size();
      // The reverse arc is appended right after, so its index a + 1 is known in advance; nothing
      // may be added between the two.
      net.arcs.push_back({2 * w, a + 1, edge_capacity});
      net.arc_lists[2 * u + 1].push_back(a);
      net.arcs.push_back({2 * u + 1, a, 0.0});
      net.arc_lists[2 * w].push_back(a + 1);
    }
  }
  return net;
}

LocalFlowAnswer preflow_push_local_connectivity(const IndexedSplitNetwork& net, std::uint64_t s, std::uint64_t t,
                                                std::uint64_t cutoff, PreflowScratch& scratch) {
  if (net.nodes == 0 || s >= net.nodes || t >= net.nodes || cutoff == 0) return {};
  // Leaving from the out-copy and arriving at the in-copy keeps the unit capacities of s and t
  // themselves from limiting the flow.
  Run run(net, 2 * s + 1, 2 * t, static_cast<double>(cutoff), scratch);
  return run.run();
}

LocalFlowAnswer preflow_push_local_connectivity(const IndexedSplitNetwork& net, std::uint64_t s, std::uint64_t t,
                                                std::uint64_t cutoff) {
  // Allocates fresh buffers for each call; callers with many pairs save that by passing their own
  // scratch.
  PreflowScratch scratch;
  return preflow_push_local_connectivity(net, s, t, cutoff, scratch);
}

}  // namespace qvx::algo
