// Spanning trees in weight order. Each partition's best tree is what the partition kernel would
// accept over a copy of the store carrying the partition marks: included edges in discovery order,
// then the open ones in the total order of their weights (ties by discovery), with the total summed
// in that acceptance order. Here the edges are read and sorted once, and a partition only marks a
// dense status array, so no constrained copy of the store is built per child.

#include "algorithms/trees/spanning_enumeration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/common/key_order.hpp"
#include "algorithms/common/partition_queue.hpp"
#include "algorithms/components/components.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/trees/edge_maps.hpp"
#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using Pair = std::pair<std::uint32_t, std::uint32_t>;
// Edge id (discovery position among the non-loop edges) and its constraint; at most one entry per
// edge, in the order the marks were made.
using Partition = std::vector<std::pair<std::uint32_t, PartitionStatus>>;

struct Edge {
  std::uint32_t u;  // u < v, dense
  std::uint32_t v;
  double weight;
};

struct BestTree {
  double total = 0.0;
  std::vector<std::uint32_t> edges;  // edge ids, sorted by the endpoints' name bytes
};

class Enumeration {
 public:
  Enumeration(const qvx_classes::Graph& g, std::string_view weight, bool minimum) : minimum_(minimum) {
    const auto& nodes = g.node_table();
    n_ = nodes.live_count();
    const detail::IndexRows rows(nodes, g.row_table());
    const detail::RowEdgeMaps maps(g);
    // Discovery order: each edge from the row of its smaller index, rows in stored order.
    for (std::uint64_t x = 0; x < n_; ++x) {
      const auto row = rows.row(x);
      for (std::size_t i = 0; i < row.size(); ++i) {
        const std::uint64_t y = row[i];
        if (y >= n_) qvx::internal_failure("adj_indices entries are valid node slots");
        if (y < x) continue;
        double w = 1.0;
        if (const qvx::runtime::AttrMap* attrs = maps.at(x, i, y))
          if (const qvx::runtime::CgseValue* val = attrs->get(weight))
            if (const auto num = qvx::runtime::number_of_value(*val)) w = std::isinf(*num) ? 1.0 : *num;
        if (std::isnan(w)) nan_ = true;
        // A self-loop closes a cycle under every partition: it is never taken and never marked.
        if (y != x) edges_.push_back({static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), w});
      }
    }
    std::vector<KeyedPair> keyed;
    keyed.reserve(edges_.size());
    for (std::size_t e = 0; e < edges_.size(); ++e) {
      const std::uint64_t k = total_order_key(edges_[e].weight);
      keyed.push_back({minimum ? k : ~k, static_cast<std::uint32_t>(e), 0});
    }
    stable_sort_by_key(keyed);
    order_.reserve(keyed.size());
    for (const KeyedPair& k : keyed) order_.push_back(k.a);
    status_.assign(edges_.size(), PartitionStatus::Open);
    parent_.resize(n_);
    // The byte order of the names, as ranks: a tree's edges are sorted by (u name, v name).
    std::vector<std::string_view> names = nodes.live_names();
    std::vector<std::uint32_t> by_name(n_);
    std::iota(by_name.begin(), by_name.end(), 0u);
    std::sort(by_name.begin(), by_name.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
    rank_.resize(n_);
    for (std::uint32_t r = 0; r < n_; ++r) rank_[by_name[r]] = r;
  }

  bool has_nan() const noexcept { return nan_; }
  const Edge& edge(std::uint32_t e) const { return edges_[e]; }

  // The partition's best tree, or none when the open and included edges span no tree; its edges in
  // name order only when `named` (a child's tree is needed for its total alone).
  std::optional<BestTree> best(const Partition& p, bool named = true) {
    if (nan_) return std::nullopt;
    std::vector<std::uint32_t> included;
    for (const auto& [e, s] : p) {
      status_[e] = s;
      if (s == PartitionStatus::Included) included.push_back(e);
    }
    std::sort(included.begin(), included.end());
    std::iota(parent_.begin(), parent_.end(), 0u);
    BestTree t;
    t.edges.reserve(n_ - 1);
    auto take = [&](std::uint32_t e) {
      const std::uint32_t ru = find(edges_[e].u), rv = find(edges_[e].v);
      if (ru == rv) return;
      parent_[ru] = rv;
      t.edges.push_back(e);
      t.total += edges_[e].weight;
    };
    for (std::uint32_t e : included) {
      if (t.edges.size() == n_ - 1) break;
      take(e);
    }
    for (std::uint32_t e : order_) {
      if (t.edges.size() == n_ - 1) break;
      if (status_[e] == PartitionStatus::Open) take(e);
    }
    for (const auto& [e, s] : p) status_[e] = PartitionStatus::Open;
    if (t.edges.size() != n_ - 1) return std::nullopt;
    if (!named) return t;
    std::sort(t.edges.begin(), t.edges.end(), [&](std::uint32_t a, std::uint32_t b) {
      const Edge &x = edges_[a], &y = edges_[b];
      return rank_[x.u] != rank_[y.u] ? rank_[x.u] < rank_[y.u] : rank_[x.v] < rank_[y.v];
    });
    return t;
  }

  double key_of(const BestTree& t) const noexcept { return minimum_ ? t.total : -t.total; }

 private:
  // Which edges a tree takes does not depend on how the sets are linked; halving keeps finds short.
  std::uint32_t find(std::uint32_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }

  bool minimum_;
  std::uint64_t n_ = 0;
  bool nan_ = false;
  std::vector<Edge> edges_;
  std::vector<std::uint32_t> order_;  // edge ids, open order
  std::vector<PartitionStatus> status_;
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> rank_;
};

// The edge order of a store made by adding `pairs` (u < v) in turn to the nodes 0..n-1: node-major,
// each row in insertion order, that is the pairs stably sorted by u.
std::vector<Pair> store_edge_order(std::vector<Pair> pairs) {
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.first < b.first; });
  return pairs;
}

}  // namespace

EnumeratedTrees enumerate_spanning_trees(const qvx_classes::Graph& g, std::string_view weight, bool minimum,
                                         std::uint64_t max_count) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n > std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("spanning trees: node indices exceed 32 bits");
  EnumeratedTrees out;
  if (max_count == 0) return out;
  for (std::string_view name : nodes.live_names()) out.names.emplace_back(name);
  if (n <= 1) {
    out.trees.emplace_back();
    return out;
  }
  if (!bfs_is_connected(g).value) {
    const KernelOutput<SpanningForest> forest = minimum ? kruskal_mst(g, weight) : kruskal_max_st(g, weight);
    std::vector<Pair> pairs;
    pairs.reserve(forest.value.edges.size());
    for (const SpanningEdge& e : forest.value.edges) {
      const auto a = nodes.index_of(e.u), b = nodes.index_of(e.v);
      if (!a || !b) qvx::internal_failure("a forest edge joins nodes of its store");
      pairs.emplace_back(static_cast<std::uint32_t>(*a), static_cast<std::uint32_t>(*b));
    }
    out.trees.push_back(store_edge_order(std::move(pairs)));
    return out;
  }
  Enumeration en(g, weight, minimum);
  PartitionQueue<Partition> queue;
  if (auto t = en.best({})) queue.push({{}, en.key_of(*t)});
  while (out.trees.size() < max_count) {
    std::optional<PartitionQueue<Partition>::Entry> entry;
    std::optional<BestTree> tree;
    while (!tree) {
      entry = queue.pop();
      if (!entry) return out;
      tree = en.best(entry->partition);
    }
    // The children of P for the open edges e1, e2, ... of its tree: P + {e1 out},
    // P + {e1 in, e2 out}, ...; none are needed after the last tree asked for.
    if (out.trees.size() + 1 < max_count) {
      const Partition& p = entry->partition;
      Partition held = p;
      for (std::uint32_t e : tree->edges) {
        const bool marked = std::any_of(p.begin(), p.end(), [e](const auto& m) { return m.first == e; });
        if (marked) continue;
        Partition child = held;
        child.emplace_back(e, PartitionStatus::Excluded);
        if (auto t = en.best(child, false)) queue.push({std::move(child), en.key_of(*t)});
        held.emplace_back(e, PartitionStatus::Included);
      }
    }
    std::vector<Pair> pairs;
    pairs.reserve(tree->edges.size());
    for (std::uint32_t e : tree->edges) pairs.emplace_back(en.edge(e).u, en.edge(e).v);
    out.trees.push_back(store_edge_order(std::move(pairs)));
  }
  return out;
}

}  // namespace qvx::algo
