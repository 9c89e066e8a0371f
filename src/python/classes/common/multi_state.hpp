/*
 * Keeps the Python objects shown for keyed edges in step with the native store. Edge mirrors are
 * keyed by a pair of store slots and an edge key, so slot compaction has to rename them:
 * ready_for_compaction prepares the renamed copies, slots_compacted swaps them in or renames
 * without them, and release_dropped frees the leftovers. The slot-indexed node tuple is a separate
 * cache shared by two methods under its own lock. Containers are generally emptied by swapping
 * into a local first, because releasing a Python object can run code that comes back to this
 * state.
 */
#pragma once
// The members of KeyedBindingState, for the state files of the multigraph classes (beside the
// shared state's member definitions): the live edge dict of a keyed edge made from its stored map
// on first use, attribute reads that prefer the live dict, and the collector support of the key
// mirrors and key dictionaries.

#include <Python.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/common/binding_state_impl.hpp"
#include "python/classes/common/keyed_binding_state.hpp"
#include "python/classes/common/node_order_slots.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

template <class Store, bool Ordered>
py::Ref KeyedBindingState<Store, Ordered>::materialize_edge_py_attrs(std::string_view u, std::string_view v,
                                                                     std::uint64_t k,
                                                                     const qvx::runtime::AttrMap* stored) {
  const MultiEdgeRecord rec = keys.record(u, v, k);
  // A hit is answered from the mirror alone, without asking the store for the stored map.
  if (PyObject* hit = keys.find_record(keys.edge_py_attrs, rec)) return py::Ref::borrow(hit);
  if (stored == nullptr) stored = this->inner.edge_attrs(u, v, k);
  return py::Ref::borrow(materialize_edge_py_attrs_at(rec.a, rec.b, k, stored));
}

// The result is borrowed from the mirror map, so a caller that keeps it past a change to that map
// needs its own reference.
template <class Store, bool Ordered>
PyObject* KeyedBindingState<Store, Ordered>::materialize_edge_py_attrs_at(std::uint64_t a, std::uint64_t b,
                                                                         std::uint64_t k,
                                                                         const qvx::runtime::AttrMap* stored) {
  const MultiEdgeRecord rec = keys.owned(keys.record_slots(a, b, k));
  // One lookup both tests for the record and reserves its place; the entry holds no dict until the
  // conversion below succeeds.
  auto [it, fresh] = keys.edge_py_attrs.try_emplace(rec);
  if (!fresh) return it->second.get();
  try {
    it->second = attr_map_to_edge_attr_dict(this->edge_attr_watch, stored, &this->attr_key_names);
  } catch (const py::ErrorAlreadySet&) {
    // Both handlers remove the reserved entry before raising: left behind, its null dict would
    // pass as a hit on the next call.
    keys.edge_py_attrs.erase(it);
    PyErr_Clear();  // the fixed text is the report
    qvx::internal_failure("stored string-keyed edge attrs must convert to Python");
  } catch (...) {
    keys.edge_py_attrs.erase(it);
    throw;
  }
  return it->second.get();
}

// Gives the node objects indexed by store slot instead of node order. With slots 0 and 2 live and
// slot 1 dead, the node objects (A, C) become (A, None, C), since dense[2] is 1.
template <class Store, bool Ordered>
py::Ref KeyedBindingState<Store, Ordered>::slot_objects_tuple() {
  py::Ref objs = this->node_objects_tuple();
  {
    std::lock_guard<std::mutex> lk(slot_objects_lock_);
    // Comparing addresses is enough because the cache holds a reference to the tuple it was built
    // from, so no other tuple can take that address meanwhile.
    if (slot_objects_ && slot_objects_->from.get() == objs.get()) return slot_objects_->by_slot;
  }
  const auto& table = this->inner.node_table();
  const std::vector<std::uint64_t> dense = table_slot_dense_map(table);
  const auto n = static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get()));
  // When every slot is live and already in node order, the node-order tuple itself serves and
  // nothing is copied.
  bool in_order = dense.size() == n;
  for (std::uint64_t slot = 0; in_order && slot < n; ++slot) in_order = dense[slot] == slot;
  py::Ref t = objs;
  if (!in_order) {
    t = py::checked(PyTuple_New(static_cast<Py_ssize_t>(dense.size())));
    for (std::uint64_t slot = 0; slot < dense.size(); ++slot) {
      PyObject* o = Py_None;
      if (table.is_live(slot)) {
        // PyTuple_GET_ITEM checks no bounds, so the index is tested first.
        if (dense[slot] >= n) qvx::internal_failure("one node object per live node");
        o = PyTuple_GET_ITEM(objs.get(), static_cast<Py_ssize_t>(dense[slot]));
      }
      // PyTuple_SET_ITEM takes over a reference, hence the new one made here.
      PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(slot), Py_NewRef(o));
    }
  }
  std::optional<SlotObjects> old;  // released after the lock
  {
    // The lock was free during the build, so another thread may have stored its own tuple; the
    // later one replaces it, and each caller still returns the one it built.
    std::lock_guard<std::mutex> lk(slot_objects_lock_);
    old.swap(slot_objects_);
    slot_objects_ = SlotObjects{objs, t};
  }
  return t;
}

// Returns an empty reference until enough lookups have been asked for to pay for the tuple, so
// callers need another way to find the objects. With 100 nodes and 9 members a call, each call
// counts 10: nine calls return empty and the tenth builds.
template <class Store, bool Ordered>
py::Ref KeyedBindingState<Store, Ordered>::slot_objects_for(std::uint64_t members) {
  py::Ref current;  // the node-objects tuple, while it is current
  {
    std::lock_guard<std::mutex> lk(this->node_keys_tuple_lock);
    if (this->node_keys_tuple && this->node_keys_tuple->stamp == this->nodes_seq) current = this->node_keys_tuple->ref;
  }
  {
    std::lock_guard<std::mutex> lk(slot_objects_lock_);
    if (current && slot_objects_ && slot_objects_->from.get() == current.get()) return slot_objects_->by_slot;
    if (by_name_seq_ != this->nodes_seq) {
      // A node change starts the count again, since a tuple built earlier would no longer be
      // current.
      by_name_seq_ = this->nodes_seq;
      by_name_members_ = 0;
    }
    // The extra one makes calls with no members count too.
    by_name_members_ += members + 1;
    if (by_name_members_ < this->inner.node_count()) return {};
  }
  // Called outside the block above because it takes slot_objects_lock_ itself, and std::mutex
  // cannot be locked twice by one thread.
  return slot_objects_tuple();
}

// The renamed mirrors are made whole before the store changes (the objects held twice for a moment:
// no object is released, so no Python code runs); running out of memory here calls the compaction off.
template <class Store, bool Ordered>
void KeyedBindingState<Store, Ordered>::ready_for_compaction(const std::vector<std::uint64_t>& old_to_new) {
  // Filled as a local and swapped in only when whole, so an exception partway leaves
  // compaction_room_ as it was.
  CompactionRoom room;
  for (auto [from, to] : {std::pair{&keys.edge_py_attrs, &room.attrs}, std::pair{&keys.edge_py_keys, &room.keys}}) {
    to->reserve(from->size());
    for (const auto& [r, x] : *from)
      if (std::optional<MultiEdgeRecord> n = keys.renamed_record(r, old_to_new)) to->emplace(*n, x);
  }
  {
    std::lock_guard<std::mutex> lk(this->dirty_lock);
    for (const MultiEdgeRecord& r : dirty_edges.records)
      if (std::optional<MultiEdgeRecord> n = keys.renamed_record(r, old_to_new)) room.dirty.insert(*n);
  }
  room.ready = true;
  std::swap(compaction_room_, room);
}

template <class Store, bool Ordered>
void KeyedBindingState<Store, Ordered>::slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept {
  BindingState<Store>::slots_compacted(old_to_new);
  ++slot_renumbers;
  if (compaction_room_.ready) {
    compaction_room_.ready = false;
    // After the swaps the room holds the old mirrors, including objects of records that got no new
    // name; they stay alive until release_dropped.
    keys.edge_py_attrs.swap(compaction_room_.attrs);
    keys.edge_py_keys.swap(compaction_room_.keys);
    std::lock_guard<std::mutex> lk(this->dirty_lock);
    dirty_edges.records.swap(compaction_room_.dirty);
    return;
  }
  keys.slots_compacted(old_to_new, dropped_records_);
  // A node removal counts every edge as written afterwards; the noted records follow the slots all
  // the same, so no later reader finds them naming other nodes.
  std::lock_guard<std::mutex> lk(this->dirty_lock);
  // A separate set is needed because a new name can equal an old one still waiting: with slots 2
  // to 1 and 3 to 2, renaming in place could confuse the two.
  MultiEdgeRecordSet renamed;
  for (const MultiEdgeRecord& r : dirty_edges.records)
    if (std::optional<MultiEdgeRecord> n = keys.renamed_record(r, old_to_new)) renamed.insert(*n);
  dirty_edges.records.swap(renamed);
}

template <class Store, bool Ordered>
void KeyedBindingState<Store, Ordered>::release_dropped() noexcept {
  BindingState<Store>::release_dropped();
  std::vector<py::Ref> gone;
  gone.swap(dropped_records_);
  // Called after every change: the room is let go only when a compaction left something in it.
  if (compaction_room_.held()) {
    CompactionRoom old;
    std::swap(compaction_room_, old);
  }
}

template <class Store, bool Ordered>
py::Ref KeyedBindingState<Store, Ordered>::edge_attr_value(std::string_view u, std::string_view v, std::uint64_t k,
                                                           PyObject* name, const qvx::runtime::AttrMap* stored) const {
  // The emptiness test spares looking up both names when no edge has a live dict.
  PyObject* live = keys.edge_py_attrs.empty() ? nullptr : keys.find(keys.edge_py_attrs, u, v, k);
  if (live == nullptr && stored == nullptr) stored = this->inner.edge_attrs(u, v, k);
  return binding_detail::attr_value_in(live, stored, name);
}

// Empty both when the pair has no edge and when its first edge has no stored attributes. A live
// dict is returned even if empty; otherwise the dict made here is not entered in the mirror.
template <class Store, bool Ordered>
py::Ref KeyedBindingState<Store, Ordered>::first_key_attrs_py(std::string_view u, std::string_view v) const {
  const std::vector<std::uint64_t> ks = pair_keys(u, v);
  if (ks.empty()) return {};
  if (PyObject* live = keys.find(keys.edge_py_attrs, u, v, ks.front())) return py::Ref::borrow(live);
  const qvx::runtime::AttrMap* m = this->inner.edge_attrs(u, v, ks.front());
  if (m == nullptr || m->empty()) return {};
  return attr_map_to_py_dict(*m);
}

template <class Store, bool Ordered>
void KeyedBindingState<Store, Ordered>::replace_keyed_contents(qvx::runtime::RuntimePolicy policy) {
  release_keyed();
  // Noted from a destructor so that the mutation counts even when the replacement throws: the
  // mirrors are already gone by then.
  struct NoteOnExit {
    KeyedBindingState& s;
    ~NoteOnExit() {
      s.note_node_mutation();
      s.note_edge_mutation();
    }
  } note{*this};
  this->replace_common_contents(std::move(policy));
}

template <class Store, bool Ordered>
void KeyedBindingState<Store, Ordered>::adopt_keyed_contents(KeyedBindingState& built) {
  keys.swap_contents(built.keys);
  this->adopt_common_contents(built);
  // Dicts made for the built state report to its watch: they report to this graph's from now on.
  if (edge_attr_dict_class() != nullptr && !keys.edge_py_attrs.empty()) {
    PyObject* watch = this->edge_attr_watch.get_or_create();
    for (const auto& [_, d] : keys.edge_py_attrs)
      if (PyObject_SetAttrString(d.get(), "_qvx_watch", watch) < 0) py::throw_already_set();
  }
}

// Visits the same holders that release_keyed lets go of; a new member holding Python objects
// belongs in both.
template <class Store, bool Ordered>
int KeyedBindingState<Store, Ordered>::traverse_keyed(visitproc visit, void* arg) const {
  if (int r = keys.traverse(visit, arg)) return r;
  if (int r = edge_tuples.traverse(visit, arg)) return r;
  for (const auto& rows : neighbor_row_dicts)
    if (rows)
      if (int r = rows->traverse(visit, arg)) return r;
  if (slot_objects_) {
    // Both references are visited even when they are the same tuple, because the collector counts
    // references, not objects.
    Py_VISIT(slot_objects_->from.get());
    Py_VISIT(slot_objects_->by_slot.get());
  }
  return live_keydicts_traverse(keydicts, visit, arg);
}

template <class Store, bool Ordered>
void KeyedBindingState<Store, Ordered>::release_keyed() noexcept {
  edge_tuples.forget_all();
  for (auto& cell : neighbor_row_dicts) {
    std::optional<NeighborRowDicts> rows;
    rows.swap(cell);
  }
  {
    // Declared outside the locked block so the tuples are released after unlocking; a finalizer
    // reaching slot_objects_tuple would otherwise block on the held mutex.
    std::optional<SlotObjects> objs;
    {
      std::lock_guard<std::mutex> lk(slot_objects_lock_);
      objs.swap(slot_objects_);
    }
  }
  keys.release();
  {
    std::lock_guard<std::mutex> lk(this->dirty_lock);
    dirty_edges.records.clear();
  }
  detach_live_keydicts(keydicts);
}

}  // namespace qvx::python
