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

// One graph node's contribution before sorting: its copies' arcs as (tail, head, capacity).
struct PendingArc {
  std::uint64_t tail;
  std::uint64_t head;
  double capacity;
};

// Lays the arcs out by tail, each tail's arcs ordered by the head's copy rank. The arcs come in
// reverse pairs (pending arcs 2j and 2j + 1), so every arc's partner is known from where its
// pair mate lands. Complexity: O(A + A log deg).
NodeSplitNetwork lay_out(std::uint64_t n, const std::vector<PendingArc>& arcs, const CanonicalRanks& ranks) {
  const std::vector<std::uint64_t>& cr = ranks.copy_rank;
  NodeSplitNetwork net;
  net.nodes = n;
  const std::uint64_t copies = 2 * n;
  const std::size_t count = arcs.size();
  net.offsets.assign(copies + 1, 0);
  for (const PendingArc& a : arcs) ++net.offsets[a.tail + 1];
  for (std::uint64_t c = 0; c < copies; ++c) net.offsets[c + 1] += net.offsets[c];
  // order[p]: the pending arc at final position p, first grouped by tail, then sorted in the group.
  std::vector<std::uint64_t> order(count);
  {
    std::vector<std::uint64_t> fill(net.offsets.begin(), net.offsets.end() - 1);
    for (std::size_t i = 0; i < count; ++i) order[fill[arcs[i].tail]++] = i;
  }
  for (std::uint64_t c = 0; c < copies; ++c) {
    const auto first = order.begin() + static_cast<std::ptrdiff_t>(net.offsets[c]);
    const auto last = order.begin() + static_cast<std::ptrdiff_t>(net.offsets[c + 1]);
    std::sort(first, last, [&](std::uint64_t x, std::uint64_t y) { return cr[arcs[x].head] < cr[arcs[y].head]; });
  }
  std::vector<std::uint64_t> position(count);
  for (std::size_t p = 0; p < count; ++p) position[order[p]] = p;
  net.head.resize(count);
  net.fresh.resize(count);
  net.partner.resize(count);
  for (std::size_t p = 0; p < count; ++p) {
    const PendingArc& a = arcs[order[p]];
    net.head[p] = a.head;
    net.fresh[p] = a.capacity;
    net.partner[p] = position[order[p] ^ 1];
  }
  net.capacity = net.fresh;
  return net;
}

template <class Rows>
NodeSplitNetwork build_over_rows(std::uint64_t n, const Rows& rows, const CanonicalRanks& ranks,
                                 std::uint64_t entries_hint) {
  std::vector<PendingArc> arcs;
  arcs.reserve(2 * n + 2 * entries_hint);
  for (std::uint64_t k = 0; k < n; ++k) {
    arcs.push_back({in_copy(k), out_copy(k), 1.0});
    arcs.push_back({out_copy(k), in_copy(k), 0.0});
  }
  for (std::uint64_t u = 0; u < n; ++u) {
    for (const auto entry : rows.row(u)) {
      const std::uint64_t w = entry;
      if (w >= n) qvx::internal_failure("index out of bounds");
      if (w == u) continue;
      arcs.push_back({out_copy(u), in_copy(w), kUnbounded});
      arcs.push_back({in_copy(w), out_copy(u), 0.0});
    }
  }
  return lay_out(n, arcs, ranks);
}

}  // namespace

CanonicalRanks canonical_ranks(const qvx_classes::NodeTable& nodes) {
  CanonicalRanks r;
  r.names = nodes.live_names();
  const std::uint64_t n = r.names.size();
  r.by_rank.resize(n);
  std::iota(r.by_rank.begin(), r.by_rank.end(), std::uint64_t{0});
  std::sort(r.by_rank.begin(), r.by_rank.end(),
            [&](std::uint64_t a, std::uint64_t b) { return r.names[a] < r.names[b]; });
  r.rank.resize(n);
  for (std::uint64_t i = 0; i < n; ++i) r.rank[r.by_rank[i]] = i;
  std::vector<std::uint64_t> copies(2 * n);
  std::iota(copies.begin(), copies.end(), std::uint64_t{0});
  std::sort(copies.begin(), copies.end(), [&](std::uint64_t a, std::uint64_t b) {
    return concat_less(r.names[a / 2], (a & 1) != 0 ? kOutSuffix : kInSuffix, r.names[b / 2],
                       (b & 1) != 0 ? kOutSuffix : kInSuffix);
  });
  r.copy_rank.resize(2 * n);
  for (std::uint64_t i = 0; i < 2 * n; ++i) r.copy_rank[copies[i]] = i;
  return r;
}

std::uint64_t NodeSplitNetwork::find_arc(std::uint64_t from, std::uint64_t to) const noexcept {
  for (std::uint64_t a = offsets[from]; a < offsets[from + 1]; ++a)
    if (head[a] == to) return a;
  return arc_count();
}

NodeSplitNetwork build_node_split_network(const qvx_classes::Graph& g, const CanonicalRanks& ranks) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const detail::IndexRows rows(nodes, g.row_table());
  return build_over_rows(nodes.live_count(), rows, ranks, 2 * g.edge_count());
}

NodeSplitNetwork build_node_split_network_directed(const qvx_classes::DiGraph& g, const CanonicalRanks& ranks) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const detail::IndexRows rows(nodes, g.succ_rows());
  return build_over_rows(nodes.live_count(), rows, ranks, g.edge_count());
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
  for (;;) {
    const std::uint64_t mark = scratch.next_search();
    std::vector<std::uint64_t>& queue = scratch.queue;
    queue.clear();
    queue.push_back(source);
    scratch.stamp[source] = mark;
    work.nodes_touched += 1;
    work.queue_peak = std::max<std::uint64_t>(work.queue_peak, 1);
    std::size_t front = 0;
    bool found = false;
    while (front < queue.size() && !found) {
      const std::uint64_t u = queue[front++];
      for (std::uint64_t a = net.offsets[u]; a < net.offsets[u + 1]; ++a) {
        work.edges_scanned += 1;
        const std::uint64_t v = net.head[a];
        if (scratch.stamp[v] == mark) continue;
        if (!(net.capacity[a] > 0.0)) continue;
        scratch.parent[v] = a;
        scratch.stamp[v] = mark;
        work.nodes_touched += 1;
        if (v == sink) {
          found = true;
          break;
        }
        queue.push_back(v);
        work.queue_peak = std::max<std::uint64_t>(work.queue_peak, queue.size() - front);
      }
    }
    if (!found) return total;
    double b = kUnbounded;
    for (std::uint64_t cur = sink; cur != source;) {
      const std::uint64_t a = scratch.parent[cur];
      b = std::min(b, net.capacity[a]);
      cur = net.head[net.partner[a]];
    }
    if (!(std::isfinite(b) && b > 0.0)) return total;
    for (std::uint64_t cur = sink; cur != source;) {
      const std::uint64_t a = scratch.parent[cur];
      net.capacity[a] -= b;
      net.capacity[net.partner[a]] += b;
      cur = net.head[net.partner[a]];
    }
    total += b;
  }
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
