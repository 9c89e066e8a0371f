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
  std::uint64_t iu, iv;
  std::uint64_t same_as = kNoItem;  // an earlier item naming the same keyed edge
  AttrMap attrs;
  PyObject* key_object = nullptr;  // a str key given by the item (borrowed from the snapshot)
  static constexpr std::uint64_t kNoItem = ~std::uint64_t{0};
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
  // (pair, key text) -> the first item naming that keyed edge.
  std::unordered_map<std::string, std::uint64_t> keyed;
  std::vector<Record> records;
  NodeKeyBuffer buf;
  bool self_loops = false;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      records.reserve(static_cast<std::size_t>(m));
      st.reserve(static_cast<std::size_t>(m));
      int_cache.reserve(static_cast<std::size_t>(m));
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
    if (r.key_object != nullptr) {
      // The first item naming (pair, key text) makes the edge; later ones name it again.
      const std::uint64_t lo = std::min(ends[0], ends[1]), hi = std::max(ends[0], ends[1]);
      std::string memo(reinterpret_cast<const char*>(&lo), sizeof lo);
      memo.append(reinterpret_cast<const char*>(&hi), sizeof hi);
      if (!batch_try([&] { memo += edge_key_to_string(r.key_object); })) return std::nullopt;
      auto [kit, fresh] = keyed.try_emplace(std::move(memo), records.size());
      if (!fresh) r.same_as = kit->second;
    }
    records.push_back(std::move(r));
  }
  if (batch_detail::store_would_refuse_plain(s, self_loops)) return std::nullopt;

  // Display entries, then the store (which creates the new nodes in first-seen order), then the
  // node-key mirror: the mirror never names a node the store lacks.
  using Store = std::remove_cvref_t<decltype(s.inner)>;
  std::vector<typename Store::IndexKeyedEdgeItem> store_items;
  store_items.reserve(records.size());
  for (Record& r : records) {
    const bool again = r.same_as != Record::kNoItem;
    store_items.push_back({r.iu, r.iv, again ? r.same_as : 0, again ? Store::KeyRule::SameAs : Store::KeyRule::Choose,
                           std::move(r.attrs)});
  }
  st.commit_display_entries();
  std::vector<std::string> new_names;
  new_names.reserve(st.new_nodes.size());
  for (const auto& [key, x] : st.new_nodes) new_names.push_back(key);
  std::vector<std::uint64_t> keys_out;
  s.inner.extend_keyed_edges_by_index_unrecorded(std::move(new_names), std::move(store_items), keys_out);
  st.mirror_new_nodes();
  if (!keyed.empty()) {
    const auto& table = s.inner.node_table();
    for (std::size_t i = 0; i < records.size(); ++i)
      if (PyObject* x = records[i].key_object)
        s.keys.record_edge_py_key(*table.name_at(records[i].iu), *table.name_at(records[i].iv), keys_out[i], x);
  }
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
