/*
 * Computes the average shortest path length, in hops or in edge weights, from one distance sum per
 * source. Hop counts come from a breadth-first search per source or a bit-parallel sweep, chosen
 * by size and plan, and both give totals that aspl_from_totals turns into the mean. Weighted runs
 * share one loop that adds the sources in node order and stops at the first one that fails.
 * Dijkstra searches finish before that loop reads them, while Bellman-Ford searches run inside it.
 * Weighted results carry the plain total and the node count, not the mean.
 */
#include "algorithms/distance/aspl.hpp"

#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "algorithms/common/source_sweeps.hpp"
#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kUndirectedName = "bfs_average_shortest_path_length";
constexpr const char* kDirectedName = "bfs_average_shortest_path_length_directed";
constexpr const char* kComplexity = "O(|V| * (|V| + |E|))";

// One source's hop search over the rows: distances summed and nodes reached.
struct SourceHops {
  std::uint64_t distance_sum = 0;
  // Counts the source itself, so a source that reaches everything reports n, not n - 1.
  std::uint64_t reached = 0;
  std::uint64_t edges = 0;
  // The most nodes left waiting in the queue after any one node was taken from it.
  std::uint64_t widest = 0;
};

// Distances by node (MAX for unreached) and a queue of room n, reset per source.
struct HopScratch {
  // A node is queued only on its first discovery, so room for n is enough and the queue never
  // reallocates during a search.
  explicit HopScratch(std::uint64_t n) : dist(n, kUnreached) { queue.reserve(n); }
  static constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> dist;
  std::vector<std::uint32_t> queue;
};

SourceHops source_hops(HopScratch& sc, const CompactRows& rows, std::uint64_t s) {
  const std::uint64_t n = rows.node_count();
  // The scratch must have been built for the same node count, since `dist` is indexed by the rows'
  // positions.
  if (s >= n || sc.dist.size() != n) qvx::internal_failure("index out of bounds");
  // The scratch still holds the previous source's distances, so every entry is reset before this
  // search.
  std::fill(sc.dist.begin(), sc.dist.end(), HopScratch::kUnreached);
  sc.queue.clear();
  sc.dist[s] = 0;
  sc.queue.push_back(static_cast<std::uint32_t>(s));
  SourceHops out;
  for (std::size_t head = 0; head < sc.queue.size(); ++head) {
    const std::uint32_t u = sc.queue[head];
    const std::uint64_t du = sc.dist[u];
    ++out.reached;
    out.distance_sum += du;  // below n per node, so below n^2 < 2^64 per source
    const auto row = rows.row(u);
    for (const std::uint32_t v : row) {
      // The queue yields nodes in order of distance, so the first discovery already gives the
      // shortest hop count and later ones are ignored.
      if (sc.dist[v] != HopScratch::kUnreached) continue;
      sc.dist[v] = du + 1;
      sc.queue.push_back(v);
    }
    out.edges += row.size();
    // Taken after the row's new nodes are queued. From the centre of a star with 4 leaves, head is
    // 0 and the queue holds 5, which gives 4.
    out.widest = std::max<std::uint64_t>(out.widest, sc.queue.size() - head - 1);
  }
  return out;
}

// Per-source sums added in source order; a sum past 2^64 sets `overflow`.
template <class Sum, class Reached>
HopTotals add_in_source_order(std::uint64_t n, Sum&& sum, Reached&& reached) {
  HopTotals t;
  for (std::uint64_t i = 0; i < n; ++i) {
    t.reached_pairs += reached(i);
    // On overflow the stored sum has wrapped and the reached count covers only the sources up to
    // this one, so the flag must be tested before either is used.
    if (__builtin_add_overflow(t.distance_sum, sum(i), &t.distance_sum)) {
      t.overflow = true;
      return t;
    }
  }
  return t;
}

KernelOutput<AsplValue> output(const HopTotals& t, std::uint64_t n, const char* name, std::uint64_t edges,
                               std::uint64_t widest) {
  AsplValue v;
  v.overflow = t.overflow;
  // After an overflow the value keeps its default and only the flag tells the outcome.
  if (!t.overflow) v.value = aspl_from_totals(t, n);
  return KernelOutput<AsplValue>{v, name, kComplexity, t.reached_pairs, edges, widest};
}

struct PerSourceRun {
  HopTotals totals;
  std::uint64_t edges = 0;
  std::uint64_t widest = 0;
};

PerSourceRun per_source_run(const CompactRows& rows) {
  const std::uint64_t n = rows.node_count();
  // Results are stored by source index, so the sums below are added in the same order whether or
  // not the pool was used. The factory sizes the scratch to n, as source_hops demands.
  const std::vector<SourceHops> per = collect_indexed<SourceHops>(
      n, n >= kBitparPoolNodes, [&] { return HopScratch(n); },
      [&](HopScratch& sc, std::size_t i) { return source_hops(sc, rows, i); });
  PerSourceRun r;
  r.totals = add_in_source_order(
      n, [&](std::uint64_t i) { return per[i].distance_sum; }, [&](std::uint64_t i) { return per[i].reached; });
  for (const SourceHops& s : per) {
    r.edges += s.edges;
    r.widest = std::max(r.widest, s.widest);
  }
  return r;
}

KernelOutput<AsplValue> small_output(std::uint64_t n, const char* name) {
  // The touched count is n because a lone node reaches just itself, and an empty graph has nothing
  // to reach.
  return KernelOutput<AsplValue>{AsplValue{}, name, kComplexity, n, 0, 0};
}

KernelOutput<AsplValue> sequential_bitpar(const CompactRows& rows, const char* name) {
  // Below 500 nodes the whole sum stays under n^3 < 2^27: no check needed.
  const BitparAsplTotals b = bitpar_aspl_sums(rows);
  return output(HopTotals{b.distance_sum, b.reached_pairs, false}, rows.node_count(), name, b.edges_scanned,
                b.widest_frontier);
}

// `search` fills in the sum for source s and returns Done, or returns the reason to stop. It also
// receives the result, so that it can record an unusable edge there. After a stop, `total` holds
// only the sources before the failing one.
template <class Store, class Search>
WeightedAsplTotal weighted_total(const Store& g, Search&& search) {
  WeightedAsplTotal out;
  const std::uint64_t n = g.node_table().live_count();
  out.nodes = n;
  for (std::uint64_t s = 0; s < n; ++s) {
    double source_total = 0.0;
    const WeightedAsplStop stop = search(s, source_total, out);
    if (stop != WeightedAsplStop::Done) {
      out.stop = stop;
      return out;
    }
    out.total = out.total + source_total;
  }
  return out;
}

template <class Store>
WeightedAsplTotal dijkstra_total(const Store& g, WeightedCsrResult picture) {
  WeightedAsplTotal out;
  out.nodes = g.node_table().live_count();
  // A refused weight is reported before any search starts, and the rows are not read in that case.
  if (picture.unusable) {
    out.stop = WeightedAsplStop::Unusable;
    out.unusable = picture.unusable;
    return out;
  }
  const WeightedCsr& csr = picture.csr;
  const std::uint64_t n = csr.node_count();
  // Each source's sum (its distances in settle order) is its own search's; the searches run on
  // the pool and only the sum over sources runs in node order, so the bits do not depend on the
  // workers. A source that misses a node makes the rest of the searches moot.
  struct SourceSum {
    double total = 0.0;
    bool reached_all = false;
  };
  // The flag only lets later searches be skipped and no other data depends on it, so relaxed
  // ordering is enough.
  std::atomic<bool> short_of_nodes{false};
  const std::vector<SourceSum> per = collect_indexed<SourceSum>(
      n, n >= kBitparPoolNodes, [&] { return CsrLengthsScratch(n); },
      [&](CsrLengthsScratch& scratch, std::size_t s) {
        SourceSum r;
        // A skipped source keeps reached_all false. Whichever searches the timing skips, at least
        // one entry is false and the loop below ends in NotConnected.
        if (short_of_nodes.load(std::memory_order_relaxed)) return r;
        const SourceLengths found = dijkstra_lengths_from_csr(scratch, csr, s);
        // The entries include the source itself, so a complete search has n of them.
        if (found.entries.size() < n) {
          short_of_nodes.store(true, std::memory_order_relaxed);
          return r;
        }
        for (const DistanceEntry& e : found.entries) r.total = r.total + e.distance;  // settle order
        r.reached_all = true;
        return r;
      });
  // No search runs here. The stored sums are replayed through the shared loop, which adds them in
  // node order.
  return weighted_total(g, [&](std::uint64_t s, double& source_total, WeightedAsplTotal&) {
    if (!per[s].reached_all) return WeightedAsplStop::NotConnected;
    source_total = per[s].total;
    return WeightedAsplStop::Done;
  });
}

template <class Store, class Run>
WeightedAsplTotal bellman_ford_total(const Store& g, Run&& run) {
  const std::vector<std::string_view> names = g.node_table().live_names();
  return weighted_total(g, [&](std::uint64_t s, double& source_total, WeightedAsplTotal& out) {
    // The search takes its source by name, so the position is mapped through the live names, which
    // are in position order.
    const BellmanFordRun r = run(std::string(names[s])).value;
    if (r.unusable) {
      out.unusable = r.unusable;
      return WeightedAsplStop::Unusable;
    }
    if (r.negative_cycle()) return WeightedAsplStop::NegativeCycle;
    // Both too few entries and a run that ended other than Exhausted count as not connected. This
    // comes after the tests for an unusable weight and a negative cycle, so those reasons win.
    if (r.entries.size() < names.size() || r.stop != BellmanFordStop::Exhausted) return WeightedAsplStop::NotConnected;
    for (const SettledEntry& e : r.entries) source_total = source_total + e.distance;  // first-discovery order
    return WeightedAsplStop::Done;
  });
}

}  // namespace

double aspl_from_totals(const HopTotals& t, std::uint64_t n) noexcept {
  // Also keeps n * (n - 1) below from being a zero divisor.
  if (n <= 1) return 0.0;
  std::uint64_t pairs = 0;
  // Reached pairs include each node with itself, so full reachability means n * n. The undirected
  // path 0-1-2 has sums 3 + 2 + 3 = 8 and 9 pairs, giving 8 / 6. With arcs 0->1->2 only 3 + 2 + 1
  // = 6 pairs are reached, so the result is infinity. Once n * n is known to fit, n * (n - 1) fits
  // too.
  if (__builtin_mul_overflow(n, n, &pairs) || t.reached_pairs != pairs) return std::numeric_limits<double>::infinity();
  return static_cast<double>(t.distance_sum) / static_cast<double>(n * (n - 1));
}

HopTotals aspl_per_source_totals(const CompactRows& rows) { return per_source_run(rows).totals; }

HopTotals aspl_bitpar_totals(const CompactRows& rows, unsigned width, bool pool) {
  const std::uint64_t n = rows.node_count();
  std::vector<std::uint64_t> reached(n, 0), sums(n, 0);
  // The sweep writes each source's count and sum into its own slot, and only the addition below
  // can overflow.
  bitpar_per_source_sweep<ClosenessSink, std::uint64_t>(rows, width, reached, sums, pool);
  return add_in_source_order(
      n, [&](std::uint64_t i) { return sums[i]; }, [&](std::uint64_t i) { return reached[i]; });
}

KernelOutput<AsplValue> bfs_average_shortest_path_length(const qvx_classes::Graph& g, ParallelArm arm) {
  const std::uint64_t n = g.node_table().live_count();
  if (n <= 1) return small_output(n, kUndirectedName);
  const BitparPlan plan = bitpar_gate(n, arm, pool_workers());
  const CompactRows rows = compact_rows(g);
  switch (plan.route) {
    case BitparRoute::Sequential: return sequential_bitpar(rows, kUndirectedName);
    case BitparRoute::Pool: {
      std::vector<std::uint64_t> reached(n, 0), sums(n, 0);
      const BitparChunkStats st = bitpar_per_source_sweep<ClosenessSink, std::uint64_t>(rows, plan.width, reached,
                                                                                        sums, true);
      const HopTotals t = add_in_source_order(
          n, [&](std::uint64_t i) { return sums[i]; }, [&](std::uint64_t i) { return reached[i]; });
      return output(t, n, kUndirectedName, st.edges_scanned, st.widest_frontier);
    }
    // Leaves the switch for the per-source run below it.
    case BitparRoute::PerSource: break;
  }
  const PerSourceRun r = per_source_run(rows);
  return output(r.totals, n, kUndirectedName, r.edges, r.widest);
}

KernelOutput<AsplValue> bfs_average_shortest_path_length_directed(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n <= 1) return small_output(n, kDirectedName);
  const CompactRows rows = compact_rows(g, false);
  // From kBitparPoolNodes upwards the directed form takes one search per source, and
  // per_source_run uses the pool under that same limit.
  if (n < kBitparPoolNodes) return sequential_bitpar(rows, kDirectedName);
  const PerSourceRun r = per_source_run(rows);
  return output(r.totals, n, kDirectedName, r.edges, r.widest);
}

WeightedAsplTotal aspl_dijkstra_total(const qvx_classes::Graph& g, std::string_view weight) {
  // The weights are read into compact rows once, and all the searches share them.
  return dijkstra_total(g, weighted_csr(g, weight));
}

WeightedAsplTotal aspl_dijkstra_total_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  return dijkstra_total(g, weighted_csr_directed(g, weight));
}

WeightedAsplTotal aspl_bellman_ford_total(const qvx_classes::Graph& g, std::string_view weight) {
  return bellman_ford_total(g, [&](const std::string& s) { return bellman_ford_shortest_paths(g, s, weight); });
}

WeightedAsplTotal aspl_bellman_ford_total_directed(const qvx_classes::DiGraph& g, std::string_view weight) {
  return bellman_ford_total(g,
                            [&](const std::string& s) { return bellman_ford_shortest_paths_directed(g, s, weight); });
}

}  // namespace qvx::algo
