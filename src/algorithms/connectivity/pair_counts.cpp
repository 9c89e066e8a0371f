/*
 * Counts node-disjoint paths between pairs of nodes in two ways. The exact route turns the store
 * into a split network with two copies per node, asks that one network for a flow per pair, and
 * averages the counts or tabulates them. The approximate route keeps per-node marks in a counter
 * object, finds one short path after another by searching from both ends, and bars the nodes of
 * each path to later searches for the same pair. Undirected tables compute a pair once and list it
 * in both directions.
 */
#include "algorithms/connectivity/pair_counts.hpp"

#include <algorithm>

#include "algorithms/connectivity/unit_paths.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"

namespace qvx::algo {

namespace {

// The split network of a store for node-disjoint path counts, built once for all its pairs.
UnitFlowNetwork split_network_of(const qvx_classes::Graph& g) {
  std::vector<IndexArc> once;
  for (const auto& p : g.dense_edge_pairs()) once.emplace_back(p.u, p.v);
  const std::uint64_t n = g.node_table().live_count();
  const std::vector<IndexArc> arcs = split_arcs(n, once, true);
  // Two copies per node make 2n vertices, the numbering 2k and 2k + 1 that pair_count relies on.
  return UnitFlowNetwork(2 * n, arcs);
}

UnitFlowNetwork split_network_of(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const std::vector<IndexArc> arcs = split_arcs(n, edge_arcs(g), false);
  return UnitFlowNetwork(2 * n, arcs);
}

// From out(s) to in(t): an edge s-t is one unit through its own arc, so it counts once.
std::uint64_t pair_count(UnitFlowNetwork& net, std::uint64_t s, std::uint64_t t) {
  // For s = 1 and t = 3 the flow runs from copy 3 to copy 6, so neither end's own in-to-out arc
  // limits the count.
  return net.count(2 * s + 1, 2 * t);
}

}  // namespace

double average_node_connectivity_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n < 2) return 0.0;
  UnitFlowNetwork net = split_network_of(g);
  double sum = 0.0;
  for (std::uint64_t j = 0; j + 1 < n; ++j)
    for (std::uint64_t i = j + 1; i < n; ++i) sum += static_cast<double>(pair_count(net, j, i));
  // The divisor is formed in floating point, so n * (n - 1) cannot wrap. A path of three nodes
  // sums to 3 over 3 pairs, giving 1.0.
  return sum / (static_cast<double>(n) * static_cast<double>(n - 1) / 2.0);
}

double average_node_connectivity_directed(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  if (n < 2) return 0.0;
  UnitFlowNetwork net = split_network_of(g);
  double sum = 0.0;
  // The two directions of a pair can differ, so both are asked: a single arc 0 -> 1 on two nodes
  // gives 1 and 0, a mean of 0.5.
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v = 0; v < n; ++v)
      if (u != v) sum += static_cast<double>(pair_count(net, u, v));
  return sum / (static_cast<double>(n) * static_cast<double>(n - 1));
}

std::vector<PairCount> all_pairs_node_connectivity_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<PairCount> out;
  if (n < 2) return out;
  UnitFlowNetwork net = split_network_of(g);
  out.reserve(n * (n - 1));
  for (std::uint64_t i = 0; i + 1 < n; ++i) {
    for (std::uint64_t j = i + 1; j < n; ++j) {
      // One flow answers both directions; n = 4 takes 6 flows and fills the 12 reserved entries.
      const std::uint64_t k = pair_count(net, i, j);
      out.push_back({i, j, k});
      out.push_back({j, i, k});
    }
  }
  return out;
}

namespace {

// The greedy count's state for one store: the exclusions of the current pair and the marks of its
// searches (stamps, so a new search clears nothing).
class ApproxCounter {
 public:
  explicit ApproxCounter(const qvx_classes::Graph& g)
      : g_(g),
        rows_(g.node_table(), g.row_table()),
        n_(g.node_table().live_count()),
        excluded_(n_, 0),
        fwd_(n_, 0),
        bwd_(n_, 0),
        fwd_link_(n_, 0),
        bwd_link_(n_, 0) {}

  // Both ends must be dense indices below n_, since they index the mark arrays directly. The
  // result can fall short of the true count when an early path takes a node that two other paths
  // needed.
  std::uint64_t count(std::uint64_t a, std::uint64_t b, std::optional<std::uint64_t> cutoff) {
    if (a == b) return 0;
    std::uint64_t limit = std::min(degree(a), degree(b));
    if (cutoff) limit = std::min(limit, *cutoff);
    if (limit == 0) return 0;
    // Raised before the first search, so it differs from the zeros in excluded_ and from every
    // earlier pair's number.
    ++pair_;
    std::uint64_t k = 0;
    while (k < limit) {
      if (!search(a, b)) return k;
      // The path includes a and b, so later searches cannot step into either end and must meet at
      // a node in between. A direct edge is therefore counted once, by the first search.
      for (const std::uint64_t x : path_) excluded_[x] = pair_;
      ++k;
    }
    return k;
  }

 private:
  std::uint64_t degree(std::uint64_t x) const {
    return g_.neighbor_count_at(x) + (g_.has_edge_dense(x, x) ? 1 : 0);
  }

  bool search(std::uint64_t a, std::uint64_t b) {
    ++stamp_;
    fwd_[a] = stamp_;
    bwd_[b] = stamp_;
    front_.assign(1, a);
    back_.assign(1, b);
    std::uint64_t level = 0;
    while (!front_.empty() && !back_.empty()) {
      // The sides take turns by whole levels, forward first, so in the first level the only node
      // that can be met is b.
      const bool forward = level % 2 == 0;
      ++level;
      std::vector<std::uint64_t>& fringe = forward ? front_ : back_;
      std::vector<std::uint64_t>& mine = forward ? fwd_ : bwd_;
      const std::vector<std::uint64_t>& theirs = forward ? bwd_ : fwd_;
      std::vector<std::uint64_t>& link = forward ? fwd_link_ : bwd_link_;
      old_.swap(fringe);
      fringe.clear();
      for (const std::uint64_t v : old_) {
        for (const auto entry : rows_.row(v)) {
          const std::uint64_t w = entry;
          if (w >= n_) qvx::internal_failure("adj_indices entries are valid node slots");
          if (excluded_[w] == pair_) continue;
          if (mine[w] != stamp_) {
            mine[w] = stamp_;
            link[w] = v;
            fringe.push_back(w);
          }
          // Tested after this side's link is set, because trace follows that link even when w is b
          // itself.
          if (theirs[w] == stamp_) {
            trace(a, b, w);
            return true;
          }
        }
      }
    }
    return false;
  }

  // With a = 0, b = 3 and meet = 1, the first loop collects 1, adding 0 and reversing gives 0, 1,
  // and the backward link appends 3.
  void trace(std::uint64_t a, std::uint64_t b, std::uint64_t meet) {
    path_.clear();
    for (std::uint64_t x = meet; x != a; x = fwd_link_[x]) path_.push_back(x);
    path_.push_back(a);
    std::reverse(path_.begin(), path_.end());
    for (std::uint64_t x = meet; x != b;) {
      x = bwd_link_[x];
      path_.push_back(x);
    }
  }

  const qvx_classes::Graph& g_;
  detail::IndexRows rows_;
  // Must stay declared before the mark arrays: members are initialised in declaration order and n_
  // sizes them.
  std::uint64_t n_;
  std::vector<std::uint64_t> excluded_;  // the pair number that excluded a node
  std::vector<std::uint64_t> fwd_, bwd_;
  std::vector<std::uint64_t> fwd_link_, bwd_link_;
  std::vector<std::uint64_t> front_, back_, old_, path_;
  std::uint64_t stamp_ = 0;
  std::uint64_t pair_ = 0;
};

}  // namespace

std::uint64_t approx_local_node_connectivity_kernel(const qvx_classes::Graph& g, std::uint64_t a, std::uint64_t b,
                                                    std::optional<std::uint64_t> cutoff) {
  ApproxCounter counter(g);
  return counter.count(a, b, cutoff);
}

std::vector<PairCount> all_pairs_node_connectivity_subset(const qvx_classes::Graph& g,
                                                          std::span<const std::uint64_t> nodes) {
  std::vector<PairCount> out;
  const std::size_t k = nodes.size();
  if (k < 2) return out;
  out.reserve(k * (k - 1));
  // One counter serves all pairs, so its arrays are allocated once. A repeated node, as in {5, 5},
  // gives its pair a count of 0.
  ApproxCounter counter(g);
  for (std::size_t p = 0; p + 1 < k; ++p) {
    for (std::size_t q = p + 1; q < k; ++q) {
      const std::uint64_t c = counter.count(nodes[p], nodes[q], std::nullopt);
      out.push_back({nodes[p], nodes[q], c});
      out.push_back({nodes[q], nodes[p], c});
    }
  }
  return out;
}

}  // namespace qvx::algo
