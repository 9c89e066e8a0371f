// Weighted load and weighted percolation centrality: the weighted picture read once, one Dijkstra
// source per node, each source's array added into the totals in source order.

#include <algorithm>
#include <limits>

#include "algorithms/centrality/load.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

WeightedLoadScratch::WeightedLoadScratch(std::uint64_t n) : dist_(n, kInf), settled_(n, 0), preds_(n) {
  order_.reserve(n);
  giving_.reserve(n);
  touched_.reserve(n);
}

std::vector<double> weighted_load_source_phase(WeightedLoadScratch& sc, const WeightedCsr& c,
                                               std::span<const std::uint64_t> value_rank, std::uint64_t source) {
  const std::uint64_t n = c.node_count();
  if (source >= n || sc.size() != n) qvx::internal_failure("index out of bounds");
  for (const std::uint32_t v : sc.touched_) {
    sc.dist_[v] = kInf;
    sc.settled_[v] = 0;
    sc.preds_[v].clear();
  }
  sc.touched_.clear();
  sc.order_.clear();
  sc.heap_.clear();
  const std::size_t entries = c.targets.size();
  const auto s = static_cast<std::uint32_t>(source);
  sc.touched_.push_back(s);
  sc.dist_[s] = 0.0;
  std::uint64_t counter = 0;
  sc.heap_.push({0.0, counter++, s, s});
  while (!sc.heap_.empty()) {
    const BrandesHeapEntry top = sc.heap_.pop();
    const std::uint32_t v = top.node;
    if (sc.settled_[v] != 0) continue;
    sc.settled_[v] = 1;
    sc.order_.push_back(v);
    const double d = top.distance;
    const std::uint64_t b = c.offsets[v], e = c.offsets[v + 1];
    if (b > e || e > entries) qvx::internal_failure("row offsets out of order");
    for (std::uint64_t k = b; k < e; ++k) {
      const std::uint32_t w = c.targets[k];
      if (w >= n) qvx::internal_failure("index out of bounds");
      // A loop of weight 0 would make v its own predecessor and hand v load it never carried.
      if (w == v) continue;
      const double alt = c.weights[k] + d;
      // A sum past the largest float is no length to compare: the node stays unreached this way.
      if (!(alt < kInf)) continue;
      if (sc.settled_[w] == 0 && sc.dist_[w] > alt) {
        if (sc.dist_[w] == kInf) sc.touched_.push_back(w);
        sc.dist_[w] = alt;
        sc.heap_.push({alt, counter++, v, w});
        sc.preds_[w].assign(1, v);
      } else if (sc.dist_[w] == alt) {
        sc.preds_[w].push_back(v);
      }
    }
  }
  sc.giving_.clear();
  for (const std::uint32_t v : sc.order_)
    if (sc.dist_[v] > 0.0) sc.giving_.push_back(v);
  for (const std::uint32_t v : sc.giving_)
    if (v >= value_rank.size()) qvx::internal_failure("one value rank per node");
  // The stable sort by (length, rank): nodes leave the heap by length, so the settle order is
  // sorted by length already and only each run of equal lengths is sorted, stably, by rank.
  const double* dist = sc.dist_.data();
  const auto by_rank = [&](std::uint32_t a, std::uint32_t b) { return value_rank[a] < value_rank[b]; };
  for (auto run = sc.giving_.begin(); run != sc.giving_.end();) {
    auto end = run + 1;
    while (end != sc.giving_.end() && dist[*end] == dist[*run]) ++end;
    if (end - run > 1) std::stable_sort(run, end, by_rank);
    run = end;
  }
  std::vector<double> load(n, 0.0);
  for (const std::uint32_t x : sc.order_) load[x] = 1.0;
  for (std::size_t i = sc.giving_.size(); i-- > 0;) {
    const std::uint32_t v = sc.giving_[i];
    const std::vector<std::uint32_t>& preds = sc.preds_[v];
    if (preds.empty()) continue;
    // Every predecessor takes an equal share; the source's share ends there. A tie with the
    // source puts it first in the list, and the others still take theirs.
    const double share = load[v] / static_cast<double>(preds.size());
    for (const std::uint32_t p : preds) {
      if (p == s) continue;
      load[p] = load[p] + share;
    }
  }
  for (const std::uint32_t x : sc.order_) load[x] = load[x] + (-1.0);
  return load;
}

namespace {

constexpr const char* kWeightedClaim = "O(|V| * (|E| + |V| log |V|))";

WeightedCsrResult picture_of(const qvx_classes::Graph& g, std::string_view weight) { return weighted_csr(g, weight); }
WeightedCsrResult picture_of(const qvx_classes::DiGraph& g, std::string_view weight) {
  return weighted_csr_directed(g, weight);
}

// The totals of run(scratch, s, sink) over every source: directly into the totals on the calling
// thread below 400 nodes, else into a zeroed array per source on the pool, merged in source order.
template <class Scratch, class Run>
void every_source(std::vector<double>& totals, std::uint64_t n, Run&& run) {
  if (n < kWeightedLoadPoolNodes) {
    Scratch sc(n);
    for (std::uint64_t s = 0; s < n; ++s) run(sc, s, totals);
    return;
  }
  batched_source_order_sum<std::vector<double>>(
      totals, n, source_batch_size(n, n), n >= kBetweennessBlockMergeNodes, [n] { return Scratch(n); },
      [&](Scratch& sc, std::size_t s) {
        std::vector<double> own(n, 0.0);
        run(sc, s, own);
        return own;
      },
      [](const std::vector<double>& r) { return std::span<const double>(r); }, [](const std::vector<double>&) {});
}

template <class Store>
WeightedLoad weighted_load(const Store& g, std::string_view weight, std::span<const std::uint64_t> value_rank,
                           bool normalized) {
  const std::uint64_t n = g.node_table().live_count();
  WeightedLoad out;
  out.output = KernelOutput<std::vector<double>>{{}, "newman_load_centrality_weighted", kWeightedClaim, 0, 0, 0};
  if (n == 0) return out;
  if (value_rank.size() != n) qvx::internal_failure("one value rank per node");
  WeightedCsrResult p = picture_of(g, weight);
  if (p.unusable) {
    out.unusable = p.unusable;
    return out;
  }
  const WeightedCsr& c = p.csr;
  std::vector<double>& totals = out.output.value;
  totals.assign(n, 0.0);
  // The load array ends every reached node 1.0 lower, so it is formed apart and then added.
  if (n < kWeightedLoadPoolNodes) {
    WeightedLoadScratch sc(n);
    for (std::uint64_t s = 0; s < n; ++s) {
      const std::vector<double> load = weighted_load_source_phase(sc, c, value_rank, s);
      for (std::uint64_t i = 0; i < n; ++i) totals[i] = totals[i] + load[i];
    }
  } else {
    batched_source_order_sum<std::vector<double>>(
        totals, n, source_batch_size(n, n), n >= kBetweennessBlockMergeNodes, [n] { return WeightedLoadScratch(n); },
        [&](WeightedLoadScratch& sc, std::size_t s) { return weighted_load_source_phase(sc, c, value_rank, s); },
        [](const std::vector<double>& r) { return std::span<const double>(r); }, [](const std::vector<double>&) {});
  }
  const double scale = normalized && n >= 3 ? 1.0 / static_cast<double>((n - 1) * (n - 2)) : 1.0;
  for (double& x : totals) x = x * scale;
  return out;
}

// One percolation source added into `sink`: sink[w] = (P / (T - states[w])) x dependency(w) +
// sink[w] for every settled w other than s. Adding straight into the totals gives the sums of a
// zeroed array added afterwards: the totals start at +0.0 and never become -0.0.
void percolation_source(BrandesDijkstraScratch& sc, const WeightedCsr& c, std::span<const double> states,
                        double total, std::uint64_t source, std::span<double> sink) {
  sc.search(c, source);
  const auto s = static_cast<std::uint32_t>(source);
  const double p = states[source];
  const std::span<const std::uint32_t> order = sc.settle_order();
  for (std::size_t i = order.size(); i-- > 0;) {
    const std::uint32_t w = order[i];
    const std::span<const std::uint32_t> preds = sc.predecessors(w);
    if (!preds.empty()) {
      const double share = (sc.delta(w) + 1.0) / sc.sigma(w);
      for (const std::uint32_t v : preds) sc.delta(v) = sc.sigma(v) * share + sc.delta(v);
    }
    if (w != s) sink[w] = (p / (total - states[w])) * sc.delta(w) + sink[w];
  }
}

}  // namespace

std::vector<double> percolation_source_phase(BrandesDijkstraScratch& sc, const WeightedCsr& c,
                                             std::span<const double> states, double total, std::uint64_t source) {
  if (source >= c.node_count() || states.size() != c.node_count()) qvx::internal_failure("one state per node");
  std::vector<double> out(c.node_count(), 0.0);
  percolation_source(sc, c, states, total, source, out);
  return out;
}

namespace {

template <class Store>
WeightedLoad percolation(const Store& g, std::string_view weight, std::span<const double> states) {
  const std::uint64_t n = g.node_table().live_count();
  WeightedLoad out;
  out.output = KernelOutput<std::vector<double>>{{}, "percolation_centrality_weighted", kWeightedClaim, 0, 0, 0};
  if (n == 0) return out;
  if (states.size() != n) qvx::internal_failure("one state per node");
  WeightedCsrResult p = picture_of(g, weight);
  if (p.unusable) {
    out.unusable = p.unusable;
    return out;
  }
  const WeightedCsr& c = p.csr;
  double total = 0.0;
  for (const double x : states) total = total + x;
  std::vector<double>& totals = out.output.value;
  totals.assign(n, 0.0);
  every_source<BrandesDijkstraScratch>(
      totals, n, [&](BrandesDijkstraScratch& sc, std::uint64_t s, std::vector<double>& sink) {
        percolation_source(sc, c, states, total, s, sink);
      });
  const double factor = 1.0 / static_cast<double>(static_cast<std::int64_t>(n) - 2);
  for (double& x : totals) x = x * factor;
  return out;
}

}  // namespace

WeightedLoad load_centrality_weighted_kernel(const qvx_classes::Graph& g, std::string_view weight,
                                             std::span<const std::uint64_t> value_rank, bool normalized) {
  return weighted_load(g, weight, value_rank, normalized);
}

WeightedLoad load_centrality_weighted_kernel(const qvx_classes::DiGraph& g, std::string_view weight,
                                             std::span<const std::uint64_t> value_rank, bool normalized) {
  return weighted_load(g, weight, value_rank, normalized);
}

WeightedLoad percolation_centrality_weighted_kernel(const qvx_classes::Graph& g, std::string_view weight,
                                                    std::span<const double> states) {
  return percolation(g, weight, states);
}

WeightedLoad percolation_centrality_weighted_kernel(const qvx_classes::DiGraph& g, std::string_view weight,
                                                    std::span<const double> states) {
  return percolation(g, weight, states);
}

}  // namespace qvx::algo
