// The split-node flow over a store's rows. Copy 2k is k's in-copy, 2k + 1 its out-copy. The residual
// arcs, from the built network's capacities (1 inside a node, unbounded along an edge, 0 backwards):
//   out(u) -> in(w) for every row entry w of u: always (an unbounded arc stays unbounded);
//   out(k) -> in(k): while k carries flow;  in(k) -> out(k): while it carries none;
//   in(w) -> out(u): while the edge u -> w carries flow, that is while u is w's flow predecessor.

#include <algorithm>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/connectivity/connectivity.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"

namespace qvx::algo {

namespace {

constexpr std::uint64_t in_of(std::uint64_t c) noexcept { return (c & 1) == 0; }

}  // namespace

SplitPairs::SplitPairs(const qvx_classes::Graph& g)
    : rank_(node_key_ranks(g)),
      names_(g.node_table().live_names()),
      succ_(g.node_table(), g.row_table()),
      pred_(g.node_table(), g.row_table()),
      n_(names_.size()) {}

SplitPairs::SplitPairs(const qvx_classes::DiGraph& g)
    : rank_(node_key_ranks(g)),
      names_(g.node_table().live_names()),
      succ_(g.node_table(), g.succ_rows()),
      pred_(g.node_table(), g.pred_rows()),
      n_(names_.size()) {}

std::uint64_t SplitPairs::next_search() {
  if (++search_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    search_ = 1;
  }
  return search_;
}

std::uint64_t SplitPairs::max_flow(std::uint64_t s, std::uint64_t t, bool closed, FlowWorkCounters& work,
                                   std::uint64_t limit) {
  const std::uint64_t copies = 2 * n_;
  if (stamp_.size() < copies) {
    stamp_.assign(copies, 0);
    parent_.assign(copies, 0);
    queue_.assign(copies, 0);
    search_ = 0;
  }
  prev_.assign(n_, kNone);
  next_.assign(n_, kNone);
  s_ = s;
  t_ = t;
  closed_ = closed;
  const std::uint64_t source = out_copy(s), sink = in_copy(t);
  std::uint64_t* const stamp = stamp_.data();
  std::uint64_t* const parent = parent_.data();
  std::uint64_t* const queue = queue_.data();
  std::uint64_t* const prev = prev_.data();
  std::uint64_t* const next = next_.data();
  std::uint64_t touched = 0, scanned = 0, peak = work.queue_peak;
  std::uint64_t value = 0;
  for (;;) {
    const std::uint64_t mark = next_search();
    std::uint64_t front = 0, back = 0;
    queue[back++] = source;
    stamp[source] = mark;
    touched += 1;
    peak = std::max<std::uint64_t>(peak, 1);
    bool found = false;
    auto reach = [&](std::uint64_t v, std::uint64_t from) {
      if (stamp[v] == mark) return;
      stamp[v] = mark;
      parent[v] = from;
      touched += 1;
      if (v == sink) {
        found = true;
        return;
      }
      queue[back++] = v;
      peak = std::max<std::uint64_t>(peak, back - front);
    };
    while (front < back && !found) {
      const std::uint64_t c = queue[front++];
      const std::uint64_t k = c / 2;
      if (in_of(c)) {
        scanned += 1;
        reach(prev[k] == kNone ? out_copy(k) : out_copy(prev[k]), c);
        continue;
      }
      for (const auto entry : succ_.row(k)) {
        scanned += 1;
        const std::uint64_t w = entry;
        if (w >= n_) qvx::internal_failure("index out of bounds");
        if (w == k || (closed && k == s && w == t)) continue;
        reach(in_copy(w), c);
        if (found) break;
      }
      if (!found && k != s && prev[k] != kNone) reach(in_copy(k), c);
    }
    if (!found) break;
    // The one unbounded arc between adjacent terminals is not a path through other nodes.
    if (parent[sink] == source) break;
    // Cancellations first, then the new edge flows, so that a node both left and re-entered ends
    // with its new predecessor and successor.
    for (std::uint64_t cur = sink; cur != source; cur = parent[cur]) {
      const std::uint64_t from = parent[cur];
      if (in_of(from) && !in_of(cur) && from / 2 != cur / 2) {
        // in(w) -> out(u): the edge u -> w gives its unit back.
        next[cur / 2] = kNone;
        prev[from / 2] = kNone;
      }
    }
    for (std::uint64_t cur = sink; cur != source; cur = parent[cur]) {
      const std::uint64_t from = parent[cur];
      if (!in_of(from) && in_of(cur) && from / 2 != cur / 2) {
        const std::uint64_t u = from / 2, w = cur / 2;
        if (u != s) next[u] = w;
        if (w != t) prev[w] = u;
      }
    }
    // Each unit passes through a distinct node or along a distinct edge out of s.
    if (++value > n_) qvx::internal_failure("split flow exceeds its node count");
    if (value >= limit) break;
  }
  work.nodes_touched += touched;
  work.edges_scanned += scanned;
  work.queue_peak = peak;
  return value;
}

std::uint64_t SplitPairs::mark_sink_side(FlowWorkCounters& work) {
  const std::uint64_t mark = next_search();
  std::uint64_t* const stamp = stamp_.data();
  std::uint64_t* const queue = queue_.data();
  std::uint64_t back = 0, scanned = 0;
  auto reach = [&](std::uint64_t v) {
    if (stamp[v] == mark) return;
    stamp[v] = mark;
    queue[back++] = v;
  };
  reach(in_copy(t_));
  for (std::uint64_t front = 0; front < back; ++front) {
    const std::uint64_t c = queue[front];
    const std::uint64_t k = c / 2;
    if (in_of(c)) {
      // out(u) -> in(k) along every edge into k; out(k) -> in(k) while k carries flow.
      for (const auto entry : pred_.row(k)) {
        scanned += 1;
        const std::uint64_t u = entry;
        if (u >= n_) qvx::internal_failure("index out of bounds");
        if (u == k || (closed_ && k == t_ && u == s_)) continue;
        reach(out_copy(u));
      }
      if (k != s_ && k != t_ && prev_[k] != kNone) reach(out_copy(k));
    } else {
      // in(k) -> out(k) while k carries none; in(w) -> out(k) while the edge k -> w carries flow.
      scanned += 1;
      if (prev_[k] == kNone) reach(in_copy(k));
      if (next_[k] != kNone) reach(in_copy(next_[k]));
    }
  }
  work.edges_scanned += scanned;
  return mark;
}

std::uint64_t SplitPairs::mark_source_side(FlowWorkCounters& work) {
  const std::uint64_t mark = next_search();
  std::uint64_t* const stamp = stamp_.data();
  std::uint64_t* const queue = queue_.data();
  std::uint64_t back = 0, scanned = 0;
  auto reach = [&](std::uint64_t v) {
    if (stamp[v] == mark) return;
    stamp[v] = mark;
    queue[back++] = v;
  };
  reach(out_copy(s_));
  for (std::uint64_t front = 0; front < back; ++front) {
    const std::uint64_t c = queue[front];
    const std::uint64_t k = c / 2;
    if (in_of(c)) {
      scanned += 1;
      reach(prev_[k] == kNone ? out_copy(k) : out_copy(prev_[k]));
      continue;
    }
    for (const auto entry : succ_.row(k)) {
      scanned += 1;
      const std::uint64_t w = entry;
      if (w >= n_) qvx::internal_failure("index out of bounds");
      if (w == k || (closed_ && k == s_ && w == t_)) continue;
      reach(in_copy(w));
    }
    if (k != s_ && prev_[k] != kNone) reach(in_copy(k));
  }
  work.edges_scanned += scanned;
  return mark;
}

void SplitPairs::sort_by_key(std::vector<std::uint64_t>& cut) const {
  const std::vector<std::uint32_t>& rank = *rank_;
  std::sort(cut.begin(), cut.end(), [&](std::uint64_t a, std::uint64_t b) { return rank[a] < rank[b]; });
}

std::uint64_t SplitPairs::connectivity(std::uint64_t s, std::uint64_t t, bool adjacent, FlowWorkCounters& work,
                                       std::uint64_t limit) {
  // The edge is one path by itself; closing its unbounded arc lets the flow count the others.
  const std::uint64_t direct = adjacent ? 1 : 0;
  if (limit <= direct) return direct;
  return max_flow(s, t, adjacent, work, limit - direct) + direct;
}

std::uint64_t SplitPairs::cycles_through(std::uint64_t x, FlowWorkCounters& work, std::uint64_t limit) {
  return max_flow(x, x, false, work, limit);
}

std::vector<std::uint64_t> SplitPairs::sink_side_cut(std::uint64_t s, std::uint64_t t, FlowWorkCounters& work) {
  return *sink_side_cut_within(s, t, kNone - 1, work);
}

std::optional<std::vector<std::uint64_t>> SplitPairs::sink_side_cut_within(std::uint64_t s, std::uint64_t t,
                                                                           std::uint64_t most,
                                                                           FlowWorkCounters& work) {
  if (max_flow(s, t, false, work, most + 1) > most) return std::nullopt;
  const std::uint64_t mark = mark_sink_side(work);
  std::vector<std::uint64_t> cut;
  for (std::uint64_t v = 0; v < n_; ++v) {
    if (v == s || v == t) continue;
    if (stamp_[out_copy(v)] == mark && stamp_[in_copy(v)] != mark) cut.push_back(v);
  }
  sort_by_key(cut);
  return cut;
}

std::vector<std::uint64_t> SplitPairs::self_pair_cut(std::uint64_t x, FlowWorkCounters& work) {
  return *self_pair_cut_within(x, kNone - 1, work);
}

std::optional<std::vector<std::uint64_t>> SplitPairs::self_pair_cut_within(std::uint64_t x, std::uint64_t most,
                                                                           FlowWorkCounters& work) {
  if (max_flow(x, x, false, work, most + 1) > most) return std::nullopt;
  const std::uint64_t mark = mark_source_side(work);
  std::vector<std::uint64_t> cut;
  for (std::uint64_t v = 0; v < n_; ++v) {
    if (v == x) continue;
    if (stamp_[in_copy(v)] == mark && stamp_[out_copy(v)] != mark) cut.push_back(v);
  }
  sort_by_key(cut);
  return cut;
}

NodeCut SplitPairs::keys_of(const std::vector<std::uint64_t>& cut) const {
  NodeCut keys;
  keys.reserve(cut.size());
  for (const std::uint64_t v : cut) keys.emplace_back(names_[v]);
  return keys;
}

}  // namespace qvx::algo
