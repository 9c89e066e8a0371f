#pragma once
// The weighted rows the Dijkstra searches walk, one view per store shape, all read in place: a
// node's neighbours by dense index in row order, each with its weight under the weight rule
// (`dijkstra_edge_weight`). A view also names nodes (for witnesses) and reads the weight of one
// pair (for the integral flag and the exact length of a path found).
//
// `row(u, f)` calls f(v, weight) for each entry of u's row; f returns false to stop the walk, and
// row then returns false. Complexity: O(row length) attribute lookups, O(1) expected each.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <string_view>
#include <vector>

#include "algorithms/shortest_paths/weight_picture.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/projections.hpp"
#include "runtime/bellman_ford_weight.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/dijkstra_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

using qvx::runtime::DijkstraWeight;

// The row a simple store offers a search: a Graph's adjacency row, a DiGraph's successor row.
inline std::optional<qvx_classes::RowSpan> search_row(const qvx_classes::Graph& g, std::uint64_t u) {
  return g.row_at_position(u);
}
inline std::optional<qvx_classes::RowSpan> search_row(const qvx_classes::DiGraph& g, std::uint64_t u) {
  return qvx_classes::row_at_position(g.node_table(), g.succ_rows(), u);
}

// The edge-store position of each entry of those rows, by slot (built once per row change).
inline const qvx_classes::RowPositions* search_row_positions(const qvx_classes::Graph& g) { return g.row_positions(); }
inline const qvx_classes::RowPositions* search_row_positions(const qvx_classes::DiGraph& g) {
  return g.succ_row_positions();
}
inline const qvx_classes::RowTable& search_row_table(const qvx_classes::Graph& g) { return g.row_table(); }
inline const qvx_classes::RowTable& search_row_table(const qvx_classes::DiGraph& g) { return g.succ_rows(); }

// The weight rules a row view reads by: the weighted searches' one, and the negative-weight
// searches' one (finite negatives kept); each with its store-wide picture (weight_picture.hpp).
struct DijkstraWeightRule {
  static DijkstraWeight read(const qvx::runtime::AttrMap* attrs, std::string_view key) noexcept {
    return qvx::runtime::dijkstra_edge_weight(attrs, key);
  }
  template <class Store>
  static auto picture(const Store& g, std::string_view key, bool build) {
    return dijkstra_weight_picture(g, key, build);
  }
  static auto row_picture(const qvx_classes::Graph& g, std::string_view key, bool, bool build) {
    return dijkstra_row_picture(g, key, build);
  }
  static auto row_picture(const qvx_classes::DiGraph& g, std::string_view key, bool incoming, bool build) {
    return dijkstra_row_picture(g, key, incoming, build);
  }
};
struct BellmanFordWeightRule {
  static qvx::runtime::BellmanFordWeight read(const qvx::runtime::AttrMap* attrs, std::string_view key) noexcept {
    return qvx::runtime::bellman_ford_edge_weight(attrs, key);
  }
  template <class Store>
  static auto picture(const Store& g, std::string_view key, bool build) {
    return bellman_ford_weight_picture(g, key, build);
  }
  static auto row_picture(const qvx_classes::Graph& g, std::string_view key, bool, bool build) {
    return bellman_ford_row_picture(g, key, build);
  }
  static auto row_picture(const qvx_classes::DiGraph& g, std::string_view key, bool incoming, bool build) {
    return bellman_ford_row_picture(g, key, incoming, build);
  }
};

// The rows a search walks forward: search_row and the positions and table that go with it; the
// entry v of u's row stands for the stored edge (u, v).
template <class Store>
struct ForwardRowSide {
  static constexpr bool kIncoming = false;
  static std::optional<qvx_classes::RowSpan> row(const Store& g, std::uint64_t u) { return search_row(g, u); }
  static const qvx_classes::RowPositions* positions(const Store& g) { return search_row_positions(g); }
  static const qvx_classes::RowTable& table(const Store& g) { return search_row_table(g); }
  static const qvx::runtime::AttrMap* attrs(const Store& g, std::uint64_t u, std::uint64_t v) {
    return g.edge_attrs_at_positions(u, v);
  }
};

// A DiGraph's predecessor rows, for searches run backwards toward a target: the entry p of u's row
// stands for the stored edge (p, u).
struct PredecessorRowSide {
  static constexpr bool kIncoming = true;
  static std::optional<qvx_classes::RowSpan> row(const qvx_classes::DiGraph& g, std::uint64_t u) {
    return qvx_classes::row_at_position(g.node_table(), g.pred_rows(), u);
  }
  static const qvx_classes::RowPositions* positions(const qvx_classes::DiGraph& g) { return g.pred_row_positions(); }
  static const qvx_classes::RowTable& table(const qvx_classes::DiGraph& g) { return g.pred_rows(); }
  static const qvx::runtime::AttrMap* attrs(const qvx_classes::DiGraph& g, std::uint64_t u, std::uint64_t p) {
    return g.edge_attrs_at_positions(p, u);
  }
};

// A simple store's search rows in the store's own order (for a DiGraph, the edge from u to v; the
// edge from v to u on predecessor rows). `pair_weight(u, v)` weighs the edge entry v of u's row
// stands for. Each entry's attribute map is read by the entry's edge-store position when the
// store's position table is built (a search asks for it with `read_in_place` once it has touched
// enough of the graph to pay for building it), else found by a hash probe of the edge store.
// `Rule` is the weight rule the entries are read by. Read in place, the rows and their weights
// come from the store's row picture for the revision (weight_picture.hpp: built by the first
// search that reads in place, kept for the next ones), not from the rows and the maps; a search
// that may not build pictures (OneOffStoreSearches) reads the maps by position.
template <class Store, class Side = ForwardRowSide<Store>, class Rule = DijkstraWeightRule>
class SimpleWeightRows {
 public:
  // Whether a row entry stands for an edge into the row's node.
  static constexpr bool kIncoming = Side::kIncoming;
  SimpleWeightRows(const Store& g, std::string_view weight) : g_(g), weight_(weight) {
    if (!g.node_table().has_holes()) {
      rows_picture_ = Rule::row_picture(g, weight, kIncoming, false);
      if (rows_picture_ == nullptr) positions_ = Side::table(g).built_row_positions();
    }
  }
  std::uint64_t node_count() const noexcept { return g_.node_count(); }
  std::uint64_t edge_count() const noexcept { return g_.edge_count(); }
  std::string_view name(std::uint64_t i) const { return g_.node_table().name_at(i).value_or(std::string_view()); }
  auto pair_weight(std::uint64_t u, std::uint64_t v) const { return Rule::read(Side::attrs(g_, u, v), weight_); }
  // Rows are read by edge-store position from now on (a store with holes keeps the probes).
  void read_in_place() const {
    if (g_.node_table().has_holes() || rows_picture_ != nullptr) return;
    rows_picture_ = Rule::row_picture(g_, weight_, kIncoming, true);
    if (rows_picture_ == nullptr && positions_ == nullptr) positions_ = Side::positions(g_);
  }
  // Asks for the first line of u's run in the row picture, for a search about to expand u soon;
  // nothing without a picture.
  void prefetch_row(std::uint64_t u) const noexcept {
    if (rows_picture_ == nullptr || u + 1 >= rows_picture_->offsets.size()) return;
    qvx::runtime::detail::prefetch_line(rows_picture_->entries.data() + rows_picture_->offsets[u]);
  }
  // Calls f(v) for each entry v of u's row when the row picture is at hand (for a search to ask
  // for the neighbours' state ahead of the row walk); nothing otherwise.
  template <class F>
  void each_pictured_neighbor(std::uint64_t u, F&& f) const {
    if (rows_picture_ == nullptr || u + 1 >= rows_picture_->offsets.size()) return;
    for (const auto& e : rows_picture_->row(u)) f(e.neighbor);
  }
  template <class F>
  bool row(std::uint64_t u, F&& f) const {
    if (rows_picture_ != nullptr) {
      if (u + 1 >= rows_picture_->offsets.size()) return true;
      for (const auto& e : rows_picture_->row(u))
        if (!f(std::uint64_t{e.neighbor}, e.weight())) return false;
      return true;
    }
    const auto r = Side::row(g_, u);
    if (!r) return true;
    const auto pos = positions_of(u, r->size());
    for (std::size_t k = 0; k < r->size(); ++k)
      if (!f((*r)[k], entry_weight(u, (*r)[k], pos, k))) return false;
    return true;
  }

 protected:
  using Weight = decltype(Rule::read(nullptr, std::string_view()));
  // The positions of u's row entries (empty while rows are probed or pictured), their maps asked
  // for at once: they sit at scattered places.
  std::span<const std::uint32_t> positions_of(std::uint64_t u, std::size_t length) const {
    if (positions_ == nullptr || rows_picture_ != nullptr) return {};
    const auto pos = positions_->row(u);
    if (pos.size() != length) qvx::internal_failure("row entries are edges of the store");
    for (std::uint32_t p : pos) g_.edge_store().prefetch_position(p);
    for (std::uint32_t p : pos) g_.edge_store().at_position(p).second.prefetch_body();
    return pos;
  }
  // Entry k of u's row, which lists v there.
  Weight entry_weight(std::uint64_t u, std::uint64_t v, std::span<const std::uint32_t> pos, std::size_t k) const {
    if (rows_picture_ != nullptr) return rows_picture_->row(u)[k].weight();
    if (pos.empty()) return pair_weight(u, v);
    return Rule::read(&g_.edge_store().at_position(pos[k]).second, weight_);
  }

  const Store& g_;
  std::string_view weight_;
  mutable const qvx_classes::RowPositions* positions_ = nullptr;
  // The rows with their weights, when they are read in place and a picture is at hand.
  mutable decltype(Rule::row_picture(std::declval<const Store&>(), std::string_view(), false, false)) rows_picture_;
};

using GraphWeightRows = SimpleWeightRows<qvx_classes::Graph>;
using DiGraphWeightRows = SimpleWeightRows<qvx_classes::DiGraph>;
using DiGraphPredWeightRows = SimpleWeightRows<qvx_classes::DiGraph, PredecessorRowSide>;

// A Graph's rows in the order of a weight-only copy built edge by edge from the store's canonical
// walk (each edge once, from its endpoint first in node order, appended to both rows): node x's
// row lists its neighbours before x in node order first, ascending, then its own row entries at or
// after x in row order. The searches of `dijkstra_path` break their ties in this order.
class WorkingCopyWeightRows : public GraphWeightRows {
 public:
  using GraphWeightRows::GraphWeightRows;
  template <class F>
  bool row(std::uint64_t u, F&& f) const {
    const auto r = search_row(g_, u);
    if (!r) return true;
    const auto pos = positions_of(u, r->size());
    before_.clear();
    for (std::size_t k = 0; k < r->size(); ++k)
      if ((*r)[k] < u) before_.emplace_back((*r)[k], k);
    std::sort(before_.begin(), before_.end());
    for (const auto& [v, k] : before_)
      if (!f(v, entry_weight(u, v, pos, k))) return false;
    for (std::size_t k = 0; k < r->size(); ++k)
      if ((*r)[k] >= u && !f((*r)[k], entry_weight(u, (*r)[k], pos, k))) return false;
    return true;
  }

 private:
  mutable std::vector<std::pair<std::uint64_t, std::size_t>> before_;  // reused for every expanded node
};

// A MultiGraph's own rows (one entry per neighbour), each pair weighing what its lightest parallel
// edge weighs (`multigraph_min_edge_weight`); no projection is built.
class MultiGraphWeightRows {
 public:
  static constexpr bool kIncoming = false;
  MultiGraphWeightRows(const qvx_classes::MultiGraph& g, std::string_view weight)
      : g_(g), weight_(weight), rows_(g.int_adj_rows()) {}
  std::uint64_t node_count() const noexcept { return g_.node_count(); }
  std::uint64_t edge_count() const noexcept { return g_.edge_count(); }
  std::string_view name(std::uint64_t i) const { return g_.node_at(i).value_or(std::string_view()); }
  DijkstraWeight pair_weight(std::uint64_t u, std::uint64_t v) const {
    const auto w = qvx_classes::multigraph_min_edge_weight_dense(g_, u, v, weight_);
    if (!w) qvx::internal_failure("row references a live slot");
    return *w;
  }
  void read_in_place() const {}
  template <class F>
  bool row(std::uint64_t u, F&& f) const {
    if (u >= rows_->size()) return true;
    for (std::uint64_t v : (*rows_)[u])
      if (!f(v, pair_weight(u, v))) return false;
    return true;
  }

 private:
  const qvx_classes::MultiGraph& g_;
  std::string_view weight_;
  std::shared_ptr<const qvx_classes::IntAdjRows> rows_;
};

}  // namespace qvx::algo
