#pragma once
// Whole-list edge adders of the multigraph classes, written once over the state type: every item
// is read and checked first (endpoints staged against the display map, keys chosen as a keyless or
// keyed add_edge would choose them), then the nodes and keyed edges go to the store in one call with
// one summary record. Anything the per-item path would do differently (a display conflict, a row
// cell or key dictionary to update, values that keep their identity only in a live dict, a key text
// read two ways) declines with the graph untouched, and the per-item path then owns the list.
//
// Beside what multi_insert.hpp asks of it, a state S provides `row_overrides_empty()`; its store
// offers `edge_keys_or_empty(u, v)` and `extend_keyed_edges_with_attrs_unrecorded(items)`.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/common/batch_stage.hpp"
#include "python/classes/common/edge_batches_impl.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/edge_keys.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/flat_tables.hpp"

namespace qvx::python {

// The item shapes a multigraph batch takes.
struct MultiBatchForm {
  // Also (u, v, key), (u, v, data) and (u, v, key, data) with an exact non-empty str key and a dict
  // of plain scalars; only on a graph without nodes, edges or display entries.
  bool keys_and_data = false;
  // Endpoints must be exact 64-bit ints.
  bool ints_only = false;
};

namespace multi_batch_detail {

using qvx::runtime::AttrMap;
using DensePair = std::pair<std::uint64_t, std::uint64_t>;

struct DensePairHash {
  std::size_t operator()(const DensePair& p) const noexcept {
    return static_cast<std::size_t>((p.first * 0x9e3779b97f4a7c15ULL) ^ (p.second + 0x632be59bd9b4e019ULL));
  }
};

// The keys a pair has given so far: 0 ... next-1 when it started without edges, else the store's
// keys and those given since.
struct PairKeys {
  std::uint64_t next = 0;
  std::unordered_set<std::uint64_t> taken;  // used only for a pair that held edges before the batch
  bool seeded = false;

  // The key a keyless add_edge gives: the count of keys, raised while it is taken.
  std::uint64_t give() {
    if (!seeded) return next++;
    std::uint64_t k = taken.size();
    while (taken.count(k) != 0) ++k;
    taken.insert(k);
    return k;
  }
};

// A tuple holding the items of a list or tuple whose iteration is its storage's; empty otherwise.
inline py::Ref snapshot_any_length(PyObject* ebunch) {
  if (PyTuple_Check(ebunch)) {
    if (Py_TYPE(ebunch)->tp_iter != PyTuple_Type.tp_iter) return {};
    return py::Ref::borrow(ebunch);
  }
  if (!PyList_Check(ebunch) || Py_TYPE(ebunch)->tp_iter != PyList_Type.tp_iter) return {};
  return py::checked(PyList_AsTuple(ebunch));
}

// A dict the per-item path would read into the store alone: plain scalar values, items read from
// its own storage, no name the store refuses.
inline bool plain_data(PyObject* d, AttrMap& out) {
  return PyDict_Check(d) && Py_TYPE(d)->tp_iter == PyDict_Type.tp_iter && is_plain_scalar_attr_dict(d) &&
         batch_attr_map(d, out);
}

struct Record {
  std::uint64_t iu, iv, key;
  AttrMap attrs;
  PyObject* key_object = nullptr;  // a str key given by the item (borrowed from the snapshot)
};

}  // namespace multi_batch_detail

// The internal keys given to the items' edges, in item order, or none with the graph untouched.
// `items` is a tuple (a snapshot); `live`: the graph is held by Python (add_edges_from), so the
// per-item path's final extra step of `edges_seq` is taken too.
template <class S>
std::optional<std::vector<std::uint64_t>> multi_edge_batch(S& s, PyObject* items, MultiBatchForm form, bool live) {
  using namespace multi_batch_detail;
  const bool had_edges = s.inner.edge_count() > 0;
  // With remapped keys a keyless add_edge shows a public key apart from the internal one; row cells
  // and key dictionaries would need the per-item updates.
  if (had_edges && s.keys.has_remapped_int_key) return std::nullopt;
  if (!s.row_overrides_empty() || !live_keydicts_empty(s.keydicts)) return std::nullopt;
  if (form.keys_and_data && (s.inner.node_count() != 0 || had_edges || !s.node_key_map.empty()))
    return std::nullopt;
  const Py_ssize_t m = PyTuple_GET_SIZE(items);
  NodeStaging<S> st(s);
  qvx::runtime::detail::IntIndexMap int_cache;
  std::unordered_map<DensePair, PairKeys, DensePairHash> pairs;
  // (pair, key text) -> the internal key a str key names.
  std::unordered_map<std::string, std::uint64_t> keyed;
  std::vector<Record> records;
  NodeKeyBuffer buf;
  bool self_loops = false;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      records.reserve(static_cast<std::size_t>(m));
      st.reserve(static_cast<std::size_t>(m));
      int_cache.reserve(static_cast<std::size_t>(m));
      pairs.reserve(static_cast<std::size_t>(m));
    }
    PyObject* item = PyTuple_GET_ITEM(items, i);
    if (!PyTuple_Check(item)) return std::nullopt;
    const Py_ssize_t n = PyTuple_GET_SIZE(item);
    if (n < 2 || n > (form.keys_and_data ? 4 : 2)) return std::nullopt;
    Record r{};
    if (n >= 3) {
      PyObject* third = PyTuple_GET_ITEM(item, 2);
      if (n == 3 && PyDict_Check(third)) {
        if (!plain_data(third, r.attrs)) return std::nullopt;
      } else {
        // A str key: "" would be read as empty data by the per-item path.
        if (!PyUnicode_CheckExact(third) || PyUnicode_GET_LENGTH(third) == 0) return std::nullopt;
        r.key_object = third;
        if (n == 4 && !plain_data(PyTuple_GET_ITEM(item, 3), r.attrs)) return std::nullopt;
      }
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
      if (!st.stage(std::move(key), x, ends[k], created)) return std::nullopt;
      if (exact) int_cache.insert(iv, ends[k]);
    }
    if (created) ++st.new_item_count;
    self_loops = self_loops || ends[0] == ends[1];
    r.iu = ends[0];
    r.iv = ends[1];
    const DensePair p = ends[0] <= ends[1] ? DensePair{ends[0], ends[1]} : DensePair{ends[1], ends[0]};
    auto [pit, first] = pairs.try_emplace(p);
    if (first && had_edges && p.second < st.base) {
      const auto& table = s.inner.node_table();
      const std::vector<std::uint64_t> ks = s.inner.edge_keys_or_empty(*table.name_at(p.first), *table.name_at(p.second));
      if (!ks.empty()) {
        pit->second.seeded = true;
        pit->second.taken.insert(ks.begin(), ks.end());
      }
    }
    if (r.key_object != nullptr) {
      std::string memo(reinterpret_cast<const char*>(&p), sizeof p);
      if (!batch_try([&] { memo += edge_key_to_string(r.key_object); })) return std::nullopt;
      auto [kit, fresh] = keyed.try_emplace(std::move(memo), 0);
      if (fresh) kit->second = pit->second.give();
      r.key = kit->second;
    } else {
      r.key = pit->second.give();
    }
    records.push_back(std::move(r));
  }
  if (batch_detail::store_would_refuse_plain(s, self_loops)) return std::nullopt;

  // The texts of the endpoints, held apart from the store (which may move its names while it grows).
  std::vector<std::uint64_t> keys_out;
  keys_out.reserve(records.size());
  std::unordered_map<std::uint64_t, std::string> old_names;
  const auto& table = s.inner.node_table();
  for (const Record& r : records) {
    keys_out.push_back(r.key);
    for (std::uint64_t at : {r.iu, r.iv})
      if (at < st.base && old_names.count(at) == 0) old_names.emplace(at, std::string(*table.name_at(at)));
  }
  auto text_of = [&](std::uint64_t at) -> std::string_view {
    return at < st.base ? std::string_view(old_names.at(at)) : std::string_view(st.new_nodes[at - st.base].first);
  };
  std::vector<typename std::remove_cvref_t<decltype(s.inner)>::KeyedEdgeItem> store_items;
  store_items.reserve(records.size());
  for (Record& r : records) store_items.push_back({text_of(r.iu), text_of(r.iv), r.key, std::move(r.attrs)});

  // Display entries, then the store (which creates the nodes in item order), then the node-key
  // mirror: the mirror never names a node the store lacks.
  st.commit_display_entries();
  s.inner.extend_keyed_edges_with_attrs_unrecorded(std::move(store_items));
  st.mirror_new_nodes();
  for (const Record& r : records)
    if (r.key_object != nullptr) s.keys.record_edge_py_key(text_of(r.iu), text_of(r.iv), r.key, r.key_object);
  batch_detail::advance_counters(s, st.new_item_count, static_cast<std::uint64_t>(m) + (live ? 1 : 0));
  return keys_out;
}

// The plain batch of add_edges_from and `_try_add_edges_from_batch`: (u, v) pairs of plain node
// values, at least kMinBatchItems of them.
template <class S>
std::optional<std::vector<std::uint64_t>> multi_plain_edge_batch(S& s, PyObject* ebunch, bool live) {
  s.keys.clear_stale_edge_mirrors();
  py::Ref items = batch_snapshot(ebunch);
  if (!items) return std::nullopt;
  return multi_edge_batch(s, items.get(), MultiBatchForm{}, live);
}

// The constructor's keyed ingestion: a list or tuple of any length of (int, int), (int, int, key),
// (int, int, data) and (int, int, key, data) items, on the new graph.
template <class S>
bool multi_ctor_keyed_ingestion(S& s, PyObject* data) {
  py::Ref items = multi_batch_detail::snapshot_any_length(data);
  if (!items) return false;
  MultiBatchForm form;
  form.keys_and_data = true;
  form.ints_only = true;
  return multi_edge_batch(s, items.get(), form, false).has_value();
}

}  // namespace qvx::python
