#pragma once
// BindingState: what every graph class's binding state holds beside its native store, written once
// for all of them. The node display objects, the live node and edge attribute dicts by dense id, the
// dirty protocol of the edge dicts and its attribute sync, the node-key mirror, the membership and
// index caches and the two mutation counters. A class's state derives from it, adds its own mirrors
// (row dicts, row display overrides, stamped caches) and extends the store events and hooks below.
// All of it is reached with the interpreter lock held, through an object borrowed by the calling
// method.
//
// The member definitions are in binding_state_impl.hpp, instantiated once per store type.

#include <Python.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/store_listener.hpp"
#include "python/classes/common/address_order.hpp"
#include "python/classes/common/node_display_map.hpp"
#include "python/classes/common/revision_cache.hpp"
#include "python/classes/common/store_mirrors.hpp"
#include "python/classes/graph_head.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/dict_tags.hpp"
#include "python/convert/edge_attr_watch.hpp"
#include "python/py/ref.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

struct StampedRef {
  std::uint64_t stamp = 0;
  py::Ref ref;
};

// Releases every entry of a container only after it has been emptied: the teardown of an entry may
// run Python code that reaches the container again.
template <class M>
void release_all(M& m) {
  M tmp;
  tmp.swap(m);
}

// Whether a row showing `given` for a node shows something other than its display object `shown`
// (both of one canonical key):
// not the same object, of another exact type, or not equal (an equality that fails counts as
// different, its error dropped).
inline bool display_objects_differ(PyObject* shown, PyObject* given) {
  if (shown == given) return false;
  if (Py_TYPE(shown) != Py_TYPE(given)) return true;
  // Of one canonical key, two exact ints (or two exact strs) are equal: no comparison to run.
  if (PyLong_CheckExact(given) || PyUnicode_CheckExact(given)) return false;
  const int eq = PyObject_RichCompareBool(shown, given, Py_EQ);
  if (eq < 0) PyErr_Clear();
  return eq != 1;
}

template <class Store>
struct BindingState : qvx_classes::StoreListener {
  explicit BindingState(qvx::runtime::RuntimePolicy policy);
  BindingState(const BindingState&) = delete;
  BindingState& operator=(const BindingState&) = delete;

  GraphHead head;
  Store inner;
  NodeDisplayMap node_key_map;
  // By node slot: live node attribute dicts.
  SlotMirror node_dicts;
  // The live edge dicts and their dirty marks, by edge-store position.
  EdgeDictMirror edge_dicts;
  // The attribute-name str objects the dicts made from stored maps share.
  KeyNameCache attr_key_names;
  py::Ref graph_attrs;
  RevisionCache revision_cache;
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
  // The live edge dicts the last syncs found saying what their stored maps say (by position for the
  // simple classes, by the mirror's order for the keyed ones): a dict not written since is not read
  // again while the store stays at that revision.
  VerifiedDictTags edge_dict_tags;
  // ---- copies ----
  // Set by a copy for the time it reads a source whose live edge dicts it has just pushed into the
  // source's store: the copy takes the stored maps as they are instead of converting the dicts again.
  bool store_has_edge_dicts = false;
  // Set by a copy alongside: the cells of the live edge dicts other than empty ones, by address, as
  // the sync just before met them; the copy takes them instead of walking the cells again.
  std::optional<std::vector<AddressedCell>> edge_dicts_by_address;
  // (end of copies)

 protected:
  bool mirror_merged_ = false;
  // Under dirty_lock: the graph counts as dirty from now on; the marks to note edges in, or null
  // when every edge counts as written already.
  EdgeMarks* marks_to_note_locked();
  void refill_node_key_mirror(PyObject* d);
  // Forgets the node-key mirror (the next reader makes it anew from the store).
  void drop_node_key_mirror() noexcept;
  // What a class keeps besides these mirrors: stamped caches to drop when the nodes change.
  virtual void forget_node_stamped_caches() {}
  // Emitters: what a class caches from the edge dicts' contents, dropped whenever a dict or one of
  // its values may be edited behind the store's back. Runs after the dirty lock is released.
  virtual void forget_edge_value_caches() noexcept {}

 public:
  // ---- collector support ----
  // Reports every Python object these fields hold (the registered head first); a class reports its
  // own fields after. The graph must be held shared.
  int traverse_common(visitproc visit, void* arg);
  // Releases every Python object these fields hold (the store and the counters stay), each only
  // after its container is consistent again; the graph attribute dict starts over empty.
  void release_common();

  // ---- display ----
  bool is_lazy_int_key(std::string_view key) const noexcept;
  // Whether the key of the int `v` is a lazy integer key (is_lazy_int_key without its text).
  bool is_lazy_int(std::int64_t v) const noexcept { return v >= 0 && v < lazy_int_node_stop; }
  py::Ref py_node_key(std::string_view key) const;
  bool needs_display_entry(std::string_view key, bool is_new) const noexcept;

  // ---- store events; a class with more mirrors by slot extends them ----
  void edge_removed(std::size_t pos, std::size_t last) noexcept override;
  void edges_cleared() noexcept override;
  void node_removed(std::uint64_t slot) noexcept override;
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept override;
  // Releases what left the mirrors during store mutations.
  virtual void release_dropped() noexcept;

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

  // The display objects of the nodes by dense position, so that a walk over dense node positions
  // reports nodes without a key lookup per item; kept and rebuilt once per nodes_seq.
  py::Ref node_objects_tuple();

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
  // Empties the node-key mirror in place (running iterators see the change), if it was made.
  void clear_node_key_mirror();

  // ---- edge and node batches ----
  // Whether every display entry is an exact int that fits 64 bits and whose text is its key.
  bool display_entries_are_plain_ints() const;

  // ---- counters ----
  void note_node_mutation();
  void note_edge_mutation();

  // ---- edge and node dicts, the dirty protocol ----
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
  // or a clone of it (the same edges at the same positions). A dict that says what the map at its
  // position says already is not converted.
  // With `filled`: when no Python code ran on the way, it receives the cells of the live dicts other
  // than empty ones, by address (sort_cells_by_address), for a copy that reads them next.
  void write_edge_dicts_into(Store& target, std::optional<std::vector<AddressedCell>>* filled = nullptr);
  // Every native reader of edge attributes calls this first (through the graph's sync methods):
  // drains the watch and, while the mirror may hold edits the store lacks, converts every live dict
  // and replaces the stored maps. Exclusive access.
  // `filled` as for write_edge_dicts_into, when the dicts were walked and no Python code ran.
  void flush_edge_attrs(std::optional<std::vector<AddressedCell>>* filled = nullptr);
  void sync_node_attrs();
  enum class DirtyState { Clean, Partly, Whole };
  DirtyState dirty_state();

  // ---- keyed edge dirt: the multigraph classes note the edges written by record ----
  // Under dirty_lock: the graph counts as dirty from now on. True when written edges are noted one
  // by one; `fresh` is set when that noting starts afresh (older notes are void).
  bool note_keyed_dirt_locked(bool& fresh) {
    fresh = !edges_dirty.exchange(true, std::memory_order_acq_rel);
    if (fresh) edge_dicts.marks().make_present();
    return edge_dicts.marks().present();
  }
  // The node half of a sync that must not write half: every live node dict converted first, then
  // every map written.
  struct PreparedNodeAttrs {
    std::vector<std::pair<std::size_t, py::Ref>> held;
    std::vector<qvx::runtime::AttrMap> maps;
  };
  PreparedNodeAttrs prepare_node_attrs();
  void commit_node_attrs(PreparedNodeAttrs&& prepared);
  // (end of keyed edge dirt)

 protected:
  // The common part of taking over a graph made apart: the store, the display map, the node and edge
  // dicts (rewatched by this graph), the graph attributes and the dirty flag; the node-key mirror,
  // if made, is refilled.
  void adopt_common_contents(BindingState& built);
  // The common part of emptying the graph for a new store with `policy`.
  void replace_common_contents(qvx::runtime::RuntimePolicy policy);
};

}  // namespace qvx::python
