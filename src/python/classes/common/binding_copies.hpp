#pragma once
// The copies every graph class makes alike, written once over the state type: the full copy (the
// store in canonical order with the live dicts copied, after the source's pending edits were pushed),
// the verbatim copy (the store and mirrors as they are) and the reset of a graph about to take
// contents built apart. A class adds its own row display overrides to what these return.

#include <Python.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "python/classes/common/address_order.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_state.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_match.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python {

namespace copies {

using CellOrder = std::optional<std::vector<AddressedCell>>;

// Pushes pending edge-dict edits into the source store when the graph is free to take them;
// whether it did. With `order` (the simple classes), a sync that walked the live dicts notes
// there the ones other than empty dicts, by address.
template <class S>
bool sync_before_copy(PyObject* self, CellOrder* order = nullptr) {
  BindingObject<S>* g = as_binding<S>(self);
  // A reader holding the graph cannot be disturbed; the copy then pushes the pending edits into
  // its own store instead.
  if (!g->borrow.try_exclusive()) return false;
  struct Release {
    BindingObject<S>* g;
    ~Release() { g->borrow.release_exclusive(); }
  } release{g};
  if constexpr (requires(S& s) { s.flush_edge_attrs(order); }) {
    g->state->flush_edge_attrs(order);
  } else {
    g->state->flush_edge_attrs();
  }
  return true;
}

// A copy of `self` as a new object of `cls`: the source synced where it can be, then `build`
// (S& -> the new object's state) run under a shared borrow of it. `by_address`: the build copies
// every live edge dict (copy_common_state), which then takes the order the sync noted.
template <class S, class Build>
py::Ref synced_copy(PyObject* self, PyTypeObject* cls, Build&& build, bool by_address = false) {
  CellOrder order;
  const bool synced = sync_before_copy<S>(self, by_address ? &order : nullptr);
  auto state = with_shared_as<S>(self, [&](S& s) {
    // Nothing runs between the sync and the build: the store then says what the live dicts say,
    // and every cell the sync met holds the same dict (under the borrow, a cell can only fill).
    struct Mark {
      S& s;
      ~Mark() {
        s.store_has_edge_dicts = false;
        s.edge_dicts_by_address.reset();
      }
    } mark{s};
    s.store_has_edge_dicts = synced;
    s.edge_dicts_by_address = std::move(order);
    return build(s);
  });
  return new_binding_object(cls, std::move(state));
}

// The live edge dicts written since the last sync, pushed into `target` (a clone of the source's
// store: the same edges at the same positions); converted in full first.
template <class S, class Store>
void push_pending_edge_edits(S& s, Store& target) {
  s.drain_edge_attr_watch();
  if (s.store_has_edge_dicts || s.dirty_state() == S::DirtyState::Clean) return;
  s.write_edge_dicts_into(target);
}

// The full copy's node side: the source's display entries (one made for each node shown without
// one), and a plain copy of every live node dict, its contents written into `out`'s store (a clone
// of the source's) where they differ from the stored map.
template <class S>
void copy_node_mirrors(S& s, S& out_state) {
  S* out = &out_state;
  // The source's entries as they are and its lazy integer range (the copy holds the same nodes, so
  // the range shows the same integers there), then one entry for each other node shown without one.
  out->node_key_map = s.node_key_map;
  out->lazy_int_node_stop = s.lazy_int_node_stop;
  if (out->node_key_map.size() != s.inner.node_count()) {
    const auto& live = s.inner.node_table();
    // The identity prefix holds the decimal text of each slot (or a hole): below the lazy range's
    // stop too, every such node is shown by the range, and its name need not be read. The
    // multigraph's table names it identity_slots (a free slot there is the hole).
    static_assert(requires { live.identity_prefix(); } || requires { live.identity_slots(); },
                  "every node table knows its identity prefix");
    const std::uint64_t prefix = [&] {
      if constexpr (requires { live.identity_prefix(); })
        return live.identity_prefix();
      else
        return live.identity_slots();
    }();
    const std::uint64_t shown_by_range =
        std::min<std::uint64_t>(prefix, static_cast<std::uint64_t>(std::max<std::int64_t>(0, s.lazy_int_node_stop)));
    for (std::uint64_t slot = shown_by_range; slot < live.slot_count(); ++slot) {
      const auto key = live.is_live(slot) ? live.name_in_slot(slot) : std::nullopt;
      if (!key || s.is_lazy_int_key(*key) || out->node_key_map.count(*key) != 0) continue;
      out->node_key_map.emplace(*key, s.py_node_key(*key));
    }
  }
  // The canonical clone may have compacted: node dicts go by key. A dict that says what its stored
  // map says already is not converted (the clone holds that map).
  const auto& node_maps = s.inner.node_attr_maps();
  const auto& table = s.inner.node_table();
  for (const auto& [from, d] : s.node_dicts.held()) {
    const auto k = table.name_in_slot(from);
    if (!k) continue;
    if (from >= node_maps.size() || !attr_dict_matches_map(d.get(), node_maps[from]))
      out->inner.replace_node_attrs(*k, py_dict_to_attr_map(d.get()));
    if (auto slot = out->slot_of(*k)) out->node_dicts.put(*slot, plain_dict_copy(d.get()).get());
  }
}

// A full copy's state around `store` (a clone of the source's), the source's pending edge edits
// pushed into it by `push`, a plain copy of the graph attribute dict and the node side.
template <class S, class Store, class Push>
std::unique_ptr<S> copy_with_nodes(S& s, Store&& store, Push&& push) {
  auto out = std::make_unique<S>(qvx::runtime::RuntimePolicy(s.inner.mode()));
  out->inner = std::forward<Store>(store);
  push(out->inner);
  out->graph_attrs = plain_dict_copy(s.graph_attrs.get());
  copy_node_mirrors(s, *out);
  return out;
}

inline constexpr std::size_t kCopyAhead = 8;         // dicts whose tables are loaded ahead of their copy
inline constexpr std::size_t kCopyObjectAhead = 16;  // dicts whose objects are loaded ahead of their copy

// The full copy without row display overrides: the store with its rows in canonical order, every
// node shown by an entry of its own, new live dicts with the same items (the edge dicts of the
// copy's own class and watch), a new graph attribute dict. Edge positions are the source's.
template <class S>
std::unique_ptr<S> copy_common_state(S& s) {
  py::GcPause pause;  // one dict per live dict, none of them garbage
  auto out = copy_with_nodes(s, s.inner.clone_canonical(), [&](auto& store) { push_pending_edge_edits(s, store); });
  // An empty dict is left out: the copy makes the same one on first use (a data pass over an
  // attribute-free graph leaves a million of them). The copy's store says what the live dicts say
  // (synced or pushed above), so its map there is empty too. The dicts are made in the order the
  // source's lie in memory, each put at its own position (whose cell is loaded ahead).
  // Each source dict comes from the order itself (no source cell is read on the way): its object is
  // loaded some dicts ahead, its table (read from the object by then in cache) nearer. Copying an
  // exact dict runs no Python code; once another kind was copied (its own keys() may have run),
  // every later dict is read from its cell, and none is loaded ahead.
  // The sync before this copy may have noted that order already, reading each dict once on the
  // way. A cell filled since then holds a dict the copy's store answers for alike: its map says
  // what the source's store says, which the dict showed when it was handed out.
  const std::vector<AddressedCell> order = [&] {
    if (!s.edge_dicts_by_address) return filled_cells_by_address(s.edge_dicts);
    std::vector<AddressedCell> noted = std::move(*s.edge_dicts_by_address);
    s.edge_dicts_by_address.reset();
    return noted;
  }();
  out->edge_dicts.reserve(s.edge_dicts.extent());
  const std::size_t n = order.size();
  bool code_ran = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!code_ran) {
      if (i + kCopyObjectAhead < n) __builtin_prefetch(order[i + kCopyObjectAhead].object);
      if (i + kCopyAhead < n) prefetch_attr_dict_table(order[i + kCopyAhead].object);
    }
    if (i + kCopyAhead < n) out->edge_dicts.prefetch_cell(order[i + kCopyAhead].id);
    PyObject* d = code_ran ? s.edge_dicts.at(order[i].id) : order[i].object;
    if (d == nullptr) continue;
    code_ran = code_ran || !PyDict_CheckExact(d);
    py::Ref nd = new_edge_attr_dict(out->edge_attr_watch);
    if (PyDict_Update(nd.get(), d) < 0) py::throw_already_set();
    out->edge_dicts.put(order[i].id, nd.get());
  }
  return out;
}

// The verbatim copy's store, display objects and lazy integer range, with the source's own graph
// attribute dict; no node or edge mirror, no overrides.
template <class S>
std::unique_ptr<S> clone_common_structure(const S& s) {
  auto out = std::make_unique<S>(qvx::runtime::RuntimePolicy(s.inner.mode()));
  out->inner = s.inner.clone();
  out->node_key_map = s.node_key_map;
  out->lazy_int_node_stop = s.lazy_int_node_stop;
  out->graph_attrs = s.graph_attrs;
  return out;
}

// The verbatim copy's live dicts: plain copies at the same slots and positions (the clone keeps
// them), and the dirty state that goes with them.
template <class S>
void clone_common_dicts(S& s, S& out) {
  py::GcPause pause;  // one dict per live dict, none of them garbage
  out.node_dicts.fill_from(s.node_dicts, [](PyObject* d) { return plain_dict_copy(d); });
  out.edge_dicts.fill_from(
      s.edge_dicts, [](PyObject* d) { return plain_dict_copy(d); },
      [&](std::size_t i) { prefetch_dict_pass([&](std::size_t j) { return s.edge_dicts.at(j); }, i, s.edge_dicts.extent()); });
  s.drain_edge_attr_watch();
  // The copy's edge dicts are plain and unwatched: later writes to them are seen only when the whole
  // mirror counts as dirty.
  if (s.edges_dirty.load(std::memory_order_acquire) || !out.edge_dicts.empty())
    out.mark_mirror_dirty();
  else
    out.edges_dirty.store(false, std::memory_order_release);
}

// The caches every class stamps over the old contents, dropped before a graph takes contents built
// apart; the write log emptied and the dirty flag lowered (the new contents bring their own).
template <class S>
void reset_common_caches(S& s) {
  {
    std::lock_guard<std::mutex> lk(s.node_keys_tuple_lock);
    s.node_keys_tuple.reset();
  }
  {
    std::lock_guard<std::mutex> lk(s.node_data_mirror_lock);
    s.node_data_mirror.reset();
  }
  {
    std::lock_guard<std::mutex> lk(s.dirty_lock);
    s.edges_dirty.store(false, std::memory_order_release);
    s.edge_dicts.marks().make_present();
  }
  if (s.edge_attr_watch.get() != nullptr) s.edge_attr_watch.take_locked_slot();
  s.revision_cache.clear();
}

}  // namespace copies

}  // namespace qvx::python
