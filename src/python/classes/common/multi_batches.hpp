#pragma once
// Whole-list edge adders of the multigraph classes, written once over the state type: every item
// is read and checked first (endpoints staged against the display map, keys chosen as a keyless or
// keyed add_edge would choose them), then the nodes and keyed edges go to the store in one call with
// one summary record. Anything the per-item path would do differently (a display conflict, a row
// cell or key dictionary to update, values that keep their identity only in a live dict, a key text
// read two ways) declines with the graph untouched, and the per-item path then owns the list.
//
// Beside what multi_insert.hpp asks of it, a state S provides `row_overrides_empty()`; its store
// offers `edge_keys_or_empty(u, v)` and `extend_keyed_edges_by_index_unrecorded(new names, items)`.

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "classes/multi_node_table.hpp"
#include "classes/node_table.hpp"
#include "python/classes/common/batch_stage.hpp"
#include "python/classes/common/edge_batches_impl.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/edge_keys.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/heap_release.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::python {

// What a multigraph batch takes and how it commits.
struct MultiBatchForm {
  // What an item's third (and fourth) element may be besides the plain pair (u, v).
  enum class Extra : std::uint8_t {
    None,          // (u, v) only
    CtorRows,      // (u, v, str key), (u, v, data), (u, v, str key, data); a repeated keyed edge merges
    Data,          // (u, v, data)
    IntKeyedData,  // (u, v, int key, data) only, the keys taken as given
    StrKey,        // (u, v, str key) only
    AnyKey,        // (u, v, key) only, any hashable key shown as given
    AnyKeyData,    // (u, v, key, data) only, any hashable key shown as given
  };
  enum class Commit : std::uint8_t {
    Keyed,           // one keyed insert by index, "extend_keyed_edges_with_attrs_unrecorded"
    FreshIndex,      // a fresh store built by index, "extend_fresh_index_keyed_edges_with_attrs_unrecorded"
  };
  Extra extra = Extra::None;
  Commit commit = Commit::Keyed;
  // Endpoints must be exact 64-bit ints.
  bool ints_only = false;
  // Every item carries its third element (no plain pair).
  bool triples_only = false;
  // The graph must have no node, edge, display entry or live dict.
  bool fresh = false;
  // The graph must have no edge.
  bool edgeless = false;
  // Every endpoint must be a node the graph shows by an entry of its display map already.
  bool existing_nodes_only = false;
  // Items without data of their own hold these attributes; items with data hold both (theirs win).
  const qvx::runtime::AttrMap* common = nullptr;
};

namespace multi_batch_detail {

using qvx::runtime::AttrMap;

// Whether every node of a table sits in the slot of its position, with no freed slot (a batch's
// dense index of a held node is then its slot), and how many slots from 0 hold their own decimals.
inline bool nodes_in_their_slots(const qvx_classes::MultiNodeTable& t) {
  if (t.live_count() != t.slot_count() || t.has_tombstones()) return false;
  const std::vector<std::uint64_t>& order = t.order();
  for (std::uint64_t i = 0; i < order.size(); ++i)
    if (order[i] != i) return false;
  return true;
}
inline bool nodes_in_their_slots(const qvx_classes::NodeTable& t) { return !t.has_holes(); }
inline std::uint64_t decimal_slots(const qvx_classes::MultiNodeTable& t) { return t.identity_slots(); }
inline std::uint64_t decimal_slots(const qvx_classes::NodeTable& t) { return t.identity_prefix(); }
// A tuple holding the items of a list or tuple whose iteration is its storage's; empty otherwise.
inline py::Ref snapshot_any_length(PyObject* ebunch) {
  if (PyTuple_Check(ebunch)) {
    if (Py_TYPE(ebunch)->tp_iter != PyTuple_Type.tp_iter) return {};
    return py::Ref::borrow(ebunch);
  }
  if (!PyList_Check(ebunch) || Py_TYPE(ebunch)->tp_iter != PyList_Type.tp_iter) return {};
  return py::checked(PyList_AsTuple(ebunch));
}

// The item count of a list or tuple ebunch (what a batch stages for), 0 for other input.
inline std::size_t listed_items(PyObject* ebunch) {
  if (PyList_Check(ebunch)) return static_cast<std::size_t>(PyList_GET_SIZE(ebunch));
  if (PyTuple_Check(ebunch)) return static_cast<std::size_t>(PyTuple_GET_SIZE(ebunch));
  return 0;
}

// A dict the per-item path would read into the store alone: plain scalar values, items read from
// its own storage, no name the store refuses.
inline bool plain_data(PyObject* d, AttrMap& out) {
  return PyDict_Check(d) && Py_TYPE(d)->tp_iter == PyDict_Type.tp_iter && is_plain_scalar_attr_dict(d) &&
         batch_attr_map(d, out);
}

// What one item reads as, before it becomes a store item.
struct Record {
  std::uint64_t same_as = kNoItem;  // an earlier item naming the same keyed edge
  std::optional<std::uint64_t> given;  // an int key taken as the internal key
  AttrMap attrs;
  PyObject* key_object = nullptr;  // a str key given by the item (borrowed from the snapshot)
  static constexpr std::uint64_t kNoItem = ~std::uint64_t{0};
};

// An item that gave a key object, which becomes its edge's public key.
struct KeyObject {
  std::size_t item;
  std::uint64_t iu, iv;
  PyObject* key;
};

}  // namespace multi_batch_detail

// The internal keys given to the items' edges, in item order, or none with the graph untouched.
// `items` is a tuple (a snapshot); `live`: the graph is held by Python (add_edges_from), so the
// per-item path's final extra step of `edges_seq` is taken too.
// Hints only, for a walk over (int, int) pairs scattered over the heap: each level of lookahead
// loads what the next one reads (the item some places ahead, then its two ends, then the index
// cells of their ints).
inline void load_int_pairs_ahead(PyObject* const* items, Py_ssize_t i, Py_ssize_t m,
                                 const qvx::runtime::detail::IntIndexMap& index) {
  constexpr Py_ssize_t kItem = 24, kEnds = 12, kIndex = 6;
  if (i + kItem < m) qvx::runtime::detail::prefetch_line(items[i + kItem]);
  if (i + kEnds < m) {
    PyObject* later = items[i + kEnds];
    if (PyTuple_Check(later) && PyTuple_GET_SIZE(later) >= 2) {
      qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(later, 0));
      qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(later, 1));
    }
  }
  if (i + kIndex < m) {
    PyObject* later = items[i + kIndex];
    std::int64_t v = 0;
    if (PyTuple_Check(later) && PyTuple_GET_SIZE(later) >= 2)
      for (int k = 0; k < 2; ++k)
        if (exact_int64(PyTuple_GET_ITEM(later, k), v)) index.prefetch(v);
  }
}

template <class S>
std::optional<std::vector<std::uint64_t>> multi_edge_batch(S& s, PyObject* items, MultiBatchForm form, bool live) {
  using namespace multi_batch_detail;
  using Extra = MultiBatchForm::Extra;
  const bool had_edges = s.inner.edge_count() > 0;
  // With remapped keys a keyless add_edge shows a public key apart from the internal one; row cells
  // and key dictionaries would need the per-item updates.
  if (had_edges && s.keys.has_remapped_int_key) return std::nullopt;
  if (!s.row_overrides_empty() || !live_keydicts_empty(s.keydicts)) return std::nullopt;
  if ((form.edgeless || form.fresh) && had_edges) return std::nullopt;
  if (form.fresh && (s.inner.node_count() != 0 || !s.node_key_map.empty() || !s.node_dicts.empty() ||
                     !s.keys.edge_py_attrs.empty() || !s.keys.edge_py_keys.empty()))
    return std::nullopt;
  const Py_ssize_t m = PyTuple_GET_SIZE(items);
  const bool quads_only = form.extra == Extra::IntKeyedData || form.extra == Extra::AnyKeyData;
  const Py_ssize_t min_size = quads_only                                                                   ? 4
                              : form.triples_only || form.extra == Extra::StrKey || form.extra == Extra::AnyKey ? 3
                                                                                                                 : 2;
  const Py_ssize_t max_size = form.extra == Extra::None ? 2
                              : form.extra == Extra::CtorRows || quads_only ? 4
                                                                            : 3;
  NodeStaging<S> st(s);
  qvx::runtime::detail::IntIndexMap int_cache;
  // (pair, key text) -> the first item naming that keyed edge.
  std::unordered_map<std::string, std::uint64_t> keyed;
  // The items go into their store form as they are read: no second copy of the batch is made.
  using Store = std::remove_cvref_t<decltype(s.inner)>;
  std::vector<typename Store::IndexKeyedEdgeItem> store_items;
  std::vector<KeyObject> key_objects;
  NodeKeyBuffer buf;
  bool self_loops = false;
  // Integers the cache holds by hash (not by direct address) miss the cache at every probe once the
  // items outgrow the last-level cache: while it holds any, each level of lookahead loads what the
  // next one reads (the item, then its two ends, then the cache's cells). Dense integers soon move
  // to direct cells, and a list that stays cached misses little: there the lookahead's own reads
  // cost more than they save. The choice is looked at again every few thousand items.
  constexpr Py_ssize_t kFarItems = Py_ssize_t{1} << 18, kRecheck = 4095;
  const bool far_items = m >= kFarItems;
  bool hashed_ends = false;
  for (Py_ssize_t i = 0; i < m; ++i) {
    // The staging tables grow with the distinct endpoints, which the item count says little about.
    if (i == kReserveAfter) store_items.reserve(static_cast<std::size_t>(m));
    if (far_items && (i & kRecheck) == 0) hashed_ends = int_cache.hashed_size() != 0;
    if (hashed_ends) {
      load_int_pairs_ahead(PySequence_Fast_ITEMS(items), i, m, int_cache);
    }
    PyObject* item = PyTuple_GET_ITEM(items, i);
    if (!PyTuple_Check(item)) return std::nullopt;
    const Py_ssize_t n = PyTuple_GET_SIZE(item);
    if (n < min_size || n > max_size) return std::nullopt;
    Record r{};
    if (n >= 3) {
      PyObject* third = PyTuple_GET_ITEM(item, 2);
      switch (form.extra) {
        case Extra::None:
          return std::nullopt;
        case Extra::Data:
          if (!plain_data(third, r.attrs)) return std::nullopt;
          break;
        case Extra::CtorRows:
          if (n == 3 && PyDict_Check(third)) {
            if (!plain_data(third, r.attrs)) return std::nullopt;
            break;
          }
          [[fallthrough]];
        case Extra::StrKey:
          // A str key: "" would be read as empty data by the per-item path.
          if (!PyUnicode_CheckExact(third) || PyUnicode_GET_LENGTH(third) == 0) return std::nullopt;
          r.key_object = third;
          if (n == 4 && !plain_data(PyTuple_GET_ITEM(item, 3), r.attrs)) return std::nullopt;
          break;
        case Extra::AnyKey:
        case Extra::AnyKeyData:
          if (PyObject_Hash(third) == -1) {
            PyErr_Clear();
            return std::nullopt;
          }
          r.key_object = third;
          if (n == 4 && !plain_data(PyTuple_GET_ITEM(item, 3), r.attrs)) return std::nullopt;
          break;
        case Extra::IntKeyedData: {
          if (!PyLong_CheckExact(third)) return std::nullopt;
          const unsigned long long k = PyLong_AsUnsignedLongLong(third);
          if (k == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
            PyErr_Clear();
            return std::nullopt;
          }
          r.given = k;
          if (!plain_data(PyTuple_GET_ITEM(item, 3), r.attrs)) return std::nullopt;
          break;
        }
      }
    }
    if (form.common != nullptr && !form.common->empty()) {
      AttrMap merged = *form.common;
      merged.extend(std::move(r.attrs));
      r.attrs = std::move(merged);
    }
    std::uint64_t ends[2];
    bool created = false;
    for (int k = 0; k < 2; ++k) {
      PyObject* x = PyTuple_GET_ITEM(item, k);
      std::int64_t iv = 0;
      const bool exact = exact_int64(x, iv);
      if (form.ints_only && !exact) return std::nullopt;
      if (exact) {
        if (auto c = int_cache.find(iv)) {
          ends[k] = *c;
          continue;
        }
      } else if (!batch_endpoint_ok(x)) {
        return std::nullopt;
      }
      std::string key;
      if (!batch_try([&] { key.assign(node_key_to_string_inline(x, buf)); })) return std::nullopt;
      if (form.existing_nodes_only && s.node_key_map.find(key) == s.node_key_map.end()) return std::nullopt;
      if (!st.stage(std::move(key), x, ends[k], created)) return std::nullopt;
      if (exact) int_cache.insert(iv, ends[k]);
    }
    if (form.existing_nodes_only && created) return std::nullopt;
    if (created) ++st.new_item_count;
    self_loops = self_loops || ends[0] == ends[1];
    if (r.key_object != nullptr || r.given) {
      // The first item naming (pair, key) makes the edge; later ones name it again, which only the
      // constructor's rows may do.
      const std::uint64_t lo = S::kOrderedPairs ? ends[0] : std::min(ends[0], ends[1]);
      const std::uint64_t hi = S::kOrderedPairs ? ends[1] : std::max(ends[0], ends[1]);
      std::string memo(reinterpret_cast<const char*>(&lo), sizeof lo);
      memo.append(reinterpret_cast<const char*>(&hi), sizeof hi);
      if (r.given) {
        memo.append(reinterpret_cast<const char*>(&*r.given), sizeof *r.given);
      } else if (!batch_try([&] { memo += edge_key_to_string(r.key_object); })) {
        return std::nullopt;
      }
      auto [kit, fresh] = keyed.try_emplace(std::move(memo), store_items.size());
      if (!fresh) {
        if (form.extra != Extra::CtorRows) return std::nullopt;
        r.same_as = kit->second;
      }
    }
    if (r.key_object != nullptr) key_objects.push_back({store_items.size(), ends[0], ends[1], r.key_object});
    typename Store::IndexKeyedEdgeItem& it = store_items.emplace_back();
    it.u = ends[0];
    it.v = ends[1];
    it.attrs = std::move(r.attrs);
    if (r.same_as != Record::kNoItem) {
      it.key = r.same_as;
      it.rule = Store::KeyRule::SameAs;
    } else if (r.given) {
      it.key = *r.given;
      it.rule = Store::KeyRule::Given;
    } else {
      it.key = 0;
      it.rule = Store::KeyRule::Choose;
    }
  }
  if (batch_detail::store_would_refuse_plain(s, self_loops)) return std::nullopt;

  // Display entries, then the store (which creates the new nodes in first-seen order), then the
  // node-key mirror: the mirror never names a node the store lacks.
  st.commit_display_entries();
  std::vector<std::string> new_names;
  new_names.reserve(st.new_nodes.size());
  for (const auto& [key, x] : st.new_nodes) new_names.push_back(key);
  std::vector<std::uint64_t> keys_out;
  try {
    if (form.commit == MultiBatchForm::Commit::FreshIndex)
      s.inner.extend_fresh_index_keyed_edges_with_attrs_unrecorded(std::move(new_names), std::move(store_items), keys_out);
    else
      s.inner.extend_keyed_edges_by_index_unrecorded(std::move(new_names), std::move(store_items), keys_out);
  } catch (...) {
    // Memory ran out in the store, which took the batch's edges back and keeps the nodes it made:
    // the display entries and the node-key mirror then name exactly those, and they count. The
    // entries of nodes it did not make are the map's last, dropped last first.
    std::uint64_t made = 0;
    for (std::size_t i = st.new_nodes.size(); i-- > 0;) {
      const std::string& key = st.new_nodes[i].first;
      if (s.inner.has_node(key)) {
        ++made;
        if (s.has_node_key_mirror()) s.mirror_node_key(key);
      } else if (auto at = s.node_key_map.find(key); at != s.node_key_map.end()) {
        s.node_key_map.erase(at);
      }
    }
    batch_detail::advance_counters(s, made == st.new_nodes.size() ? st.new_item_count : std::min(made, st.new_item_count), 0);
    throw;
  }
  st.mirror_new_nodes();
  // The caller's key objects are the edges' public keys (an int equal to its internal key needs no
  // entry); the first object recorded for an edge stays.
  if (!key_objects.empty()) {
    const auto& table = s.inner.node_table();
    for (const KeyObject& o : key_objects) {
      std::int64_t v = 0;
      if (exact_int64(o.key, v) && v >= 0 && static_cast<std::uint64_t>(v) == keys_out[o.item]) continue;
      s.keys.record_edge_py_key(*table.name_at(o.iu), *table.name_at(o.iv), keys_out[o.item], o.key);
    }
  }
  batch_detail::advance_counters(s, st.new_item_count, static_cast<std::uint64_t>(m) + (live ? 1 : 0));
  return keys_out;
}

// A graph without edges given a list or tuple of at least `min_items` (int, int) pairs of exact
// 64-bit ints: the nodes it holds keep their positions (they must sit in the slots of those, with no
// freed slot), the new ones numbered after them by first appearance, each pair an edge under the
// key a keyless add gives it. What the general staging would stage for these items, read
// where they are (no Python code runs) into two dense indices an item and committed in one store
// call that builds the store aside; false, with the graph untouched, for any other input (the
// general staging then owns it). `keys` (when given) receives each item's key.
template <class S>
bool multi_fresh_int_pairs_batch(S& s, PyObject* seq, Py_ssize_t min_items, bool live,
                                 std::vector<std::uint64_t>* keys) {
  using Store = std::remove_cvref_t<decltype(s.inner)>;
  if constexpr (!requires(Store& st, const std::vector<std::string_view>& names,
                          const std::vector<typename Store::PlainIndexPair>& pairs) {
                  st.extend_fresh_plain_index_pairs_unrecorded(names, pairs, keys);
                }) {
    return false;
  } else {
    const bool listed = PyList_Check(seq) && Py_TYPE(seq)->tp_iter == PyList_Type.tp_iter;
    if (!listed && !(PyTuple_Check(seq) && Py_TYPE(seq)->tp_iter == PyTuple_Type.tp_iter)) return false;
    const Py_ssize_t m = PySequence_Fast_GET_SIZE(seq);
    if (m == 0 || m < min_items || static_cast<std::uint64_t>(m) >= (std::uint64_t{1} << 31)) return false;
    if (s.inner.edge_count() != 0 || !s.keys.edge_py_attrs.empty() || !s.keys.edge_py_keys.empty() ||
        !s.row_overrides_empty() || !live_keydicts_empty(s.keydicts))
      return false;
    const auto& table = s.inner.node_table();
    const std::uint64_t held = table.slot_count();
    if (held == 0) {
      if (!s.node_key_map.empty() || !s.node_dicts.empty()) return false;
    } else {
      // A store that freed slots reuses them (or leaves holes), and its node order may then differ
      // from its slots: the general staging owns those.
      using multi_batch_detail::nodes_in_their_slots;
      if (!nodes_in_their_slots(table) || held + static_cast<std::uint64_t>(m) * 2 >= (std::uint64_t{1} << 32))
        return false;
    }
    // Ints whose names are "0", "1", ... in their own slots are found without their text.
    const std::uint64_t identity = held == 0 ? 0 : multi_batch_detail::decimal_slots(table);
    const bool indexed = held != 0 && table.indexed_count() != 0;
    InlineNodeKey held_buf;
    // The held node an int names (its slot), none for a new one; false when the per-item path would
    // show it otherwise than the batch leaves it (its display object differs from x, or it has none
    // and is no lazy int: the general staging then gives it one).
    auto held_slot = [&](std::int64_t v, PyObject* x, std::optional<std::uint64_t>& slot) {
      slot.reset();
      if (held == 0) return true;
      std::string_view key;
      std::uint64_t h = 0;
      bool hashed = false;
      if (v >= 0 && static_cast<std::uint64_t>(v) < identity) {
        slot = static_cast<std::uint64_t>(v);
      } else if (indexed) {
        key = int_node_key_inline(v, held_buf);
        h = NodeStaging<S>::key_hash(key);
        hashed = true;
        slot = table.index_of_hashed(key, h);
      }
      if (!slot) return true;
      if (!s.node_key_map.empty()) {
        if (!hashed) {
          key = int_node_key_inline(v, held_buf);
          h = NodeStaging<S>::key_hash(key);
        }
        if (auto it = s.node_key_map.find_hashed(key, h); it != s.node_key_map.end())
          return NodeStaging<S>::shown_ok(it->second.get(), x);
      }
      return s.is_lazy_int(v);
    };
    PyObject* const* items = PySequence_Fast_ITEMS(seq);
    qvx::runtime::detail::IntIndexMap index;
    std::vector<PyObject*> objects;    // the first object of each node
    std::vector<std::int64_t> values;  // its int
    std::vector<typename Store::PlainIndexPair> pairs;
    std::uint64_t new_items = 0;
    bool self_loops = false;
    // The items' objects are scattered over the heap.
    for (Py_ssize_t i = 0; i < m; ++i) {
      if (i == kReserveAfter) pairs.reserve(static_cast<std::size_t>(m));
      load_int_pairs_ahead(items, i, m, index);
      PyObject* item = items[i];
      if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) return false;
      std::uint32_t at[2];
      bool created = false;
      for (int k = 0; k < 2; ++k) {
        PyObject* x = PyTuple_GET_ITEM(item, k);
        std::int64_t v = 0;
        if (!exact_int64(x, v)) return false;
        if (auto known = index.find(v)) {
          at[k] = static_cast<std::uint32_t>(*known);
          continue;
        }
        std::optional<std::uint64_t> slot;
        if (!held_slot(v, x, slot)) return false;
        if (slot) {
          at[k] = static_cast<std::uint32_t>(*slot);
          index.insert(v, at[k]);
          continue;
        }
        at[k] = static_cast<std::uint32_t>(held + objects.size());
        index.insert(v, at[k]);
        objects.push_back(x);
        values.push_back(v);
        created = true;
      }
      if (created) ++new_items;
      self_loops = self_loops || at[0] == at[1];
      pairs.emplace_back(at[0], at[1]);
    }
    if (batch_detail::store_would_refuse_plain(s, self_loops)) return false;
    const std::size_t n = objects.size();
    const batch_detail::IntKeyTexts texts(values);
    const std::vector<std::string_view>& names = texts.names;
    const std::vector<std::uint64_t>& hashes = texts.hashes;
    // A display entry left for a key the store no longer holds stays the one shown, which the
    // undoing below would drop: the general staging owns such a batch.
    if (!s.node_key_map.empty())
      for (std::size_t i = 0; i < n; ++i)
        if (s.node_key_map.find_hashed(names[i], hashes[i]) != s.node_key_map.end()) return false;
    // Display entries, then the store, then the node-key mirror: the mirror never names a node the
    // store lacks.
    try {
      s.node_key_map.try_emplace_hashed_run(names, hashes, objects);
      s.inner.extend_fresh_plain_index_pairs_unrecorded(names, pairs, keys);
    } catch (...) {
      // Memory ran out filling the display entries or in the store, which was left as it was: no
      // entry may name a node it lacks.
      for (std::size_t i = n; i-- > 0;)
        if (auto at = s.node_key_map.find_hashed(names[i], hashes[i]); at != s.node_key_map.end())
          s.node_key_map.erase(at);
      throw;
    }
    if (s.has_node_key_mirror())
      for (std::string_view key : names) s.mirror_node_key(key);
    batch_detail::advance_counters(s, new_items, static_cast<std::uint64_t>(m) + (live ? 1 : 0));
    return true;
  }
}

// The plain batch of add_edges_from and `_try_add_edges_from_batch`: (u, v) pairs of plain node
// values, at least kMinBatchItems of them.
template <class S>
std::optional<std::vector<std::uint64_t>> multi_plain_edge_batch(S& s, PyObject* ebunch, bool live,
                                                                 bool want_keys = true) {
  std::vector<std::uint64_t> fresh_keys;
  if (multi_fresh_int_pairs_batch(s, ebunch, kMinBatchItems, live, want_keys ? &fresh_keys : nullptr))
    return fresh_keys;
  py::Ref items = batch_snapshot(ebunch);
  if (!items) return std::nullopt;
  return multi_edge_batch(s, items.get(), MultiBatchForm{}, live);
}

// The constructor's keyed ingestion: a list or tuple of any length of (int, int), (int, int, key),
// (int, int, data) and (int, int, key, data) items, on the new graph. `once`: the ingestion counts
// as one mutation of each kind it added (each counter then stands at 1, or 0 when nothing of its
// kind came), not one per item.
template <class S>
bool multi_ctor_keyed_ingestion(S& s, PyObject* data, bool once = false) {
  if (!multi_fresh_int_pairs_batch(s, data, 0, false, nullptr)) {
    py::Ref items = multi_batch_detail::snapshot_any_length(data);
    if (!items) return false;
    MultiBatchForm form;
    form.extra = MultiBatchForm::Extra::CtorRows;
    form.ints_only = true;
    form.fresh = true;
    if (!multi_edge_batch(s, items.get(), form, false)) return false;
  }
  // The graph was fresh (both counters at zero) before the commit.
  if (once) {
    s.nodes_seq = s.nodes_seq != 0 ? 1 : 0;
    s.edges_seq = s.edges_seq != 0 ? 1 : 0;
  }
  return true;
}

// A tuple of the items of a list (a subclass whose iteration is its storage's) of at least
// `min_items` items; empty otherwise.
inline py::Ref multi_list_snapshot(PyObject* ebunch, Py_ssize_t min_items) {
  if (!PyList_Check(ebunch) || Py_TYPE(ebunch)->tp_iter != PyList_Type.tp_iter || PyList_GET_SIZE(ebunch) < min_items)
    return {};
  return py::checked(PyList_AsTuple(ebunch));
}

// The attributed batch: (u, v) and (u, v, data) items, or integer (u, v, key, data) items, with
// `common` attributes (plain scalars) on every edge. Fresh graphs of integer nodes are built by
// index; integer quadruples between nodes the graph shows already take their own keys; anything
// else on a graph without edges goes through the general staging.
template <class S>
std::optional<std::vector<std::uint64_t>> multi_attr_edge_batch(S& s, PyObject* ebunch, PyObject* common, bool live) {
  using Form = MultiBatchForm;
  const bool with_common = common != nullptr && PyDict_GET_SIZE(common) > 0;
  qvx::runtime::AttrMap common_map;
  if (with_common && (!is_plain_scalar_attr_dict(common) || !batch_attr_map(common, common_map))) return std::nullopt;
  if (!ebunch_data_dicts_plain(ebunch)) return std::nullopt;
  py::Ref items = batch_snapshot(ebunch);
  if (!items) return std::nullopt;
  if (!with_common) {
    Form f;
    f.ints_only = true;
    f.fresh = true;
    f.commit = Form::Commit::FreshIndex;
    f.extra = Form::Extra::Data;
    f.triples_only = true;
    if (auto keys = multi_edge_batch(s, items.get(), f, live)) return keys;
    f.extra = Form::Extra::IntKeyedData;
    if (auto keys = multi_edge_batch(s, items.get(), f, live)) return keys;
    f.fresh = false;
    f.edgeless = true;
    f.existing_nodes_only = true;
    f.commit = Form::Commit::Keyed;
    if (auto keys = multi_edge_batch(s, items.get(), f, live)) return keys;
  }
  Form f;
  f.extra = Form::Extra::Data;
  f.edgeless = true;
  f.common = with_common ? &common_map : nullptr;
  return multi_edge_batch(s, items.get(), f, live);
}

// Keyed (u, v, key) items of a list, the third element always the key, on a graph without edges:
// exact non-empty str keys between exact ints (`str_keys`), or any hashable keys between plain node
// values; with `extra` AnyKeyData, (u, v, key, data) items of the latter kind. A repeated keyed edge
// declines.
template <class S>
std::optional<std::vector<std::uint64_t>> multi_keyed_triples_batch(
    S& s, PyObject* items, bool str_keys, MultiBatchForm::Extra extra = MultiBatchForm::Extra::AnyKey) {
  MultiBatchForm f;
  f.extra = str_keys ? MultiBatchForm::Extra::StrKey : extra;
  f.ints_only = str_keys;
  f.edgeless = true;
  return multi_edge_batch(s, items, f, false);
}

// A fresh graph given (int, int, str key) items whose endpoints, read in order, introduce 0, 1,
// 2, ...: the nodes "0" ... "n-1" and the keyed edges go in by index with no endpoint text formed.
// The key objects of the items, or none with the graph untouched.
template <class S>
std::optional<std::vector<PyObject*>> multi_fresh_int_prefix_str_keyed(S& s, PyObject* items) {
  if (s.inner.node_count() != 0 || s.inner.edge_count() != 0 || !s.row_overrides_empty()) return std::nullopt;
  const Py_ssize_t m = PyTuple_GET_SIZE(items);
  using Store = std::remove_cvref_t<decltype(s.inner)>;
  std::vector<typename Store::DenseKeyedEdge> edges;
  std::vector<PyObject*> objects;  // the object of each node, by value
  std::vector<PyObject*> keys;
  // The keys each pair took so far (by the packed pair of the two values).
  std::unordered_map<std::uint64_t, std::vector<PyObject*>> pair_keys;
  bool self_loops = false;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      edges.reserve(static_cast<std::size_t>(m));
      keys.reserve(static_cast<std::size_t>(m));
      pair_keys.reserve(static_cast<std::size_t>(m));
    }
    PyObject* item = PyTuple_GET_ITEM(items, i);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 3) return std::nullopt;
    PyObject* key = PyTuple_GET_ITEM(item, 2);
    if (!PyUnicode_CheckExact(key) || PyUnicode_GET_LENGTH(key) == 0) return std::nullopt;
    if (PyUnicode_AsUTF8(key) == nullptr) {
      PyErr_Clear();
      return std::nullopt;
    }
    std::uint64_t ends[2];
    for (int k = 0; k < 2; ++k) {
      PyObject* x = PyTuple_GET_ITEM(item, k);
      std::int64_t v = 0;
      if (!exact_int64(x, v) || v < 0 || static_cast<std::uint64_t>(v) > objects.size() || v >> 32 != 0)
        return std::nullopt;
      if (static_cast<std::uint64_t>(v) == objects.size()) objects.push_back(x);
      ends[k] = static_cast<std::uint64_t>(v);
    }
    self_loops = self_loops || ends[0] == ends[1];
    const std::uint64_t lo = S::kOrderedPairs ? ends[0] : std::min(ends[0], ends[1]);
    const std::uint64_t hi = S::kOrderedPairs ? ends[1] : std::max(ends[0], ends[1]);
    std::vector<PyObject*>& taken = pair_keys[(lo << 32) | hi];
    for (PyObject* t : taken) {
      const int eq = PyUnicode_Compare(t, key);
      if (eq == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
      }
      if (eq == 0) return std::nullopt;
    }
    edges.push_back({ends[0], ends[1], taken.size()});
    taken.push_back(key);
    keys.push_back(key);
  }
  if (batch_detail::store_would_refuse_plain(s, self_loops)) return std::nullopt;
  InlineNodeKey buf;
  try {
    for (std::size_t i = 0; i < objects.size(); ++i)
      s.node_key_map.try_emplace(int_node_key_inline(static_cast<std::int64_t>(i), buf), py::Ref::borrow(objects[i]));
    s.inner.extend_fresh_int_prefix_keyed_edges_unrecorded(objects.size(), edges);
  } catch (...) {
    // Memory ran out filling the display entries or in the store, which took every edge back and
    // keeps the nodes it made, if any: the display entries and the node-key mirror then name exactly
    // those, and they count.
    std::uint64_t made = 0;
    for (std::size_t i = objects.size(); i-- > 0;) {
      const std::string_view key = int_node_key_inline(static_cast<std::int64_t>(i), buf);
      if (s.inner.has_node(key)) {
        ++made;
        if (s.has_node_key_mirror()) s.mirror_node_key(key);
      } else if (auto at = s.node_key_map.find(key); at != s.node_key_map.end()) {
        s.node_key_map.erase(at);
      }
    }
    batch_detail::advance_counters(s, made, 0);
    throw;
  }
  if (s.has_node_key_mirror())
    for (std::size_t i = 0; i < objects.size(); ++i) s.mirror_node_key(int_node_key_inline(static_cast<std::int64_t>(i), buf));
  for (std::size_t i = 0; i < edges.size(); ++i) {
    InlineNodeKey bu, bv;
    s.keys.record_edge_py_key(int_node_key_inline(static_cast<std::int64_t>(edges[i].u), bu),
                              int_node_key_inline(static_cast<std::int64_t>(edges[i].v), bv), edges[i].key, keys[i]);
  }
  batch_detail::advance_counters(s, objects.size(), static_cast<std::uint64_t>(m));
  return keys;
}

}  // namespace qvx::python
