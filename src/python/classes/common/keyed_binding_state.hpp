#pragma once
// KeyedBindingState: what the two multigraph classes' binding states hold alike beside the shared
// binding state. Edges are keyed, so the per-edge mirrors (live edge dicts and display keys) are
// kept by edge record, the edges written through live dicts are noted by record, and the key
// dictionaries handed out are kept per pair. `Ordered` tells whether a pair is ordered
// (MultiDiGraph) or not (MultiGraph).
//
// The member definitions are in multi_state.hpp, instantiated once per store type.

#include <Python.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/keyed_edge_caches.hpp"
#include "python/classes/common/neighbor_row_dicts.hpp"
#include "python/classes/common/multi_dirty.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::python {

template <class Store, bool Ordered>
struct KeyedBindingState : BindingState<Store> {
  explicit KeyedBindingState(qvx::runtime::RuntimePolicy policy) : BindingState<Store>(std::move(policy)) {
    keys.bind_store(
        &this->inner,
        [](const void* st, std::string_view n) { return static_cast<const Store*>(st)->node_table().slot_of(n); },
        [](const void* st, std::uint64_t slot) {
          const std::optional<std::string_view> n = static_cast<const Store*>(st)->node_table().name_in_slot(slot);
          if (!n) qvx::internal_failure("a keyed edge record names live nodes");
          return *n;
        });
  }

  static constexpr bool kOrderedPairs = Ordered;
  // The constructor takes `multigraph_input` (accepted, without effect) after the incoming data.
  static constexpr bool kMultigraphInput = true;

  MultiKeyMirrors<Ordered> keys;
  KeyedDirtyEdges<Ordered> dirty_edges;
  LiveKeydictRegistry keydicts;

  // ---- store events: a compaction renames the records by slot ----
  // How many compactions renumbered the slots (and renamed the records) so far.
  std::uint64_t slot_renumbers = 0;
  void ready_for_compaction(const std::vector<std::uint64_t>& old_to_new) override;
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept override;
  void release_dropped() noexcept override;

  // ---- keyed edges ----
  // The internal keys of the pair in key order; empty when a node or the pair is absent.
  std::vector<std::uint64_t> pair_keys(std::string_view u, std::string_view v) const {
    return this->inner.edge_keys_or_empty(u, v);
  }
  // The key object shown for the edge under internal key k.
  py::Ref py_edge_key_object(std::string_view u, std::string_view v, std::uint64_t k) const {
    return keys.display_key(u, v, k);
  }
  // The live dict of a keyed edge, made from its stored map on first use (owned by the mirror).
  // `stored`: the edge's stored map when the caller holds it already (else it is looked up).
  py::Ref materialize_edge_py_attrs(std::string_view u, std::string_view v, std::uint64_t k,
                                    const qvx::runtime::AttrMap* stored = nullptr);
  // The same by the endpoints' slots, with the edge's stored map in hand.
  PyObject* materialize_edge_py_attrs_at(std::uint64_t a, std::uint64_t b, std::uint64_t k,
                                         const qvx::runtime::AttrMap* stored);
  // The value of attribute `name` of a keyed edge (its live dict first), or empty when it has none.
  py::Ref edge_attr_value(std::string_view u, std::string_view v, std::uint64_t k, PyObject* name,
                          const qvx::runtime::AttrMap* stored = nullptr) const;
  // The attributes of the pair's first key as a dict (its live dict, else a new one of its stored
  // map); empty when the pair has no edge or the edge no attributes.
  py::Ref first_key_attrs_py(std::string_view u, std::string_view v) const;

  // ---- dirty tracking by edge record (hiding the shared state's by-position drain and flush) ----
  void mark_edge_dirty(std::string_view u, std::string_view v, std::uint64_t k) {
    mark_keyed_edge_dirty(*this, u, v, k);
  }
  void drain_edge_attr_watch() { drain_keyed_edge_watch(*this); }
  void flush_edge_attrs() { flush_keyed_edge_attrs(*this); }
  // Node and edge dicts together, all converted before anything is written.
  void sync_all_attrs() { sync_keyed_attrs(*this); }

  // ---- edge lists: the whole-graph tuple lists kept between calls ----
  KeyedEdgeTupleCaches edge_tuples;
  // Every dirty mark drops the value list: an edge dict may be edited behind the store's back.
  void forget_edge_value_caches() noexcept override { edge_tuples.forget_values(); }
  // The neighbour iterators' row dicts by node slot: [0] the out-rows, [1] a directed class's
  // predecessor rows.
  std::optional<NeighborRowDicts> neighbor_row_dicts[2];
  // (end of edge lists)

  // ---- rows by slot ----
  // The display objects of the nodes by slot (None in a free slot), for row reads that meet their
  // members by slot: the node-objects tuple itself while every slot is its node's dense index. Kept
  // while the node-objects tuple it was made from is kept.
  py::Ref slot_objects_tuple();
  // The same for a read of `members` row members, or empty while the reads since the nodes last
  // changed have met fewer members than there are nodes (the caller then reads by name): a graph
  // whose node changes alternate with reads does not remake the whole table for each read.
  py::Ref slot_objects_for(std::uint64_t members);
  // (end of rows by slot)

 protected:
  // What a compaction dropped from the records, released once the store is consistent.
  std::vector<py::Ref> dropped_records_;
  // The keyed mirrors and dirty records renamed for a coming compaction (ready_for_compaction);
  // slots_compacted swaps them in, and the old ones wait here until release_dropped.
  struct CompactionRoom {
    MultiEdgeRefMap attrs, keys;
    MultiEdgeRecordSet dirty;
    bool ready = false;
    // Whether it holds anything to let go (an emptied set may keep its buckets).
    bool held() const noexcept {
      return ready || attrs.holds_memory() || keys.holds_memory() || !dirty.empty() || dirty.bucket_count() > 1;
    }
  };
  CompactionRoom compaction_room_;
  // The by-slot table and the node-objects tuple it was made from: it serves while that tuple is
  // the graph's, which the tuple's own rules decide.
  struct SlotObjects {
    py::Ref from;
    py::Ref by_slot;
  };
  std::mutex slot_objects_lock_;
  std::optional<SlotObjects> slot_objects_;
  // Under slot_objects_lock_: the members read by name at nodes_seq `by_name_seq_`.
  std::uint64_t by_name_seq_ = ~std::uint64_t{0};
  std::uint64_t by_name_members_ = 0;

  // ---- clearing ----
  // clear(): the key mirrors and key dictionaries let go, then the shared state emptied for a new
  // store with `policy`. The counters move once the store was replaced, even when emptying the
  // node-key mirror (the last step, the one that runs Python code) fails: nothing may keep
  // trusting the old contents. A class lets its own mirrors go first.
  void replace_keyed_contents(qvx::runtime::RuntimePolicy policy);
  // (end of clearing)

  // ---- copies and pickling: taking contents built apart ----
  // The key mirrors and the shared state's contents of `built` taken over (after
  // replace_keyed_contents emptied this state); edge dicts made for `built` report to this graph's
  // watch from now on. A class takes its own row display objects first.
  void adopt_keyed_contents(KeyedBindingState& built);
  // (end of copies and pickling: taking contents built apart)

  // ---- collector support: the key mirrors and key dictionaries ----
  int traverse_keyed(visitproc visit, void* arg) const;
  void release_keyed() noexcept;
};

}  // namespace qvx::python
