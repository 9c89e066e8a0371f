#pragma once
// Dirty tracking and attribute sync of the multigraph classes, written once over the state type.
// Their live edge dicts are kept by edge record, so the edges written since the last sync are noted
// by record too: marking one edge is one set insert, the whole-mirror state is the shared state's
// (`mark_mirror_dirty`), and a clean graph syncs with one drain of its watch. A sync converts every
// dict it writes before the store changes, so a failing conversion leaves every stored map as it
// was.
//
// Beside what multi_keys.hpp asks of it, a state S provides `dirty_edges` (a KeyedDirtyEdges of its
// pair kind), `keydicts`, the shared dirty protocol and a store with
// `replace_edge_attrs(u, v, k, map)`.

#include <Python.h>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/common/multi_keys.hpp"
#include "python/convert/attr_match.hpp"
#include "python/convert/dict_tags.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

template <bool Ordered>
struct KeyedDirtyEdges {
  // Guarded by the state's dirty_lock; meaningful while the shared marks are present.
  MultiEdgeRecordSet records;
};

// Notes the edge u -> v (or {u, v}) under internal key k as written through its live dict.
template <class S>
void mark_keyed_record_dirty(S& s, const MultiEdgeRecord& rec) {
  {
    std::lock_guard<std::mutex> lk(s.dirty_lock);
    bool fresh = false;
    const bool one_by_one = s.note_keyed_dirt_locked(fresh);
    if (fresh) s.dirty_edges.records.clear();
    if (one_by_one && rec.a != kAbsentRecordSlot) s.dirty_edges.records.insert(rec);
  }
  // Lists of attribute values kept between calls may now be behind the edge's dict.
  s.forget_edge_value_caches();
}

template <class S>
void mark_keyed_edge_dirty(S& s, std::string_view u, std::string_view v, std::uint64_t k) {
  mark_keyed_record_dirty(s, s.keys.record(u, v, k));
}

// The watch's log taken out: every live edge dict it names is noted as written.
template <class S>
void drain_keyed_edge_watch(S& s) {
  if (s.edge_attr_watch.get() == nullptr) return;
  const std::unordered_set<std::uintptr_t> noted = s.edge_attr_watch.take_locked_slot();
  if (noted.empty() || s.keys.edge_py_attrs.empty()) return;
  std::vector<MultiEdgeRecord> written;
  for (const auto& [rec, d] : s.keys.edge_py_attrs)
    if (noted.count(reinterpret_cast<std::uintptr_t>(d.get())) != 0) written.push_back(rec);
  for (const MultiEdgeRecord& rec : written) mark_keyed_record_dirty(s, rec);
}

namespace multi_dirty_detail {

// Whether every live dict reports its writes to this graph's own watch and no key dictionary is
// out, through which a dict could be replaced unseen.
template <class S>
bool writes_all_seen(const S& s) {
  if (live_keydicts_any(s.keydicts)) return false;
  if (s.keys.edge_py_attrs.empty()) return true;
  PyObject* watch = s.edge_attr_watch.get();
  if (watch == nullptr) return false;
  for (const auto& [_, d] : s.keys.edge_py_attrs) {
    py::Ref w = py::Ref::steal(PyObject_GetAttrString(d.get(), "_qvx_watch"));
    if (!w) PyErr_Clear();
    if (w.get() != watch) return false;
  }
  return true;
}

// The dicts of `held` whose stored maps say what they say already, dropped without running Python
// code (the rest keep their order). The records lie in another order than the store's, so each
// step is loaded some records ahead: the pair's index bucket, then its entry, then the map's body
// and the dict.
// `matched(i)` runs for each dict found matching, `i` its place in `held` as given.
template <class Store, class Matched>
void drop_matching_dicts(const Store& store, std::vector<std::pair<MultiEdgeRecord, py::Ref>>& held,
                         Matched&& matched) {
  const auto& edges = store.edge_store();
  const std::size_t n = held.size();
  constexpr std::size_t kAhead = 8, kNone = ~std::size_t{0};
  std::vector<std::size_t> pos(n, kNone);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      const MultiEdgeRecord& r = held[i + kAhead].first;
      edges.prefetch(edges.hash_of({r.a, r.b}));
    }
    const MultiEdgeRecord& r = held[i].first;
    if (auto p = edges.index_of({r.a, r.b})) pos[i] = *p;
  }
  // One pass in three stages: the entry of step i + 2 * kAhead loaded, the map of step i + kAhead
  // found in its (loaded) entry and its body loaded, step i matched.
  std::vector<const qvx::runtime::AttrMap*> stored(n, nullptr);
  const auto find_map = [&](std::size_t j) {
    if (pos[j] == kNone) return;
    stored[j] = edges.at_position(pos[j]).second.get(held[j].first.key);
    if (stored[j] != nullptr) stored[j]->prefetch_body();
  };
  for (std::size_t j = 0; j < kAhead && j < n; ++j) find_map(j);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n && pos[i + 2 * kAhead] != kNone) __builtin_prefetch(&edges.at_position(pos[i + 2 * kAhead]));
    if (i + kAhead < n) find_map(i + kAhead);
    prefetch_dict_pass([&](std::size_t j) { return held[j].second.get(); }, i, n);
    if (stored[i] != nullptr && attr_dict_matches_map(held[i].second.get(), *stored[i])) {
      matched(i);
      continue;
    }
    if (kept != i) held[kept] = std::move(held[i]);
    ++kept;
  }
  held.erase(held.begin() + static_cast<std::ptrdiff_t>(kept), held.end());
}

template <class Store>
void drop_matching_dicts(const Store& store, std::vector<std::pair<MultiEdgeRecord, py::Ref>>& held) {
  drop_matching_dicts(store, held, [](std::size_t) {});
}

// The whole mirror's dicts held, but those an earlier sync found matching and not written since
// (known by their tags alone, so they are neither held nor read); `place` gets each held dict's
// entry in the mirror's order, which the tags follow.
template <class S>
void hold_untagged_dicts(S& s, std::vector<std::pair<MultiEdgeRecord, py::Ref>>& held, std::vector<std::size_t>& place) {
  VerifiedDictTags& tags = s.edge_dict_tags;
  const auto& mirror = s.keys.edge_py_attrs;
  const std::size_t n = mirror.size();
  const std::uint64_t revision = s.inner.revision();
  const bool tagged = tags.hold_at(revision);
  tags.begin(n, revision);
  constexpr std::size_t kTag = 16;
  const auto* entries = mirror.begin();
  for (std::size_t i = 0; i < n; ++i) {
    if (tagged && i + kTag < n) __builtin_prefetch(entries[i + kTag].second.get());
    PyObject* d = entries[i].second.get();
    if (tagged && tags.verified(i, dict_state_tag(d))) continue;
    tags.record(i, 0);
    held.emplace_back(entries[i].first, py::Ref::borrow(d));
    place.push_back(i);
  }
}

}  // namespace multi_dirty_detail

// The edge half of a sync: the live dicts to write, held, with their converted maps.
struct PreparedKeyedFlush {
  bool needed = false;  // the graph was dirty
  std::vector<std::pair<MultiEdgeRecord, py::Ref>> held;
  std::vector<qvx::runtime::AttrMap> maps;
};

// Drains the watch and, while the graph is dirty, converts the live dicts of the noted edges (all
// of them when the whole mirror is dirty) but those whose stored maps say what they say already.
// Converting runs Python code: every dict is held, and nothing is written.
template <class S>
PreparedKeyedFlush prepare_keyed_flush(S& s) {
  PreparedKeyedFlush p;
  drain_keyed_edge_watch(s);
  if (!s.edges_dirty.load(std::memory_order_acquire)) return p;
  p.needed = true;
  bool whole = false;
  std::vector<std::size_t> place;  // of each held dict in the mirror, when the whole mirror is held
  {
    std::lock_guard<std::mutex> lk(s.dirty_lock);
    if (s.edge_dicts.marks().present()) {
      for (const MultiEdgeRecord& rec : s.dirty_edges.records)
        if (PyObject* d = s.keys.find_record(s.keys.edge_py_attrs, rec))
          p.held.emplace_back(rec, py::Ref::borrow(d));
    } else {
      multi_dirty_detail::hold_untagged_dicts(s, p.held, place);
      whole = true;
    }
  }
  if (whole)
    multi_dirty_detail::drop_matching_dicts(s.inner, p.held, [&](std::size_t j) {
      s.edge_dict_tags.record(place[j], dict_state_tag(p.held[j].second.get()));
    });
  else
    multi_dirty_detail::drop_matching_dicts(s.inner, p.held);
  p.maps.reserve(p.held.size());
  for (const auto& [rec, d] : p.held) p.maps.push_back(py_dict_to_attr_map(d.get()));
  return p;
}

// Writes what prepare_keyed_flush converted; the graph is clean afterwards when every write can be
// seen.
template <class S>
void commit_keyed_flush(S& s, PreparedKeyedFlush&& p) {
  if (!p.needed) return;
  const bool tags_hold = s.edge_dict_tags.hold_at(s.inner.revision());
  for (std::size_t i = 0; i < p.held.size(); ++i) {
    const MultiEdgeRecord& rec = p.held[i].first;
    // The graph is borrowed, so converting cannot have replaced a dict; one that was is skipped.
    if (s.keys.find_record(s.keys.edge_py_attrs, rec) == p.held[i].second.get())
      s.inner.replace_edge_attrs_slots(rec.a, rec.b, rec.key, std::move(p.maps[i]));
  }
  // Those writes touched only dicts left unrecorded.
  if (tags_hold) s.edge_dict_tags.restamp(s.inner.revision());
  ++s.edge_flush_count;
  if (!multi_dirty_detail::writes_all_seen(s)) return;
  MultiEdgeRecordSet done;
  {
    std::lock_guard<std::mutex> lk(s.dirty_lock);
    done.swap(s.dirty_edges.records);
    s.edges_dirty.store(false, std::memory_order_release);
  }
}

// Every native reader of edge attributes calls this first (through the graph's sync methods).
// Exclusive access.
template <class S>
void flush_keyed_edge_attrs(S& s) {
  commit_keyed_flush(s, prepare_keyed_flush(s));
}

// Nodes and edges together: every dict of either kind is converted before the first write, so a
// failing conversion leaves the whole store as it was.
template <class S>
void sync_keyed_attrs(S& s) {
  auto nodes = s.prepare_node_attrs();
  PreparedKeyedFlush edges = prepare_keyed_flush(s);
  // Node maps are no edge's: the edge tags hold over their writes.
  const bool tags_hold = s.edge_dict_tags.hold_at(s.inner.revision());
  s.commit_node_attrs(std::move(nodes));
  if (tags_hold) s.edge_dict_tags.restamp(s.inner.revision());
  commit_keyed_flush(s, std::move(edges));
}

}  // namespace qvx::python
