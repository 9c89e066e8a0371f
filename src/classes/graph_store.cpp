#include "classes/graph_store.hpp"

#include "classes/detail/huge_pages.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/reserve_more.hpp"
#include "runtime/detail/prefetch.hpp"

#include <algorithm>
#include <span>

#include "runtime/error.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;
using qvx::runtime::RuntimePolicy;

Graph::Graph(CompatibilityMode mode) : runtime_policy_(mode), mode_(mode) {}

Graph::Graph(RuntimePolicy policy, int) : runtime_policy_(std::move(policy)), mode_(runtime_policy_.mode()) {}

Graph::~Graph() {
  detail::keep_block(adj_.rows_mut());
  detail::keep_block(node_attr_maps_);
  nodes_.keep_blocks();
}

Graph Graph::with_policy(RuntimePolicy policy) { return Graph(std::move(policy), 0); }

Graph Graph::clone() const {
  Graph g = clone_without_rows();
  g.adj_ = adj_;  // carries built dense rows along
  return g;
}

Graph Graph::clone_without_rows() const {
  Graph g(mode_);
  g.nodes_ = nodes_;
  detail::copy_into_kept_block(g.node_attr_maps_, node_attr_maps_);
  g.edge_flipped_ = edge_flipped_;
  g.edge_store_ = edge_store_;
  g.revision_ = revision_;
  g.may_have_self_loops_ = may_have_self_loops_;
  return g;
}

void Graph::set_runtime_policy(RuntimePolicy policy) {
  runtime_policy_ = std::move(policy);
  mode_ = runtime_policy_.mode();
}

Graph::DecisionAction Graph::record_decision(qvx::runtime::RecordText operation, bool forced, EvidenceTerms&& evidence,
                                             double observation) {
  return runtime_policy_.record_decision(std::move(operation), observation, forced, std::move(evidence));
}

void Graph::compact_nodes() {
  const std::vector<std::uint64_t> map = nodes_.compact();
  std::vector<Row>& old_rows = adj_.rows_mut();
  std::vector<AttrMap> attrs;
  std::vector<Row> rows;
  attrs.reserve(nodes_.live_count());
  rows.reserve(nodes_.live_count());
  for (std::uint64_t s = 0; s < map.size(); ++s) {
    if (map[s] == kNoSlot) continue;
    attrs.push_back(std::move(node_attr_maps_[s]));
    Row row = std::move(old_rows[s]);
    for (RowEntry& t : row) {
      if (t >= map.size() || map[t] == kNoSlot) qvx::internal_failure("adj_indices entries are valid node slots");
      t = static_cast<RowEntry>(map[t]);
    }
    rows.push_back(std::move(row));
  }
  // The map keeps slot order, so every key keeps its (lo, hi) order, its position and its
  // orientation bit.
  EdgeAttrStore store;
  store.reserve(edge_store_.size());
  for (std::size_t i = 0; i < edge_store_.size(); ++i) {
    const SlotPair key = edge_store_.at_position(i).first;
    store.try_emplace(SlotPair{map[key.first], map[key.second]}, std::move(edge_store_.value_at_position(i)));
  }
  node_attr_maps_ = std::move(attrs);
  adj_.rows_mut() = std::move(rows);
  edge_store_ = std::move(store);
  advance();
  listener_.slots_compacted(map);
}

Graph Graph::induced_subgraph_copy(const std::vector<std::uint64_t>& order, RuntimePolicy policy) const {
  // A repeated index would put one name in two slots: refuse before building anything.
  std::vector<std::uint64_t> position(nodes_.slot_count(), kNoSlot);
  std::vector<std::uint64_t> parent_slot(order.size());
  for (std::size_t n = 0; n < order.size(); ++n) {
    auto slot = nodes_.slot_at(order[n]);
    if (!slot || !nodes_.is_live(*slot)) qvx::internal_failure("induced subgraph order must hold valid parent node indices");
    if (position[*slot] != kNoSlot) qvx::value_error("induced subgraph order repeats node index " + std::to_string(order[n]));
    position[*slot] = n;
    parent_slot[n] = *slot;
  }
  Graph g(std::move(policy), 0);
  g.nodes_.reserve(order.size());
  g.node_attr_maps_.reserve(order.size());
  for (std::uint64_t s : parent_slot) {
    g.nodes_.insert_slot(*nodes_.name_in_slot(s));
    g.node_attr_maps_.push_back(node_attr_maps_[s]);
  }
  // The kept rows' lengths first, so that every row and the edge store are sized once.
  std::vector<std::uint64_t> kept_degree(order.size(), 0);
  std::size_t kept_edges = 0;
  for (std::uint64_t i = 0; i < order.size(); ++i)
    for (std::uint64_t t : adj_.row(parent_slot[i])) {
      if (t >= position.size()) qvx::internal_failure("index out of bounds");
      const std::uint64_t j = position[t];
      if (j == kNoSlot || j < i) continue;
      ++kept_edges;
      ++kept_degree[i];
      if (j != i) ++kept_degree[j];
    }
  g.edge_store_.reserve(kept_edges);
  g.edge_flipped_.reserve(kept_edges);
  std::vector<Row>& rows = g.adj_.rows_mut();
  rows.resize(order.size());
  for (std::uint64_t i = 0; i < order.size(); ++i) rows[i].reserve(kept_degree[i]);
  // Each row entry's edge-store position, when the store keeps them: the kept edges' maps are then
  // read by position, without a lookup by pair.
  const RowPositions* at = row_positions();
  constexpr std::size_t kStoreAhead = 8;
  for (std::uint64_t i = 0; i < order.size(); ++i) {
    const std::uint64_t s = parent_slot[i];
    const Row& row = adj_.row(s);
    const std::span<const std::uint32_t> pos = at != nullptr ? at->row(s) : std::span<const std::uint32_t>();
    if (at != nullptr && pos.size() != row.size()) qvx::internal_failure("row entries are edges of the store");
    for (std::size_t k = 0; k < row.size(); ++k) {
      // A kept edge's map in the source's store and its probe in the new one land anywhere: both
      // are hinted a few entries ahead.
      if (k + kStoreAhead < row.size()) {
        const std::uint64_t a = position[row[k + kStoreAhead]];
        if (a != kNoSlot && a >= i) {
          if (at != nullptr) edge_store_.prefetch_position(pos[k + kStoreAhead]);
          g.edge_store_.prefetch(g.edge_store_.hash_of(SlotPair{i, a}));
        }
      }
      const std::uint64_t t = row[k];
      const std::uint64_t j = position[t];
      if (j == kNoSlot || j < i) continue;
      const AttrMap* attrs =
          at != nullptr ? &edge_store_.at_position(pos[k]).second : edge_store_.get(SlotPair{std::min(s, t), std::max(s, t)});
      g.edge_store_.try_emplace(SlotPair{i, j}, attrs ? *attrs : AttrMap());
      if (i == j) g.may_have_self_loops_ = true;
      auto ni = g.nodes_.name_in_slot(i), nj = g.nodes_.name_in_slot(j);
      if (!ni || !nj) qvx::internal_failure("slot inserted above");
      g.push_orientation(name_sorts_at_or_before(*ni, *nj) ? SlotPair{i, j} : SlotPair{j, i});
      rows[i].push_back(j);
      if (j != i) rows[j].push_back(i);
    }
  }
  return g;
}

std::uint64_t Graph::create_node_hashed(std::string_view name, std::uint64_t hash, AttrMap attrs) {
  const std::uint64_t slot = nodes_.insert_slot_hashed(name, hash);
  node_attr_maps_.push_back(std::move(attrs));
  adj_.rows_mut().emplace_back();
  return slot;
}

SlotPair Graph::oriented(std::uint64_t s, std::uint64_t t) const {
  if (s == t) return {s, t};
  return nodes_.slot_name_sorts_at_or_before(s, t) ? SlotPair{s, t} : SlotPair{t, s};
}

void Graph::prefetch_edge(std::uint64_t s, std::uint64_t t) const noexcept {
  edge_store_.prefetch(edge_store_.hash_of(SlotPair{std::min(s, t), std::max(s, t)}));
  // The orientation bit compares the two names.
  prefetch_link(s, t);
}

void Graph::reserve_nodes(std::size_t count, bool decimal_names) {
  if (decimal_names)
    nodes_.reserve_decimals(count);
  else
    nodes_.reserve(count);
  // Into an empty store the room is exactly `count`, which a kept block of that size gives.
  detail::take_kept_block(node_attr_maps_, count);
  detail::reserve_more_advised(node_attr_maps_, count);
  std::vector<Row>& rows = adj_.rows_mut();
  detail::take_kept_block(rows, count);
  detail::reserve_more_advised(rows, count);
}

std::pair<AttrMap*, bool> Graph::emplace_edge(std::uint64_t s, std::uint64_t t) {
  const SlotPair key{std::min(s, t), std::max(s, t)};
  auto [attrs, inserted] = edge_store_.try_emplace(key);
  if (!inserted) return {attrs, false};
  link_new_edge_or_take_back(key, s, t, oriented(s, t));
  return {attrs, true};
}

void Graph::link_new_edge(std::uint64_t s, std::uint64_t t) { link_new_edge_as(s, t, oriented(s, t)); }

void Graph::link_new_edge_or_take_back(SlotPair key, std::uint64_t s, std::uint64_t t, SlotPair orientation) {
  std::vector<Row>& rows = adj_.rows_mut();
  const std::size_t bits = edge_flipped_.size(), at_s = rows[s].size(), at_t = rows[t].size();
  try {
    link_new_edge_as(s, t, orientation);
  } catch (...) {
    if (rows[s].size() > at_s) rows[s].pop_back();
    if (t != s && rows[t].size() > at_t) rows[t].pop_back();
    if (edge_flipped_.size() > bits) edge_flipped_.pop_back();
    edge_store_.swap_erase(key);  // the last entry, never seen by the listener
    throw;
  }
}

void Graph::prefetch_link(std::uint64_t s, std::uint64_t t) const noexcept {
  const std::vector<Row>& rows = adj_.rows();
  if (s < rows.size()) qvx::runtime::detail::prefetch_line(&rows[s]);
  if (t < rows.size()) qvx::runtime::detail::prefetch_line(&rows[t]);
  nodes_.prefetch_slot_name(s);
  nodes_.prefetch_slot_name(t);
}

bool Graph::drop_edge(SlotPair key) {
  const auto pos = swap_remove_edge(edge_store_, key, listener_);
  if (!pos) return false;
  // The store moved its last entry into `pos`; the orientation bits follow.
  edge_flipped_[*pos] = edge_flipped_.back();
  edge_flipped_.pop_back();
  return true;
}

std::vector<SlotPair> Graph::edge_order() const {
  std::vector<SlotPair> out;
  out.reserve(edge_flipped_.size());
  for (std::size_t i = 0; i < edge_flipped_.size(); ++i) out.push_back(edge_order_at(i));
  return out;
}

std::optional<DenseTriple> EdgeStoreCursor::next() {
  const std::size_t n = std::min(flipped_->size(), store_->size());
  if (pos_ >= n) return std::nullopt;
  const SlotPair key = store_->at_position(pos_).first;
  const SlotPair p = (*flipped_)[pos_] ? SlotPair{key.second, key.first} : key;
  const AttrMap* attrs = &store_->at_position(pos_).second;
  ++pos_;
  if (!slot_to_dense_) return DenseTriple{p.first, p.second, attrs};
  const auto& m = *slot_to_dense_;
  if (p.first >= m.size() || p.second >= m.size() || m[p.first] == kNoSlot || m[p.second] == kNoSlot)
    qvx::internal_failure("valid index");
  return DenseTriple{m[p.first], m[p.second], attrs};
}

}  // namespace qvx_classes
