// The weighted predecessor searches behind every-shortest-path queries: Dijkstra's with a 1e-12
// tie band, and Bellman-Ford's (the queue search of the Bellman-Ford kernels) with the same band
// over the final distances.

#include <cmath>
#include <limits>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/paths/all_paths.hpp"
#include "algorithms/paths/detail.hpp"
#include "algorithms/shortest_paths/bellman_ford_engine.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/multidigraph_adjacency.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// The band is absolute, not scaled by the distance: 1.0 and 1.0 + 5e-13 tie, 1.0 and 1.0 + 2e-12
// do not.
constexpr double kTie = 1e-12;
constexpr double kInf = std::numeric_limits<double>::infinity();

using PredLists = std::vector<std::vector<std::uint64_t>>;

// The lists are indexed by dense node and there is one for each node, empty if need be, so their
// count also serves as the node count.
std::vector<IndexPath> enumerate_lists(const PredLists& preds, std::uint64_t source, std::uint64_t target) {
  const auto of = [&](std::uint64_t x) { return std::span<const std::uint64_t>(preds[x]); };
  return enumerate_predecessor_paths(of, preds.size(), source, target);
}

// The search over rows given by each_row(u, visit), which calls visit(v, weight) for each
// neighbour v of u in row order.
template <class EachRow>
std::vector<IndexPath> dijkstra_paths_over(std::uint64_t n, std::uint64_t source, std::uint64_t target,
                                           EachRow&& each_row) {
  if (source == target) return {IndexPath{source}};
  std::vector<double> dist(n, kInf);
  PredLists preds(n);
  DistanceHeap heap;
  // Each push takes the next number, starting with 1 for the source, so that entries of equal
  // distance can leave the heap in push order.
  std::uint64_t counter = 1;
  dist[source] = 0.0;
  heap.push({0.0, counter, source});
  double target_distance = kInf;
  // Stays infinite until the target leaves the heap, so nothing is cut off before its distance is
  // known.
  double cut = kInf;
  while (auto top = heap.pop()) {
    const double d = top->distance;
    const std::uint64_t u = top->node;
    // The heap gives distances in rising order, so the first one beyond the cut ends the search.
    // With the target at 3.0, a node at 3.0 + 5e-13 is still expanded, while one at 3.1 stops the
    // loop.
    if (d > cut) break;
    // An improved node is pushed again and its old entry stays in the heap. If a node went from 5
    // to 3, the entry with 5 is skipped when it surfaces.
    if (d > dist[u] + kTie) continue;
    if (u == target) target_distance = d;
    each_row(u, [&](std::uint64_t v, double w) {
      if (w == kInf) return;
      const double c = d + w;
      // With dist[v] at 2.0, a candidate of 1.5 replaces the distance and the whole list, while
      // 2.0 + 5e-13 only adds u as another predecessor. A candidate lower by less than the band
      // also joins the list and leaves the distance as it was. The first visit always replaces,
      // since the distance is still infinite.
      if (dist[v] - kTie > c) {
        dist[v] = c;
        preds[v].assign(1, u);
        heap.push({c, ++counter, v});
      } else if (std::fabs(c - dist[v]) < kTie) {
        preds[v].push_back(u);
      }
    });
    cut = target_distance + kTie;
  }
  if (dist[target] == kInf) return {};
  return enumerate_lists(preds, source, target);
}

template <class Store>
std::vector<IndexPath> dijkstra_paths(const Store& g, std::uint64_t source, std::uint64_t target,
                                      const EdgeWeightFn& weight) {
  // Answered before any rows are set up; the shared search repeats the test for the cached form,
  // which calls it directly.
  if (source == target) return {IndexPath{source}};
  const std::uint64_t n = g.node_count();
  std::vector<IndexPath> out;
  detail::with_forward_rows(g, [&](const auto& rows) {
    out = dijkstra_paths_over(n, source, target, [&](std::uint64_t u, auto&& visit) {
      for (const auto entry : rows.row(u)) {
        const std::uint64_t v = entry;
        // Must come before the weight is read and before v is used as an index into the distances
        // and lists.
        if (v >= n) qvx::internal_failure("adj_indices entries are valid node slots");
        visit(v, weight(u, v));
      }
    });
  });
  return out;
}

using EdgeList = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Sources in dense order, then each row in its own order. This order decides the order of the
// predecessor lists in the Bellman-Ford form, and through them the order of the paths.
EdgeList directed_edge_list(const qvx_classes::DiGraph& g) {
  EdgeList edges;
  const std::uint64_t n = g.node_count();
  detail::with_forward_rows(g, [&](const auto& rows) {
    for (std::uint64_t u = 0; u < n; ++u)
      for (const auto v : rows.row(u)) edges.emplace_back(u, static_cast<std::uint64_t>(v));
  });
  return edges;
}

// A store's search rows weighed by a caller's reader (+infinity: the edge is not there), for the
// Bellman-Ford queue.
template <class Store>
class ReaderRows {
 public:
  // Keeps references only, so the store and the reader must outlive the object.
  ReaderRows(const Store& g, const EdgeWeightFn& weight) : g_(g), weight_(weight) {}
  std::uint64_t node_count() const noexcept { return g_.node_count(); }
  std::uint64_t edge_count() const noexcept { return g_.edge_count(); }
  std::string_view name(std::uint64_t) const noexcept { return {}; }
  void read_in_place() const noexcept {}
  template <class F>
  bool row(std::uint64_t u, F&& f) const {
    // A node without a row counts as fully walked, hence true; false is kept for a visitor that
    // asked to stop.
    const auto r = search_row(g_, u);
    if (!r) return true;
    for (const std::uint64_t v : *r) {
      if (v >= g_.node_count()) qvx::internal_failure("adj_indices entries are valid node slots");
      const double w = weight_(u, v);
      // The reader reports a missing edge as +infinity, which is turned back into a blocked weight
      // here. An unusable weight has no case because path_weight_reader throws for it instead of
      // returning.
      const auto use = w == kInf ? qvx::runtime::WeightUse::Blocked : qvx::runtime::WeightUse::Usable;
      if (!f(v, qvx::runtime::BellmanFordWeight{w, use, false, 0})) return false;
    }
    return true;
  }

 private:
  const Store& g_;
  const EdgeWeightFn& weight_;
};

// The distances by the Bellman-Ford queue search, then every predecessor within 1e-12 of each
// node's final distance, in edge-list order.
template <class Store>
BellmanFordPaths bellman_ford_paths(const Store& g, const EdgeList& edges, bool both_ways, std::uint64_t source,
                                    std::uint64_t target, const EdgeWeightFn& weight) {
  BellmanFordPaths out;
  if (source == target) {
    out.paths.push_back({source});
    return out;
  }
  const std::uint64_t n = g.node_count();
  qvx::runtime::WitnessState no_witness;
  detail::BellmanFordCounters counters;
  const BellmanFordRun run = detail::run_bellman_ford(ReaderRows<Store>(g, weight), static_cast<std::uint32_t>(source),
                                                      BellmanFordOptions{}, no_witness, counters);
  // With a negative cycle in reach there may be no least distance to rebuild lists from, so this
  // is answered before the run's entries are read.
  if (run.negative_cycle()) {
    out.negative_cycle = true;
    return out;
  }
  // Unreached nodes hold +infinity.
  std::vector<double> dist(n, kInf);
  for (const SettledEntry& e : run.entries) dist[e.node] = e.distance;
  const auto reached = [&](std::uint64_t x) { return dist[x] != kInf; };
  if (!reached(target)) return out;
  PredLists preds(n);
  for (const auto& [u, v] : edges) {
    // Skipping edges with an unreached end also avoids calling the reader on them, which may
    // throw, so a bad weight in a part the search never reached does not end the query.
    if (!reached(u) || !reached(v)) continue;
    const double w = weight(u, v);
    if (w == kInf) continue;
    // An edge belongs to a shortest path when it accounts for the whole difference between its
    // ends: with dist[u] = 2, w = -0.5 and dist[v] = 1.5 the sum is 0, and u joins v's list.
    if (std::fabs(w + dist[u] - dist[v]) < kTie) preds[v].push_back(u);
    // The undirected store needs the test in the other direction too. A zero-weight edge between
    // equal distances passes both, making its ends predecessors of each other; the enumeration's
    // marks keep that from looping.
    if (both_ways && std::fabs(w + dist[v] - dist[u]) < kTie) preds[u].push_back(v);
  }
  out.paths = enumerate_lists(preds, source, target);
  return out;
}

}  // namespace

std::vector<IndexPath> all_shortest_paths_dijkstra(const qvx_classes::Graph& g, std::uint64_t source,
                                                   std::uint64_t target, const EdgeWeightFn& weight) {
  return dijkstra_paths(g, source, target, weight);
}

std::vector<IndexPath> all_shortest_paths_dijkstra_directed(const qvx_classes::DiGraph& g, std::uint64_t source,
                                                            std::uint64_t target, const EdgeWeightFn& weight) {
  return dijkstra_paths(g, source, target, weight);
}

std::vector<IndexPath> all_shortest_paths_dijkstra_cached(const MultiDiGraphWeightedAdjacency& adj,
                                                          std::uint64_t source, std::uint64_t target) {
  const std::uint64_t n = adj.node_count();
  // The search indexes its arrays by both ends without a test of its own, so they are checked
  // here.
  if (source >= n || target >= n) qvx::internal_failure("path ends are nodes of the adjacency");
  return dijkstra_paths_over(n, source, target, [&](std::uint64_t u, auto&& visit) {
    // The weights are already stored in the rows, so no reader is called.
    for (const WeightedRowEntry& e : adj.row(u)) visit(e.neighbor, e.weight);
  });
}

BellmanFordPaths all_shortest_paths_bellman_ford(const qvx_classes::Graph& g, std::uint64_t source,
                                                 std::uint64_t target, const EdgeWeightFn& weight) {
  return bellman_ford_paths(g, undirected_index_edges_in_adjacency_order(g), true, source, target, weight);
}

BellmanFordPaths all_shortest_paths_bellman_ford_directed(const qvx_classes::DiGraph& g, std::uint64_t source,
                                                          std::uint64_t target, const EdgeWeightFn& weight) {
  // The pairs come from successor rows and carry their direction, so only the forward test
  // applies.
  return bellman_ford_paths(g, directed_edge_list(g), false, source, target, weight);
}

}  // namespace qvx::algo
