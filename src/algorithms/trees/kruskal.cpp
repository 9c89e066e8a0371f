// Kruskal's spanning forests over the undirected store, plain and under an edge partition.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "algorithms/common/key_order.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/common/row_edge_maps.hpp"
#include "algorithms/trees/trees.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_value.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

namespace {

// Builds spanning forests by taking edges in weight order and keeping those that join two separate
// trees. The plain variants and the partition variant share the union-find and the sortable weight
// keys, but treat odd weights differently: the plain ones turn NaN into 1.0, while the partition
// one skips or reports it. Maximum forests run the same ascending sort over complemented keys.
// Edges are collected by node and row order first, and the stable sort keeps that order among
// ties, so the choice between equal weights depends on it.
constexpr const char* kClaim = "O(|E| log |E|)";


// Union by rank with full path compression; `Rank` is the width the caller's record uses.
template <class Rank>
class UnionFind {
 public:
  explicit UnionFind(std::uint64_t n) : parent_(n), rank_(n, 0) {
    for (std::uint64_t i = 0; i < n; ++i) parent_[i] = i;
  }
  // Works in two passes, first walking up to the root and then pointing each node on the way
  // straight at it, without recursion, so long chains cost no stack. x must be below the n given
  // to the constructor.
  std::uint64_t find(std::uint64_t x) {
    std::uint64_t r = x;
    while (parent_[r] != r) r = parent_[r];
    while (parent_[x] != r) {
      const std::uint64_t next = parent_[x];
      parent_[x] = r;
      x = next;
    }
    return r;
  }
  // False when u and v already share a root.
  bool unite(std::uint64_t u, std::uint64_t v) {
    const std::uint64_t ru = find(u), rv = find(v);
    if (ru == rv) return false;
    // The shallower tree goes under the deeper one, so the rank grows only when both are equal:
    // two trees of rank 1 make one of rank 2, while ranks 2 and 1 stay at 2.
    if (rank_[ru] < rank_[rv]) {
      parent_[ru] = rv;
    } else {
      parent_[rv] = ru;
      if (rank_[ru] == rank_[rv]) ++rank_[ru];
    }
    return true;
  }

 private:
  std::vector<std::uint64_t> parent_;
  std::vector<Rank> rank_;
};

// Missing, unparsable, a map, NaN or an infinity: 1.0.
double kruskal_weight(const qvx::runtime::AttrMap* attrs, std::string_view name) {
  if (attrs == nullptr) return 1.0;
  const qvx::runtime::CgseValue* v = attrs->get(name);
  if (v == nullptr) return 1.0;
  const auto x = qvx::runtime::number_of_value(*v);
  if (!x || !std::isfinite(*x)) return 1.0;
  return *x;
}

std::string name_of(const qvx_classes::NodeTable& nodes, std::uint64_t i) {
  const auto s = nodes.name_at(i);
  if (!s) qvx::internal_failure("adj_indices entries are valid node slots");
  return std::string(*s);
}

KernelOutput<SpanningForest> kruskal(const qvx_classes::Graph& g, std::string_view weight, bool minimum) {
  using qvx::runtime::ReferenceAlgorithm;
  qvx::runtime::WitnessState witness =
      minimum ? qvx::runtime::WitnessState::start(ReferenceAlgorithm::Kruskal) : qvx::runtime::WitnessState{};
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  // Candidates store node indices as 32-bit values, so a larger graph has to stop here before the
  // casts below would cut them short.
  if (n > std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("kruskal: node indices exceed 32 bits");
  KernelOutput<SpanningForest> out{{}, minimum ? "kruskal_mst" : "kruskal_max_st", kClaim, 0, 0, 0};
  std::vector<KeyedPair> cand;
  cand.reserve(g.edge_count());
  const detail::IndexRows rows(nodes, g.row_table());
  const detail::RowEdgeMaps maps(g);
  std::vector<double> by_position;
  if (maps.has_positions())
    by_position = detail::by_storage_position<double>(
        g, [&](const qvx::runtime::AttrMap* attrs) { return kruskal_weight(attrs, weight); });
  // Keyed for a stable order by weight: equal weights (−0.0 with +0.0 among them) keep candidate
  // order (node order, then row order); the maximum sorts the complemented keys.
  auto key_of = [minimum](double w) {
    // Both zeros get one key so that they tie; their sign is lost here and is looked up again when
    // such an edge is accepted.
    const std::uint64_t k = total_order_key(w == 0.0 ? 0.0 : w);
    // Complementing reverses the order of the keys but not of ties. Reversing an ascending result
    // instead would also turn equal weights around.
    return minimum ? k : ~k;
  };
  for (std::uint64_t j = 0; j < n; ++j) {
    const auto row = rows.row(j);
    const auto pos = maps.positions(j);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::uint64_t k = row[i];
      if (k >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      // Each edge stands in the rows of both ends, so only the smaller index's row supplies it:
      // edge 2-5 is taken from row 2 and passed over in row 5. Self-loops drop out too.
      if (k > j) {
        // Weights were worked out once per storage position where positions exist; a row entry
        // without one reads its attributes here.
        const double w = i < pos.size() ? by_position[pos[i]] : kruskal_weight(maps.at(j, i, k), weight);
        cand.push_back({key_of(w), static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(k)});
      }
    }
  }
  by_position = {};
  stable_sort_by_key(cand);
  UnionFind<std::uint32_t> uf(n);
  for (const KeyedPair& c : cand) {
    // A spanning tree is complete at n - 1 edges, so the rest could only close cycles. A
    // disconnected graph never gets there and runs through all candidates, leaving one tree per
    // component.
    if (n >= 2 && out.value.edges.size() == n - 1) break;
    if (!uf.unite(c.a, c.b)) continue;
    // The key is the only copy of the weight kept, so the complement must be undone before
    // decoding.
    double w = from_total_order_key(minimum ? c.key : ~c.key);
    if (w == 0.0) w = kruskal_weight(g.edge_attrs_at_positions(c.a, c.b), weight);  // its own zero's sign
    SpanningEdge e{name_of(nodes, c.a), name_of(nodes, c.b), w};
    if (witness.is_active()) {
      witness.feed_text(e.u);
      witness.feed_text(e.v);
      witness.count_item();
    }
    out.value.total += w;
    out.value.edges.push_back(std::move(e));
  }
  // Each edge accounts for at most two nodes and the sum is capped at n: three edges on four nodes
  // give 6, reported as 4.
  out.nodes_touched = std::min<std::uint64_t>(n, 2 * out.value.edges.size());
  // Counts all candidates, including those left unvisited when the loop stops early.
  out.edges_scanned = cand.size();
  if (minimum) qvx::runtime::emit_complexity_witness(ReferenceAlgorithm::Kruskal, n, g.edge_count(), std::move(witness));
  return out;
}

enum class Constraint : std::uint8_t { Included, Excluded, Open };

Constraint constraint_of(const qvx::runtime::AttrMap* attrs, std::string_view partition) {
  if (attrs == nullptr) return Constraint::Open;
  const qvx::runtime::CgseValue* v = attrs->get(partition);
  if (v == nullptr) return Constraint::Open;
  const std::string t = v->to_text();
  // Only these exact spellings count; a missing attribute or other text, such as a different mix
  // of case, leaves the edge Open.
  if (t == "INCLUDED" || t == "Included" || t == "included" || t == "EdgePartition.INCLUDED") return Constraint::Included;
  if (t == "EXCLUDED" || t == "Excluded" || t == "excluded" || t == "EdgePartition.EXCLUDED") return Constraint::Excluded;
  return Constraint::Open;
}

}  // namespace

KernelOutput<SpanningForest> kruskal_mst(const qvx_classes::Graph& g, std::string_view weight) {
  return kruskal(g, weight, true);
}

KernelOutput<SpanningForest> kruskal_max_st(const qvx_classes::Graph& g, std::string_view weight) {
  return kruskal(g, weight, false);
}

PartitionForest kruskal_partition_mst(const qvx_classes::Graph& g, bool minimum, std::string_view weight,
                                      std::string_view partition, bool ignore_nan) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n > std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("kruskal: node indices exceed 32 bits");
  PartitionForest out{
      std::nullopt,
      {{}, minimum ? "kruskal_partition_mst" : "kruskal_partition_max_st", kClaim, 0, 0, 0}};
  // Returning here also keeps n - 1 in the selection loop from wrapping around.
  if (n == 0) return out;
  struct Record {
    double weight;
    std::uint64_t u;
    std::uint64_t v;
  };
  std::vector<Record> included, open;
  const detail::IndexRows rows(nodes, g.row_table());
  // Each edge once, at its first sighting: from the smaller index's row (or a self-loop's own).
  const detail::RowEdgeMaps maps(g);
  for (std::uint64_t x = 0; x < n; ++x) {
    const auto row = rows.row(x);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::uint64_t y = row[i];
      if (y >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      // Unlike kruskal, this lets self-loops through. They never enter the forest, since unite
      // finds both ends under one root, but they count as scanned and their NaN weights are
      // noticed.
      if (y < x) continue;
      const qvx::runtime::AttrMap* attrs = maps.at(x, i, y);
      double w = 1.0;
      if (attrs != nullptr)
        if (const qvx::runtime::CgseValue* val = attrs->get(weight)) {
          const auto num = qvx::runtime::number_of_value(*val);
          // Infinities become 1.0 as in kruskal_weight, but NaN is kept for the check that
          // follows.
          if (num) w = std::isinf(*num) ? 1.0 : *num;
        }
      // This comes before the partition is read, so a NaN on an excluded edge is reported as well.
      // The report names the first such edge in discovery order and returns with the forest still
      // empty.
      if (std::isnan(w)) {
        if (ignore_nan) continue;
        out.nan = PartitionNan{name_of(nodes, x), name_of(nodes, y)};
        return out;
      }
      switch (constraint_of(attrs, partition)) {
        case Constraint::Included: included.push_back({w, x, y}); break;
        case Constraint::Open: open.push_back({w, x, y}); break;
        case Constraint::Excluded: break;
      }
    }
  }
  // Open edges in the total order of their weights, ties in discovery order (the list is in it).
  std::vector<KeyedPair> keyed;
  keyed.reserve(open.size());
  for (const Record& r : open) {
    // Zeros are not merged here as they are in kruskal, so the decoded key gives the weight back
    // without a second lookup.
    const std::uint64_t k = total_order_key(r.weight);
    keyed.push_back({minimum ? k : ~k, static_cast<std::uint32_t>(r.u), static_cast<std::uint32_t>(r.v)});
  }
  stable_sort_by_key(keyed);
  // The sorted entries are written back over the records, so that both lists have the same form
  // for the selection loop.
  for (std::size_t i = 0; i < open.size(); ++i)
    open[i] = {from_total_order_key(minimum ? keyed[i].key : ~keyed[i].key), keyed[i].a, keyed[i].b};
  keyed = {};
  UnionFind<std::uint64_t> uf(n);
  auto& forest = out.forest.value;
  // Included edges go first, in discovery order whatever their weight, so no open edge can take
  // their place. One that closes a cycle with earlier included edges is still dropped.
  for (const auto* list : {&included, &open})
    for (const Record& r : *list) {
      // This leaves only the inner loop; if the included edges already complete the tree, the open
      // list is entered and left at its first record.
      if (forest.edges.size() == n - 1) break;
      if (!uf.unite(r.u, r.v)) continue;
      forest.edges.push_back({name_of(nodes, r.u), name_of(nodes, r.v), r.weight});
      forest.total += r.weight;
    }
  out.forest.nodes_touched = std::min<std::uint64_t>(n, 2 * forest.edges.size());
  // Excluded edges and skipped NaN edges are in neither list, so they are not counted.
  out.forest.edges_scanned = included.size() + open.size();
  return out;
}

}  // namespace qvx::algo
