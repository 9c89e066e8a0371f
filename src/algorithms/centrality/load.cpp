// Newman's load centrality over hop distances: the per-source phase with its counting sort for
// the value order, and the kernel over every source summed in source order.

#include <algorithm>
#include <numeric>

#include "algorithms/centrality/load.hpp"
#include "algorithms/shortest_paths/forward_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

// order_ and sorted_ get room for n up front, so appending a settled node never reallocates;
// buckets_ grows on demand with the search depth.
LoadScratch::LoadScratch(std::uint64_t n) : dist_(n, -1), preds_(n) {
  order_.reserve(n);
  sorted_.reserve(n);
}

// order_ plays three parts in one call: the list of nodes to reset from the last source, the
// search queue, and the sequence the loads are handed back in.
LoadSourceResult load_source_phase(LoadScratch& sc, const NodeOrderCsr& c, std::span<const std::uint32_t> value_order,
                                   std::uint64_t source) {
  const std::uint64_t n = c.node_count();
  if (source >= n || sc.size() != n) qvx::internal_failure("index out of bounds");
  if (!value_order.empty() && value_order.size() != n) qvx::internal_failure("a value order holds every node once");
  // The previous source's settled nodes are the only ones it touched.
  for (const std::uint32_t v : sc.order_) {
    // Resetting through order_ costs only what the last search reached. The value sort permutes
    // order_ but keeps the same nodes, so none is missed; clear() keeps each list's capacity.
    sc.dist_[v] = -1;
    sc.preds_[v].clear();
  }
  sc.order_.clear();
  const std::size_t entries = c.columns.size();
  std::int64_t* dist = sc.dist_.data();
  const auto s = static_cast<std::uint32_t>(source);
  dist[s] = 0;
  // The settle order is the queue itself: nodes leave it in the order they entered.
  std::vector<std::uint32_t>& queue = sc.order_;
  queue.push_back(s);
  LoadSourceResult out;
  out.totals.peak_queue = 1;
  std::uint64_t scanned = 0;
  for (std::size_t head = 0; head < queue.size();) {
    const std::uint32_t v = queue[head++];
    const std::uint32_t b = c.offsets[v], e = c.offsets[v + 1];
    if (b > e || e > entries) qvx::internal_failure("row offsets out of order");
    scanned += e - b;
    const std::int64_t next = dist[v] + 1;
    for (std::uint32_t k = b; k < e; ++k) {
      const std::uint32_t w = c.columns[k];
      if (w >= n) qvx::internal_failure("index out of bounds");
      if (dist[w] == -1) {
        dist[w] = next;
        queue.push_back(w);
        // head has already moved past v, so only waiting nodes count: a source with three
        // neighbours gives 4 - 1 = 3.
        out.totals.peak_queue = std::max<std::uint64_t>(out.totals.peak_queue, queue.size() - head);
      }
      // Tested after the discovery step, so the node that discovers w is recorded too, as is each
      // later one at the same distance. Self-loops and entries leading to the same or a nearer
      // level fail the test.
      if (dist[w] == next) sc.preds_[w].push_back(v);
    }
  }
  const std::size_t settled = sc.order_.size();
  out.totals.nodes_reached = settled;
  out.totals.edges_scanned = scanned;
  out.load.assign(n, 0.0);
  double* load = out.load.data();
  for (const std::uint32_t x : sc.order_) load[x] = 1.0;
  if (!value_order.empty() && settled > 1) {
    // Counting sort by distance, each bucket filled in value order: linear, no comparison sort.
    const std::int64_t far = dist[sc.order_.back()];
    // Distance d is counted in slot d + 1, so the prefix sums leave in slot d the start of that
    // distance's run. Distances 1, 1, 2 give counts 0, 0, 2, 1 and then starts 0, 0, 2, 3:
    // distance 1 begins at 0, distance 2 at 2.
    sc.buckets_.assign(static_cast<std::size_t>(far) + 2, 0);
    for (std::size_t i = 1; i < settled; ++i) ++sc.buckets_[static_cast<std::size_t>(dist[sc.order_[i]]) + 1];
    for (std::size_t i = 1; i < sc.buckets_.size(); ++i) sc.buckets_[i] += sc.buckets_[i - 1];
    sc.sorted_.resize(settled - 1);
    for (const std::uint32_t x : value_order) {
      if (x >= n) qvx::internal_failure("index out of bounds");
      if (dist[x] == -1 || x == s) continue;
      // The increment moves the bucket's start to its next free place, which keeps nodes of equal
      // distance in value order.
      sc.sorted_[sc.buckets_[static_cast<std::size_t>(dist[x])]++] = x;
    }
    // The source stays at the front and distances still ascend, as the backward pass needs.
    std::copy(sc.sorted_.begin(), sc.sorted_.end(), sc.order_.begin() + 1);
  }
  // Walking backwards, every farther node has given before v does, so load[v] is final when it is
  // split.
  for (std::size_t i = settled; i-- > 0;) {
    const std::uint32_t v = sc.order_[i];
    const std::vector<std::uint32_t>& preds = sc.preds_[v];
    if (preds.empty()) continue;
    // The split is equal per predecessor, not weighted by path counts: a load of 1.0 with two
    // predecessors gives 0.5 to each.
    const double share = load[v] / static_cast<double>(preds.size());
    for (const std::uint32_t p : preds) {
      // Only a node at distance 1 has s as predecessor, and then it has no other, so stopping here
      // loses nothing and keeps load[s] at 1.0.
      if (p == s) break;
      load[p] = load[p] + share;
    }
  }
  // Takes off each node's own unit. On a path s, a, b, node a holds 2.0 and ends at 1.0, while s
  // and b end at 0.0.
  for (const std::uint32_t x : sc.order_) load[x] = load[x] + (-1.0);
  return out;
}

// Ranks 2, 0, 1 give the order 1, 2, 0; equal ranks keep ascending index order.
std::vector<std::uint32_t> value_order_of(std::span<const std::uint64_t> ranks) {
  std::vector<std::uint32_t> order(ranks.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return ranks[a] < ranks[b]; });
  return order;
}

namespace {

constexpr const char* kLoadName = "newman_load_centrality";
constexpr const char* kLoadClaim = "O(|V| * |E|)";

template <class Store>
KernelOutput<std::vector<double>> load_kernel(const Store& g, bool normalized,
                                              std::optional<std::span<const std::uint64_t>> value_rank) {
  const std::uint64_t n = g.node_table().live_count();
  KernelOutput<std::vector<double>> out{{}, kLoadName, kLoadClaim, 0, 0, 0};
  if (n == 0) return out;
  if (value_rank && value_rank->size() != n) qvx::internal_failure("one value rank per node");
  NodeOrderCsr c;
  detail::walk_forward_rows(g, c.offsets, c.columns);
  // An empty order tells load_source_phase to keep the settle order among ties.
  const std::vector<std::uint32_t> order = value_rank ? value_order_of(*value_rank) : std::vector<std::uint32_t>{};
  std::vector<double>& totals = out.value;
  totals.assign(n, 0.0);
  SweepTotals sweep;
  if (n < kLoadPoolNodes) {
    LoadScratch sc(n);
    for (std::uint64_t s = 0; s < n; ++s) {
      const LoadSourceResult r = load_source_phase(sc, c, order, s);
      for (std::uint64_t i = 0; i < n; ++i) totals[i] = totals[i] + r.load[i];
      sweep.add(r.totals);
    }
  } else {
    batched_source_order_sum<LoadSourceResult>(
        totals, n, source_batch_size(n, n), n >= kBetweennessBlockMergeNodes, [n] { return LoadScratch(n); },
        [&](LoadScratch& sc, std::size_t s) { return load_source_phase(sc, c, order, s); },
        [](const LoadSourceResult& r) { return std::span<const double>(r.load); },
        [&](const LoadSourceResult& r) { sweep.add(r.totals); });
  }
  // The guard keeps n = 1 and n = 2 from dividing by zero; n = 5 scales by 1 / 12.
  const double scale = normalized && n > 2 ? 1.0 / static_cast<double>((n - 1) * (n - 2)) : 1.0;
  for (double& x : totals) x = x * scale;
  out.nodes_touched = sweep.nodes_reached;
  out.edges_scanned = sweep.edges_scanned;
  out.queue_peak = sweep.peak_queue;
  return out;
}

}  // namespace

KernelOutput<std::vector<double>> load_centrality_kernel(const qvx_classes::Graph& g, bool normalized,
                                                         std::optional<std::span<const std::uint64_t>> value_rank) {
  return load_kernel(g, normalized, value_rank);
}

KernelOutput<std::vector<double>> load_centrality_kernel(const qvx_classes::DiGraph& g, bool normalized,
                                                         std::optional<std::span<const std::uint64_t>> value_rank) {
  return load_kernel(g, normalized, value_rank);
}

}  // namespace qvx::algo
