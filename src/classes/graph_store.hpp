#pragma once
// qvx_classes::Graph: the native store of an undirected simple graph (self-loops allowed). Nodes are
// addressed by slot (holes after removals until the next compaction) and, for kernels, by dense index.
// Each edge {lo, hi} is one edge-store entry, mirrored in both rows (a self-loop once in its row),
// with an index-parallel orientation bit: whether the edge reads (hi, lo) rather than (lo, hi).
//
// Queries are const and may run on many threads at once; the only state they fill lazily sits in
// thread-safe cells (rank tree, dense rows, the all-integer answer). Mutations need exclusive access
// and take no locks.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/dense_edge.hpp"
#include "classes/detail/decimal_order.hpp"
#include "classes/detail/compaction_steps.hpp"
#include "classes/detail/revision_cell.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/edge_attr_store.hpp"
#include "classes/node_table.hpp"
#include "classes/row_table.hpp"
#include "classes/simple_graph_source.hpp"
#include "classes/store_listener.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/compat_mode.hpp"
#include "runtime/decision_record.hpp"
#include "runtime/error.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes {

struct OwnedEdgeTriple {
  std::string u;
  std::string v;
  qvx::runtime::AttrMap attrs;
};
struct DenseTriple {
  std::uint64_t u;
  std::uint64_t v;
  const qvx::runtime::AttrMap* attrs;
};

// What the JSON graph writer reads: live names in node order, the non-empty node maps sorted by
// name bytes, and the edges in canonical order.
struct GraphSnapshotParts {
  qvx::runtime::CompatibilityMode mode;
  std::vector<std::string> names;
  std::vector<std::pair<std::string, qvx::runtime::AttrMap>> node_attrs;
  std::vector<OwnedEdgeTriple> edges;
};

class Graph;
namespace detail {
class BatchRecordRoom;
template <class Store>
void add_decimal_nodes_to(Store& s, std::uint64_t count, std::uint64_t& done);
}  // namespace detail

// Store order as dense indices: the edge store with its orientation bits.
class EdgeStoreCursor {
 public:
  std::optional<DenseTriple> next();

 private:
  friend class Graph;
  std::optional<std::vector<std::uint64_t>> slot_to_dense_;  // none: slots are dense indices
  const std::vector<bool>* flipped_ = nullptr;
  const EdgeAttrStore* store_ = nullptr;
  std::size_t pos_ = 0;
};

// A node's row (slots, row order) with the store; `slot` lets a caller recognise the self-loop entry.
struct AdjacencyRowCursor {
  RowSpan row;
  const Graph* graph;
  std::uint64_t slot;
};

// Lazy neighbour names of one node, checked as they are produced.
class NeighborIter {
 public:
  std::optional<std::string_view> next();

 private:
  friend class Graph;
  NeighborIter(const Graph& g, RowSpan row) : graph_(&g), row_(row) {}
  const Graph* graph_;
  RowSpan row_;
  std::size_t pos_ = 0;
};

class Graph final : public SimpleGraphSource {
 public:
  using AttrMap = qvx::runtime::AttrMap;
  using CompatibilityMode = qvx::runtime::CompatibilityMode;
  using DecisionAction = qvx::runtime::DecisionAction;
  using EvidenceTerms = qvx::runtime::EvidenceTerms;
  using RuntimePolicy = qvx::runtime::RuntimePolicy;

  // ---- construction and copies (graph_store.cpp) ----
  explicit Graph(CompatibilityMode mode);
  static Graph new_graph(CompatibilityMode mode) { return Graph(mode); }
  static Graph with_policy(RuntimePolicy policy);
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;
  Graph(Graph&&) noexcept = default;
  Graph& operator=(Graph&&) noexcept = default;
  // Hands its large arrays to the kept blocks (detail/kept_blocks.hpp) for the next build.
  ~Graph();

  // Deep copy with the same slots, orders and revision, but a fresh policy for the same mode and a
  // fresh query cache. Complexity: O(nodes + edges + attributes).
  Graph clone() const;
  // clone() followed by canonicalize_rows(), with the rows built once, straight in canonical order.
  // Complexity: O(nodes + edges + attributes).
  Graph clone_canonical() const;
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
  // The subgraph induced by distinct dense indices of this store, nodes in the given order.
  // ValueError for a repeated index, internal failure for an index naming no node; nothing is
  // built in either case. Complexity: O(order + rows of the chosen nodes).
  Graph induced_subgraph_copy(const std::vector<std::uint64_t>& order, RuntimePolicy policy) const;

  // Writes the records that inserting this store's nodes (in node order) and then its edges (in
  // the canonical order) one by one into an empty store would have written, each edge passing the
  // admission gate of add_edge first; a refused edge throws FailClosed as add_edge does. For a
  // store built whole (an induced copy) that stands for such a replay.
  // Complexity: O(nodes + edges) records.
  void record_replayed_inserts();
  // Applies the policy's decision rule and logs the record.
  DecisionAction record_decision(qvx::runtime::RecordText operation, bool forced, EvidenceTerms&& evidence,
                                 double observation);

  // ---- single mutations (graph_store_mutations.cpp) ----
  // Complexity: O(1) expected for all of ensure_node, add_node, add_edge (plus attribute merge and,
  // with holes, one compaction).
  std::pair<std::uint64_t, bool> ensure_node(std::string_view name) { return ensure_node_hashed(name, NodeTable::name_hash(name)); }
  std::pair<std::uint64_t, bool> ensure_node_hashed(std::string_view name, std::uint64_t hash);
  DecisionAction add_node(std::string_view name, AttrMap attrs);
  // As add_node(name, {}) for the names "0", "1", ... "count - 1" in turn: the same nodes, revision
  // steps and records (the records that retention drops before the last is made are never written).
  // `done` counts the names handled; when one fails, the error propagates with the records of those
  // before it made. Complexity: O(count) expected.
  void add_decimal_nodes(std::uint64_t count, std::uint64_t& done);
  // Throws FailClosed ("add_edge", "incompatible edge metadata") when refused; nothing changes then
  // apart from a compaction and the refusal's record.
  void add_edge(std::string_view u, std::string_view v, AttrMap attrs) {
    add_edge_hashed(u, NodeTable::name_hash(u), v, NodeTable::name_hash(v), std::move(attrs));
  }
  // As add_edge, with hu = NodeTable::name_hash(u) and hv likewise computed once by the caller.
  // `caught_up` (an edge already there): what its owner's live dict holds where the stored map lags
  // behind it; it replaces the stored map before the merge, one revision step for both changes, so
  // that the record counts what the owner shows.
  void add_edge_hashed(std::string_view u, std::uint64_t hu, std::string_view v, std::uint64_t hv, AttrMap attrs,
                       AttrMap* caught_up = nullptr);
  // As add_edge_hashed, with the endpoints' slots as the caller just found them (none: absent), so
  // that a table without holes is not searched again. The hash of a found endpoint is read only
  // while the table has holes.
  void add_edge_found(std::string_view u, std::uint64_t hu, std::optional<std::uint64_t> su, std::string_view v,
                      std::uint64_t hv, std::optional<std::uint64_t> sv, AttrMap attrs, AttrMap* caught_up = nullptr);
  // As add_edge_found(items[i]) for i = from, from + 1, ... in turn between nodes the store holds
  // (slots of a store without holes), up to the first item whose edge the store holds already: the
  // same edges, rows, orientations, revision, records and refusals, the "add_edge" records of alike items
  // written as runs. Returns that item's index (items.size() when none), its map untouched.
  // Complexity: O(items) expected.
  std::size_t add_new_found_edges(std::span<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items, std::size_t from);
  // A hint: loads the lines that inserting edge (s, t) touches first (its edge-store bucket, both
  // rows and names), so that those cache misses overlap with each other and with the caller's work.
  void prefetch_edge(std::uint64_t s, std::uint64_t t) const noexcept;
  // Whether add_edge would refuse these attributes; lets callers refuse before touching their own
  // mirrors. Complexity: O(attributes).
  bool would_refuse_edge(std::string_view u, std::string_view v, const AttrMap& attrs) const noexcept;
  // Complexity: O(total length of the neighbours' rows).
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
  const AttrMap* node_attrs(std::string_view name) const override;
  const AttrMap* edge_attrs(std::string_view u, std::string_view v) const;
  std::uint64_t degree_at(std::uint64_t dense) const;
  // Every live node's degree by dense index (a self-loop counted twice), in one pass over the rows
  // and the edge store. Complexity: O(slots + edges).
  std::vector<std::uint64_t> dense_degrees() const;

  // ---- batch inserts, one summary record per call (graph_store_batches.cpp) ----
  // Complexity of each: O(batch length) expected, reserving once.
  void extend_nodes_unrecorded(std::vector<std::string>&& names);
  void extend_nodes_unrecorded(std::span<const std::string_view> names);
  void extend_nodes_unrecorded(std::uint64_t count);
  void extend_nodes_with_attrs_unrecorded(std::vector<std::pair<std::string, AttrMap>>&& items);
  void extend_nodes_with_attrs_unrecorded(std::span<const std::string_view> names);
  // As the form above, with hashes[i] = NodeTable::name_hash(names[i]) computed by the caller.
  void extend_nodes_with_attrs_unrecorded(std::span<const std::string_view> names,
                                          std::span<const std::uint64_t> hashes);
  void extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>&& pairs);
  void extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>> pairs);
  // `caught_up`: (item index, map) in item order, the first item of an edge already there whose
  // owner's live dict the stored map lags behind: written over the stored map before that item's
  // merge, its change joining the batch's revision step but not deciding its record.
  void extend_attr_edges_unrecorded(std::vector<std::tuple<std::string, std::string, AttrMap>>&& items,
                                    std::span<std::pair<std::size_t, AttrMap>> caught_up = {});
  // Every index is validated before the first edge goes in.
  void extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs);
  void extend_index_edges_unrecorded(std::uint64_t a, std::uint64_t b);
  // As one extend_index_edges_unrecorded(a, b) call per pair in turn, for pairs that are all valid
  // (checked first, as that form checks them): the same edges, rows, revision and records (one
  // "extend_edges_unrecorded" record per new edge, written as one run), the edges placed in one batch.
  void extend_index_edges_each_recorded(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs);
  // As extend_index_edges_unrecorded over the `count` pairs that `each_pair(emit)` hands to
  // emit(a, b) in turn (or, `each_recorded`, as extend_index_edges_each_recorded over them), for pairs
  // the caller knows to be distinct edges that the store does not hold (a broken promise fails as a
  // broken invariant once the index is built): the same edges, rows, orientations, revision and
  // records. The edges go in without their index, which the first edge lookup builds in one pass,
  // and no pair list is kept (each_pair runs once per pass). A builder whose coordinates order its
  // names may call emit(a, b, a_first) instead, a_first being whether a's name sorts at or before
  // b's (what the names would say, a promise as above): no name is read to orient its edges.
  // Complexity: O(nodes + count).
  template <class EachPair>
  void extend_distinct_index_edges(std::size_t count, EachPair&& each_pair, bool each_recorded);
  // As extend_edges_unrecorded over the name pairs (names[a], names[b]) for the index pairs
  // `each_pair(emit)` hands over, on a store without nodes, for distinct names that first appear in
  // the pairs in the order of `names` (checked first: an internal failure with nothing changed
  // otherwise) and distinct pairs (the caller's promise, as above): the same nodes, edges, rows,
  // orientations, revision and record, every name hashed once and no pair list kept.
  // Complexity: O(names + count).
  template <class EachPair>
  void extend_new_named_distinct_edges(std::vector<std::string>&& names, std::size_t count, EachPair&& each_pair);
  // As extend_nodes_unrecorded of the names name_at(0), name_at(1), ... on a store without nodes,
  // for names distinct by construction (the caller's promise, as above): each called once, in
  // order, and its view read before the next call, so a builder may form every name in one small
  // buffer instead of listing them. Complexity: O(count).
  template <class NameAt>
  void extend_new_distinct_nodes_unrecorded(std::size_t count, NameAt&& name_at);
  // (All three defined in classes/graph_store_distinct_edges.hpp.)
  // As extend_index_attr_edges_unrecorded(items) for pairs the caller knows to be distinct edges the
  // store does not hold, repeats already folded into their first pair's map (`merged`: a fold
  // changed a map): the same edges, rows, maps, revision and record, placed without the edge index.
  // (graph_store_distinct_attr_edges.cpp)
  void extend_distinct_index_attr_edges_unrecorded(std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items,
                                                   bool merged);
  // As extend_distinct_index_attr_edges_unrecorded into a store without edges, with `rows` (by dense
  // index) the rows linking the edges in order would leave, capacities included: taken as they stand.
  // (graph_store_distinct_attr_edges.cpp)
  void extend_distinct_index_attr_edges_with_rows_unrecorded(
      std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items, std::vector<Row>&& rows, bool merged);
  // The same with every map empty (pairs[i] is edge i): the caller then writes each map where it
  // lies (placed_attrs_unchecked), in any order, and calls fold_changed_a_map() where `merged` would
  // have been true. No list of the maps beside the store. (graph_store_distinct_attr_edges.cpp)
  void extend_distinct_index_pairs_with_rows_unrecorded(std::span<const DensePair> pairs, std::vector<Row>&& rows);
  AttrMap& placed_attrs_unchecked(std::size_t pos) noexcept { return edge_store_.value_at_position(pos); }
  // The step a folded repeat that changed a map takes, as the batch merging it takes one.
  void fold_changed_a_map() noexcept { advance(); }
  // `next` yields pairs until it returns none.
  template <class Next>
  void extend_index_edges_from_iter(Next&& next) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    while (auto p = next()) pairs.push_back(*p);
    extend_index_edges_unrecorded(pairs);
  }
  void extend_index_attr_edges_unrecorded(std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& items);
  void extend_fresh_index_edges_unrecorded(std::vector<std::string>&& names,
                                           std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges);
  // As add_node(names[i], attrs[i]) for each i in turn and then add_edge between the nodes of
  // dense indices u and v with its map for each edge in turn, on a store with no node or edge, for
  // distinct names and distinct pairs: the same nodes, edges, rows, orientations, revision and records
  // ("add_node" and "add_edge" records written as runs). Every edge passes add_edge's gate before the
  // first node goes in: a refused one throws FailClosed as add_edge does, the refusal recorded, no
  // node or edge made. Complexity: O(nodes + edges + attributes) expected.
  void add_fresh_nodes_and_edges(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                 std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges);
  // What the maker of a fresh build's edge maps knows of them, so that the build need not read each
  // map again (their bodies lie in the order they were made, not in edge order): that none holds an
  // incompatible key (the gate then asks only the policy), and each map's entry count by edge
  // (kAskMap where the map is to be asked), or no counts at all.
  struct FreshEdgeMapFacts {
    static constexpr std::uint8_t kAskMap = 0xFF;
    bool compatible = false;
    std::span<const std::uint8_t> counts;
  };
  void add_fresh_nodes_and_edges(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                 std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>&& edges,
                                 const FreshEdgeMapFacts& facts);
  // As add_fresh_nodes_and_edges with the edges' "add_edge" records left to the caller.
  void add_fresh_nodes_and_edges_unrecorded(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                            std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& edges,
                                            bool maps_compatible = false);
  // As add_fresh_nodes_and_edges_unrecorded for edges whose maps hold no incompatible key (the
  // gate then asks only the policy), with `rows` (by dense index) the rows linking the edges in
  // order would leave, capacities included: taken as they stand instead of linked edge by edge.
  void add_fresh_nodes_and_linked_edges_unrecorded(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                                   std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& edges,
                                                   std::vector<Row>&& rows);
  // As add_fresh_nodes_and_linked_edges_unrecorded with every edge's map empty, pairs[i] (dense
  // indices) edge i: no list of (pair, map) beside the store.
  void add_fresh_nodes_and_linked_pairs_unrecorded(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                                                   std::span<const DensePair> pairs, std::vector<Row>&& rows);
  // Summarises an edge loop run elsewhere: revision + n and one record, unless n is 0 and nothing changed.
  void record_edge_batch(std::uint64_t created_edges, bool changed);
  // As record_edge_batch, the record written in `room` (made before the batch's first change).
  void record_edge_batch(std::uint64_t created_edges, bool changed, detail::BatchRecordRoom& room);

  // ---- bulk builders (graph_store_builders.cpp) ----
  // Complexity: O(n^2).
  static Graph complete_graph(CompatibilityMode mode, std::uint64_t n);
  // Complexity: O(m n).
  static Graph grid_2d(CompatibilityMode mode, std::uint64_t m, std::uint64_t n);
  // Throws FailClosed ("grid_nd") for mismatched lists or a node count overflowing 64 bits.
  // Complexity: O(nodes + edges) per dimension.
  static Graph grid_nd(CompatibilityMode mode, const std::vector<std::uint64_t>& sizes,
                       const std::vector<bool>& periodic);
  // Complexity: O(C(n, k) C(n - k, k) k).
  static Graph kneser(CompatibilityMode mode, std::uint64_t n, std::uint64_t k);
  // The hexagonal lattice of m rows and n columns of hexagons on the points "(i, j)", i <= n outer,
  // j <= 2m + 1 inner, without the two corners that close no hexagon ((0, 2m + 1), and (n, 2m + 1)
  // for odd n, else (n, 0)): the nodes, slots, edges, rows, revision and records that adding the
  // column edges and then the rungs as two distinct batches and removing the two corners after
  // gives, built without the edge index. The node count must fit 64 bits (checked by the caller).
  // Complexity: O(m n).
  static Graph hexagonal_lattice(CompatibilityMode mode, std::uint64_t m, std::uint64_t n);

  // ---- queries (graph_store_queries.cpp) ----
  // The canonical walk, the order of G.edges(). Complexity: O(slots + row entries).
  std::vector<EdgeTriple> edges_ordered() const override;
  std::vector<OwnedEdgeTriple> edges_ordered_owned() const;
  std::vector<DenseTriple> dense_edges_with_attrs() const;
  // The canonical walk without edge-store probes. Complexity: O(slots + row entries).
  std::vector<DensePair> dense_edge_pairs() const;
  // The same pairs handed to `emit(u, v)` one by one, nothing built. False (after emitting what the
  // rows list) when the rows and the edge store disagree: dense_edge_pairs() then gives the walk
  // recovered from both. Complexity: O(slots + row entries).
  template <class Emit>
  bool emit_dense_edge_pairs(Emit&& emit) const;
  // The canonical walk with each edge's edge-store position. Complexity: O(slots + row entries).
  std::vector<DenseEdge> dense_edges_with_positions() const;
  // The edge-store position of an edge, by names or by the dense positions of its endpoints.
  // Complexity: O(1) expected (O(log n) by dense positions while there are holes).
  std::optional<std::size_t> edge_position(std::string_view u, std::string_view v) const;
  std::optional<std::size_t> edge_position_dense(std::uint64_t a, std::uint64_t b) const;
  std::optional<std::size_t> edge_position_slots(std::uint64_t s, std::uint64_t t) const {
    return edge_store_.index_of(SlotPair{std::min(s, t), std::max(s, t)});
  }
  // The edge-store position of each row entry, built on first use and kept until the rows change;
  // null for a store too large for 32-bit positions. Complexity: O(slots + edges) on first use.
  const RowPositions* row_positions() const;
  // The names of the endpoints of the edge at an edge-store position (lo, hi by slot).
  std::pair<std::string_view, std::string_view> edge_names_at(std::size_t pos) const;
  std::vector<EdgeTriple> edges_in_store_order() const override;
  EdgeStoreCursor edge_store_iter() const;
  GraphSnapshotParts attr_maps_to_sorted() const;
  std::vector<std::string_view> nodes() const override { return nodes_.live_names(); }

  std::optional<std::vector<std::string_view>> neighbors(std::string_view name) const;
  std::vector<std::string_view> neighbor_names(std::string_view name) const { return adj_.neighbor_names(nodes_, name); }
  std::unique_ptr<NeighborIter> neighbor_iter(std::string_view name) const;
  std::optional<AdjacencyRowCursor> adjacency_row_iter(std::string_view name) const;
  std::optional<AdjacencyRowCursor> adjacency_row_iter_with_slot(std::string_view name) const {
    return adjacency_row_iter(name);
  }
  std::uint64_t neighbor_count(std::string_view name) const;
  std::uint64_t neighbor_count_at(std::uint64_t dense) const;
  std::uint64_t degree(std::string_view name) const;
  bool has_edge(std::string_view u, std::string_view v) const;
  bool has_edge_dense(std::uint64_t a, std::uint64_t b) const;
  std::optional<RowSpan> row_at_position(std::uint64_t dense) const {
    return qvx_classes::row_at_position(nodes_, adj_, dense);
  }
  const AttrMap* edge_attrs_at_positions(std::uint64_t a, std::uint64_t b) const {
    return qvx_classes::edge_attrs_at_positions(nodes_, edge_store_, a, b, false);
  }

  // The weight rule: 1.0 unless the attribute holds a usable number. The reading variants also tell
  // a default apart from a value that cannot serve as a weight, so callers can refuse the latter.
  double edge_weight(std::string_view u, std::string_view v, std::optional<std::string_view> attr) const;
  double edge_weight_by_index(std::uint64_t a, std::uint64_t b, std::optional<std::string_view> attr) const;
  qvx::runtime::WeightReading edge_weight_reading(std::string_view u, std::string_view v,
                                                  std::optional<std::string_view> attr) const;
  qvx::runtime::WeightReading edge_weight_reading_by_index(std::uint64_t a, std::uint64_t b,
                                                           std::optional<std::string_view> attr) const;
  // Whether every edge holding `attr` holds an Int there; cached per revision and name.
  // Complexity: O(1) on a hit, O(edges) otherwise.
  bool edge_weights_all_int_cached(std::string_view attr) const;
  // Complexity: O(slots); not cached.
  bool node_names_are_index_sequence() const;

  // ---- row orders, exclusive access (graph_store_rows.cpp) ----
  // Complexity of each: O(slots + row entries).
  bool set_row_orders(const std::vector<Row>& rows);
  void apply_row_orders(const std::vector<std::pair<std::string, std::vector<std::string>>>& orders);
  void apply_slot_row_orders(const SlotRowOrders& orders);
  void reorder_rows_like(const Graph& other);
  void canonicalize_rows();

  // ---- fields ----
  const NodeTable& node_table() const noexcept { return nodes_; }
  const std::vector<AttrMap>& node_attr_maps() const noexcept { return node_attr_maps_; }
  const RowTable& row_table() const noexcept { return adj_; }
  const std::vector<Row>& adj_indices() const noexcept { return adj_.rows(); }
  // The orientation of the edge at a store position: (lo, hi) or (hi, lo) as it was first given.
  SlotPair edge_order_at(std::size_t pos) const {
    const SlotPair key = edge_store_.at_position(pos).first;
    return edge_flipped_[pos] ? SlotPair{key.second, key.first} : key;
  }
  // Every edge's orientation in store order. Complexity: O(edges).
  std::vector<SlotPair> edge_order() const;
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
  // Room for `count` more nodes in the table, the attribute column and the rows; no change seen.
  // `decimal_names`: they will be "0", "1", ... continuing the slot count.
  void reserve_nodes(std::size_t count, bool decimal_names = false);

 private:
  explicit Graph(RuntimePolicy policy, int);
  template <class Store>
  friend void detail::add_decimal_nodes_to(Store& s, std::uint64_t count, std::uint64_t& done);
  // clone() but for the rows, which the caller sets.
  Graph clone_without_rows() const;
  // The records of one add_node and one add_edge.
  DecisionAction record_add_node(bool preexisting, std::uint64_t attrs_count);
  // The insertion once both endpoints have slots (`created`: made by this call).
  void add_edge_between(std::string_view u, std::pair<std::uint64_t, bool> a, std::string_view v,
                        std::pair<std::uint64_t, bool> b, double observation, AttrMap attrs, AttrMap* caught_up);
  // The node half of the fresh builds: the checks and the gate, the node table, the maps, the rows
  // (`rows`, or an empty one per node when null), n revision steps and the "add_node" records.
  void install_fresh_nodes(std::vector<std::string>&& names, std::vector<AttrMap>&& attrs,
                           const std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>& edges,
                           std::vector<Row>* rows, bool maps_compatible);
  void record_add_edge(bool self_loop, std::uint64_t attrs_count, bool u_created, bool v_created, double observation);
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
  // Undoes the newest node's making (its slot, map and row; nothing made since).
  void take_back_new_end(const EndMark& m) noexcept;
  // Appends a slot, its map and its row; no revision step.
  std::uint64_t create_node(std::string_view name, AttrMap attrs) {
    return create_node_hashed(name, NodeTable::name_hash(name), std::move(attrs));
  }
  std::uint64_t create_node_hashed(std::string_view name, std::uint64_t hash, AttrMap attrs);
  // Adds the missing names among `count` given by `name_at(i)`, with empty attributes; one record.
  template <class NameAt>
  // `decimal_names`: the names are "0", "1", ... up to count - 1.
  // `given_hashes` (when not null): the names' hashes, computed by the caller.
  void extend_plain_nodes(std::size_t count, NameAt&& name_at, const char* operation, bool decimal_names = false,
                          const std::uint64_t* given_hashes = nullptr);
  // A name run's table of `count` names made the table of this store without nodes: the attribute
  // maps and rows beside it, the revision steps and the one record of the batch.
  void adopt_name_run(NodeTable&& table, std::size_t count, const char* operation);
  // One probe: the edge's map and false when it exists; otherwise appends it (empty map, oriented by
  // the names, listed in the rows) and returns its map and true.
  std::pair<AttrMap*, bool> emplace_edge(std::uint64_t s, std::uint64_t t);
  // ---- banded edge batches ----
  // What a new edge (s, t) adds besides its entry: the orientation bit, both row entries, the
  // self-loop flag; and a hint for it.
  void link_new_edge(std::uint64_t s, std::uint64_t t);
  // As link_new_edge, the orientation given (inline: the batch loops call it once per new edge).
  void link_new_edge_as(std::uint64_t s, std::uint64_t t, SlotPair orientation) {
    if (s == t) may_have_self_loops_ = true;
    push_orientation(orientation);
    std::vector<Row>& rows = adj_.rows_mut();
    push_row_entry(rows[s], t);
    if (t != s) push_row_entry(rows[t], s);
  }
  // link_new_edge_as for `key`, the edge just appended; when memory runs out part-way, takes back
  // what it linked and the edge itself before it rethrows, so no edge is left that the rows miss.
  void link_new_edge_or_take_back(SlotPair key, std::uint64_t s, std::uint64_t t, SlotPair orientation);
  void prefetch_link(std::uint64_t s, std::uint64_t t) const noexcept;
  // This store's view for the index batches' edge loop (detail::commit_index_edge_batch), and the
  // same view orienting new edges by the names' sort keys.
  struct BatchHooks;
  struct KeyedBatchHooks;
  struct WideKeyedBatchHooks;
  bool orientation_keys_for(std::size_t count, std::vector<std::uint64_t>& keys) const;
  bool wide_orientation_keys_for(std::size_t count, std::vector<NodeTable::WideSortKey>& keys) const;
  // The edge step of the batches between validated slots, in order; the number of new edges.
  std::uint64_t commit_slot_pairs(std::span<const SlotPair> pairs);
  // The edge step of the two above, the pairs validated.
  template <class EachPair>
  void place_distinct_edges(std::size_t count, EachPair&& each_pair);
  // (end of banded edge batches)
  // The entries of a fresh build whose rows are already linked: for each i < count, the edge
  // between the dense indices pair_at(i) appended unindexed at position i, on_entry(i, its map)
  // called, and its orientation recorded as the per-item path would; then count revision steps.
  template <class PairAt, class OnEntry>
  void place_fresh_linked_entries(std::size_t count, PairAt&& pair_at, OnEntry&& on_entry);
  // Grows every row the pairs add to once, to its final length, instead of doubling on the way.
  template <class PairAt>
  void reserve_rows_for(std::size_t count, PairAt&& pair_at);
  SlotPair oriented(std::uint64_t s, std::uint64_t t) const;
  // oriented(s, t) for the batches, `identity` being nodes_.identity_prefix(): integer names in their
  // own slots are ordered by value, inline, without asking the table.
  SlotPair oriented_within(std::uint64_t s, std::uint64_t t, std::uint64_t identity) const {
    if (s < identity && t < identity)
      return detail::decimal_text_sorts_at_or_before(s, t) ? SlotPair{s, t} : SlotPair{t, s};
    return oriented(s, t);
  }
  // Records the orientation of the edge just appended to the edge store.
  void push_orientation(SlotPair p) { edge_flipped_.push_back(p.first > p.second); }
  // Removes edge `key` (swap-with-last, reported to the listener) with its orientation bit; false
  // when there is no such edge.
  bool drop_edge(SlotPair key);
  std::optional<std::uint64_t> resolve_or_create(std::string_view name, bool& created);
  template <class Emit>
  void canonical_walk(Emit&& emit) const;

  NodeTable nodes_;
  std::vector<AttrMap> node_attr_maps_;
  RowTable adj_;
  // By edge-store position: the edge reads (hi, lo). One bit where a slot pair would take 16 bytes.
  std::vector<bool> edge_flipped_;
  EdgeAttrStore edge_store_;
  RuntimePolicy runtime_policy_;
  mutable detail::RevisionCell<detail::AllIntAnswer> query_cache_;
  mutable detail::RevisionCell<std::vector<std::uint32_t>> node_key_ranks_;
  std::uint64_t revision_ = 0;
  detail::SteppedHoles stepped_;
  CompatibilityMode mode_;
  ListenerCell listener_;
  // False only while the store surely holds no self-loop: every path that may add one sets it, and
  // only clearing the edges resets it. Lets degree passes skip looking for loops.
  bool may_have_self_loops_ = false;
};

template <class Emit>
bool Graph::emit_dense_edge_pairs(Emit&& emit) const {
  const std::vector<Row>& rows = adj_.rows();
  const std::optional<std::vector<std::uint64_t>> dense = nodes_.slot_dense_map();  // none: slots are dense
  std::vector<bool> visited(rows.size(), false);
  std::size_t emitted = 0;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    if (!nodes_.is_live(s)) continue;
    const std::uint64_t ds = dense ? (*dense)[s] : s;
    for (std::uint64_t t : rows[s]) {
      if (t >= rows.size()) qvx::internal_failure("index out of bounds");
      if (visited[t]) continue;
      emit(ds, dense ? (*dense)[t] : t);
      ++emitted;
    }
    visited[s] = true;
  }
  return emitted == edge_store_.size();
}

// Byte-wise lexicographic order of names, a proper prefix first.
inline bool name_sorts_at_or_before(std::string_view a, std::string_view b) noexcept { return a.compare(b) <= 0; }

}  // namespace qvx_classes
