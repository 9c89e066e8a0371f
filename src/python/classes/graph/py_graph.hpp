#pragma once
// PyGraph: the state behind a `Graph` object. The native store plus the Python-side mirrors that make
// it look like nested dicts: the node objects the user gave, live attribute dicts, cached rows, the
// graph attribute dict, and the counters that stamp every cache. All of it is reached with the
// interpreter lock held, through an object borrowed by the calling method.

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"
#include "python/classes/common/store_mirrors.hpp"
#include "python/convert/attr_values.hpp"
#include "python/classes/graph/node_display_map.hpp"
#include "python/classes/graph/revision_cache.hpp"
#include "python/classes/graph_head.hpp"
#include "python/convert/edge_attr_watch.hpp"
#include "python/py/borrow.hpp"
#include "python/py/ref.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

using KeyPair = std::pair<std::string, std::string>;
using IndexPair = std::pair<std::uint64_t, std::uint64_t>;

struct KeyPairHash {
  std::size_t operator()(const KeyPair& p) const noexcept {
    std::size_t a = std::hash<std::string>{}(p.first), b = std::hash<std::string>{}(p.second);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
struct IndexPairHash {
  std::size_t operator()(const IndexPair& p) const noexcept {
    return static_cast<std::size_t>((p.first * 0x9e3779b97f4a7c15ULL) ^ (p.second + 0x632be59bd9b4e019ULL));
  }
};

struct StampedRef {
  std::uint64_t stamp = 0;
  py::Ref ref;
};

struct DictOfDictsCache {
  std::vector<std::pair<py::Ref, py::Ref>> rows;  // (node object, row dict)
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  std::mutex shared_outer_lock;
  py::Ref shared_outer;
};

struct EdgeIterCache {
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  py::Ref dict;
};

using PairRefMap = std::unordered_map<KeyPair, py::Ref, KeyPairHash>;

// One node of a checked node batch: its key, its display object (borrowed; the caller keeps it
// alive) and its attributes.
struct NodeBatchItem {
  std::string key;
  PyObject* shown = nullptr;
  qvx::runtime::AttrMap attrs;
};

// The graph state listens to its store and keeps the mirrors by dense id in step with it.
struct PyGraph final : qvx_classes::StoreListener {
  explicit PyGraph(qvx::runtime::RuntimePolicy policy);
  PyGraph(const PyGraph&) = delete;
  PyGraph& operator=(const PyGraph&) = delete;

  GraphHead head;
  qvx_classes::Graph inner;
  NodeDisplayMap node_key_map;
  PairRefMap adj_py_keys;
  // By node slot: live node attribute dicts, cached row dicts (member -> edge dict) and cached
  // row key dicts (member -> None).
  SlotMirror node_dicts;
  SlotMirror row_dicts;
  SlotMirror row_key_dicts;
  // The live edge dicts and their dirty marks, by edge-store position.
  EdgeDictMirror edge_dicts;
  // The attribute-name str objects the dicts made from stored maps share.
  KeyNameCache attr_key_names;
  std::unique_ptr<DictOfDictsCache> dict_of_dicts_cache;  // none: absent
  py::Ref graph_attrs;
  RevisionCache revision_cache;
  std::optional<EdgeIterCache> edge_iter_cache;
  std::mutex dirty_lock;  // guards edge_dicts.marks()
  WatchCell edge_attr_watch;
  std::mutex node_keys_tuple_lock;
  std::optional<StampedRef> node_keys_tuple;
  std::mutex node_key_mirror_lock;
  py::Ref node_key_mirror;
  std::mutex node_data_mirror_lock;
  std::optional<StampedRef> node_data_mirror;
  std::uint64_t edge_attr_writes = 0;
  std::uint64_t edge_flush_count = 0;  // completed edge flushes; part of the weight caches' stamp
  std::int64_t lazy_int_node_stop = 0;
  std::uint64_t nodes_seq = 0;
  std::uint64_t edges_seq = 0;
  std::atomic<bool> edges_dirty{false};

 private:
  bool mirror_merged_ = false;
  // Under dirty_lock: the graph counts as dirty from now on; the marks to note edges in, or null
  // when every edge counts as written already.
  EdgeMarks* marks_to_note_locked();
  void refill_node_key_mirror(PyObject* d);

 public:
  // ---- display (py_graph_display.cpp) ----
  bool is_lazy_int_key(std::string_view key) const noexcept;
  py::Ref py_node_key(std::string_view key) const;
  py::Ref adj_row_key_object(std::string_view u, std::string_view v) const;
  void record_adj_cell_display(std::string_view u, std::string_view v, PyObject* given);
  // The same with `shown`, v's display object when the caller has it at hand (null: looked up).
  void record_adj_cell_display_shown(std::string_view u, std::string_view v, PyObject* given, PyObject* shown);
  bool needs_display_entry(std::string_view key, bool is_new) const noexcept;
  bool node_displays_are_plain_ints() const;
  // Appends the integer nodes 0 ... count-1 the store lacks as lazy integer nodes (no display
  // entry; they show as new ints), with one summary record; `nodes_seq` advances once per node.
  void extend_lazy_int_nodes(std::int64_t count);

  // ---- store events (py_graph_display.cpp) ----
  void edge_removed(std::size_t pos, std::size_t last) noexcept override;
  void edges_cleared() noexcept override;
  void node_removed(std::uint64_t slot) noexcept override;
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept override;
  // Releases what left the mirrors during store mutations.
  void release_dropped() noexcept;

  // ---- mirrors by slot ----
  std::optional<std::uint64_t> slot_of(std::string_view key) const { return inner.node_table().slot_of(key); }
  // The object of `key`'s node in a slot mirror, or empty.
  py::Ref by_key(const SlotMirror& m, std::string_view key) const {
    if (m.empty()) return {};
    auto slot = slot_of(key);
    return slot ? m.get(*slot) : py::Ref();
  }
  // The key of every live cell of a slot mirror with its object, held.
  std::vector<std::pair<std::string_view, py::Ref>> keyed(const SlotMirror& m) const;

  // ---- membership and indices ----
  bool has_key(std::string_view key) const { return inner.node_table().slot_of(key).has_value(); }
  bool contains_node(PyObject* n);
  // Membership by canonical key with the fast paths of `has_node` and `in`; an unhashable object
  // is not a node.
  bool has_node_object(PyObject* n);
  std::optional<std::uint64_t> node_index_cached(PyObject* n);
  std::optional<std::uint64_t> int_node_index_cached(std::int64_t v);
  bool node_index_matches_int(std::int64_t v) const;

  // ---- node-key mirror ----
  py::Ref node_key_mirror_dict();
  void mirror_node_key(std::string_view key);
  // Runs the comparisons that mirroring a new node `key`, shown by `given` unless it has an entry,
  // will run: an object whose equality raises is refused here, before anything changes.
  void probe_node_key_mirror(std::string_view key, PyObject* given);
  // Whether the node-key mirror was made: a batch asks once instead of per key.
  bool has_node_key_mirror();
  // Call after the store let the nodes go.
  void unmirror_node_key(PyObject* obj) noexcept;
  void unmirror_node_keys(PyObject* const* objs, std::size_t count) noexcept;
  // Whether two live nodes share one mirror entry (display objects equal by Python equality though
  // their keys differ, like (1, 2) and (1.0, 2)): iterating the mirror would then miss a node.
  bool node_key_mirror_merged() const noexcept { return mirror_merged_; }

  // ---- counters ----
  void note_node_mutation();
  void note_edge_mutation();
  // A new empty store with `policy`; every node and edge mirror, the graph attributes and the
  // node-key mirror emptied; both counters advanced.
  void replace_contents(qvx::runtime::RuntimePolicy policy);
  // Takes over the store and every node and edge mirror of `built`, a graph made apart (its live
  // edge dicts report to this graph's watch from now on); the node-key mirror, if made, is
  // refilled. The counters and the caches stamped by them are left to the caller.
  void adopt_contents(PyGraph& built);

  // ---- node batches (py_graph_node_batch.cpp) ----
  // A new, empty state whose store carries a fresh policy for `mode`.
  static std::unique_ptr<PyGraph> new_state_for_mode(qvx::runtime::CompatibilityMode mode);
  // Commits nodes a batch has checked: the display entries (an existing entry stays), the store in
  // one call with one record "extend_nodes_with_attrs_unrecorded" (a key it holds merges its
  // attributes), the node-key mirror for the nodes the store gained; `nodes_seq` advances by `count`.
  void commit_node_batch(std::vector<NodeBatchItem>&& items, std::uint64_t count);

  // ---- edge mirrors and dirty tracking (py_graph_edges.cpp) ----
  // The live dict of an edge of the store, made from its stored map on first use.
  py::Ref materialize_edge_at(std::size_t pos);
  // As materialize_edge_at by names; internal failure when the store lacks the edge.
  py::Ref materialize_edge_py_attrs(std::string_view u, std::string_view v);
  py::Ref materialize_node_py_attrs(std::string_view key);
  // The live dict of an edge of the store, a new empty one if it has none.
  py::Ref edge_dict_or_insert_at(std::size_t pos);
  // The live dict of the edge between two names, or empty when none was made.
  py::Ref live_edge_dict(std::string_view u, std::string_view v) const;
  py::Ref edge_attr_value(std::string_view u, std::string_view v, PyObject* name) const;  // empty: none
  void mark_mirror_dirty();
  void mark_edge_dirty_at(std::size_t pos);
  // Every edge of the store marked at once, as a whole-graph data pass hands all dicts out.
  void mark_all_edges_dirty();
  void drain_edge_attr_watch();
  // Converts every live edge dict and writes it at its position into `target`, this graph's store
  // or a clone of it (the same edges at the same positions); the dicts come back, held.
  std::vector<std::pair<std::size_t, py::Ref>> write_edge_dicts_into(qvx_classes::Graph& target);
  // Every native reader of edge attributes calls this first (through the graph's sync methods):
  // drains the watch and, while the mirror may hold edits the store lacks, converts every live dict
  // and replaces the stored maps. Exclusive access.
  void flush_edge_attrs();
  void sync_node_attrs();
  enum class DirtyState { Clean, Partly, Whole };
  DirtyState dirty_state();

  // ---- cached rows (py_graph_rows.cpp) ----
  // The live row dict of a live slot, built and cached on first use; a non-empty new one marks the
  // whole mirror dirty, since it hands out every edge dict of the row.
  py::Ref live_row_dict(std::uint64_t slot);
  // The row key dict of a live slot (members to None), built and cached on first use.
  py::Ref row_key_dict(std::uint64_t slot);
  void extend_cached_rows(std::string_view u, std::string_view v);
  void forget_cached_row_member(std::string_view owner, std::string_view member) noexcept;
};

KeyPair undirected_edge_key(std::string_view a, std::string_view b);

// Releases every entry of a container only after it has been emptied: the teardown of an entry may
// run Python code that reaches the container again.
template <class M>
void release_all(M& m) {
  M tmp;
  tmp.swap(m);
}

}  // namespace qvx::python
