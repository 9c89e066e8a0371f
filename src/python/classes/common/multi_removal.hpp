#pragma once
// Removal and clearing of the multigraph classes, written once over the state type. The shared
// wrappers of binding_removal.hpp serve remove_node, remove_nodes_from, clear and clear_edges: a
// multigraph class defines `remove_doomed`, `clear_impl` and `clear_edges_impl` for its own state
// (one-line calls of the templates below), which argument lookup prefers over the simple-graph
// templates. remove_edge and remove_edges_from take keys and have wrappers of their own here.
//
// Every removal changes the store first and moves `edges_seq` (which also makes get_edge_data's index
// cache stale) as soon as the store changed, then brings the keyed mirrors, the key dictionaries and the
// row display overrides in line: a purge step that raises cannot leave a cache that hands out the
// dict of an edge that is gone.
//
// Beside what multi_keys.hpp asks of it, a state S provides `keydicts`, its row display overrides
// (`adj_py_keys` for unordered pairs, `succ_py_keys` and `pred_py_keys` for ordered ones),
// `replace_contents(policy)` (and, if it keeps one, `edge_data_index_cache`); its store offers `remove_edge(u, v,
// key)`, `remove_node`, `remove_nodes_from`, `has_edge` and `clear_edges`, and the rows the incident walk
// below reads (`adjacency_iter` for unordered pairs, `succ_rows` and `pred_rows` by slot for ordered ones).

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_set>

#include "python/classes/common/binding_removal.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_removal {

// The texts a key dictionary (and a keyed record) of the pair is kept under.
template <class S>
std::pair<std::string_view, std::string_view> pair_order(std::string_view u, std::string_view v) {
  if constexpr (S::kOrderedPairs)
    return {u, v};
  else
    return undirected_pair_order(u, v);
}

// get_edge_data's index cache lets its dicts go once the counters moved (called right after).
template <class S>
void drop_index_cache(S& s) {
  if constexpr (requires { s.edge_data_index_cache; }) s.edge_data_index_cache.sync(s.nodes_seq, s.edges_seq);
}

// ---- what differs between ordered and unordered pairs ----

// The keys of the row display overrides a pair that loses its last key drops, made before the store
// changes (their texts are copies).
struct PairRowCellKeys {
  KeyPair forward, backward;
};

// Whether any row display override is held.
template <class S>
bool row_cells_held(const S& s) noexcept {
  if constexpr (S::kOrderedPairs)
    return !s.succ_py_keys.empty() || !s.pred_py_keys.empty();
  else
    return !s.adj_py_keys.empty();
}

template <class S>
std::optional<PairRowCellKeys> pair_row_cell_keys(const S& s, const std::string& ku, const std::string& kv) {
  if (!row_cells_held(s)) return std::nullopt;
  return PairRowCellKeys{KeyPair(ku, kv), KeyPair(kv, ku)};
}

// The row display overrides of a pair that lost its last key go into `gone` (with room for two).
template <class S>
void take_pair_row_cells(S& s, const PairRowCellKeys& keys, std::vector<py::Ref>& gone) {
  if constexpr (S::kOrderedPairs) {
    if (!s.succ_py_keys.empty()) gone.push_back(removal::take_pair_entry(s.succ_py_keys, keys.forward));
    if (!s.pred_py_keys.empty()) gone.push_back(removal::take_pair_entry(s.pred_py_keys, keys.backward));
  } else if (!s.adj_py_keys.empty()) {
    gone.push_back(removal::take_pair_entry(s.adj_py_keys, keys.forward));
    gone.push_back(removal::take_pair_entry(s.adj_py_keys, keys.backward));
  }
}

template <class S>
void release_row_cells(S& s) {
  if constexpr (S::kOrderedPairs) {
    release_all(s.succ_py_keys);
    release_all(s.pred_py_keys);
  } else {
    release_all(s.adj_py_keys);
  }
}

// Calls f(u, v, key) for every keyed edge at node `d` (a live node) as its record names it: with
// ordered pairs the successor row's edges (d, w), then the predecessor row's (p, d), a self-loop in
// both; with unordered pairs the row's edges (d, w). Returns the number of row entries walked.
template <class S, class F>
std::size_t for_each_incident_key(const S& s, const std::string& d, F&& f) {
  if constexpr (S::kOrderedPairs) {
    const auto& table = s.inner.node_table();
    const auto slot = table.slot_of(d);
    if (!slot) return 0;
    std::size_t walked = 0;
    for (int side = 0; side < 2; ++side) {
      const auto& row = side == 0 ? s.inner.succ_rows()[*slot] : s.inner.pred_rows()[*slot];
      walked += row.size();
      for (const auto& [t, keys] : row) {
        const std::optional<std::string_view> w = table.name_in_slot(t);
        if (!w) qvx::internal_failure("a row names a live node");
        keys.for_each([&](std::uint64_t k) { side == 0 ? f(std::string_view(d), *w, k) : f(*w, std::string_view(d), k); });
      }
    }
    return walked;
  } else {
    auto row = s.inner.adjacency_iter(d);
    if (!row) return 0;
    for (const auto& [slot, keys] : *row) {
      const std::optional<std::string_view> w = row->name_of(slot);
      if (!w) qvx::internal_failure("a row names a live node");
      keys.for_each([&](std::uint64_t k) { f(std::string_view(d), *w, k); });
    }
    return row->row->size();
  }
}

// The number of row entries at node `d`, as for_each_incident_key would walk them.
template <class S>
std::size_t incident_row_size(const S& s, const std::string& d) {
  if constexpr (S::kOrderedPairs) {
    const auto slot = s.inner.node_table().slot_of(d);
    return slot ? s.inner.succ_rows()[*slot].size() + s.inner.pred_rows()[*slot].size() : 0;
  } else {
    auto row = s.inner.adjacency_iter(d);
    return row ? row->row->size() : 0;
  }
}

// Whether an edge tuple's key of None names no key (the pair's last edge) rather than the key None.
template <class S>
constexpr bool none_key_is_keyless() {
  if constexpr (requires { S::kNoneEdgeKeyIsKeyless; })
    return S::kNoneEdgeKeyIsKeyless;
  else
    return false;
}

// The edge a removal names: the endpoints' key texts and its internal key (none: no such edge).
struct LocatedEdge {
  std::string ku, kv;
  std::optional<std::uint64_t> key;
};

// The internal key of the pair's edge that `key` names, without a key the pair's last key (the pair
// has edges); errors of the key's resolution propagate.
template <class S>
std::optional<std::uint64_t> locate_key(const S& s, const LocatedEdge& e, PyObject* key) {
  if (key != nullptr) return resolve_edge_key(s, e.ku, e.kv, key);
  const std::vector<std::uint64_t> ks = s.pair_keys(e.ku, e.kv);
  if (ks.empty()) return std::nullopt;
  return ks.back();
}

// Finds the edge (u, v, key). The key is resolved only when the pair has edges; errors of key texts
// and of the key's resolution propagate.
template <class S>
LocatedEdge locate_edge(const S& s, PyObject* u, PyObject* v, PyObject* key) {
  LocatedEdge e{node_key_to_string(u), node_key_to_string(v), std::nullopt};
  if (s.inner.has_edge(e.ku, e.kv)) e.key = locate_key(s, e, key);
  return e;
}

// Takes one record's entries out of both keyed mirrors into `gone` (the objects go when it goes;
// with room made for two, nothing here allocates).
template <class S>
void take_edge_mirrors(S& s, std::string_view u, std::string_view v, std::uint64_t k, std::vector<py::Ref>& gone) {
  for (MultiEdgeRefMap* m : {&s.keys.edge_py_attrs, &s.keys.edge_py_keys}) {
    if (m->empty()) continue;
    auto it = m->find(s.keys.record(u, v, k));
    if (it == m->end()) continue;
    gone.push_back(std::move(it->second));
    m->erase(it);
  }
}

// A registered key dictionary's entry for an edge's shown key, taken out before the edge goes (the
// key's hash and comparisons are a caller's code and may raise: the removal is then refused with
// nothing changed), with its hash and value kept to put it back should the store's removal fail.
struct KeydictEntry {
  py::Ref dict;
  Py_hash_t hash = -1;
  py::Ref value;
};

inline KeydictEntry take_keydict_entry(const LiveKeydictRegistry& reg, std::string_view lo, std::string_view hi,
                                       PyObject* shown) {
  py::Ref kd = live_keydict_get(reg, lo, hi);
  if (!kd) return {};
  const Py_hash_t hash = PyObject_Hash(shown);
  if (hash == -1) py::throw_already_set();
#if PY_VERSION_HEX < 0x030D0000
  PyObject* found = _PyDict_GetItem_KnownHash(kd.get(), shown, hash);
#else
  PyObject* found = PyDict_GetItemWithError(kd.get(), shown);
#endif
  if (found == nullptr) {
    if (PyErr_Occurred()) py::throw_already_set();
    return {};
  }
  py::Ref value = py::Ref::borrow(found);
#if PY_VERSION_HEX < 0x030D0000
  if (_PyDict_DelItem_KnownHash(kd.get(), shown, hash) < 0) py::throw_already_set();
#else
  if (PyDict_DelItem(kd.get(), shown) < 0) py::throw_already_set();
#endif
  return {std::move(kd), hash, std::move(value)};
}

// Puts a taken entry back; whether it went back (no error left set either way).
inline bool restore_keydict_entry(const KeydictEntry& entry, PyObject* shown) noexcept {
#if PY_VERSION_HEX < 0x030D0000
  const int rc = _PyDict_SetItem_KnownHash(entry.dict.get(), shown, entry.value.get(), entry.hash);
#else
  const int rc = PyDict_SetItem(entry.dict.get(), shown, entry.value.get());
#endif
  if (rc == 0) return true;
  PyErr_Clear();
  return false;
}

// Erases every keyed-mirror entry for which `doomed(record)` holds; whether one went.
template <class Pred>
bool purge_records(MultiEdgeRefMap& m, std::vector<py::Ref>& gone, Pred&& doomed) {
  bool any = false;
  for (auto it = m.begin(); it != m.end();) {
    if (doomed(it->first)) {
      gone.push_back(std::move(it->second));
      it = m.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  return any;
}

// Removes a located edge. Every step that can fail (a caller's key, memory) comes before the store
// changes: the room of the list the dropped objects go to, the texts of the row overrides, and last
// the key's entry in the pair's key dictionary (taken out, put back if the store's removal fails).
// The store's removal is whole or nothing; then the counters move and the mirrors follow without
// allocating or running a key's code: a pair that lost its last key has its key dictionary emptied
// and detached and its row display overrides and keyed records dropped.
template <class S>
void remove_located(S& s, const LocatedEdge& e, PyObject* u, PyObject* v) {
  const std::uint64_t k = *e.key;
  const bool mirrored = !s.keys.edge_py_attrs.empty() || !s.keys.edge_py_keys.empty();
  const bool keydicts = !live_keydicts_empty(s.keydicts);
  // Where no mirror, key dictionary or row override is held, the store alone knows the edge: its
  // removal is whole or nothing and nothing after it can fail, so the pair's count, the shown key
  // and the list of dropped objects are not needed.
  if (!mirrored && !keydicts && !row_cells_held(s)) {
    if (!s.inner.remove_edge(e.ku, e.kv, k)) removal::raise_missing_edge(u, v);
    s.note_edge_mutation();
    drop_index_cache(s);
    return;
  }
  // Only a registered key dictionary is asked for the shown key.
  const py::Ref shown = keydicts ? s.keys.display_key(e.ku, e.kv, k) : py::Ref{};
  std::vector<std::uint64_t> pair_keys;
  if (mirrored && !s.keys.has_remapped_int_key) pair_keys = s.pair_keys(e.ku, e.kv);
  const std::uint64_t pair_count = s.inner.pair_key_count(e.ku, e.kv);
  const bool pair_stays = pair_count > 1;
  const auto [lo, hi] = pair_order<S>(e.ku, e.kv);
  std::optional<PairRowCellKeys> cells;
  if (!pair_stays) cells = pair_row_cell_keys(s, e.ku, e.kv);
  std::vector<py::Ref> gone;
  // The edge's two mirror entries, the pair's two row overrides and the records of its other keys.
  gone.reserve(mirrored ? 4 + (pair_stays ? 0 : 2 * pair_count) : 2);
  const MultiEdgeRecord pair = s.keys.has_remapped_int_key ? s.keys.record(e.ku, e.kv, 0) : MultiEdgeRecord{};
  // The last step that may raise: the key dictionary's entry goes first.
  const KeydictEntry entry =
      pair_stays && keydicts ? take_keydict_entry(s.keydicts, lo, hi, shown.get()) : KeydictEntry{};

  bool removed;
  try {
    removed = s.inner.remove_edge(e.ku, e.kv, k);
  } catch (...) {
    // The store is as it was: so is the dictionary, or (should the entry not go back) it leaves the
    // graph emptied rather than miss an edge that is there.
    if (entry.dict && !restore_keydict_entry(entry, shown.get())) live_keydict_clear_pair(s.keydicts, lo, hi);
    throw;
  }
  if (!removed) {
    if (entry.dict && !restore_keydict_entry(entry, shown.get())) live_keydict_clear_pair(s.keydicts, lo, hi);
    removal::raise_missing_edge(u, v);
  }
  s.note_edge_mutation();
  drop_index_cache(s);
  take_edge_mirrors(s, e.ku, e.kv, k, gone);
  if (pair_stays) return;
  live_keydict_clear_pair(s.keydicts, lo, hi);
  if (cells) take_pair_row_cells(s, *cells, gone);
  if (!mirrored) return;
  if (s.keys.has_remapped_int_key) {
    for (MultiEdgeRefMap* m : {&s.keys.edge_py_attrs, &s.keys.edge_py_keys})
      purge_records(*m, gone, [&](const MultiEdgeRecord& r) { return r.a == pair.a && r.b == pair.b; });
  } else {
    for (std::uint64_t x : pair_keys) take_edge_mirrors(s, e.ku, e.kv, x, gone);
  }
}

template <class S>
void remove_edge_impl(S& s, PyObject* u, PyObject* v, PyObject* key) {
  const LocatedEdge e = locate_edge(s, u, v, key);
  if (!e.key) removal::raise_missing_edge(u, v);
  remove_located(s, e, u, v);
}

// Each (u, v) or (u, v, key, ...) tuple's edge goes as it comes. An item that is no tuple of two or
// more, or whose endpoints have no key text, ends the call with the removals made so far kept; once
// its pair has edges, what the removal raises (a key whose text fails, a key dictionary's lookup) is
// dropped like a key that names no edge, and the next item follows. `edges_seq` moves once more at
// the end whatever happens.
template <class S>
void remove_edges_from_impl(S& s, PyObject* ebunch) {
  py::Ref it = py::checked(PyObject_GetIter(ebunch));
  struct NoteOnExit {
    S& s;
    ~NoteOnExit() {
      s.note_edge_mutation();
      drop_index_cache(s);
    }
  } note{s};
  py::for_each_item(it.get(), [&](PyObject* item) {
    if (!PyTuple_Check(item)) py::raise_type_error("each edge must be a tuple");
    PyObject* u = PyTuple_GetItem(item, 0);
    PyObject* v = u != nullptr ? PyTuple_GetItem(item, 1) : nullptr;
    if (v == nullptr) py::throw_already_set();  // the tuple's IndexError
    PyObject* key = PyTuple_GET_SIZE(item) >= 3 ? PyTuple_GET_ITEM(item, 2) : nullptr;
    if (none_key_is_keyless<S>() && key == Py_None) key = nullptr;
    LocatedEdge e{node_key_to_string(u), node_key_to_string(v), std::nullopt};
    if (!s.inner.has_edge(e.ku, e.kv)) return;
    try {
      e.key = locate_key(s, e, key);
      if (e.key) remove_located(s, e, u, v);
    } catch (const py::ErrorAlreadySet&) {
      PyErr_Clear();
    } catch (const qvx::Error& err) {
      if (err.kind() == qvx::ErrorKind::Internal) throw;
    }
  });
}

// Whether one scan of each keyed mirror is cheaper than walking the doomed nodes' rows: when the
// doomed nodes are more than a quarter of the graph, or their rows hold more neighbours than the
// mirrors hold entries.
template <class S>
bool purge_by_scan(const S& s, const DoomedKeys& doomed) {
  if (4 * doomed.order.size() > s.inner.node_count()) return true;
  const std::size_t mirrored = s.keys.edge_py_attrs.size() + s.keys.edge_py_keys.size();
  std::size_t walk = 0;
  for (const std::string& d : doomed.order) {
    walk += incident_row_size(s, d);
    if (walk > mirrored) return true;
  }
  return false;
}

// The row display overrides naming a doomed node, found before the store changes (no override is
// added meanwhile, so the positions stay good): those of succ_py_keys (or adj_py_keys), then of
// pred_py_keys.
struct DoomedRowCells {
  std::vector<PairRefMap::iterator> first, second;
  std::size_t size() const noexcept { return first.size() + second.size(); }
};

template <class S>
DoomedRowCells doomed_row_cells(S& s, const DoomedKeys& doomed) {
  DoomedRowCells out;
  auto scan = [&](PairRefMap& m, std::vector<PairRefMap::iterator>& into) {
    for (auto it = m.begin(); it != m.end(); ++it)
      if (doomed.contains(it->first.first) || doomed.contains(it->first.second)) into.push_back(it);
  };
  if constexpr (S::kOrderedPairs) {
    scan(s.succ_py_keys, out.first);
    scan(s.pred_py_keys, out.second);
  } else {
    scan(s.adj_py_keys, out.first);
  }
  return out;
}

// Lets the found overrides go into `gone`, which has room for them.
template <class S>
void take_row_cells(S& s, const DoomedRowCells& cells, std::vector<py::Ref>& gone) noexcept {
  auto take = [&](PairRefMap& m, const std::vector<PairRefMap::iterator>& its) {
    for (PairRefMap::iterator it : its) {
      gone.push_back(std::move(it->second));
      m.erase(it);
    }
  };
  if constexpr (S::kOrderedPairs) {
    take(s.succ_py_keys, cells.first);
    take(s.pred_py_keys, cells.second);
  } else {
    take(s.adj_py_keys, cells.first);
  }
}

// The doomed nodes leave in one store pass (a single node by the store's own node removal, which
// does not recount the edges). What the mirrors drop is found first (the keyed records by walking
// the doomed nodes' rows, or by one scan of each mirror when that is cheaper, purge_by_scan; the
// key dictionaries, the row overrides, the display objects), with room for what leaves them: memory
// running out there, or in the store's removal (whole or nothing), leaves graph and mirrors as they
// were. Once the store let the nodes go the mirrors follow without allocating.
template <class S>
void remove_doomed(S& s, const DoomedKeys& doomed) {
  if (doomed.order.empty()) {
    s.note_node_mutation();
    return;
  }
  std::vector<LiveKeydictPair> keydict_pairs;
  if (!live_keydicts_empty(s.keydicts))
    for (const std::string& d : doomed.order) live_keydict_pairs_at(s.keydicts, d, keydict_pairs);
  std::vector<MultiEdgeRecord> records;  // the keyed records naming a doomed node
  bool purged = false;
  if (!s.keys.edge_py_attrs.empty() || !s.keys.edge_py_keys.empty()) {
    if (purge_by_scan(s, doomed)) {
      std::unordered_set<std::uint64_t> slots;
      for (const std::string& d : doomed.order)
        if (std::optional<std::uint64_t> x = s.keys.slot_of(d)) slots.insert(*x);
      for (const MultiEdgeRefMap* m : {&s.keys.edge_py_attrs, &s.keys.edge_py_keys})
        for (const auto& [r, x] : *m)
          if (slots.count(r.a) != 0 || slots.count(r.b) != 0) records.push_back(r);
      purged = !records.empty();
    } else {
      for (const std::string& d : doomed.order)
        for_each_incident_key(s, d, [&](std::string_view a, std::string_view b, std::uint64_t k) {
          purged = true;
          const MultiEdgeRecord r = s.keys.record(a, b, k);
          if (s.keys.find_record(s.keys.edge_py_attrs, r) || s.keys.find_record(s.keys.edge_py_keys, r))
            records.push_back(r);
        });
    }
  }
  const DoomedRowCells cells = doomed_row_cells(s, doomed);
  std::vector<py::Ref> displays;
  displays.reserve(doomed.order.size());
  for (const std::string& d : doomed.order) displays.push_back(s.py_node_key(d));
  std::vector<PyObject*> objs;
  objs.reserve(displays.size());
  for (const py::Ref& x : displays) objs.push_back(x.get());
  std::vector<py::Ref> gone;
  gone.reserve(2 * records.size() + cells.size() + doomed.order.size());
  s.node_key_map.own_for_erase();
  const std::uint64_t renumbered = s.slot_renumbers;
  const std::uint64_t e0 = s.inner.edge_count();

  if (doomed.order.size() == 1) {
    s.inner.remove_node(doomed.order.front());
  } else {
    std::vector<std::string_view> names(doomed.order.begin(), doomed.order.end());
    s.inner.remove_nodes_from(names);
  }
  // A compaction renamed the records and dropped those naming a removed node already.
  if (s.slot_renumbers == renumbered) {
    for (const MultiEdgeRecord& r : records)
      for (MultiEdgeRefMap* m : {&s.keys.edge_py_attrs, &s.keys.edge_py_keys}) {
        auto it = m->find(r);
        if (it == m->end()) continue;
        gone.push_back(std::move(it->second));
        m->erase(it);
      }
  }
  take_row_cells(s, cells, gone);
  s.unmirror_node_keys(objs.data(), objs.size());
  for (const std::string& d : doomed.order) {
    auto it = s.node_key_map.find(d);
    if (it == s.node_key_map.end()) continue;
    gone.push_back(std::move(it->second));
    s.node_key_map.erase(it);
  }
  live_keydicts_drop_pairs(s.keydicts, keydict_pairs);
  s.note_node_mutation();
  if (s.inner.edge_count() < e0 || purged) s.note_edge_mutation();
  drop_index_cache(s);
}

// The live dicts and display keys of the removed edges leave with them: a copy or sync of the
// edgeless graph must not convert what they hold.
template <class S>
void clear_edges_impl(S& s) {
  s.inner.clear_edges();
  detach_live_keydicts(s.keydicts);
  MultiEdgeRefMap attrs, keys;
  attrs.swap(s.keys.edge_py_attrs);
  keys.swap(s.keys.edge_py_keys);
  release_row_cells(s);
  s.note_edge_mutation();
  drop_index_cache(s);
  // The dicts go once the state is consistent: a finalizer may reach the graph.
}

template <class S>
void clear_impl(S& s) {
  s.replace_contents(s.inner.runtime_policy().clone());
}

// ---- the Python methods ----

template <class S>
PyObject* remove_edge(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("remove_edge"), {{"u", true}, {"v", true}, {"key"}});
  return py::guarded_object([&] {
    py::Bound<3> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* key = a.has(2) && a[2] != Py_None ? a[2] : nullptr;
    with_exclusive_as<S>(self, [&](S& s) { multi_removal::remove_edge_impl(s, a[0], a[1], key); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* remove_edges_from(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("remove_edges_from"), {{"ebunch", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { multi_removal::remove_edges_from_impl(s, a[0]); });
    Py_RETURN_NONE;
  });
}

}  // namespace qvx::python::multi_removal
