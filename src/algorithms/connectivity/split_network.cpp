#include "algorithms/connectivity/split_network.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr std::string_view kInSuffix = "_in";
constexpr std::string_view kOutSuffix = "_out";

// Whether a + as sorts before b + bs by bytes, without building either text.
bool concat_less(std::string_view a, std::string_view as, std::string_view b, std::string_view bs) noexcept {
  const std::size_t la = a.size() + as.size();
  const std::size_t lb = b.size() + bs.size();
  const std::size_t common = std::min(a.size(), b.size());
  if (const int c = std::memcmp(a.data(), b.data(), common); c != 0) return c < 0;
  for (std::size_t i = common; i < std::min(la, lb); ++i) {
    const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : as[i - a.size()]);
    const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : bs[i - b.size()]);
    if (ca != cb) return ca < cb;
  }
  return la < lb;
}

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The ranks of the nodes and of their copies from the names and the nodes in name order.
void fill_order(CanonicalOrder& r, const std::vector<std::string_view>& names, std::vector<std::uint64_t> by_rank) {
  const std::uint64_t n = names.size();
  r.by_rank = std::move(by_rank);
  r.rank.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) r.rank[r.by_rank[i]] = i;
  std::vector<std::uint64_t>& copies = r.by_copy_rank;
  copies.resize(2 * n);
  std::iota(copies.begin(), copies.end(), std::uint64_t{0});
  std::sort(copies.begin(), copies.end(), [&](std::uint64_t a, std::uint64_t b) {
    return concat_less(names[a / 2], (a & 1) != 0 ? kOutSuffix : kInSuffix, names[b / 2],
                       (b & 1) != 0 ? kOutSuffix : kInSuffix);
  });
  r.copy_rank.resize(2 * n);
  for (std::uint64_t i = 0; i < 2 * n; ++i) r.copy_rank[copies[i]] = i;
}

// The network over rows `succ` (u -> w for w in u's row) and `pred` (their transpose: for an
// undirected store the same rows), self-loops skipped. Each tail's arcs are ordered by the head's
// copy rank without sorting: the heads are visited in copy-rank order and every arc into one is
// appended to its tail's run. Complexity: O(|V| + A) for A arcs.
template <class Rows>
NodeSplitNetwork build_over_rows(std::uint64_t n, const Rows& succ, const Rows& pred, const CanonicalOrder& order) {
  if (order.size() != n) qvx::internal_failure("canonical order covers the live nodes");
  NodeSplitNetwork net;
  net.nodes = n;
  const std::uint64_t copies = 2 * n;
  net.offsets.assign(copies + 1, 0);
  auto proper = [&](const Rows& rows, std::uint64_t u) {
    std::uint64_t c = 0;
    for (const auto entry : rows.row(u)) {
      const std::uint64_t w = entry;
      if (w >= n) qvx::internal_failure("index out of bounds");
      c += w != u ? 1 : 0;
    }
    return c;
  };
  for (std::uint64_t k = 0; k < n; ++k) {
    net.offsets[in_copy(k) + 1] = 1 + proper(pred, k);
    net.offsets[out_copy(k) + 1] = 1 + proper(succ, k);
  }
  for (std::uint64_t c = 0; c < copies; ++c) net.offsets[c + 1] += net.offsets[c];
  const std::uint64_t count = net.offsets[copies];
  net.head.resize(count);
  net.fresh.resize(count);
  std::vector<std::uint64_t> fill(net.offsets.begin(), net.offsets.end() - 1);
  auto place = [&](std::uint64_t tail, std::uint64_t h, double capacity) {
    const std::uint64_t p = fill[tail]++;
    if (p >= net.offsets[tail + 1]) qvx::internal_failure("split network rows are each other's transpose");
    net.head[p] = h;
    net.fresh[p] = capacity;
  };
  for (const std::uint64_t h : order.by_copy_rank) {
    const std::uint64_t k = h / 2;
    if (h == in_copy(k)) {
      // Into k_in: the reverse of k's own arc, and the edge arc of every u whose row holds k.
      place(out_copy(k), h, 0.0);
      for (const auto entry : pred.row(k))
        if (entry != k) place(out_copy(entry), h, kUnbounded);
    } else {
      // Into k_out: k's own arc, and the reverse of every edge arc k_out -> w_in.
      place(in_copy(k), h, 1.0);
      for (const auto entry : succ.row(k))
        if (entry != k) place(in_copy(entry), h, 0.0);
    }
  }
  for (std::uint64_t c = 0; c < copies; ++c)
    if (fill[c] != net.offsets[c + 1]) qvx::internal_failure("split network rows are each other's transpose");
  // Walking the tails in copy-rank order visits each run's partners in the run's own order (the
  // partners of the arcs into h are the arcs of h's run, and those are sorted by the tails' ranks),
  // so one cursor per run pairs them.
  net.partner.resize(count);
  std::vector<std::uint64_t>& cursor = fill;
  std::copy(net.offsets.begin(), net.offsets.end() - 1, cursor.begin());
  for (const std::uint64_t c : order.by_copy_rank) {
    for (std::uint64_t a = net.offsets[c]; a < net.offsets[c + 1]; ++a) {
      const std::uint64_t q = cursor[net.head[a]]++;
      if (net.head[q] != c) qvx::internal_failure("split network arcs come in pairs");
      net.partner[a] = q;
    }
  }
  net.capacity = net.fresh;
  return net;
}

}  // namespace

CanonicalRanks canonical_ranks(const qvx_classes::NodeTable& nodes) {
  CanonicalRanks r;
  r.names = nodes.live_names();
  std::vector<std::uint64_t> by_rank(r.names.size());
  std::iota(by_rank.begin(), by_rank.end(), std::uint64_t{0});
  std::sort(by_rank.begin(), by_rank.end(), [&](std::uint64_t a, std::uint64_t b) { return r.names[a] < r.names[b]; });
  fill_order(r, r.names, std::move(by_rank));
  return r;
}

std::uint64_t NodeSplitNetwork::find_arc(std::uint64_t from, std::uint64_t to) const noexcept {
  for (std::uint64_t a = offsets[from]; a < offsets[from + 1]; ++a)
    if (head[a] == to) return a;
  return arc_count();
}

NodeSplitNetwork build_node_split_network(const qvx_classes::Graph& g, const CanonicalOrder& order) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const detail::IndexRows rows(nodes, g.row_table());
  return build_over_rows(nodes.live_count(), rows, rows, order);
}

NodeSplitNetwork build_node_split_network_directed(const qvx_classes::DiGraph& g, const CanonicalOrder& order) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const detail::IndexRows succ(nodes, g.succ_rows());
  const detail::IndexRows pred(nodes, g.pred_rows());
  return build_over_rows(nodes.live_count(), succ, pred, order);
}

void SplitFlowScratch::fit(std::uint64_t copies) {
  if (stamp.size() < copies) {
    stamp.assign(copies, 0);
    parent.assign(copies, 0);
    search = 0;
  }
  queue.reserve(copies);
}

std::uint64_t SplitFlowScratch::next_search() {
  if (++search == 0) {
    std::fill(stamp.begin(), stamp.end(), 0);
    search = 1;
  }
  return search;
}

double node_split_max_flow(NodeSplitNetwork& net, std::uint64_t source, std::uint64_t sink, FlowWorkCounters& work,
                           SplitFlowScratch& scratch) {
  double total = 0.0;
  const std::uint64_t copies = net.copies();
  if (source >= copies) {
    // A source outside the network has no neighbours: one empty search.
    work.nodes_touched += 1;
    work.queue_peak = std::max<std::uint64_t>(work.queue_peak, 1);
    return total;
  }
  scratch.fit(copies);
  scratch.queue.resize(copies);
  // Raw views and local counters: the stores below (marks, parents, the queue) cannot alias what
  // is read, and the compiler need not reload anything after them.
  std::uint64_t* const stamp = scratch.stamp.data();
  std::uint64_t* const parent = scratch.parent.data();
  std::uint64_t* const queue = scratch.queue.data();
  const std::uint64_t* const offsets = net.offsets.data();
  const std::uint64_t* const head = net.head.data();
  const std::uint64_t* const partner = net.partner.data();
  double* const capacity = net.capacity.data();
  std::uint64_t touched = 0, scanned = 0, peak = work.queue_peak;
  for (;;) {
    const std::uint64_t mark = scratch.next_search();
    std::uint64_t front = 0, back = 0;
    queue[back++] = source;
    stamp[source] = mark;
    touched += 1;
    peak = std::max<std::uint64_t>(peak, 1);
    bool found = false;
    while (front < back && !found) {
      const std::uint64_t u = queue[front++];
      for (std::uint64_t a = offsets[u], end = offsets[u + 1]; a < end; ++a) {
        scanned += 1;
        const std::uint64_t v = head[a];
        if (stamp[v] == mark) continue;
        if (!(capacity[a] > 0.0)) continue;
        parent[v] = a;
        stamp[v] = mark;
        touched += 1;
        if (v == sink) {
          found = true;
          break;
        }
        queue[back++] = v;
        peak = std::max<std::uint64_t>(peak, back - front);
      }
    }
    if (!found) break;
    double b = kUnbounded;
    for (std::uint64_t cur = sink; cur != source;) {
      const std::uint64_t a = parent[cur];
      b = std::min(b, capacity[a]);
      cur = head[partner[a]];
    }
    if (!(std::isfinite(b) && b > 0.0)) break;
    for (std::uint64_t cur = sink; cur != source;) {
      const std::uint64_t a = parent[cur];
      capacity[a] -= b;
      capacity[partner[a]] += b;
      cur = head[partner[a]];
    }
    total += b;
  }
  work.nodes_touched += touched;
  work.edges_scanned += scanned;
  work.queue_peak = peak;
  return total;
}

std::uint64_t mark_sink_side(const NodeSplitNetwork& net, std::uint64_t sink, SplitFlowScratch& scratch) {
  scratch.fit(net.copies());
  const std::uint64_t mark = scratch.next_search();
  if (sink >= net.copies()) return mark;
  std::vector<std::uint64_t>& queue = scratch.queue;
  queue.clear();
  queue.push_back(sink);
  // Raw views: the stamps written below cannot alias the arrays read.
  std::uint64_t* const stamp = scratch.stamp.data();
  const std::uint64_t* const offsets = net.offsets.data();
  const std::uint64_t* const head = net.head.data();
  const std::uint64_t* const partner = net.partner.data();
  const double* const capacity = net.capacity.data();
  stamp[sink] = mark;
  for (std::size_t front = 0; front < queue.size(); ++front) {
    const std::uint64_t w = queue[front];
    // u reaches w when the partner of w's arc w -> u, the arc u -> w, has residual capacity.
    for (std::uint64_t a = offsets[w], end = offsets[w + 1]; a < end; ++a) {
      const std::uint64_t u = head[a];
      if (stamp[u] == mark || !(capacity[partner[a]] > 0.0)) continue;
      stamp[u] = mark;
      queue.push_back(u);
    }
  }
  return mark;
}

std::uint64_t mark_source_side(const NodeSplitNetwork& net, std::uint64_t source, SplitFlowScratch& scratch) {
  scratch.fit(net.copies());
  const std::uint64_t mark = scratch.next_search();
  if (source >= net.copies()) return mark;
  std::vector<std::uint64_t>& queue = scratch.queue;
  queue.clear();
  queue.push_back(source);
  scratch.stamp[source] = mark;
  for (std::size_t front = 0; front < queue.size(); ++front) {
    const std::uint64_t u = queue[front];
    for (std::uint64_t a = net.offsets[u]; a < net.offsets[u + 1]; ++a) {
      const std::uint64_t v = net.head[a];
      if (scratch.stamp[v] == mark || !(net.capacity[a] > 0.0)) continue;
      scratch.stamp[v] = mark;
      queue.push_back(v);
    }
  }
  return mark;
}

std::uint64_t flow_to_count(double flow) noexcept {
  if (!(flow > 0.0)) return 0;
  if (flow >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(flow);
}

}  // namespace qvx::algo
