// Construction, compaction and whole-store copies of the DiGraph store.

#include "classes/digraph_store.hpp"

#include <algorithm>
#include <new>
#include <span>

#include "classes/detail/attrs_read_ahead.hpp"
#include "classes/detail/compaction_after_removal.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

using qvx::runtime::AttrMap;
using qvx::runtime::RuntimePolicy;

DiGraph::DiGraph(CompatibilityMode mode) : runtime_policy_(mode), mode_(mode) {}

DiGraph::DiGraph(RuntimePolicy policy, int) : runtime_policy_(std::move(policy)), mode_(runtime_policy_.mode()) {}

DiGraph::~DiGraph() {
  detail::keep_block(node_attr_maps_);
  nodes_.keep_blocks();
}

DiGraph DiGraph::with_policy(RuntimePolicy policy) { return DiGraph(std::move(policy), 0); }

DiGraph DiGraph::clone() const {
  DiGraph g = clone_without_pred_rows();
  // Rows still to be made stay so: the copy's successor rows turn into the same ones. A reader
  // making them meanwhile is waited for, so that pred_ is not read half-written.
  pred_turn_.read_settled([&](bool pending) {
    if (pending)
      g.pred_turn_.set_pending(true);
    else
      g.pred_ = pred_;
  });
  return g;
}

DiGraph DiGraph::clone_without_pred_rows() const {
  DiGraph g(mode_);
  g.nodes_ = nodes_;
  detail::copy_into_kept_block(g.node_attr_maps_, node_attr_maps_);
  g.succ_ = succ_;  // built dense rows and row positions come along
  g.edge_store_ = edge_store_;
  g.revision_ = revision_;
  g.stepped_ = stepped_;
  return g;
}

void DiGraph::set_runtime_policy(RuntimePolicy policy) {
  runtime_policy_ = std::move(policy);
  mode_ = runtime_policy_.mode();
}

DiGraph::DecisionAction DiGraph::record_decision(qvx::runtime::RecordText operation, bool forced,
                                                 EvidenceTerms&& evidence, double observation) {
  return runtime_policy_.record_decision(std::move(operation), observation, forced, std::move(evidence));
}

namespace {

// Every entry of the live rows names a live slot of `map`.
void check_rows(const std::vector<Row>& rows, const std::vector<std::uint64_t>& map) {
  if (rows.size() != map.size()) qvx::internal_failure("index out of bounds");
  for (std::uint64_t s = 0; s < map.size(); ++s) {
    if (map[s] == kNoSlot) continue;
    for (RowEntry t : rows[s])
      if (t >= map.size() || map[t] == kNoSlot) qvx::internal_failure("index rows hold valid node slots");
  }
}

// Moves the live rows to their new positions in `rows` (with room for them) and renames their
// entries through `map`; allocates nothing.
void move_compacted_rows(std::vector<Row>& old_rows, const std::vector<std::uint64_t>& map, std::vector<Row>& rows) {
  for (std::uint64_t s = 0; s < map.size(); ++s) {
    if (map[s] == kNoSlot) continue;
    Row row = std::move(old_rows[s]);
    for (RowEntry& t : row) t = static_cast<RowEntry>(map[t]);
    rows.push_back(std::move(row));
  }
}

}  // namespace

// Everything that can run out of memory (the node table's compaction made ready, the arrays of live
// slots, the edge store's room, what the listener needs, the checks) comes before the first change.
void DiGraph::compact_nodes() { compact_nodes_stepping(true); }

void DiGraph::compact_nodes_stepping(bool step) {
  turn_pred_rows();
  NodeTable::Compaction plan = nodes_.ready_compaction();
  const std::vector<std::uint64_t>& map = plan.map;
  const std::uint64_t live = nodes_.live_count();
  check_rows(succ_.rows_mut(), map);
  check_rows(pred_.rows_mut(), map);
  if (node_attr_maps_.size() != map.size()) qvx::internal_failure("index out of bounds");
  for (std::size_t i = 0; i < edge_store_.size(); ++i) {
    const SlotPair key = edge_store_.key_at_position(i);
    if (key.first >= map.size() || key.second >= map.size()) qvx::internal_failure("index out of bounds");
  }
  std::vector<AttrMap> attrs;
  std::vector<Row> succ, pred;
  attrs.reserve(live);
  succ.reserve(live);
  pred.reserve(live);
  EdgeAttrStore store;
  store.reserve(edge_store_.size());
  edge_store_.own_for_change();  // its values are moved out below
  listener_.ready_for_compaction(map);

  nodes_.commit_compaction(plan);
  for (std::uint64_t s = 0; s < map.size(); ++s)
    if (map[s] != kNoSlot) attrs.push_back(std::move(node_attr_maps_[s]));
  move_compacted_rows(succ_.rows_mut(), map, succ);
  move_compacted_rows(pred_.rows_mut(), map, pred);
  for (std::size_t i = 0; i < edge_store_.size(); ++i) {
    const SlotPair key = edge_store_.at_position(i).first;
    store.try_emplace(SlotPair{map[key.first], map[key.second]}, std::move(edge_store_.value_at_position(i)));
  }
  node_attr_maps_ = std::move(attrs);
  succ_.rows_mut() = std::move(succ);
  pred_.rows_mut() = std::move(pred);
  edge_store_ = std::move(store);
  stepped_.holes = 0;
  if (step) advance();
  listener_.slots_compacted(map);  // the map keeps the order of the keys, so positions stay
}

void DiGraph::compact_nodes_after_removal() {
  detail::compact_after_removal(nodes_, stepped_, [&](bool step) { compact_nodes_stepping(step); }, [&] { advance(); });
}

detail::CompactionStep DiGraph::compact_holes_before_change() {
  return detail::compact_before_change(nodes_, stepped_, &revision_, [&](bool step) { compact_nodes_stepping(step); });
}

DiGraph DiGraph::induced_subgraph_copy(const std::vector<std::uint64_t>& order, RuntimePolicy policy) const {
  // A repeated index would put one name in two slots: refuse before building anything.
  constexpr std::uint32_t kOut = ~std::uint32_t{0};
  if (order.size() >= kOut) qvx::internal_failure("induced subgraph order fits row entries");
  std::vector<std::uint32_t> position(nodes_.slot_count(), kOut);
  std::vector<std::uint64_t> parent_slot(order.size());
  for (std::size_t n = 0; n < order.size(); ++n) {
    auto slot = nodes_.slot_at(order[n]);
    if (!slot || !nodes_.is_live(*slot))
      qvx::internal_failure("induced subgraph order must hold valid parent node indices");
    if (position[*slot] != kOut)
      qvx::value_error("induced subgraph order repeats node index " + std::to_string(order[n]));
    position[*slot] = static_cast<std::uint32_t>(n);
    parent_slot[n] = *slot;
  }
  DiGraph g(std::move(policy), 0);
  g.nodes_.reserve(order.size());
  g.node_attr_maps_.reserve(order.size());
  for (std::uint64_t s : parent_slot) {
    g.nodes_.insert_slot(*nodes_.name_in_slot(s));
    g.node_attr_maps_.push_back(node_attr_maps_[s]);
  }
  // Inserting the kept edges one by one in the successor rows' order (kept node i, then its row)
  // gives successor row i its source row's kept entries in order, and predecessor row j the kept
  // predecessors in increasing kept order (each once). So both rows of a node are made from its
  // own source rows, each written once, and the store takes the successor rows' entries in turn.
  const RowPositions* at = succ_row_positions();
  const RowTable& source_pred = pred_rows();
  std::vector<Row>& succ = g.succ_.rows_mut();
  std::vector<Row>& pred = g.pred_.rows_mut();
  succ.resize(order.size());
  pred.resize(order.size());
  std::vector<std::uint32_t> source_pos;  // each kept edge's source store position, in store order
  std::vector<RowEntry> kept;
  std::size_t kept_edges = 0;
  for (std::uint64_t i = 0; i < order.size(); ++i) {
    const std::uint64_t s = parent_slot[i];
    if (i + 2 < order.size()) {
      qvx::runtime::detail::prefetch_line(succ_.row(parent_slot[i + 2]).data());
      qvx::runtime::detail::prefetch_line(source_pred.row(parent_slot[i + 2]).data());
    }
    const Row& row = succ_.row(s);
    const std::span<const std::uint32_t> pos = at != nullptr ? at->row(s) : std::span<const std::uint32_t>();
    if (at != nullptr && pos.size() != row.size()) qvx::internal_failure("row entries are edges of the store");
    kept.clear();
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::uint64_t t = row[k];
      if (t >= position.size()) qvx::internal_failure("index out of bounds");
      const std::uint32_t j = position[t];
      if (j == kOut) continue;
      kept.push_back(j);
      if (at != nullptr) source_pos.push_back(pos[k]);
    }
    succ[i].reserve(kept.size());
    for (RowEntry j : kept) succ[i].push_back(j);
    kept_edges += kept.size();
    kept.clear();
    for (std::uint64_t t : source_pred.row(s)) {
      if (t >= position.size()) qvx::internal_failure("index out of bounds");
      if (position[t] != kOut) kept.push_back(position[t]);
    }
    std::sort(kept.begin(), kept.end());
    pred[i].reserve(kept.size());
    for (RowEntry j : kept) pred[i].push_back(j);
  }
  // The store's entries in successor-row order; the index is left to the first lookup. The maps
  // are read from the source's store by position (loaded some edges ahead: they lie anywhere
  // there), or by pair for a store too large for positions.
  g.edge_store_.reserve_entries(kept_edges);
  for (std::uint64_t i = 0; i < order.size(); ++i)
    for (RowEntry j : succ[i]) g.edge_store_.append_new(SlotPair{i, j});
  std::size_t e = 0;
  for (std::uint64_t i = 0; i < order.size(); ++i) {
    for (RowEntry j : succ[i]) {
      const AttrMap* attrs;
      if (at != nullptr) {
        attrs = detail::attrs_read_ahead(edge_store_, source_pos, e);
      } else {
        attrs = edge_store_.get(SlotPair{parent_slot[i], parent_slot[j]});
      }
      if (attrs != nullptr && !attrs->empty()) g.edge_store_.value_at_position(e) = *attrs;
      ++e;
    }
  }
  return g;
}

DiGraph DiGraph::reverse() const {
  DiGraph g(runtime_policy_.clone(), 0);
  g.nodes_ = nodes_;
  detail::copy_into_kept_block(g.node_attr_maps_, node_attr_maps_);
  const std::uint64_t slots = succ_.size();
  const RowTable& source_pred = pred_rows();
  if (source_pred.size() != slots) qvx::internal_failure("index out of bounds");
  std::vector<Row>& succ = g.succ_.rows_mut();
  std::vector<Row>& pred = g.pred_.rows_mut();
  succ.resize(slots);
  pred.resize(slots);
  for (std::uint64_t k = 0; k < slots; ++k) {
    succ[k].reserve(source_pred.row(k).size());
    pred[k].reserve(succ_.row(k).size());
  }
  g.edge_store_.reserve(edge_store_.size());
  for (std::uint64_t c = 0; c < slots; ++c) {
    if (!nodes_.is_live(c)) continue;
    for (std::uint64_t t : succ_.row(c)) {
      if (t >= slots) qvx::internal_failure("index out of bounds");
      succ[t].push_back(c);
      pred[c].push_back(t);
      if (const AttrMap* attrs = edge_store_.get(SlotPair{c, t})) g.edge_store_.try_emplace(SlotPair{t, c}, *attrs);
    }
  }
  return g;
}

Graph DiGraph::to_undirected() const {
  Graph g = Graph::with_policy(runtime_policy_.clone());
  for (std::uint64_t s = 0; s < nodes_.slot_count(); ++s) {
    auto name = nodes_.name_in_slot(s);
    if (name) g.add_node(*name, node_attr_maps_[s]);
  }
  std::vector<OwnedEdgeTriple> edges = edges_ordered_owned();
  std::vector<std::tuple<std::string, std::string, AttrMap>> items;
  items.reserve(edges.size());
  for (OwnedEdgeTriple& e : edges) items.emplace_back(std::move(e.u), std::move(e.v), std::move(e.attrs));
  g.extend_attr_edges_unrecorded(std::move(items));
  return g;
}

std::optional<std::string_view> RowNameIter::next() {
  if (pos_ >= row_.size()) return std::nullopt;
  const std::uint64_t t = row_[pos_++];
  if (t >= nodes_->slot_count()) qvx::internal_failure("index out of bounds");
  auto name = nodes_->name_in_slot(t);
  if (!name) qvx::internal_failure("index rows hold valid node slots");
  return name;
}

}  // namespace qvx_classes
