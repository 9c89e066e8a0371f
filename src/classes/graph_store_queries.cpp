// Read operations of the Graph store. All are const and safe under shared access; the only state
// they fill lazily is in the node table's cells, the row table's dense rows and the query cache.

#include <algorithm>
#include <unordered_set>

#include "classes/detail/edge_admission.hpp"
#include "classes/detail/fresh_build_records.hpp"
#include "classes/detail/row_store_walk.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;

// Visits each edge once: from its endpoint first in node order, in that endpoint's row order.
// `emit(s, t, attrs)` receives slots.
template <class Emit>
void Graph::canonical_walk(Emit&& emit) const {
  detail::walk_rows_with_store<detail::RowSide::Undirected>(nodes_, adj_.rows(), edge_store_, emit);
}

// Hands the canonical walk to the record helper as a callback, so edges reach it in the order
// edges_ordered lists them.
void Graph::record_replayed_inserts() {
  static constexpr std::string_view kCreated[2] = {"left_autocreated", "right_autocreated"};
  detail::record_replayed_inserts(*this, nodes_, node_attr_maps_, runtime_policy_,
                                  [&](auto&& visit) { canonical_walk(visit); }, kCreated);
}

// The attribute pointers are those the walk hands out, not copies, so the triples should be used
// before the graph changes; edges_ordered_owned is for results that must outlive a change.
std::vector<EdgeTriple> Graph::edges_ordered() const {
  std::vector<EdgeTriple> out;
  out.reserve(edge_store_.size());
  canonical_walk([&](std::uint64_t s, std::uint64_t t, const AttrMap* attrs) {
    auto ns = nodes_.name_in_slot(s), nt = nodes_.name_in_slot(t);
    if (!ns || !nt) qvx::internal_failure("valid node slot");
    out.push_back(EdgeTriple{*ns, *nt, attrs});
  });
  return out;
}

// Copies names and attributes, so the result does not depend on the graph afterwards.
std::vector<OwnedEdgeTriple> Graph::edges_ordered_owned() const {
  std::vector<OwnedEdgeTriple> out;
  out.reserve(edge_store_.size());
  canonical_walk([&](std::uint64_t s, std::uint64_t t, const AttrMap* attrs) {
    auto ns = nodes_.name_in_slot(s), nt = nodes_.name_in_slot(t);
    if (!ns || !nt) qvx::internal_failure("valid node slot");
    out.push_back(OwnedEdgeTriple{std::string(*ns), std::string(*nt), *attrs});
  });
  return out;
}

using detail::dense_positions;

// Translates slots into positions among the live nodes: with slot 1 a hole, slots 0, 2 and 3
// become 0, 1 and 2.
std::vector<DenseTriple> Graph::dense_edges_with_attrs() const {
  const std::vector<std::uint64_t> dense = dense_positions(nodes_);
  std::vector<DenseTriple> out;
  out.reserve(edge_store_.size());
  canonical_walk([&](std::uint64_t s, std::uint64_t t, const AttrMap* attrs) {
    out.push_back(DenseTriple{dense[s], dense[t], attrs});
  });
  return out;
}

std::vector<DenseEdge> Graph::dense_edges_with_positions() const {
  return detail::dense_walk_with_positions(nodes_, adj_, edge_store_, detail::RowSide::Undirected);
}

std::optional<std::size_t> Graph::edge_position(std::string_view u, std::string_view v) const {
  return detail::edge_position_by_names(*this, u, v);
}

std::optional<std::size_t> Graph::edge_position_dense(std::uint64_t a, std::uint64_t b) const {
  return detail::edge_position_by_dense(*this, a, b);
}

const RowPositions* Graph::row_positions() const {
  return detail::cached_row_positions(nodes_, adj_, edge_store_, detail::RowSide::Undirected);
}

std::pair<std::string_view, std::string_view> Graph::edge_names_at(std::size_t pos) const {
  return detail::edge_names_at(nodes_, edge_store_, pos);
}

// Tries the quick emission first, which reports whether it succeeded. If not, the list is rebuilt
// with the edge store deciding which edges exist and the rows deciding order and direction as far
// as they know them.
std::vector<DensePair> Graph::dense_edge_pairs() const {
  std::vector<DensePair> out;
  out.reserve(edge_store_.size());
  if (emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) { out.push_back(DensePair{u, v}); })) return out;

  // Rows and store disagree: rebuild from the pairs both know, then what only the store knows.
  const std::vector<std::uint64_t> dense = dense_positions(nodes_);
  const std::vector<Row>& rows = adj_.rows();
  struct Hash {
    std::size_t operator()(const SlotPair& p) const noexcept { return detail::SlotPairHash{}(p); }
  };
  // `listed` holds the keys in the store; `met` holds the keys already handled, in a row or in the
  // store.
  std::unordered_set<SlotPair, Hash> listed, met;
  for (const auto& [key, attrs] : edge_store_) listed.insert(key);
  // The failed attempt may have emitted some pairs before it gave up, and they would otherwise
  // appear twice.
  out.clear();
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    if (!nodes_.is_live(s)) continue;
    for (std::uint64_t t : rows[s]) {
      if (t >= rows.size()) qvx::internal_failure("index out of bounds");
      const SlotPair key{std::min(s, t), std::max(s, t)};
      // The key goes into `met` first, so the second sight of an edge, from its other end, is
      // skipped. A pair found in the rows but not in the store is left out.
      if (met.insert(key).second && listed.contains(key)) out.push_back(DensePair{dense[s], dense[t]});
    }
  }
  // A shortfall means the store has edges that no row lists. They follow in store order with the
  // smaller slot first: if the rows know only 0-1 and the store has {0, 1} and {1, 2}, the result
  // is (0, 1), (1, 2).
  if (out.size() < edge_store_.size() && !edge_store_.empty()) {
    for (const auto& [key, attrs] : edge_store_) {
      if (!met.insert(key).second) continue;
      if (key.first >= dense.size() || key.second >= dense.size()) qvx::internal_failure("index out of bounds");
      out.push_back(DensePair{dense[key.first], dense[key.second]});
    }
  }
  return out;
}

// Lists edges by position in the store, each in its own reading order, unlike the canonical walk
// that follows the rows. Taking the shorter length keeps both lookups within range.
std::vector<EdgeTriple> Graph::edges_in_store_order() const {
  const std::size_t n = std::min(edge_flipped_.size(), edge_store_.size());
  std::vector<EdgeTriple> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const SlotPair p = edge_order_at(i);
    auto a = nodes_.name_in_slot(p.first), b = nodes_.name_in_slot(p.second);
    if (!a || !b) qvx::internal_failure("valid index");
    out.push_back(EdgeTriple{*a, *b, &edge_store_.at_position(i).second});
  }
  return out;
}

// The cursor keeps pointers to this graph's store and orientation list, so the graph must outlive
// it.
EdgeStoreCursor Graph::edge_store_iter() const {
  EdgeStoreCursor c;
  c.slot_to_dense_ = nodes_.slot_dense_map();
  c.flipped_ = &edge_flipped_;
  c.store_ = &edge_store_;
  return c;
}

// Builds a copied snapshot: names in slot order with holes left out, edges in canonical order, and
// attributes just for the nodes that have some, sorted by name. That sort is by bytes, so "10"
// comes before "9".
GraphSnapshotParts Graph::attr_maps_to_sorted() const {
  GraphSnapshotParts parts{mode_, {}, {}, edges_ordered_owned()};
  parts.names.reserve(nodes_.live_count());
  for (std::uint64_t s = 0; s < nodes_.slot_count(); ++s) {
    auto name = nodes_.name_in_slot(s);
    if (!name) continue;
    parts.names.emplace_back(*name);
    if (!node_attr_maps_[s].empty()) parts.node_attrs.emplace_back(std::string(*name), node_attr_maps_[s]);
  }
  std::sort(parts.node_attrs.begin(), parts.node_attrs.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return parts;
}

// An unknown name gives no value, while a node without neighbours gives an empty list.
std::optional<std::vector<std::string_view>> Graph::neighbors(std::string_view name) const {
  auto slot = nodes_.slot_of(name);
  if (!slot) return std::nullopt;
  if (*slot >= adj_.size()) qvx::internal_failure("index out of bounds");
  const Row& row = adj_.row(*slot);
  return adj_.row_names(nodes_, RowSpan(row.data(), row.size()));
}

// Walks a span over the row's own storage and resolves one name per step. A change to that row
// during the walk can move or shorten the storage under the span, so the graph must stay unchanged
// until the iterator is done.
std::optional<std::string_view> NeighborIter::next() {
  if (pos_ >= row_.size()) return std::nullopt;
  auto name = graph_->node_table().name_in_slot(row_[pos_++]);
  if (!name) qvx::internal_failure("adj_indices entries are valid node slots");
  return name;
}

// Returns null for an unknown name; a node without neighbours gets an iterator that ends at once.
std::unique_ptr<NeighborIter> Graph::neighbor_iter(std::string_view name) const {
  auto slot = nodes_.slot_of(name);
  if (!slot) return nullptr;
  if (*slot >= adj_.size()) qvx::internal_failure("index out of bounds");
  const Row& row = adj_.row(*slot);
  return std::unique_ptr<NeighborIter>(new NeighborIter(*this, RowSpan(row.data(), row.size())));
}

std::optional<AdjacencyRowCursor> Graph::adjacency_row_iter(std::string_view name) const {
  auto slot = nodes_.slot_of(name);
  if (!slot) return std::nullopt;
  if (*slot >= adj_.size()) qvx::internal_failure("index out of bounds");
  const Row& row = adj_.row(*slot);
  return AdjacencyRowCursor{RowSpan(row.data(), row.size()), this, *slot};
}

// Counts row entries, so a self-loop counts once here and twice in degree. An unknown name gives
// 0, the same as an isolated node.
std::uint64_t Graph::neighbor_count(std::string_view name) const {
  auto slot = nodes_.slot_of(name);
  if (!slot) return 0;
  if (*slot >= adj_.size()) qvx::internal_failure("index out of bounds");
  return adj_.row(*slot).size();
}

std::uint64_t Graph::neighbor_count_at(std::uint64_t dense) const {
  auto slot = nodes_.slot_at(dense);
  if (!slot || !nodes_.is_live(*slot)) return 0;
  return adj_.row(*slot).size();
}

// The row length plus one if the node has a self-loop: a node joined to itself and to two others
// has three entries and degree 4.
std::uint64_t Graph::degree(std::string_view name) const {
  auto slot = nodes_.slot_of(name);
  if (!slot) return 0;
  if (*slot >= adj_.size()) qvx::internal_failure("index out of bounds");
  return adj_.row(*slot).size() + (edge_store_.contains(SlotPair{*slot, *slot}) ? 1 : 0);
}

bool Graph::has_edge(std::string_view u, std::string_view v) const { return edge_attrs(u, v) != nullptr; }

bool Graph::has_edge_dense(std::uint64_t a, std::uint64_t b) const { return edge_attrs_at_positions(a, b) != nullptr; }

// Without an attribute name the weight is 1.0 and the edge is not looked up, so even a pair with
// no edge reads as 1.0. With one, the reader gets a null map when the edge is missing.
qvx::runtime::WeightReading Graph::edge_weight_reading(std::string_view u, std::string_view v,
                                                       std::optional<std::string_view> attr) const {
  if (!attr) return {qvx::runtime::WeightStatus::Default, 1.0};
  return qvx::runtime::read_weight(edge_attrs(u, v), attr);
}

qvx::runtime::WeightReading Graph::edge_weight_reading_by_index(std::uint64_t a, std::uint64_t b,
                                                                std::optional<std::string_view> attr) const {
  if (!attr) return {qvx::runtime::WeightStatus::Default, 1.0};
  return qvx::runtime::read_weight(edge_attrs_at_positions(a, b), attr);
}

// Keeps the value and drops the status; a caller that must tell a default from a stored weight
// needs edge_weight_reading.
double Graph::edge_weight(std::string_view u, std::string_view v, std::optional<std::string_view> attr) const {
  return edge_weight_reading(u, v, attr).value;
}

double Graph::edge_weight_by_index(std::uint64_t a, std::uint64_t b, std::optional<std::string_view> attr) const {
  return edge_weight_reading_by_index(a, b, attr).value;
}

// The helper gets the revision along with the cache, so an edge change that did not advance the
// revision could leave an outdated answer in use.
bool Graph::edge_weights_all_int_cached(std::string_view attr) const {
  return detail::edge_weights_all_int(query_cache_, revision_, edge_store_, attr);
}

// Tells whether the live nodes, in slot order, are named "0", "1", "2" and so on. Holes are passed
// over without using up a number: "0", hole, "1" qualifies, and "0", hole, "2" does not. A graph
// without nodes qualifies.
bool Graph::node_names_are_index_sequence() const {
  std::uint64_t c = 0;
  for (std::uint64_t s = 0; s < nodes_.slot_count(); ++s) {
    auto name = nodes_.name_in_slot(s);
    if (!name) continue;
    if (name->empty()) return false;
    // "01" would parse to 1 and match the counter, though it is not the decimal text of 1; a lone
    // "0" is allowed.
    if (name->size() > 1 && (*name)[0] == '0') return false;
    std::uint64_t value = 0;
    for (char ch : *name) {
      if (ch < '0' || ch > '9') return false;
      // Builds the number digit by digit, "12" giving 1 and then 1 * 10 + 2 = 12. An overflow ends
      // the test, since a wrapped value could match the counter by chance.
      if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, ch - '0', &value)) return false;
    }
    if (value != c) return false;
    ++c;
  }
  return true;
}

}  // namespace qvx_classes
