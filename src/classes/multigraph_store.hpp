#pragma once
// qvx_classes::MultiGraph: the native store of an undirected multigraph. Nodes
// live in a node table that reuses freed slots (slot numbers never change),
// each adjacency row maps neighbour slots to the pair's keys, and the edge
// store maps each pair (lo slot, hi slot) to its keyed edges. Queries are const
// and may run on many threads at once; what they fill lazily sits in the node
// table's once-cells or in the revision-stamped integer adjacency cache.
// Mutations need exclusive access and take no locks.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "classes/detail/batch_key_rule.hpp"
#include "classes/detail/compact_ordered_map.hpp"
#include "classes/detail/flat_ordered_map.hpp"
#include "classes/detail/ordered_map.hpp"
#include "classes/detail/pending_turn.hpp"
#include "classes/detail/revision_cell.hpp"
#include "classes/fail_closed.hpp"
#include "classes/multi_node_table.hpp"
#include "classes/multigraph_keys.hpp"
#include "classes/store_listener.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes {

class Graph;
class MultiDiGraph;
struct SlotRowOrders;
namespace detail {
class BatchRecordRoom;
struct KeptKeyedEdge;
struct ReplayedKeyedEdge;
struct SimplePair;
}  // namespace detail

using qvx::runtime::CompatibilityMode;
using qvx::runtime::DecisionAction;
using qvx::runtime::EvidenceTerm;
using qvx::runtime::EvidenceTerms;
using qvx::runtime::RecordText;
using qvx::runtime::RuntimePolicy;

using SlotPair = std::pair<std::uint64_t, std::uint64_t>;
using MultiRow = detail::CompactOrderedMap<std::uint64_t, KeySet>;
using MultiEdgeStore = detail::FlatOrderedMap<SlotPair, KeyedCell, detail::SlotPairHash>;
static_assert(MultiEdgeStore::kValuesPointAway, "copies and drops load the cells' blocks ahead");
// Row i: the dense indices of the neighbours of dense node i, one per
// neighbour, in row order.
using IntAdjRows = std::vector<std::vector<std::uint64_t>>;

struct MultiNamedEdge {
  std::string_view u;
  std::string_view v;
  std::uint64_t key;
  const AttrMap* attrs;
};
struct MultiDenseEdge {
  std::uint64_t u;
  std::uint64_t v;
  std::uint64_t key;
  const AttrMap* attrs;
};

// One edge mutation, as handed to the cache patch.
struct IntAdjChange {
  enum class Kind : std::uint8_t { Added, Removed };
  Kind kind;
  bool left_created = false;   // additions
  bool right_created = false;  // additions
  bool pair_new = false;       // additions: the pair had no edge before
  bool pair_emptied = false;   // removals: the pair holds no edge afterwards
  std::string_view u;
  std::string_view v;
};

class MultiGraph {
 public:
  struct Upserted {
    bool preexisting;
    bool changed;
    std::size_t attr_count;
  };
  struct UnrecordedInsert {
    bool inserted;
    std::uint64_t key;
  };
  using AddEdgeResult = std::variant<std::uint64_t, Refusal>;

  // Walks a row's neighbour names in row order.
  class RowNameIter {
   public:
    std::optional<std::string_view> next();

   private:
    friend class MultiGraph;
    RowNameIter(const MultiGraph* g, const MultiRow* row) noexcept : g_(g), row_(row) {}
    const MultiGraph* g_;
    const MultiRow* row_;
    std::size_t pos_ = 0;
  };
  // Walks the live nodes in node order, giving each one's dense row.
  class DenseRowIter {
   public:
    std::optional<std::vector<std::uint64_t>> next();

   private:
    friend class MultiGraph;
    DenseRowIter(const MultiGraph* g, std::vector<std::uint64_t> map) noexcept : g_(g), map_(std::move(map)) {}
    const MultiGraph* g_;
    std::vector<std::uint64_t> map_;
    std::size_t pos_ = 0;
  };
  // A row's entries as stored, with the node table to name neighbours.
  struct AdjacencyIter {
    const MultiRow* row;
    const MultiNodeTable* nodes;
    MultiRow::const_iterator begin() const noexcept { return row->begin(); }
    MultiRow::const_iterator end() const noexcept { return row->end(); }
    std::optional<std::string_view> name_of(std::uint64_t slot) const { return nodes->name_in_slot(slot); }
  };

  explicit MultiGraph(CompatibilityMode mode);
  static MultiGraph new_store(CompatibilityMode mode) { return MultiGraph(mode); }
  // An empty store judged by `policy` (its mode becomes the store's).
  static MultiGraph with_policy(RuntimePolicy policy);
  void set_runtime_policy(RuntimePolicy policy) {
    mode_ = policy.mode();
    runtime_policy_ = std::move(policy);
  }
  // A deep copy with a fresh policy for the same mode and an empty cache.
  MultiGraph clone() const;
  MultiGraph(MultiGraph&&) noexcept = default;
  MultiGraph& operator=(MultiGraph&&) noexcept = default;

  // --- node table (no revision change, no record) ---
  // Room for n more nodes in the node table, the attribute column and the rows; `decimal_names`:
  // the names continue "0", "1", ... from the slot count (NodeTable::reserve_decimals).
  void reserve_nodes(std::size_t n, bool decimal_names = false);
  MultiNodeTable::Inserted insert_node_slot(std::string_view name) {
    ready_rows();
    return nodes_.insert_slot(name);
  }
  void compact_order() {
    ready_rows();
    nodes_.compact_order();
  }
  std::uint64_t ensure_node_slot(std::string_view name);
  // As ensure_node_slot for a name known to be absent.
  std::uint64_t create_node_slot(std::string_view name);
  Upserted upsert_node(std::string_view name, AttrMap attrs);
  // The keyed-edge core: whether the key was new to the pair. Complexity: O(1)
  // expected for a pair's first key; O(keys of the pair) when the cell or key
  // set changes form.
  bool insert_keyed_edge(std::uint64_t u, std::uint64_t v, std::uint64_t key, AttrMap attrs);
  DecisionAction record_decision(std::string_view operation, double x, bool forced, EvidenceTerms&& evidence);

  // --- single mutations (recorded where named) ---
  DecisionAction add_node(std::string_view name, AttrMap attrs);
  // add_node(name, {}) for the names "0" ... "count-1" in turn, their records made as one run;
  // `done` counts the names handled when one fails.
  void add_decimal_nodes(std::uint64_t count, std::uint64_t& done);
  // Complexity: O(1) expected plus the decision record.
  AddEdgeResult add_edge(std::string_view u, std::string_view v, std::optional<std::uint64_t> key, AttrMap attrs);
  // As add_edge, with the endpoints' slots as the caller just found them (none: absent), so that
  // the node table is not searched again. Complexity: as add_edge.
  AddEdgeResult add_edge_found(std::string_view u, std::optional<std::uint64_t> su, std::string_view v,
                               std::optional<std::uint64_t> sv, std::optional<std::uint64_t> key, AttrMap attrs);
  UnrecordedInsert insert_keyed_edge_unrecorded(std::string_view u, std::string_view v, std::uint64_t key,
                                                AttrMap attrs);
  // Complexity: O(keys of the pair + row length) for the shift removals.
  bool remove_edge(std::string_view u, std::string_view v, std::optional<std::uint64_t> key);
  // Complexity: O(sum of the neighbours' row lengths) + O(log n) for the rank
  // tree.
  bool remove_node(std::string_view name);
  // The node-table step of a batch removal (the caller has removed the edges
  // already).
  void remove_nodes(const std::vector<std::uint64_t>& slots);
  // A whole batch removal by names; absent and repeated names are skipped.
  // Returns the count removed. Complexity: O(n + edges of the removed nodes +
  // rows touched).
  std::uint64_t remove_nodes_from(const std::vector<std::string_view>& names);
  void clear_edges();
  bool replace_edge_attrs(std::string_view u, std::string_view v, std::uint64_t key, AttrMap attrs);
  bool replace_node_attrs(std::string_view name, AttrMap attrs);
  // As replace_edge_attrs with the endpoints by node slot (either order). Complexity: O(1) expected.
  bool replace_edge_attrs_slots(std::uint64_t a, std::uint64_t b, std::uint64_t key, AttrMap attrs);
  void patch_int_adj_cache(std::uint64_t r0, const IntAdjChange& change);

  // --- batch inserts: one record per batch that added something ---
  void extend_nodes_with_attrs_unrecorded(std::vector<std::pair<std::string, AttrMap>>&& items);
  void extend_nodes_with_attrs_unrecorded(const std::vector<std::string_view>& names);
  struct KeyedEdgeItem {
    std::string_view u;
    std::string_view v;
    std::uint64_t key;
    AttrMap attrs;
  };
  std::uint64_t extend_keyed_edges_with_attrs_unrecorded(std::vector<KeyedEdgeItem>&& items);
  struct DenseKeyedEdge {
    std::uint64_t u;
    std::uint64_t v;
    std::uint64_t key;
  };
  // For a store without nodes or edges: nodes "0" .. "n-1", then the keyed
  // edges by dense index. Complexity: O(n + m), no name lookups.
  void extend_fresh_int_prefix_keyed_edges_unrecorded(std::uint64_t n, const std::vector<DenseKeyedEdge>& edges);
  // Two dense indices into a batch's new names.
  using PlainIndexPair = std::pair<std::uint32_t, std::uint32_t>;
  // On a store without edges whose nodes (if any) sit in the slots of their positions, with no
  // freed slot: the new nodes `names` (distinct, none held, in order, their indices following the
  // held nodes'), then an edge for each pair, the k-th item of a pair taking key k. The nodes, edges, keys, rows, revision steps and
  // record of extend_keyed_edges_by_index_unrecorded given these names and the pairs as items that
  // choose their keys and carry no attributes; `keys` (when given) receives each item's key. The
  // store is built aside and taken whole: memory running out leaves it as it was. Returns the
  // number of edges. Complexity: O(names + pairs).
  std::uint64_t extend_fresh_plain_index_pairs_unrecorded(const std::vector<std::string_view>& names,
                                                          const std::vector<PlainIndexPair>& pairs,
                                                          std::vector<std::uint64_t>* keys);

  // --- queries ---
  std::vector<std::string_view> nodes_ordered() const { return nodes_.names_ordered(); }
  std::optional<std::string_view> node_at(std::uint64_t i) const { return nodes_.name_at(i); }
  std::optional<std::uint64_t> node_index_of(std::string_view name) const { return nodes_.index_of(name); }
  std::optional<std::uint64_t> slot_at(std::uint64_t i) const { return nodes_.slot_at(i); }
  std::vector<std::uint64_t> slot_dense_map() const { return nodes_.slot_dense_map(); }
  bool node_index_matches_int(std::uint64_t i) const;
  bool has_node(std::string_view name) const { return nodes_.slot_of(name).has_value(); }
  std::uint64_t number_of_nodes() const noexcept { return nodes_.live_count(); }

  std::optional<std::vector<std::string_view>> neighbors(std::string_view name) const;
  std::optional<RowNameIter> row_names(std::string_view name) const;
  std::optional<AdjacencyIter> adjacency_iter(std::string_view name) const;
  bool is_isolate(std::string_view name) const;
  std::vector<std::string> isolates() const;
  const AttrMap* node_attrs(std::string_view name) const;

  bool has_edge(std::string_view u, std::string_view v) const { return pair_cell(u, v) != nullptr; }
  bool has_edge_dense(std::uint64_t i, std::uint64_t j) const { return pair_cell_dense(i, j) != nullptr; }
  bool has_edge_slots(std::uint64_t a, std::uint64_t b) const {
    return edge_store_.contains(SlotPair{std::min(a, b), std::max(a, b)});
  }
  // A hint only: loads the pair's edge-store bucket and both rows, to be asked of them soon.
  void prefetch_edge(std::uint64_t a, std::uint64_t b) const noexcept;
  static std::vector<std::uint64_t> cell_keys(const KeyedCell& cell) { return cell.keys(); }
  std::optional<std::vector<std::uint64_t>> edge_keys(std::string_view u, std::string_view v) const;
  std::vector<std::uint64_t> edge_keys_or_empty(std::string_view u, std::string_view v) const;
  std::optional<std::vector<std::pair<std::uint64_t, const AttrMap*>>> keyed_edges_between(std::string_view u,
                                                                                           std::string_view v) const;
  const AttrMap* edge_attrs(std::string_view u, std::string_view v, std::uint64_t key) const;
  const AttrMap* edge_attrs_dense(std::uint64_t i, std::uint64_t j, std::uint64_t key) const;

  // Complexity (aggregates, walks): O(n + rows + keyed edges).
  std::uint64_t number_of_selfloops() const;
  std::optional<__int128> weighted_size_int(std::string_view attr) const;
  std::vector<MultiNamedEdge> edges_ordered() const;
  // The keyed edges of edges_ordered() whose endpoints `keep` (by dense index) both marks, in that
  // order. Complexity: O(n + rows of the kept nodes + their keyed edges).
  std::vector<MultiNamedEdge> edges_ordered_within(const std::vector<bool>& keep) const;
  std::vector<MultiDenseEdge> adjacency_arrays() const;
  IntAdjRows dense_adjacency_rows() const;
  DenseRowIter dense_rows() const { return DenseRowIter(this, slot_dense_map()); }

  // The integer adjacency rows for the current revision, from the cache or
  // built and published. Safe under shared access. Complexity: O(1) on a hit,
  // O(n + rows) on a miss.
  std::shared_ptr<const IntAdjRows> int_adj_rows() const;
  bool int_adj_cache_current() const { return int_adj_cache_.load(revision_) != nullptr; }

  // --- row orders (exclusive access; no revision change) ---
  void set_row_orders(const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& rows);
  // The same orders given by slot (as read from a node table of this store).
  void apply_slot_row_orders(const SlotRowOrders& orders);
  void reorder_rows_like(const MultiGraph& other);
  void canonicalize_rows();

  // --- fields, read-only ---
  const MultiNodeTable& nodes() const noexcept { return nodes_; }
  const std::vector<AttrMap>& node_attr_maps() const noexcept { return node_attr_maps_; }
  // The rows, made first where an absorb left them pending. May throw std::bad_alloc then, the
  // store staying whole and the rows pending.
  const std::vector<MultiRow>& adjacency() const { return rows(); }
  // Whether the rows are still to be made from the edge store (an absorb of a simple graph's edges
  // leaves them so); any read of them or change to the store makes them first.
  bool rows_pending() const noexcept { return rows_turn_.pending(); }
  const MultiEdgeStore& edge_store() const noexcept { return edge_store_; }
  std::uint64_t key_total() const noexcept { return key_total_; }
  std::uint64_t edge_count() const noexcept { return edge_count_; }
  std::uint64_t revision() const noexcept { return revision_; }
  // Where the node-key ranks of a revision are kept (algorithms/common/node_key_order.hpp), so
  // that every reader of one revision shares one rank array.
  detail::RevisionCell<std::vector<std::uint32_t>>& node_key_rank_cell() const noexcept { return node_key_ranks_; }
  const RuntimePolicy& runtime_policy() const noexcept { return runtime_policy_; }
  RuntimePolicy& runtime_policy() noexcept { return runtime_policy_; }
  CompatibilityMode mode() const noexcept { return mode_; }

  // ---- binding state access ----
  const MultiNodeTable& node_table() const noexcept { return nodes_; }
  std::uint64_t node_count() const noexcept { return nodes_.live_count(); }
  // The owner's mirrors by node slot hear of removals through the listener.
  void set_listener(StoreListener* l) noexcept { listener_.set(l); }
  StoreListener* listener() const noexcept { return listener_.get(); }
  // Whether add_edge would refuse an edge with `attrs`, asked before anything changes.
  bool would_refuse_edge(std::string_view u, std::string_view v, const AttrMap& attrs) const noexcept;
  // The number of keys the pair holds; 0 when a node or the pair is absent.
  std::uint64_t pair_key_count(std::string_view u, std::string_view v) const {
    const KeyedCell* c = pair_cell(u, v);
    return c ? c->size() : 0;
  }
  std::uint64_t pair_key_count_dense(std::uint64_t i, std::uint64_t j) const {
    const KeyedCell* c = pair_cell_dense(i, j);
    return c ? c->size() : 0;
  }
  // As extend_keyed_edges_with_attrs_unrecorded with the endpoints given by dense index: below the
  // node count an existing node, from there on `new_names[i - node count]` (each new to the store),
  // created in that order before the edges. An item's key is given, chosen as a keyless add_edge
  // chooses it (the pair's key count, raised while taken), or that of an earlier item. The keys of
  // the items, in order, go to `keys`. The same record and revision steps.
  using KeyRule = detail::BatchKeyRule;
  struct IndexKeyedEdgeItem {
    std::uint64_t u;
    std::uint64_t v;
    std::uint64_t key;  // Given: the key; SameAs: the index of the earlier item
    KeyRule rule;
    AttrMap attrs;
  };
  std::uint64_t extend_keyed_edges_by_index_unrecorded(std::vector<std::string>&& new_names,
                                                       std::vector<IndexKeyedEdgeItem>&& items,
                                                       std::vector<std::uint64_t>& keys);
  // The same on a store without nodes or edges, recorded as a fresh build: the revision advances by
  // the names plus the edges inserted, and the record "extend_fresh_index_keyed_edges_with_attrs_unrecorded"
  // carries "batch_node_count" and "batch_edge_count".
  std::uint64_t extend_fresh_index_keyed_edges_with_attrs_unrecorded(std::vector<std::string>&& names,
                                                                    std::vector<IndexKeyedEdgeItem>&& items,
                                                                    std::vector<std::uint64_t>& keys);
  // New nodes without attributes, one record for those created (the shared node batches' call).
  void extend_nodes_unrecorded(std::vector<std::string>&& names) {
    std::vector<std::string_view> views(names.begin(), names.end());
    extend_nodes_with_attrs_unrecorded(views);
  }
  bool pair_has_key_dense(std::uint64_t i, std::uint64_t j, std::uint64_t k) const {
    const KeyedCell* c = pair_cell_dense(i, j);
    return c != nullptr && c->contains(k);
  }
  // (end of binding state access)

  // ---- induced builds by index (multigraph_store_walks.cpp, multigraph_store_replay.cpp; items in
  // detail/keyed_replay.hpp) ----
  // The keyed edges of edges_ordered_within(keep), in that order, each by its endpoints' places
  // among the kept nodes and their slots (the endpoint whose row was walked first). Complexity: as
  // edges_ordered_within.
  std::vector<detail::KeptKeyedEdge> kept_keyed_edges(const std::vector<bool>& keep) const;
  // On a store without nodes: add_node(names[i], node_maps[i]) for each name in turn, then
  // add_edge(names[e.u], names[e.v], e.key, e.attrs) for each edge in turn, without a name lookup:
  // the same slots, rows, keys, revision steps and records (written in runs). The names must be
  // distinct. An edge the gate refuses ends the replay as add_edge's refusal does: its record is
  // written and the Refusal returned, the items before it staying in. Complexity: O(names + edges)
  // expected.
  std::optional<Refusal> replay_inserts(const std::vector<std::string_view>& names, std::vector<AttrMap>&& node_maps,
                                        std::vector<detail::ReplayedKeyedEdge>&& edges);
  // The edge half of replay_inserts, on a store that holds nodes without holes (e.u and e.v are
  // slots) and no edge: add_edge between existing nodes for each edge in turn, as add_edge_found
  // does it, records in runs (multigraph_store_replay_edges.cpp). With `keys_count_pairs` the caller
  // vouches that each edge's key is the number of edges its pair took before it in the replay (as a
  // keyless add_edge chooses them), so a key 0 starts a pair and no row is searched for it.
  // Complexity: O(edges) expected.
  std::optional<Refusal> replay_edges(std::vector<detail::ReplayedKeyedEdge>&& edges, bool keys_count_pairs = false);
  // replay_edges of the edges (pairs[i].u, pairs[i].v, key 0, attrs[i]) when no pair comes twice (a
  // Graph's edges) and no map holds the incompatible prefix (the caller has read every map): the
  // same slots, rows, keys, revision steps and records, the edge store written in one go, each row
  // sized once and filled in the pairs' order, the edge index left to its first lookup
  // (multigraph_store_simple_pairs.cpp). Complexity: O(nodes + edges).
  std::optional<Refusal> place_simple_pairs(const std::vector<detail::SimplePair>& pairs, std::vector<AttrMap>&& attrs);
  // place_simple_pairs(pairs, attrs) where `pairs` are g's edges as G.edges() walks them (live slots
  // in order, each row in row order, an edge from its lower slot; ends as dense indices) and the store
  // holds g's live nodes: the edge store written in one go and the rows left pending, made from it
  // on their first need (turn_rows) as the pairs' order gives them (multigraph_store_graph_pairs.cpp).
  // Complexity: O(nodes + edges).
  std::optional<Refusal> place_graph_pairs(const Graph& g, const std::vector<detail::SimplePair>& pairs,
                                           std::vector<AttrMap>&& attrs);
  // place_graph_pairs(g, pairs, maps) with every map empty, each map then written through
  // placed_attrs_unchecked(i) for pair i, in any order (the caller reads the source's maps in its
  // store order): true when placed; false, with nothing changed, where place_graph_pairs would take
  // the general placement (no pairs, a refused pair, a cached picture). Complexity: O(nodes + edges).
  bool place_graph_pairs_bare(const Graph& g, const std::vector<detail::SimplePair>& pairs);
  // place_graph_pairs_bare(g, pairs) of the pairs G.edges() gives, read straight off g's rows into
  // the cells: true when placed; false, with nothing changed, where no pairs are to be listed (no
  // edges, a pair the policy would refuse, a cached picture). Complexity: O(nodes + edges).
  bool place_graph_rows_bare(const Graph& g);
  // extend_nodes_with_attrs_unrecorded of the names of `table` (without free slots or tombstones,
  // names distinct by construction: MultiNodeTable::from_name_run) with maps[i] for slot i, on a
  // store without nodes: the table taken whole instead of each name looked up; the same slots,
  // revision steps and record. Complexity: O(nodes).
  void adopt_node_run(MultiNodeTable&& table, std::vector<AttrMap>&& maps);
  // The map of the edge at store position `pos` (below the edge count) of a store whose every cell
  // holds one key, as a placement under key 0 leaves it.
  AttrMap& placed_attrs_unchecked(std::size_t pos) noexcept { return edge_store_.value_at_position(pos).inline_attrs(); }
  // On a store holding g's nodes in g's node order (slot i: g's node i), without holes or edges: the
  // indexed batch of g's arcs as its edge walk meets them (sources in node order, each successor row
  // in row order, keys in cell order), each under its own key, an arc whose reverse arc came first
  // merged into that edge (a shared key's map updated by the later arc's), with that batch's record
  // and revision steps; the edge store written in one go, each row built once from the two rows of
  // its node, the edge index left to its first lookup (multigraph_store_joined_arcs.cpp). Returns the
  // keyed edges placed. Complexity: O(nodes + arcs + rows' sort by neighbour).
  std::uint64_t place_joined_arcs(const MultiDiGraph& g);
  // (end of induced builds by index)

  // ---- weighted searches ----
  // Calls f(key, attrs) for each keyed edge of the pair of dense nodes i and j, in cell order;
  // nothing when a node or the pair is absent. Complexity: O(1) expected plus O(parallel edges).
  template <class F>
  void for_each_edge_between_dense(std::uint64_t i, std::uint64_t j, F&& f) const {
    if (const KeyedCell* c = pair_cell_dense(i, j)) c->for_each(f);
  }
  // (end of weighted searches)

 private:
  MultiGraph(const MultiGraph&) = default;

  // replay_edges, with the "add_node" records of the nodes just replayed (attrs_counts[i] attributes
  // each; null for none) still to be written ahead of the edges' records: as one run with them where
  // both go in as runs, else first.
  std::optional<Refusal> replay_edges_after_nodes(std::vector<detail::ReplayedKeyedEdge>&& edges, bool keys_count_pairs,
                                                  const std::vector<std::uint64_t>* attrs_counts);

  struct Endpoints {
    std::uint64_t su, sv;
    bool left_created, right_created;  // for a self-loop both tell whether the node was created
  };
  Endpoints ensure_endpoints(std::string_view u, std::string_view v);
  // What taking back a node an addition made needs: the revision, decimal flag and slot count before it.
  struct EndMark {
    std::uint64_t revision;
    std::optional<bool> decimal;
    std::uint64_t slots;
  };
  EndMark end_mark() const noexcept { return {revision_, nodes_.decimal_state(), nodes_.slot_count()}; }
  // Undoes the newest node's making (its slot, map and row; nothing made since).
  void take_back_new_end(std::uint64_t slot, const EndMark& m) noexcept;
  // The gate of add_edge: the observation when the edge is admitted; none after the refusal's record.
  std::optional<double> admit_edge(const AttrMap& attrs, bool self_loop);
  // The rest of add_edge once admitted and the endpoints exist (`r0`: the revision before).
  std::uint64_t add_admitted_edge(std::uint64_t r0, const Endpoints& ends, std::optional<std::uint64_t> key,
                                  AttrMap attrs, double x);
  // add_admitted_edge without its record: the key used and the pair's key count afterwards.
  std::pair<std::uint64_t, std::uint64_t> place_admitted_edge(std::uint64_t r0, const Endpoints& ends,
                                                              std::optional<std::uint64_t> key, AttrMap attrs);
  // place_admitted_edge once the pair's cell is found (`pair_added`: made for this edge with the key it takes).
  std::pair<std::uint64_t, std::uint64_t> place_admitted_edge_in(std::uint64_t r0, const Endpoints& ends,
                                                                 std::optional<std::uint64_t> key, AttrMap attrs,
                                                                 KeyedCell& cell, bool pair_added);
  // The nodes and edges of an indexed batch; whether a merge changed a stored value goes to `merged`.
  std::uint64_t insert_indexed_keyed_edges(std::vector<std::string>&& new_names, std::vector<IndexKeyedEdgeItem>&& items,
                                           std::vector<std::uint64_t>& keys, bool& merged);
  // The end of a keyed batch: its record (written in `room`, made before the batch's first change)
  // when it added edges, one revision step when it only merged.
  std::uint64_t finish_keyed_batch(std::uint64_t inserted, bool merged, detail::BatchRecordRoom& room);
  void advance_revision(std::uint64_t k) noexcept;
  // The rows, made first when pending: every reader and mutator goes through these.
  void ready_rows() const {
    if (rows_turn_.pending()) turn_rows();
  }
  const std::vector<MultiRow>& rows() const {
    if (rows_turn_.pending()) turn_rows();
    return rows_;
  }
  std::vector<MultiRow>& rows() {
    if (rows_turn_.pending()) turn_rows();
    return rows_;
  }
  // Makes the pending rows from the edge store: each cell is one key 0 and the cells come as a
  // simple graph's edge walk meets them (an edge from its lower slot, lower slots first), so a
  // node's row lists the pairs earlier nodes made with it, then its own run, in store order.
  // Built aside and taken whole: memory running out leaves them pending.
  void turn_rows() const;
  std::optional<SlotPair> pair_of(std::string_view u, std::string_view v) const;
  const KeyedCell* pair_cell(std::string_view u, std::string_view v) const;
  const KeyedCell* pair_cell_dense(std::uint64_t i, std::uint64_t j) const;
  std::string_view live_neighbor_name(std::uint64_t slot) const;
  void drop_int_adj_cache_for_reorder();
  static void add_row_key(MultiRow& row, std::uint64_t neighbor, std::uint64_t key);
  static void remove_row_key(MultiRow& row, std::uint64_t neighbor, std::uint64_t key);
  // Makes remove_row_key(row, neighbor, key) allocate nothing (KeySet::ready_for_remove).
  static void ready_row_key_removal(MultiRow& row, std::uint64_t neighbor, std::uint64_t key);

  MultiNodeTable nodes_;
  std::vector<AttrMap> node_attr_maps_;
  // Read through rows(): while rows_turn_ is pending they are empty (one per slot).
  mutable std::vector<MultiRow> rows_;
  detail::PendingTurn rows_turn_;
  MultiEdgeStore edge_store_;
  std::uint64_t key_total_ = 0;
  RuntimePolicy runtime_policy_;
  std::uint64_t revision_ = 0;
  std::uint64_t edge_count_ = 0;
  mutable detail::RevisionCell<IntAdjRows> int_adj_cache_;
  mutable detail::RevisionCell<std::vector<std::uint32_t>> node_key_ranks_;
  CompatibilityMode mode_;
  ListenerCell listener_;
};

}  // namespace qvx_classes
