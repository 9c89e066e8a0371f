#pragma once
// qvx_classes::MultiDiGraph: the native store of a directed multigraph. Nodes sit in a NodeTable
// (holes after removals until holes outnumber live nodes), rows and edges are keyed by slot: each
// slot has a successor and a predecessor row mapping neighbour slots to the pair's keys, and the
// edge store maps each ordered slot pair to its keyed edges. Compaction renumbers slots and rewrites
// every key in order, so all orders seen from outside are the orders of names.
//
// A full copy's predecessor rows are its successor rows turned around, so they are made when first
// read or changed (a copy that only walks forward never pays for them); pred_rows() is the one way
// to them from outside, and every mutator turns them before its first change.
//
// Queries are const and may run on many threads at once; what they fill lazily sits in
// revision-stamped cells (the CSR snapshot, the dense pair index) or the node table's once-cells.
// Mutations need exclusive access and take no locks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/arc_change.hpp"
#include "classes/detail/batch_key_rule.hpp"
#include "classes/detail/compact_ordered_map.hpp"
#include "classes/detail/flat_ordered_map.hpp"
#include "classes/detail/ordered_map.hpp"
#include "classes/detail/pending_turn.hpp"
#include "classes/detail/revision_cell.hpp"
#include "classes/digraph_store_csr.hpp"
#include "classes/multigraph_keys.hpp"
#include "classes/node_table.hpp"
#include "classes/store_listener.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx_classes {

class DiGraph;
class Graph;
class MultiGraph;
struct SlotRowOrders;
namespace detail {
class BatchRecordRoom;
struct BothWaysPair;
struct KeptKeyedEdge;
struct ReplayedKeyedEdge;
struct SimplePair;
}  // namespace detail

// Neighbour slot -> the pair's keys, in row order.
using KeyedRow = detail::CompactOrderedMap<std::uint64_t, KeySet>;
// (source slot, target slot) -> keyed edges; a removed pair takes the last pair's position.
using KeyedArcStore =
    detail::FlatOrderedMap<std::pair<std::uint64_t, std::uint64_t>, KeyedCell, detail::SlotPairHash>;
static_assert(KeyedArcStore::kValuesPointAway, "copies and drops load the cells' blocks ahead");
// (source dense, target dense) -> position in the edge store.
using DensePairIndex = std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t, detail::SlotPairHash>;

struct KeyedArc {
  std::string_view u;
  std::string_view v;
  std::uint64_t key;
  const AttrMap* attrs;
};

struct PairLookup {
  enum class Kind : std::uint8_t { Absent, Present, Unknown };
  Kind kind;
  std::uint64_t position = 0;  // Present only
};

class MultiDiGraph {
 public:
  using CompatibilityMode = qvx::runtime::CompatibilityMode;
  using DecisionAction = qvx::runtime::DecisionAction;
  using EvidenceTerms = qvx::runtime::EvidenceTerms;
  using RuntimePolicy = qvx::runtime::RuntimePolicy;
  using NamedRowOrders = std::vector<std::pair<std::string, std::vector<std::string>>>;

  struct Upserted {
    bool changed;
    bool preexisting;
    std::uint64_t attr_count;
  };
  struct KeyedEdgeItem {
    std::string u;
    std::string v;
    std::uint64_t key;
    AttrMap attrs;
  };
  struct UnrecordedInsert {
    bool inserted;
    std::uint64_t key;
  };
  using KeyRule = detail::BatchKeyRule;
  struct IndexKeyedEdgeItem {
    std::uint64_t u;
    std::uint64_t v;
    std::uint64_t key;  // Given: the key; SameAs: the index of the earlier item
    AttrMap attrs;
    KeyRule rule = KeyRule::Given;
  };
  struct DenseKeyedEdge {
    std::uint64_t u;
    std::uint64_t v;
    std::uint64_t key;
  };

  // ---- construction and copies (multidigraph_store.cpp) ----
  explicit MultiDiGraph(CompatibilityMode mode);
  static MultiDiGraph new_store(CompatibilityMode mode) { return MultiDiGraph(mode); }
  static MultiDiGraph with_policy(RuntimePolicy policy);
  MultiDiGraph(const MultiDiGraph&) = delete;
  MultiDiGraph& operator=(const MultiDiGraph&) = delete;
  MultiDiGraph(MultiDiGraph&&) noexcept = default;
  MultiDiGraph& operator=(MultiDiGraph&&) noexcept = default;
  // Its large arrays are kept for the next store of their size (kept_blocks.hpp).
  ~MultiDiGraph();
  // Same slots, orders and revision; a fresh policy for the same mode and empty caches.
  // Complexity: O(slots + row entries + keyed edges + attributes).
  MultiDiGraph clone() const;
  // clone() followed by canonicalize_pred_rows(): each predecessor row lists its sources in slot
  // order, which is the copy's own successor rows turned around, so they are made on first need
  // (pred_rows(), or a change): O(slots + row entries) then. Complexity: O(slots + successor row
  // entries + keyed edges + attributes).
  MultiDiGraph clone_canonical() const;
  void set_runtime_policy(RuntimePolicy policy);
  DecisionAction record_decision(qvx::runtime::RecordText operation, bool forced, EvidenceTerms&& evidence,
                                 double observation);

  // ---- single mutations (multidigraph_store_mutations.cpp) ----
  Upserted upsert_node(std::string_view name, AttrMap attrs);
  // A batch building block: no rows of its own to insert here (every slot has both rows), no
  // revision step, no record. Returns the previous map of an existing node.
  std::optional<AttrMap> ensure_node(std::string_view name, AttrMap attrs);
  DecisionAction add_node(std::string_view name, AttrMap attrs);
  // add_node(name, {}) for the names "0" ... "count-1" in turn, their records made as one run;
  // `done` counts the names handled when one fails.
  void add_decimal_nodes(std::uint64_t count, std::uint64_t& done);
  // The key used. Throws FailClosed ("add_edge", "incompatible edge metadata") when refused.
  // Complexity: O(1) expected plus the key chooser's probes and the record.
  std::uint64_t add_edge(std::string_view u, std::string_view v, std::optional<std::uint64_t> key, AttrMap attrs);
  // As add_edge, with the endpoints' slots as the caller just found them (none: absent), so that
  // the node table is not searched again. Complexity: as add_edge.
  std::uint64_t add_edge_found(std::string_view u, std::optional<std::uint64_t> su, std::string_view v,
                               std::optional<std::uint64_t> sv, std::optional<std::uint64_t> key, AttrMap attrs);
  bool replace_edge_attrs(std::string_view u, std::string_view v, std::uint64_t key, AttrMap attrs);
  // As replace_edge_attrs with the source and target by node slot. Complexity: O(1) expected.
  bool replace_edge_attrs_slots(std::uint64_t s, std::uint64_t t, std::uint64_t key, AttrMap attrs);
  bool replace_node_attrs(std::string_view name, AttrMap attrs);
  // Without a key, the pair's most recently added key. Complexity: O(keys of the pair + the two
  // rows' lengths).
  bool remove_edge(std::string_view u, std::string_view v, std::optional<std::uint64_t> key);
  // Complexity: O(rows of the node's neighbours), plus O(slots + entries) when it compacts.
  bool remove_node(std::string_view name);
  void clear_edges();
  // ---- bulk node removal (multidigraph_store_removal.cpp) ----
  // Removes the named nodes (absent and repeated names skipped) with every keyed edge into or out of
  // them; the other rows keep the order of what they still hold, the revision grows by the number
  // removed (saturating). Returns that number. Complexity: O(nodes + keyed pairs) when the removed
  // nodes are more than a quarter of the graph (one pass over the edge store and the rows), else
  // O(rows of the removed nodes and of their neighbours); plus a compaction when holes outnumber nodes.
  std::uint64_t remove_nodes_from(const std::vector<std::string_view>& names);
  // (end of bulk node removal)

  // ---- batch inserts (multidigraph_store_batches.cpp) ----
  // Complexity of each: O(batch length) expected.
  std::optional<DecisionAction> extend_nodes_with_attrs_unrecorded(
      std::vector<std::pair<std::string, AttrMap>>&& items);
  std::optional<DecisionAction> extend_nodes_with_attrs_unrecorded(const std::vector<std::string_view>& names);
  std::optional<DecisionAction> extend_nodes_with_attrs_unrecorded(std::vector<std::string>&& names);
  std::pair<std::uint64_t, std::optional<DecisionAction>> extend_keyed_edges_with_attrs_unrecorded(
      std::vector<KeyedEdgeItem>&& items);
  std::uint64_t extend_fresh_index_keyed_edges_with_attrs_unrecorded(std::vector<std::string>&& names,
                                                                     std::vector<IndexKeyedEdgeItem>&& items);
  // ---- indexed keyed batches of the binding ----
  // As extend_keyed_edges_with_attrs_unrecorded with the endpoints given by dense index: below the
  // node count an existing node, from there on `new_names[i - node count]` (each new to the store),
  // created in that order before the edges. An item's key follows its rule (a chosen key is what a
  // keyless add_edge would choose at that point). The keys of the items, in order, go to `keys`.
  // Records "extend_keyed_edges_with_attrs_unrecorded" when it added edges.
  std::uint64_t extend_keyed_edges_by_index_unrecorded(std::vector<std::string>&& new_names,
                                                       std::vector<IndexKeyedEdgeItem>&& items,
                                                       std::vector<std::uint64_t>& keys);
  // The same on a store without nodes or edges, recorded as the two-argument form records.
  std::uint64_t extend_fresh_index_keyed_edges_with_attrs_unrecorded(std::vector<std::string>&& names,
                                                                     std::vector<IndexKeyedEdgeItem>&& items,
                                                                     std::vector<std::uint64_t>& keys);
  // For a store without nodes or edges: nodes "0" .. "n-1", then the keyed edges by dense index.
  // Complexity: O(n + m), no name lookups.
  void extend_fresh_int_prefix_keyed_edges_unrecorded(std::uint64_t n, const std::vector<DenseKeyedEdge>& edges);
  // Two dense indices into a batch's new names.
  using PlainIndexPair = std::pair<std::uint32_t, std::uint32_t>;
  // On a store without arcs or holes: the new nodes `names` (distinct, none held, in order, their
  // indices following the held nodes'), then an arc for each pair, the k-th item of a pair taking
  // key k. The nodes, arcs, keys, rows, revision steps and
  // record of extend_keyed_edges_by_index_unrecorded given these names and the pairs as items that
  // choose their keys and carry no attributes; `keys` (when given) receives each item's key. The
  // store is built aside and taken whole: memory running out leaves it as it was. Returns the
  // number of arcs. Complexity: O(names + pairs).
  std::uint64_t extend_fresh_plain_index_pairs_unrecorded(const std::vector<std::string_view>& names,
                                                          const std::vector<PlainIndexPair>& pairs,
                                                          std::vector<std::uint64_t>* keys);
  // New nodes without attributes, one record for those created (the shared node batches' call).
  void extend_nodes_unrecorded(std::vector<std::string>&& names) { extend_nodes_with_attrs_unrecorded(std::move(names)); }
  // (end of indexed keyed batches of the binding)

  // ---- queries (multidigraph_store_queries.cpp) ----
  // Sources in node order, targets in successor-row order, keys in key order.
  // Complexity: O(slots + row entries + keyed edges).
  std::vector<KeyedArc> edges_ordered() const;
  // The keyed edges of edges_ordered() whose endpoints `keep` (by dense index) both marks, in that
  // order. Complexity: O(slots + rows of the kept sources + their keyed edges).
  std::vector<KeyedArc> edges_ordered_within(const std::vector<bool>& keep) const;
  std::vector<KeyedArc> out_edges_of(std::string_view name) const;
  std::optional<std::vector<std::string_view>> successors(std::string_view name) const;
  std::optional<std::vector<std::string_view>> predecessors(std::string_view name) const;
  const AttrMap* edge_attrs(std::string_view u, std::string_view v, std::uint64_t key) const;
  const AttrMap* edge_attrs_dense(std::uint64_t a, std::uint64_t b, std::uint64_t key) const;
  const KeySet* edge_keys(std::string_view u, std::string_view v) const;
  std::optional<std::vector<std::uint64_t>> edge_key_list(std::string_view u, std::string_view v) const;
  std::uint64_t number_of_edges_between(std::uint64_t a, std::uint64_t b) const;
  bool has_edge(std::string_view u, std::string_view v) const;
  bool has_edge_slots(std::uint64_t s, std::uint64_t t) const { return edge_store_.contains(SlotPair{s, t}); }
  // A hint only: loads the pair's edge-store bucket, s's successor row and t's predecessor row.
  void prefetch_edge(std::uint64_t s, std::uint64_t t) const noexcept;
  bool has_edge_dense(std::uint64_t a, std::uint64_t b) const;
  // Answers from the dense pair index when it is current; builds it once max(64, pairs / 2) lookups
  // at one revision have missed. Complexity: O(1) expected, O(pairs) for the build.
  PairLookup dense_pair_lookup(std::uint64_t a, std::uint64_t b) const;
  bool is_isolate(std::string_view name) const;
  std::vector<std::string> isolates() const;
  const AttrMap* node_attrs(std::string_view name) const;
  bool node_index_matches_int(std::uint64_t dense) const;
  std::vector<std::string_view> nodes_ordered() const { return nodes_.live_names(); }
  bool has_node(std::string_view name) const { return nodes_.slot_of(name).has_value(); }
  // Built at most once per revision. Complexity: O(1) on a hit, O(slots + row entries) otherwise.
  std::shared_ptr<const CsrSnapshot> csr_snapshot() const;

  // ---- row orders and the reversed copy (multidigraph_store_rows.cpp) ----
  // side 0: successor rows, 1: predecessor rows. Only for stores just built: the revision and the
  // snapshot cell are left alone. Complexity: O(listed names + rows touched).
  void apply_row_orders(const NamedRowOrders& rows, int side);
  // The same orders given by slot (as read from this store's node table); the same caveat.
  void apply_slot_row_orders(const SlotRowOrders& orders, int side);
  void set_row_orders(const NamedRowOrders& succ_orders, const NamedRowOrders& pred_orders);
  // Complexity: O(slots + row entries), sorting only rows out of order.
  void reorder_rows_like(const MultiDiGraph& other, bool swap);
  // Same caveat as apply_row_orders. Complexity: O(slots + row entries).
  void canonicalize_pred_rows();
  // Every keyed edge turned around; a deep copy of the policy. Complexity: O(slots + keyed edges).
  MultiDiGraph reverse() const;

  // Room for `additional` more nodes in the table, the attribute column and both row sides; no
  // change seen. `decimal_names`: the names continue "0", "1", ... from the slot count
  // (NodeTable::reserve_decimals).
  void reserve_nodes(std::size_t additional, bool decimal_names = false);

  // ---- fields ----
  const NodeTable& node_table() const noexcept { return nodes_; }
  const std::vector<AttrMap>& node_attr_maps() const noexcept { return node_attr_maps_; }
  const std::vector<KeyedRow>& succ_rows() const noexcept { return succ_; }
  // Makes a copy's predecessor rows first when they are still to be made: MemoryError then, with
  // the store as it was, when memory runs out. Safe under shared access (readers wait for one turn).
  const std::vector<KeyedRow>& pred_rows() const {
    turn_pred_rows();
    return pred_;
  }
  // The predecessor rows when they are made, else null (nothing is made): for hints.
  const std::vector<KeyedRow>* pred_rows_if_made() const noexcept { return pred_turn_.pending() ? nullptr : &pred_; }
  bool pred_rows_pending() const noexcept { return pred_turn_.pending(); }
  const KeyedArcStore& edge_store() const noexcept { return edge_store_; }
  std::uint64_t edge_count() const noexcept { return edge_count_; }
  std::uint64_t node_count() const noexcept { return nodes_.live_count(); }
  std::uint64_t revision() const noexcept { return revision_; }
  // The pairs (s, t) whose arcs s -> t the single insertions and removals changed since a reader
  // opened the journal at some revision, so that what the reader derived from that revision can be
  // brought up to date from those pairs alone. Every other revision step (batches, node removals,
  // attribute edits, clears, ...) leaves the journal's end behind the revision, and then it tells
  // nothing. Read and opened with the interpreter's lock held, like every mutation.
  using ArcChange = qvx_classes::ArcChange;
  static constexpr std::size_t kArcJournalRoom = 256;
  // Empties the journal and opens it at the current revision under a fresh id, which it returns.
  std::uint64_t open_arc_journal() const;
  // The changes since `from`, where the journal opened as `id` at `from` has seen every revision
  // step since; else none.
  std::optional<std::span<const ArcChange>> arc_changes_since(std::uint64_t id, std::uint64_t from) const noexcept {
    if (id == 0 || arc_journal_.id != id || arc_journal_.from != from || arc_journal_.end != revision_)
      return std::nullopt;
    return std::span<const ArcChange>(arc_journal_.changes);
  }
  // Where the node-key ranks of a revision are kept (algorithms/common/node_key_order.hpp), so
  // that every reader of one revision shares one rank array.
  detail::RevisionCell<std::vector<std::uint32_t>>& node_key_rank_cell() const noexcept { return node_key_ranks_; }
  const RuntimePolicy& runtime_policy() const noexcept { return runtime_policy_; }
  RuntimePolicy& runtime_policy() noexcept { return runtime_policy_; }
  CompatibilityMode mode() const noexcept { return mode_; }
  // Exclusive access only (tests, debug checks).
  bool snapshot_cached() const noexcept { return csr_cache_.holds_value_exclusive(); }
  bool pair_index_current() const;

  // ---- binding state access (multidigraph_store_binding.cpp) ----
  // The owner's mirrors by node slot hear of removals through the listener.
  void set_listener(StoreListener* l) noexcept { listener_.set(l); }
  StoreListener* listener() const noexcept { return listener_.get(); }
  // Whether add_edge would refuse an edge with `attrs`, asked before anything changes.
  bool would_refuse_edge(std::string_view u, std::string_view v, const AttrMap& attrs) const noexcept;
  // The edge u -> v under `key` when the pair holds no edge yet (endpoints created as needed), with
  // no decision record; nothing is inserted when the pair has edges. Complexity: O(1) expected.
  UnrecordedInsert insert_keyed_edge_unrecorded(std::string_view u, std::string_view v, std::uint64_t key,
                                                AttrMap attrs);
  // The internal keys of the pair in key order; empty when a node or the pair is absent.
  std::vector<std::uint64_t> edge_keys_or_empty(std::string_view u, std::string_view v) const;
  // The number of keys the pair holds; 0 when a node or the pair is absent.
  std::uint64_t pair_key_count(std::string_view u, std::string_view v) const {
    const KeyedCell* c = cell_of(u, v);
    return c ? c->size() : 0;
  }
  // By the source's successor row, which answers without the pair index.
  std::uint64_t pair_key_count_dense(std::uint64_t a, std::uint64_t b) const;
  // Whether the pair holds internal key k, by the same row.
  bool pair_has_key_dense(std::uint64_t a, std::uint64_t b, std::uint64_t k) const;
  std::optional<std::string_view> node_at(std::uint64_t dense) const { return nodes_.name_at(dense); }
  // (end of binding state access)

  // ---- induced builds by index (multidigraph_store_queries.cpp, multidigraph_store_replay.cpp; items
  // in detail/keyed_replay.hpp) ----
  // The keyed edges of edges_ordered_within(keep), in that order, each by its endpoints' places
  // among the kept nodes and their slots. Complexity: as edges_ordered_within.
  std::vector<detail::KeptKeyedEdge> kept_keyed_edges(const std::vector<bool>& keep) const;
  // On a store without nodes: add_node(names[i], node_maps[i]) for each name in turn, then
  // add_edge(names[e.u], names[e.v], e.key, e.attrs) for each edge in turn, without a name lookup:
  // the same slots, rows, keys, revision steps and records (written in runs). The names must be
  // distinct. An edge the gate refuses ends the replay as add_edge's refusal does: its record is
  // written and FailClosed thrown, the items before it staying in. Complexity: O(names + edges)
  // expected.
  void replay_inserts(const std::vector<std::string_view>& names, std::vector<AttrMap>&& node_maps,
                      std::vector<detail::ReplayedKeyedEdge>&& edges);
  // The edge half of replay_inserts, on a store that holds nodes without holes (e.u and e.v are
  // slots) and no edge: add_edge between existing nodes for each edge in turn, as add_edge does it,
  // records in runs; a refused edge as replay_inserts ends. With `keys_count_pairs` the caller
  // vouches that each edge's key is the number of edges its pair took before it in the replay, so a
  // key 0 starts a pair and no row is searched for it. Complexity: O(edges) expected.
  void replay_edges(std::vector<detail::ReplayedKeyedEdge>&& edges, bool keys_count_pairs = false);
  // On a store without nodes: replay_inserts of `names` and `node_maps` followed, for each keyed edge
  // of `edges` (src.kept_keyed_edges with every node kept, in that order), by its arc from the
  // walked endpoint (from the other one where `flipped`) and then the reverse arc (one arc for a
  // self-loop), both with the edge's map, under keys counting up from 0 along each pair's run. The
  // edge's map is *edges[i].attrs, or for the indices `replaced` lists (ascending) the map given
  // there. The same slots, rows, keys, revision and records, but each row is built straight from
  // src's row of the same node. False, with nothing changed or consumed, when the gate would
  // refuse an arc. Complexity: O(names + edges + row entries) expected, plus sorting each row's
  // earlier neighbours.
  bool replay_both_ways(const std::vector<std::string_view>& names, std::vector<AttrMap>&& node_maps,
                        const MultiGraph& src, const std::vector<detail::KeptKeyedEdge>& edges,
                        const std::vector<std::uint8_t>& flipped,
                        std::vector<std::pair<std::size_t, AttrMap>>&& replaced);
  // On a store without nodes: what replay_both_ways gives for `names` and `node_maps` (src's nodes
  // in node order), every keyed edge of src kept with its stored map and each edge's first arc
  // from the lesser name, but written from src alone: the rows carved from shared chunks straight
  // from src's rows, the arcs appended in walk order without the pair index, the maps copied in
  // src's store order (where they lie in sequence). `pairs` gets src's pairs in walk order, and
  // `keys_kept` whether every pair's keys were 0, 1, ... in order (the copy's keys then are src's);
  // its pairs' `source` positions are left unset when !sources_needed and every pair holds one
  // edge without attributes under key 0 (the walk then reads neither the positions nor the cells).
  // False, with nothing changed or consumed, when the gate would refuse an arc (or the slots pass
  // 2^31). Complexity: O(slots + row entries + keyed edges) expected, plus sorting each row's
  // earlier neighbours (multidigraph_store_from_multigraph.cpp).
  bool replay_multigraph_both_ways(const std::vector<std::string_view>& names, std::vector<AttrMap>&& node_maps,
                                   const MultiGraph& src, std::vector<detail::BothWaysPair>& pairs,
                                   bool& keys_kept, bool sources_needed = true);
  // extend_keyed_edges_by_index_unrecorded({}, items) of the items (arcs[i].u, arcs[i].v, key 0,
  // attrs[i]) on a store that holds nodes without holes and no edge, where no arc comes twice (a
  // DiGraph's arcs): the same store, rows, revision steps and record, the edge store written in one
  // go in the arcs' order, each row sized once and filled in that order, the edge index left to its
  // first lookup (multidigraph_store_simple_arcs.cpp). Returns the arcs placed. Complexity:
  // O(nodes + arcs).
  std::uint64_t place_simple_arcs(const std::vector<detail::SimplePair>& arcs, std::vector<AttrMap>&& attrs);
  // place_simple_arcs(arcs, attrs) where `arcs` are g's arcs as its successor rows list them (live
  // slots in order, each row in row order, ends as dense indices) and the store holds g's live nodes:
  // each successor row written whole from its run of arcs (checked against g's row of its node); the
  // predecessor rows, which list each head's tails in ascending slot, are the successor rows turned
  // around and are left to the pending turn (multidigraph_store_digraph_arcs.cpp). Complexity:
  // O(nodes + arcs), plus O(nodes + arcs) at the turn.
  std::uint64_t place_digraph_arcs(const DiGraph& g, const std::vector<detail::SimplePair>& arcs,
                                   std::vector<AttrMap>&& attrs);
  // place_digraph_arcs(g, arcs, maps) with every map empty, each map then written through
  // placed_attrs_unchecked(i) for arc i, in any order (the caller reads the source's maps in its
  // store order). Complexity: O(nodes + arcs).
  std::uint64_t place_digraph_arcs_bare(const DiGraph& g, const std::vector<detail::SimplePair>& arcs);
  // place_digraph_arcs_bare(g, arcs) for the arcs of g's successor rows as that walk lists them,
  // read straight from the rows, no list of arcs made. Complexity: O(nodes + arcs).
  std::uint64_t place_digraph_rows_bare(const DiGraph& g);
  // extend_nodes_with_attrs_unrecorded of the names of `table` (without holes, names distinct by
  // construction, e.g. NodeTable::from_name_run of a graph's nodes) with maps[i] for slot i, on a
  // store without nodes: the table taken whole instead of each name looked up; the same slots,
  // revision steps and record. Complexity: O(nodes).
  void adopt_node_run(NodeTable&& table, std::vector<AttrMap>&& maps);
  // The map of the arc at store position `pos` (below the edge count) of a store whose every cell
  // holds one key, as a placement under key 0 leaves it.
  AttrMap& placed_attrs_unchecked(std::size_t pos) noexcept { return edge_store_.value_at_position(pos).inline_attrs(); }
  // On a store holding g's live nodes in g's slot order and no edges: for each node of g in node
  // order and each member of its row in row order, the edge (owner, member, 0) (a self-loop once),
  // with the map of that store position in `edge_attrs` (ascending positions) or else g's stored
  // map: the same store, rows, revision and record as that list given to
  // extend_keyed_edges_by_index_unrecorded, each row built straight from g's row. False, with
  // nothing changed, when a stored map it would take holds a name add_edge refuses.
  // Complexity: O(slots + row entries + edges), plus sorting each row for its predecessors.
  bool absorb_graph_both_ways_unrecorded(const Graph& g, std::vector<std::pair<std::size_t, AttrMap>>&& edge_attrs);
  // (end of induced builds by index)

 private:
  friend struct MultiDiGraphTestAccess;
  using SlotPair = std::pair<std::uint64_t, std::uint64_t>;

  // Counts index misses at one revision; every store (copies included) starts at zero.
  struct MissCounters {
    std::atomic<std::uint64_t> revision{0};
    std::atomic<std::uint64_t> misses{0};
    MissCounters() = default;
    MissCounters(MissCounters&& o) noexcept
        : revision(o.revision.load(std::memory_order_relaxed)), misses(o.misses.load(std::memory_order_relaxed)) {}
    MissCounters& operator=(MissCounters&& o) noexcept {
      revision.store(o.revision.load(std::memory_order_relaxed), std::memory_order_relaxed);
      misses.store(o.misses.load(std::memory_order_relaxed), std::memory_order_relaxed);
      return *this;
    }
  };

  MultiDiGraph(RuntimePolicy policy, int);
  // The node half of a replay: add_node(names[i], node_maps[i]) for each name in turn, recorded.
  void replay_nodes(const std::vector<std::string_view>& names, std::vector<AttrMap>&& node_maps);
  // replay_nodes without the records: the nodes' numbers of attributes, for their records.
  std::vector<std::uint64_t> place_replayed_nodes(const std::vector<std::string_view>& names,
                                                  std::vector<AttrMap>&& node_maps);
  // replay_edges, with the "add_node" records of the nodes just replayed (attrs_counts[i] attributes
  // each; null for none) still to be written ahead of the edges' records: as one run with them where
  // both go in as runs, else first.
  void replay_edges_after_nodes(std::vector<detail::ReplayedKeyedEdge>&& edges, bool keys_count_pairs,
                                const std::vector<std::uint64_t>* attrs_counts);
  void advance(std::uint64_t steps = 1) noexcept {
    revision_ = steps > ~revision_ ? ~std::uint64_t{0} : revision_ + steps;
  }
  // A single insertion or removal of an arc s -> t that began at `revision_at_start` and has taken
  // its revision steps: noted while the journal is open and has seen every step, else it closes.
  void note_arc_change(std::uint64_t revision_at_start, std::uint64_t s, std::uint64_t t, std::int64_t arcs) noexcept {
    ArcJournal& j = arc_journal_;
    if (j.id == 0) return;
    if (j.end != revision_at_start || j.changes.size() >= kArcJournalRoom) {
      j.id = 0;
      return;
    }
    if (arcs != 0) j.changes.push_back({s, t, arcs});  // within the room reserved at opening: no allocation
    j.end = revision_;
  }
  // A slot, its map and its two empty rows.
  std::uint64_t create_node(std::string_view name, AttrMap attrs);
  // What taking back a node an addition made needs: the revision and decimal flag before it.
  struct EndMark {
    std::uint64_t revision;
    std::optional<bool> decimal;
  };
  EndMark end_mark() const noexcept { return {revision_, nodes_.decimal_state()}; }
  // Undoes the newest node's making (its slot, map and rows; nothing made since).
  void take_back_new_end(const EndMark& m) noexcept;
  // The node's slot, creating it with an empty map when absent (no revision step).
  std::pair<std::uint64_t, bool> slot_or_create(std::string_view name);
  // Looks up or appends the pair, then the key; returns the edge's map and whether the key was new.
  std::pair<AttrMap*, bool> emplace_keyed_edge(std::uint64_t s, std::uint64_t t, std::uint64_t key);
  // The rest of add_edge once admitted and both endpoints exist, without its record (`revision_at_start`:
  // the revision before the call): the key used and the pair's key count afterwards.
  std::pair<std::uint64_t, std::uint64_t> place_edge(std::uint64_t revision_at_start, std::uint64_t s, std::uint64_t t,
                                                     std::optional<std::uint64_t> key, AttrMap attrs);
  // place_edge once the pair's cell is found (`pair_added`: made for this edge with the key it takes).
  std::pair<std::uint64_t, std::uint64_t> place_edge_in(std::uint64_t revision_at_start, std::uint64_t s, std::uint64_t t,
                                                        std::optional<std::uint64_t> key, AttrMap attrs, KeyedCell& cell,
                                                        bool pair_added);
  static void add_row_key(KeyedRow& row, std::uint64_t neighbor, std::uint64_t key);
  // Removes `key` from the neighbour's key set; an emptied set leaves the row (order kept).
  static void remove_row_key(KeyedRow& row, std::uint64_t neighbor, std::uint64_t key);
  // Makes remove_row_key(row, neighbor, key) allocate nothing (KeySet::ready_for_remove).
  static void ready_row_key_removal(KeyedRow& row, std::uint64_t neighbor, std::uint64_t key);
  std::optional<SlotPair> pair_of(std::string_view u, std::string_view v) const;
  const KeyedCell* cell_of(std::string_view u, std::string_view v) const;
  const KeyedCell* cell_dense(std::uint64_t a, std::uint64_t b) const;
  std::uint64_t choose_key(std::uint64_t s, std::uint64_t t) const;
  void note_edge_added(std::uint64_t revision_at_start, std::uint64_t s, std::uint64_t t, bool pair_added,
                       std::uint64_t last_position);
  void compact_nodes();
  // After the node table let a node go: its slot's map and rows dropped (popped with the slot when
  // it was the last), and the listener told.
  void release_removed_slot(const NodeTable::Removal& removal);
  // Compacts once holes outnumber live nodes.
  void compact_if_sparse();
  void record_batch(std::string_view op, EvidenceTerms&& evidence);
  // The end of a placement of `count` new arcs: the edge count, the revision steps and the batch's
  // record (written in `room`, made before the placement's first change), as the indexed batch
  // leaves them.
  void finish_placed_arcs(std::uint64_t count, detail::BatchRecordRoom& room);
  // The items of an indexed batch by the slots of their positions below `positions` (others:
  // skipped), the slots listed in `slot_of_position` or, without one, the node table's dense order;
  // the number of keys created and whether a merge changed a stored value.
  std::uint64_t place_indexed_items(std::uint64_t positions, const std::vector<std::uint64_t>* slot_of_position,
                                    std::vector<IndexKeyedEdgeItem>& items, std::vector<std::uint64_t>& keys,
                                    bool& changed);
  bool fresh_for_index_build() const;
  // clone() but for the predecessor rows, which the caller sets.
  MultiDiGraph clone_without_pred_rows() const;
  // Makes the predecessor rows from the successor rows when they are still to be made. Every
  // mutator calls it before its first change, so that running out of memory here leaves the store
  // whole (and the rows are turned from the successor rows they belong to). Complexity:
  // O(slots + row entries) the first time, O(1) after.
  void turn_pred_rows() const;
  // Reorders one row: the listed neighbours first (unknown and repeated ones ignored), then the rest
  // in their old order; returns whether anything moved.
  static bool reorder_row(KeyedRow& row, const std::vector<std::uint64_t>& order);
  void apply_row_orders_unchecked(const NamedRowOrders& rows, int side);
  std::vector<KeyedArc> walk_from(std::uint64_t slot, std::vector<KeyedArc>&& out) const;
  // The keys of the pair in the source's successor row, by dense indices; null when absent.
  const KeySet* row_keys_dense(std::uint64_t a, std::uint64_t b) const;

  NodeTable nodes_;
  std::vector<AttrMap> node_attr_maps_;
  std::vector<KeyedRow> succ_;  // slot-indexed; a hole's rows are empty
  // Stale (empty) while pred_turn_ is pending; read through pred_rows() or after turn_pred_rows().
  mutable std::vector<KeyedRow> pred_;
  detail::PendingTurn pred_turn_;
  KeyedArcStore edge_store_;
  std::uint64_t edge_count_ = 0;
  std::uint64_t revision_ = 0;
  RuntimePolicy runtime_policy_;
  CompatibilityMode mode_;
  mutable detail::RevisionCell<CsrSnapshot> csr_cache_;
  mutable detail::RevisionCell<DensePairIndex> pair_index_;
  mutable detail::RevisionCell<std::vector<std::uint32_t>> node_key_ranks_;
  mutable MissCounters misses_;
  ListenerCell listener_;
  struct ArcJournal {
    std::uint64_t id = 0;  // 0: closed
    std::uint64_t from = 0, end = 0;
    std::vector<ArcChange> changes;
  };
  // Copies start with it closed (clone() builds its fields anew); a move takes it along with the rows.
  mutable ArcJournal arc_journal_;
};

}  // namespace qvx_classes
