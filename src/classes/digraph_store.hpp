#pragma once
// qvx_classes::DiGraph: the native store of a directed simple graph (self-loops allowed; (u, v) and
// (v, u) are two edges). Nodes are addressed by slot (holes after removals until the next
// compaction) and, for kernels, by dense index. Edge (s, t) is one edge-store entry keyed by the
// ordered slot pair, listed once in successor row s and once in predecessor row t.
//
// A copy's predecessor rows are made from its successor rows when first read or changed (a copy that
// only walks forward never pays for them); pred_rows() is the one way to them.
//
// Queries are const and may run on many threads at once; what they fill lazily sits in thread-safe
// cells (rank tree, dense rows and row positions, the CSR snapshot and the all-integer answer, the
// last two stamped with the revision). Mutations need exclusive access and take no locks; they tell
// the listener, if any, where edge positions and slots move (StoreListener).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/pending_turn.hpp"
#include "classes/detail/compaction_steps.hpp"
#include "classes/detail/revision_cell.hpp"
#include "classes/detail/row_positions.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/digraph_store_csr.hpp"
#include "classes/edge_attr_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"
#include "classes/row_table.hpp"
#include "classes/simple_graph_source.hpp"
#include "classes/store_listener.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/decision_record.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes {

class DiGraph;
namespace detail {
class BatchRecordRoom;
template <class Store>
void add_decimal_nodes_to(Store& s, std::uint64_t count, std::uint64_t& done);
}  // namespace detail

// A node's successor row (slots, row order) with the store; read without checks.
struct SuccessorCursor {
  RowSpan row;
  const DiGraph* graph;
};

// Lazy names of one row, checked as they are produced.
class RowNameIter {
 public:
  RowNameIter(const NodeTable& nodes, RowSpan row) : nodes_(&nodes), row_(row) {}
  std::optional<std::string_view> next();

 private:
  const NodeTable* nodes_;
  RowSpan row_;
  std::size_t pos_ = 0;
};

class DiGraph final : public SimpleGraphSource {
 public:
  using AttrMap = qvx::runtime::AttrMap;
  using CompatibilityMode = qvx::runtime::CompatibilityMode;
  using DecisionAction = qvx::runtime::DecisionAction;
  using EvidenceTerms = qvx::runtime::EvidenceTerms;
  using RuntimePolicy = qvx::runtime::RuntimePolicy;
  using NamedRowOrders = std::vector<std::pair<std::string, std::vector<std::string>>>;

  // ---- construction and copies (digraph_store.cpp) ----
  explicit DiGraph(CompatibilityMode mode);
  static DiGraph new_graph(CompatibilityMode mode) { return DiGraph(mode); }
  static DiGraph with_policy(RuntimePolicy policy);
  DiGraph(const DiGraph&) = delete;
  DiGraph& operator=(const DiGraph&) = delete;
  DiGraph(DiGraph&&) noexcept = default;
  DiGraph& operator=(DiGraph&&) noexcept = default;
  // Its large arrays are kept for the next store of their size (kept_blocks.hpp).
  ~DiGraph();

  // Deep copy with the same slots, orders and revision, a fresh policy for the same mode and fresh
  // cache cells. Complexity: O(nodes + edges + attributes).
  DiGraph clone() const;
  // clone() followed by rebuild_predecessor_rows() (so compacted when there are holes), the
  // predecessor rows built once, straight in node order: the rows a fresh store fed the nodes and
  // then the source-major walk would have. Those rows are the successor rows turned around, so a
  // copy without holes makes them on first need (pred_rows(), or a change): O(slots + edges) then.
  // Complexity: O(nodes + edges + attributes).
  DiGraph clone_canonical() const;
  void set_runtime_policy(RuntimePolicy policy);
  // Who hears of edge-position and slot changes; stays with this object (see ListenerCell).
  void set_listener(StoreListener* l) noexcept { listener_.set(l); }
  // Renumbers slots so there are no holes; callers call it only while there are holes. Memory
  // running out leaves the store as it was. Complexity: O(slots + row entries + edges).
  void compact_nodes();
  // compact_nodes for a removal, complete by then: a compaction that runs out of memory changes
  // nothing but takes its revision step all the same (the holes wait for the next removal), so that
  // the removal leaves the revision it always leaves.
  void compact_nodes_after_removal();
  DecisionAction record_decision(qvx::runtime::RecordText operation, bool forced, EvidenceTerms&& evidence,
                                 double observation);
  // The subgraph induced by distinct dense indices, nodes in the given order. ValueError for a
  // repeated index, internal failure for one naming no node; nothing is built then.
  // Complexity: O(order + successor rows of the chosen nodes).
  DiGraph induced_subgraph_copy(const std::vector<std::uint64_t>& order, RuntimePolicy policy) const;
  // The records inserting the nodes (slot order) and then the edges (successor order) one by one
  // would leave, each edge through the admission gate of add_edge first (a refused edge throws
  // FailClosed as add_edge does): for a store built whole, like an induced copy, that stands for
  // such a replay. Complexity: O(nodes + edges) records.
  void record_replayed_inserts();
  // Every edge turned around; same slots and holes, a deep copy of the policy.
  // Complexity: O(slots + edges + attributes).
  DiGraph reverse() const;
  // The undirected store of the same graph; opposite arcs merge, the later one's values winning.
  // Complexity: O(nodes + edges + attributes).
  Graph to_undirected() const;

  // ---- the directed store of an undirected one (digraph_store_from_undirected.cpp) ----
  // How the edges of an undirected store become arcs; a self-loop is one arc either way.
  // EdgeMajor: each edge of the canonical walk (Graph::edges_ordered) as (u, v), then (v, u).
  // RowMajor: each node in node order, each member of its row in row order, as (owner, member).
  enum class ArcOrder { EdgeMajor, RowMajor };
  // An arc of an undirected store: its tail and head as that store's slots, and the store position
  // of the edge it comes from.
  struct UndirectedArc {
    std::uint64_t tail;
    std::uint64_t head;
    std::size_t edge;
  };
  // The arcs of one order as undirected_arcs lists them, stamped with the store and revision they
  // were listed from, so that from_undirected can trust their order without walking g again.
  struct UndirectedArcList : std::vector<UndirectedArc> {
    ArcOrder order = ArcOrder::EdgeMajor;
    const Graph* source = nullptr;
    std::uint64_t revision = 0;
  };
  // Complexity: O(slots + row entries + edges).
  static UndirectedArcList undirected_arcs(const Graph& g, ArcOrder order);
  // The directed store of undirected `g` under `policy`: g's live nodes in node order, then `arcs`
  // (undirected_arcs of g) in their order, arc i at edge-store position i. Each node and arc holds a
  // copy of g's stored map, except those named in `node_attrs` (by g's slot, in slot order) and
  // `arc_attrs` (by arc index, in arc order), which hold the given maps. `records` says what the
  // new ledger gets. Complexity: O(slots + arcs + attributes).
  // EachItem: the records of adding each node and then each arc one by one (add_node, add_edge),
  // every arc asking the edge gate first, a refused one throwing FailClosed as add_edge does.
  // Batches: one summary record per batch, as the batch inserts write them.
  // NodeBatch: the node batch's record alone, as extend_nodes_with_attrs_unrecorded followed by
  // extend_index_attr_edges_unrecorded write them.
  enum class ArcRecords { EachItem, Batches, NodeBatch };
  static DiGraph from_undirected(const Graph& g, std::span<const UndirectedArc> arcs,
                                 std::vector<std::pair<std::uint64_t, AttrMap>>&& node_attrs,
                                 std::vector<std::pair<std::size_t, AttrMap>>&& arc_attrs, RuntimePolicy policy,
                                 ArcRecords records);
  // As above for a stamped list: one listed from g at its current revision is taken as listed,
  // any other is compared with g's walks first. Complexity: O(slots + arcs + attributes).
  static DiGraph from_undirected(const Graph& g, const UndirectedArcList& arcs,
                                 std::vector<std::pair<std::uint64_t, AttrMap>>&& node_attrs,
                                 std::vector<std::pair<std::size_t, AttrMap>>&& arc_attrs, RuntimePolicy policy,
                                 ArcRecords records);
  // As above for the arcs undirected_arcs(g, order) would list, walked from g's rows as they are
  // placed, so that no list of them is made. Complexity: O(slots + arcs + attributes).
  static DiGraph from_undirected(const Graph& g, ArcOrder order,
                                 std::vector<std::pair<std::uint64_t, AttrMap>>&& node_attrs,
                                 std::vector<std::pair<std::size_t, AttrMap>>&& arc_attrs, RuntimePolicy policy,
                                 ArcRecords records);

  // ---- single mutations (digraph_store_mutations.cpp) ----
  // Complexity: O(1) expected for ensure_node, add_node, add_edge (plus attribute merge and, with
  // holes, one compaction).
  std::pair<std::uint64_t, bool> ensure_node(std::string_view name);
  DecisionAction add_node(std::string_view name, AttrMap attrs);
  // As add_node(name, {}) for the names "0", "1", ... "count - 1" in turn: the same nodes, revision
  // steps and records (the records that retention drops before the last is made are never written).
  // `done` counts the names handled; when one fails, the error propagates with the records of those
  // before it made. Complexity: O(count) expected.
  void add_decimal_nodes(std::uint64_t count, std::uint64_t& done);
  // Throws FailClosed ("add_edge", "incompatible edge metadata") when refused; nothing changes then
  // apart from a compaction and the refusal's record.
  // `caught_up` (an arc already there): what its owner's live dict holds where the stored map lags
  // behind it; it replaces the stored map before the merge, one revision step for both changes, so
  // that the record counts what the owner shows.
  void add_edge(std::string_view u, std::string_view v, AttrMap attrs, AttrMap* caught_up = nullptr);
  // As add_edge, with the endpoints' slots as the caller just found them (none: absent), so that a
  // table without holes is not searched again.
  void add_edge_found(std::string_view u, std::optional<std::uint64_t> su, std::string_view v,
                      std::optional<std::uint64_t> sv, AttrMap attrs, AttrMap* caught_up = nullptr);
  // As add_edge_found(items[i]) for i = from, from + 1, ... in turn between nodes the store holds
  // (slots of a store without holes), up to the first item whose edge the store holds already: the
  // same edges, rows, arcs, revision, records and refusals, the "add_edge" records of alike items
  // written as runs. Returns that item's index (items.size() when none), its map untouched.
  // Complexity: O(items) expected.
  std::size_t add_new_found_edges(std::span<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items, std::size_t from);
  // Whether add_edge would refuse the edge (its record is then the refusal's).
  bool would_refuse_edge(std::string_view u, std::string_view v, const AttrMap& attrs) const noexcept;
  // Complexity: O(total length of the rows touched).
  bool remove_node(std::string_view name);
  // Complexity: O(length of the two rows).
  bool remove_edge(std::string_view u, std::string_view v);
  void clear_edges();
  bool replace_node_attrs(std::string_view name, AttrMap attrs);
  bool replace_edge_attrs(std::string_view u, std::string_view v, AttrMap attrs);
  // As replace_edge_attrs for the edge at an edge-store position; false past the end.
  bool replace_edge_attrs_at(std::size_t pos, AttrMap attrs);
  bool apply_node_defaults(const AttrMap& defaults);
  bool apply_edge_defaults(const AttrMap& defaults);

  // ---- batch inserts, at most one summary record per call (digraph_store_batches.cpp) ----
  // Complexity of each: O(batch length) expected, reserving once.
  void extend_nodes_unrecorded(std::vector<std::string>&& names);
  void extend_nodes_unrecorded(std::span<const std::string_view> names);
  void extend_nodes_with_attrs_unrecorded(std::vector<std::pair<std::string, AttrMap>>&& items);
  void extend_nodes_with_attrs_unrecorded(std::span<const std::string_view> names);
  void extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>&& pairs);
  void extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>> pairs);
  // `caught_up`: as Graph's, (item index, map) in item order for the arcs whose stored maps lag.
  void extend_attr_edges_unrecorded(std::vector<std::tuple<std::string, std::string, AttrMap>>&& items,
                                    std::span<std::pair<std::size_t, AttrMap>> caught_up = {});
  // Every index is validated before the first edge goes in.
  void extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs);
  void extend_index_attr_edges_unrecorded(std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items);
  // As extend_index_attr_edges_unrecorded, with the summary record extend_attr_edges_unrecorded
  // writes for the same edges: a batch by index and one by name leave the same log.
  void extend_index_attr_edges_recorded(std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items);
  // As extend_nodes_unrecorded of the names "0" .. "count - 1"; a table of its own slots' decimal
  // texts takes the new ones as a run, no text made. (digraph_store_distinct_arcs.cpp)
  void extend_nodes_unrecorded(std::uint64_t count);
  // As extend_index_edges_unrecorded (`recorded`) or extend_index_attr_edges_unrecorded with empty
  // maps (not) over the `count` pairs each_pair(emit) hands to emit(s, t), for pairs the caller knows
  // to be distinct arcs the store does not hold: the same arcs, rows, revision and records, placed
  // without the edge index (built on the first lookup, where a broken promise fails).
  // Complexity: O(nodes + count). (classes/digraph_store_distinct_arcs.hpp)
  template <class EachPair>
  void extend_distinct_index_edges(std::size_t count, EachPair&& each_pair, bool recorded);
  // Fills a brand-new store, or one whose nodes were all removed (its holes go first, reported to
  // the listener as a compaction with no survivor); any other store is left as it is.
  void extend_fresh_index_edges_unrecorded(std::vector<std::string>&& names,
                                           std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges);
  // As add_node(names[i], attrs[i]) for each i in turn and then add_edge from the node of dense
  // index u to that of v with its map for each edge in turn, on a store with no node or edge, for
  // distinct names and distinct pairs: the same nodes, edges, rows, revision and records ("add_node"
  // and "add_edge" records written as runs). Every edge passes add_edge's gate before the first node
  // goes in: a refused one throws FailClosed as add_edge does, the refusal recorded, nothing made.
  // Complexity: O(nodes + edges + attributes) expected. (digraph_store_fresh.cpp)
  void add_fresh_nodes_and_edges(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                 std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges);

  // ---- queries (digraph_store_queries.cpp) ----
  // The source-major walk, the order of G.edges(): sources in node order, each in successor-row
  // order. Complexity: O(slots + row entries), one edge-store probe per entry.
  std::vector<EdgeTriple> edges_ordered() const override;
  std::vector<OwnedEdgeTriple> edges_ordered_owned() const;
  std::vector<DenseTriple> dense_edges_with_attrs() const;
  std::vector<DensePair> edge_slot_pairs() const;
  // The source-major walk by dense indices with each edge's edge-store position.
  // Complexity: O(slots + row entries + edges).
  std::vector<DenseEdge> dense_edges_with_positions() const {
    return detail::dense_walk_with_positions(nodes_, succ_, edge_store_, detail::RowSide::Out);
  }
  // The edge-store position of edge (u, v), by names, by the dense positions of its endpoints or by
  // their slots. Complexity: O(1) expected (O(log n) by dense positions while there are holes).
  std::optional<std::size_t> edge_position(std::string_view u, std::string_view v) const {
    return detail::edge_position_by_names(*this, u, v);
  }
  std::optional<std::size_t> edge_position_dense(std::uint64_t a, std::uint64_t b) const {
    return detail::edge_position_by_dense(*this, a, b);
  }
  std::optional<std::size_t> edge_position_slots(std::uint64_t s, std::uint64_t t) const {
    return edge_store_.index_of(SlotPair{s, t});
  }
  // The names of the source and the target of the edge at an edge-store position.
  std::pair<std::string_view, std::string_view> edge_names_at(std::size_t pos) const {
    return detail::edge_names_at(nodes_, edge_store_, pos);
  }
  // The edge-store position of each entry of the successor rows (succ_row_positions) or of the
  // predecessor rows (pred_row_positions), by slot in row order; built on first use and kept until
  // that side's rows change; null for a store too large for 32-bit positions.
  // Complexity: O(slots + edges) on first use.
  const RowPositions* succ_row_positions() const {
    return detail::cached_row_positions(nodes_, succ_, edge_store_, detail::RowSide::Out);
  }
  const RowPositions* pred_row_positions() const {
    return detail::cached_row_positions(nodes_, pred_rows(), edge_store_, detail::RowSide::In);
  }
  std::vector<EdgeTriple> edges_in_store_order() const override { return edges_ordered(); }
  std::vector<std::string_view> nodes() const override { return nodes_.live_names(); }
  // Built at most once per revision and shared by every reader of that revision.
  // Complexity: O(1) on a hit, O(slots + row entries) otherwise.
  std::shared_ptr<const CsrSnapshot> csr_snapshot() const;
  // ---- traversal kernels ----
  // The snapshot when one was built for the current revision, else null (nothing is built).
  std::shared_ptr<const CsrSnapshot> csr_snapshot_if_built() const { return csr_cache_.load(revision_); }
  // As extend_edges_unrecorded for edges given by positions in `names`: each name is resolved, or
  // created with empty attributes and rows, once and in list order, then each (j, k) adds the edge
  // names[j] -> names[k]; revision and record as extend_edges_unrecorded gives for the same edges
  // when the names first appear in that order (a search tree's nodes do). A position past `names`
  // is an internal failure, checked before anything changes. Complexity: O(names + edges) expected.
  void extend_positional_edges_unrecorded(std::span<const std::string_view> names,
                                          std::span<const std::pair<std::uint64_t, std::uint64_t>> edges);
  // (end of traversal kernels)

  std::optional<std::vector<std::string_view>> successors(std::string_view name) const;
  std::optional<std::vector<std::string_view>> predecessors(std::string_view name) const;
  std::unique_ptr<RowNameIter> successor_iter(std::string_view name) const;
  std::optional<SuccessorCursor> successor_slots(std::string_view name) const;
  std::uint64_t out_degree(std::string_view name) const;
  std::uint64_t in_degree(std::string_view name) const;
  // A self-loop counts twice.
  std::uint64_t degree(std::string_view name) const { return out_degree(name) + in_degree(name); }
  std::uint64_t out_degree_at(std::uint64_t dense) const;
  std::uint64_t in_degree_at(std::uint64_t dense) const;
  bool has_edge(std::string_view u, std::string_view v) const { return edge_attrs(u, v) != nullptr; }
  bool has_edge_dense(std::uint64_t a, std::uint64_t b) const { return edge_attrs_at_positions(a, b) != nullptr; }
  std::optional<std::size_t> edge_index(std::string_view u, std::string_view v) const { return edge_position(u, v); }
  const AttrMap* edge_attrs(std::string_view u, std::string_view v) const;
  const AttrMap* node_attrs(std::string_view name) const override;
  const AttrMap* edge_attrs_at_positions(std::uint64_t a, std::uint64_t b) const {
    return qvx_classes::edge_attrs_at_positions(nodes_, edge_store_, a, b, true);
  }
  double edge_weight(std::string_view u, std::string_view v, std::optional<std::string_view> attr) const;
  double edge_weight_by_index(std::uint64_t a, std::uint64_t b, std::optional<std::string_view> attr) const;
  qvx::runtime::WeightReading edge_weight_reading(std::string_view u, std::string_view v,
                                                  std::optional<std::string_view> attr) const;
  qvx::runtime::WeightReading edge_weight_reading_by_index(std::uint64_t a, std::uint64_t b,
                                                           std::optional<std::string_view> attr) const;
  // Complexity: O(1) on a hit, O(edges) otherwise.
  bool edge_weights_all_int_cached(std::string_view attr) const;
  bool node_index_matches_int(std::uint64_t dense) const;
  // Whether the live names are "0", "1", ... in node order (cached by the node table).
  bool node_names_are_index_sequence() const { return nodes_.has_decimal_names(); }

  // ---- row orders, exclusive access (digraph_store_rows.cpp) ----
  // Complexity of each: O(slots + row entries).
  // All or nothing over both sides; false when either side is malformed.
  bool set_row_orders(const std::vector<Row>& succ_orders, const std::vector<Row>& pred_orders);
  // side 0: successor rows, 1: predecessor rows. Only for stores just built or cloned that nothing
  // has read: it leaves the revision and the snapshot cell alone.
  void apply_row_orders(const NamedRowOrders& orders, int side);
  void apply_slot_row_orders(const SlotRowOrders& orders, int side);
  void reorder_rows_like(const DiGraph& other, bool swap);
  // Predecessor rows listing their sources in node order; same caveat as apply_row_orders.
  void rebuild_predecessor_rows();

  // ---- fields ----
  const NodeTable& node_table() const noexcept { return nodes_; }
  const std::vector<AttrMap>& node_attr_maps() const noexcept { return node_attr_maps_; }
  const RowTable& succ_rows() const noexcept { return succ_; }
  // Makes a copy's predecessor rows first when they are still to be made: MemoryError then, with
  // the store as it was, when memory runs out. Safe under shared access (readers wait for one turn).
  const RowTable& pred_rows() const {
    turn_pred_rows();
    return pred_;
  }
  // The predecessor rows when they are made, else null (nothing is made): for hints.
  const RowTable* pred_rows_if_made() const noexcept { return pred_turn_.pending() ? nullptr : &pred_; }
  bool pred_rows_pending() const noexcept { return pred_turn_.pending(); }
  const EdgeAttrStore& edge_store() const noexcept { return edge_store_; }
  const RuntimePolicy& runtime_policy() const noexcept { return runtime_policy_; }
  RuntimePolicy& runtime_policy() noexcept { return runtime_policy_; }
  std::uint64_t revision() const noexcept { return revision_; }
  // Where the node-key ranks of a revision are kept (algorithms/common/node_key_order.hpp), so
  // that every reader of one revision shares one rank array.
  detail::RevisionCell<std::vector<std::uint32_t>>& node_key_rank_cell() const noexcept { return node_key_ranks_; }
  CompatibilityMode mode() const noexcept { return mode_; }
  std::uint64_t node_count() const noexcept { return nodes_.live_count(); }
  std::uint64_t edge_count() const noexcept { return edge_store_.size(); }
  // Room for `count` more nodes in the table, the attribute column and both row sides; no change
  // seen. `decimal_names`: they will be "0", "1", ... continuing the slot count.
  void reserve_nodes(std::size_t count, bool decimal_names = false);

 private:
  friend struct DiGraphTestAccess;
  explicit DiGraph(RuntimePolicy policy, int);
  template <class Store>
  friend void detail::add_decimal_nodes_to(Store& s, std::uint64_t count, std::uint64_t& done);
  // clone() but for the predecessor rows, which the caller sets.
  DiGraph clone_without_pred_rows() const;
  // Makes the predecessor rows from the successor rows when they are still to be made. Every
  // mutator calls it (or pred_mut()) before its first change, so that running out of memory here
  // leaves the store whole. Complexity: O(slots + edges) the first time, O(1) after.
  void turn_pred_rows() const;
  RowTable& pred_mut() {
    turn_pred_rows();
    return pred_;
  }
  // from_undirected with the order of `arcs` known beforehand (none: found by comparing); with
  // `walk`, `arcs` is empty and the arcs of `order` are walked from g.
  static DiGraph from_undirected_arcs(const Graph& g, std::span<const UndirectedArc> arcs,
                                      std::optional<ArcOrder> order, bool walk,
                                      std::vector<std::pair<std::uint64_t, AttrMap>>&& node_attrs,
                                      std::vector<std::pair<std::size_t, AttrMap>>&& arc_attrs, RuntimePolicy policy,
                                      ArcRecords records);
  void advance(std::uint64_t steps = 1) noexcept {
    revision_ = steps > ~revision_ ? ~std::uint64_t{0} : revision_ + steps;
  }
  // Compacts the holes before a change. A compaction whose step the revision took already (one
  // after a removal ran short) leaves it to the change: the step the token gives back takes it as
  // the call ends if the change took none. Dropped at once, the token takes it there.
  detail::CompactionStep compact_if_holes() {
    if (!nodes_.has_holes()) return {};
    return compact_holes_before_change();
  }
  detail::CompactionStep compact_holes_before_change();
  // compact_nodes, taking its revision step or not.
  void compact_nodes_stepping(bool step);
  // What taking back a node an addition made needs: the revision and decimal flag before it.
  struct EndMark {
    std::uint64_t revision;
    std::optional<bool> decimal;
  };
  EndMark end_mark() const noexcept { return {revision_, nodes_.decimal_state()}; }
  // Undoes the newest node's making (its slot, map and rows; nothing made since).
  void take_back_new_end(const EndMark& m) noexcept;
  // Appends a slot, its map and its two rows; no revision step.
  std::uint64_t create_node(std::string_view name, AttrMap attrs);
  // One probe: the edge's map and false when it exists; otherwise appends it with an empty map,
  // listed in both rows, and returns its map and true.
  std::pair<AttrMap*, bool> emplace_edge(std::uint64_t s, std::uint64_t t);
  // ---- banded edge batches ----
  // What a new arc (s, t) adds besides its entry: its entries in both rows; and a hint for it.
  void link_new_edge(std::uint64_t s, std::uint64_t t);
  void prefetch_link(std::uint64_t s, std::uint64_t t) const noexcept;
  // This store's view for the index batches' edge loop (detail::commit_index_edge_batch).
  struct BatchHooks;
  // (end of banded edge batches)
  // A hint for batches: loads the lines inserting arc (s, t) touches first (its edge-store bucket,
  // the successor row of s and the predecessor row of t).
  void prefetch_edge(std::uint64_t s, std::uint64_t t) const noexcept;
  // The insertion once both endpoints have slots (`created`: made by this call).
  void add_edge_between(std::pair<std::uint64_t, bool> a, std::pair<std::uint64_t, bool> b, double observation,
                        AttrMap attrs, AttrMap* caught_up);
  // The node half of the fresh build: the checks and the gate, the node table, the maps, both row
  // sides, n revision steps and the "add_node" records.
  void install_fresh_nodes(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                           const std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& edges);
  std::uint64_t resolve_or_create(std::string_view name);
  void record_add_edge(bool self_loop, std::uint64_t attrs_count, bool s_created, bool t_created, double observation);
  void record_batch(std::string_view op, std::string_view signal, std::uint64_t count);
  // As record_batch, the record written in `room` (made before the batch's first change).
  void record_batch(std::string_view op, std::string_view signal, std::uint64_t count, detail::BatchRecordRoom& room);
  // extend_index_attr_edges_unrecorded's work; whether anything changed.
  bool commit_index_attr_edges(std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& items,
                               std::uint64_t& created);
  template <class Emit>
  void source_major_walk(Emit&& emit) const;

  NodeTable nodes_;
  std::vector<AttrMap> node_attr_maps_;
  RowTable succ_{"index rows hold valid node slots"};
  // Stale while pred_turn_ is pending; read through pred_rows() or pred_mut().
  mutable RowTable pred_{"index rows hold valid node slots"};
  detail::PendingTurn pred_turn_;
  EdgeAttrStore edge_store_;
  RuntimePolicy runtime_policy_;
  mutable detail::RevisionCell<CsrSnapshot> csr_cache_;
  mutable detail::RevisionCell<detail::AllIntAnswer> query_cache_;
  mutable detail::RevisionCell<std::vector<std::uint32_t>> node_key_ranks_;
  std::uint64_t revision_ = 0;
  detail::SteppedHoles stepped_;
  CompatibilityMode mode_;
  ListenerCell listener_;
};

}  // namespace qvx_classes
