#include "classes/graph_store.hpp"

#include "classes/detail/attrs_read_ahead.hpp"
#include "classes/detail/compaction_after_removal.hpp"
#include "classes/detail/huge_pages.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/reserve_more.hpp"
#include "runtime/detail/prefetch.hpp"

#include <algorithm>
#include <new>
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
  g.stepped_ = stepped_;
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

// Everything that can run out of memory (the node table's compaction made ready, the arrays of live
// slots, the edge store's room, what the listener needs, the checks) comes before the first change.
void Graph::compact_nodes() { compact_nodes_stepping(true); }

void Graph::compact_nodes_stepping(bool step) {
  NodeTable::Compaction plan = nodes_.ready_compaction();
  const std::vector<std::uint64_t>& map = plan.map;
  std::vector<Row>& old_rows = adj_.rows_mut();
  if (old_rows.size() != map.size() || node_attr_maps_.size() != map.size()) qvx::internal_failure("index out of bounds");
  for (std::uint64_t s = 0; s < map.size(); ++s) {
    if (map[s] == kNoSlot) continue;
    for (RowEntry t : old_rows[s])
      if (t >= map.size() || map[t] == kNoSlot) qvx::internal_failure("adj_indices entries are valid node slots");
  }
  std::vector<AttrMap> attrs;
  std::vector<Row> rows;
  attrs.reserve(nodes_.live_count());
  rows.reserve(nodes_.live_count());
  EdgeAttrStore store;
  store.reserve(edge_store_.size());
  edge_store_.own_for_change();  // its values are moved out below
  listener_.ready_for_compaction(map);

  nodes_.commit_compaction(plan);
  for (std::uint64_t s = 0; s < map.size(); ++s) {
    if (map[s] == kNoSlot) continue;
    attrs.push_back(std::move(node_attr_maps_[s]));
    Row row = std::move(old_rows[s]);
    for (RowEntry& t : row) t = static_cast<RowEntry>(map[t]);
    rows.push_back(std::move(row));
  }
  // The map keeps slot order, so every key keeps its (lo, hi) order, its position and its
  // orientation bit.
  for (std::size_t i = 0; i < edge_store_.size(); ++i) {
    const SlotPair key = edge_store_.at_position(i).first;
    store.try_emplace(SlotPair{map[key.first], map[key.second]}, std::move(edge_store_.value_at_position(i)));
  }
  node_attr_maps_ = std::move(attrs);
  adj_.rows_mut() = std::move(rows);
  edge_store_ = std::move(store);
  stepped_.holes = 0;
  if (step) advance();
  listener_.slots_compacted(map);
}

void Graph::compact_nodes_after_removal() {
  detail::compact_after_removal(nodes_, stepped_, [&](bool step) { compact_nodes_stepping(step); }, [&] { advance(); });
}

detail::CompactionStep Graph::compact_holes_before_change() {
  return detail::compact_before_change(nodes_, stepped_, &revision_, [&](bool step) { compact_nodes_stepping(step); });
}

Graph Graph::induced_subgraph_copy(const std::vector<std::uint64_t>& order, RuntimePolicy policy) const {
  // A repeated index would put one name in two slots: refuse before building anything.
  constexpr std::uint32_t kOut = ~std::uint32_t{0};
  if (order.size() >= kOut) qvx::internal_failure("induced subgraph order fits row entries");
  std::vector<std::uint32_t> position(nodes_.slot_count(), kOut);
  std::vector<std::uint64_t> parent_slot(order.size());
  for (std::size_t n = 0; n < order.size(); ++n) {
    auto slot = nodes_.slot_at(order[n]);
    if (!slot || !nodes_.is_live(*slot)) qvx::internal_failure("induced subgraph order must hold valid parent node indices");
    if (position[*slot] != kOut) qvx::value_error("induced subgraph order repeats node index " + std::to_string(order[n]));
    position[*slot] = static_cast<std::uint32_t>(n);
    parent_slot[n] = *slot;
  }
  Graph g(std::move(policy), 0);
  g.nodes_.reserve(order.size());
  g.node_attr_maps_.reserve(order.size());
  for (std::uint64_t s : parent_slot) {
    g.nodes_.insert_slot(*nodes_.name_in_slot(s));
    g.node_attr_maps_.push_back(node_attr_maps_[s]);
  }
  // Inserting the kept edges one by one in the walk's order (kept node i, then its row, each edge
  // from its endpoint first in the kept order) gives row i the kept i' < i in increasing order,
  // then its own i' >= i in its source row's order. So each row is made from its source row alone,
  // written once, and the walk order is row i's second part: no row is written out of turn.
  const RowPositions* at = row_positions();
  std::vector<Row>& rows = g.adj_.rows_mut();
  rows.resize(order.size());
  std::vector<std::uint32_t> own_from(order.size());  // where row i's own edges start
  std::vector<std::uint32_t> source_pos;  // each kept edge's source store position, walk order
  std::vector<RowEntry> before, own;
  std::size_t kept_edges = 0;
  for (std::uint64_t i = 0; i < order.size(); ++i) {
    const std::uint64_t s = parent_slot[i];
    if (i + 2 < order.size()) qvx::runtime::detail::prefetch_line(adj_.row(parent_slot[i + 2]).data());
    const Row& row = adj_.row(s);
    const std::span<const std::uint32_t> pos = at != nullptr ? at->row(s) : std::span<const std::uint32_t>();
    if (at != nullptr && pos.size() != row.size()) qvx::internal_failure("row entries are edges of the store");
    before.clear();
    own.clear();
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::uint64_t t = row[k];
      if (t >= position.size()) qvx::internal_failure("index out of bounds");
      const std::uint32_t j = position[t];
      if (j == kOut) continue;
      if (j < i) {
        before.push_back(j);
      } else {
        own.push_back(j);
        if (at != nullptr) source_pos.push_back(pos[k]);
      }
    }
    std::sort(before.begin(), before.end());
    Row& r = rows[i];
    r.reserve(before.size() + own.size());
    for (RowEntry j : before) r.push_back(j);
    for (RowEntry j : own) r.push_back(j);
    own_from[i] = static_cast<std::uint32_t>(before.size());
    kept_edges += own.size();
  }
  // The store's entries in walk order, each with its orientation (the names compared in the
  // source's table, which knows integer names without reading them); the index is left to the
  // first lookup.
  g.edge_store_.reserve_entries(kept_edges);
  g.edge_flipped_.reserve(kept_edges);
  for (std::uint64_t i = 0; i < order.size(); ++i) {
    const Row& r = rows[i];
    for (std::size_t k = own_from[i]; k < r.size(); ++k) {
      const std::uint64_t j = r[k];
      g.edge_store_.append_new(SlotPair{i, j});
      if (i == j) g.may_have_self_loops_ = true;
      g.edge_flipped_.push_back(i != j && !nodes_.slot_name_sorts_at_or_before(parent_slot[i], parent_slot[j]));
    }
  }
  // The maps, read from the source's store by position (loaded some edges ahead: they lie anywhere
  // there), or by pair for a store too large for positions.
  std::size_t e = 0;
  for (std::uint64_t i = 0; i < order.size(); ++i) {
    const Row& r = rows[i];
    for (std::size_t k = own_from[i]; k < r.size(); ++k, ++e) {
      const AttrMap* attrs;
      if (at != nullptr) {
        attrs = detail::attrs_read_ahead(edge_store_, source_pos, e);
      } else {
        const std::uint64_t s = parent_slot[i], t = parent_slot[r[k]];
        attrs = edge_store_.get(SlotPair{std::min(s, t), std::max(s, t)});
      }
      if (attrs != nullptr && !attrs->empty()) g.edge_store_.value_at_position(e) = *attrs;
    }
  }
  return g;
}

std::uint64_t Graph::create_node_hashed(std::string_view name, std::uint64_t hash, AttrMap attrs) {
  // Room first (grown as the appends would grow it): a node the table holds always has its row and
  // attribute map, however memory runs out.
  detail::reserve_more(node_attr_maps_, 1);
  detail::reserve_more(adj_.rows_mut(), 1);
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
