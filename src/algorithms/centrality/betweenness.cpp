// The unweighted node betweenness kernels: every node a source, and a given list of sources.

#include <chrono>

#include "algorithms/centrality/betweenness.hpp"
#include "algorithms/centrality/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using Clock = std::chrono::steady_clock;

// Whole nanoseconds since t; zero for a clock that went backwards.
unsigned __int128 since(Clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t).count();
  return ns > 0 ? static_cast<unsigned __int128>(ns) : 0;
}

// The sequential sweep over every source with the phases timed.
SweepTotals timed_sweep(const NodeOrderCsr& c, bool endpoints, std::span<double> scores, BetweennessSpans& spans) {
  const std::uint64_t n = c.node_count();
  BrandesScratch sc(n);
  SweepTotals totals;
  for (std::uint64_t s = 0; s < n; ++s) {
    const Clock::time_point t0 = Clock::now();
    // Each source needs reset, search and accumulate in this order, because accumulate works from
    // what search left in the scratch. The scratch is reused across sources, and the scores keep
    // adding up.
    sc.reset();
    spans.alloc_ns += since(t0);
    const Clock::time_point t1 = Clock::now();
    const SweepTotals t = sc.search(c, s);
    spans.bfs_ns += since(t1);
    const Clock::time_point t2 = Clock::now();
    sc.accumulate(c, s, endpoints, scores);
    spans.accum_ns += since(t2);
    totals.add(t);
  }
  return totals;
}

// The directed flag only reaches the rescaling at the end; the searches follow whatever links the
// store's rows give.
template <class Store>
BetweennessOutput all_sources(const Store& g, bool normalized, bool endpoints, bool spans, bool directed) {
  const std::uint64_t n = g.node_table().live_count();
  BetweennessOutput out{{}, "brandes_betweenness_centrality", "O(|V| * |E|)", 0, 0, 0};
  // Without edges each source reaches only itself, so the counters can be filled in directly: n
  // nodes touched and a queue of at most one. The scores stay 0.0 even with endpoints set. A
  // request for spans goes the long way, so that there is a sweep to report on.
  if (g.edge_count() == 0 && !spans) {
    out.value.assign(n, 0.0);
    out.nodes_touched = n;
    out.queue_peak = n > 0 ? 1 : 0;
    return out;
  }
  // Only reached by an empty graph when spans are requested; it returns without writing a span
  // line.
  if (n == 0) return out;
  out.value.assign(n, 0.0);
  const NodeOrderCsr c = detail::betweenness_csr(g);
  SweepTotals totals;
  BetweennessSpans timers;
  // Small graphs are swept on the calling thread with a single scratch, adding the sources in
  // index order.
  if (n < kBetweennessPoolNodes) {
    if (spans) {
      totals = timed_sweep(c, endpoints, out.value, timers);
    } else {
      BrandesScratch sc(n);
      for (std::uint64_t s = 0; s < n; ++s) totals.add(brandes_bfs_accumulate(sc, c, s, endpoints, out.value));
    }
  } else {
    // Here work item i is simply source i. The flag before the scores switches on from
    // kBetweennessBlockMergeNodes nodes upwards.
    totals = detail::pooled_bfs_sweep(c, n, [](std::size_t i) { return static_cast<std::uint64_t>(i); }, endpoints,
                                      n >= kBetweennessBlockMergeNodes, out.value);
  }
  // The phase times are gathered only by the sequential sweep above. After a pooled sweep the line
  // carries the node and edge counts with the phase times as they were initialised.
  if (spans) {
    timers.n = n;
    timers.edges_scanned = totals.edges_scanned;
    write_span_line(2, betweenness_span_line(timers));
  }
  // Rescaling works on the finished sums, so it must follow the last source.
  rescale_all_sources_betweenness(out.value, normalized, endpoints, directed);
  out.nodes_touched = totals.nodes_reached;
  out.edges_scanned = totals.edges_scanned;
  out.queue_peak = totals.peak_queue;
  return out;
}

template <class Store>
BetweennessOutput sampled(const Store& g, std::span<const std::string> sources, bool normalized, bool endpoints,
                          bool directed) {
  const std::uint64_t n = g.node_table().live_count();
  BetweennessOutput out{{}, "brandes_betweenness_centrality_sampled", "O(|S| * |E|)", 0, 0, 0};
  if (n == 0) return out;
  // From here on only the resolved list counts. If no name is known the list is empty, no search
  // runs, and the scores stay at zero going into the rescaling.
  const std::vector<std::uint64_t> resolved = detail::resolve_sources(g.node_table(), sources);
  out.value.assign(n, 0.0);
  const NodeOrderCsr c = detail::betweenness_csr(g);
  SweepTotals totals;
  // A single source leaves nothing to share out, so it stays on the calling thread whatever the
  // size of the graph.
  if (n < kBetweennessPoolNodes || resolved.size() < 2) {
    BrandesScratch sc(n);
    for (const std::uint64_t s : resolved) totals.add(brandes_bfs_accumulate(sc, c, s, endpoints, out.value));
  } else {
    // Work item i stands for the i-th resolved source, not for node i. The merge flag is off here
    // at every size.
    totals = detail::pooled_bfs_sweep(
        c, resolved.size(), [&](std::size_t i) { return resolved[i]; }, endpoints, false, out.value);
  }
  // Takes the resolved sources rather than the requested names, so names that were dropped have no
  // part in the scaling.
  rescale_sampled_betweenness(out.value, resolved, normalized, endpoints, directed);
  out.nodes_touched = totals.nodes_reached;
  out.edges_scanned = totals.edges_scanned;
  out.queue_peak = totals.peak_queue;
  return out;
}

}  // namespace

namespace detail {

std::vector<std::uint64_t> resolve_sources(const qvx_classes::NodeTable& nodes, std::span<const std::string> keys) {
  std::vector<std::uint64_t> out;
  out.reserve(keys.size());
  // Unknown names are dropped silently, while order and duplicates are kept. With a at index 4 and
  // zz unknown, {a, zz, a} gives {4, 4}, and the sweep then adds that source twice.
  for (const std::string& k : keys)
    if (auto i = nodes.index_of(k)) out.push_back(*i);
  return out;
}

}  // namespace detail

BetweennessOutput brandes_betweenness_centrality(const qvx_classes::Graph& g, bool normalized, bool endpoints,
                                                 bool spans) {
  return all_sources(g, normalized, endpoints, spans, false);
}

BetweennessOutput brandes_betweenness_centrality(const qvx_classes::DiGraph& g, bool normalized, bool endpoints,
                                                 bool spans) {
  return all_sources(g, normalized, endpoints, spans, true);
}

BetweennessOutput brandes_betweenness_centrality_sampled(const qvx_classes::Graph& g,
                                                         std::span<const std::string> sources, bool normalized,
                                                         bool endpoints) {
  return sampled(g, sources, normalized, endpoints, false);
}

BetweennessOutput brandes_betweenness_centrality_sampled(const qvx_classes::DiGraph& g,
                                                         std::span<const std::string> sources, bool normalized,
                                                         bool endpoints) {
  return sampled(g, sources, normalized, endpoints, true);
}

}  // namespace qvx::algo
