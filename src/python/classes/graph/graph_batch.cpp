// The plain edge batch: lists and tuples of (u, v) pairs of plain node values, staged by dense index
// and committed with one node call and one edge call, each with its summary record.

#include "python/classes/graph/graph_batch.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/graph/graph_batch_stage.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

// (u, v) or (u, v, {}): the shapes the plain batch takes.
bool plain_item(PyObject* item, PyObject*& u, PyObject*& v) {
  if (!PyTuple_Check(item)) return false;
  const Py_ssize_t n = PyTuple_GET_SIZE(item);
  if (n == 3) {
    PyObject* d = PyTuple_GET_ITEM(item, 2);
    if (!PyDict_Check(d) || PyDict_GET_SIZE(d) != 0) return false;
  } else if (n != 2) {
    return false;
  }
  u = PyTuple_GET_ITEM(item, 0);
  v = PyTuple_GET_ITEM(item, 1);
  return true;
}

// Pairs of exact non-negative ints whose first appearances run 0, 1, 2, ...: nodes 0 ... n-1
// become lazy integer nodes, stored without a display object.
bool try_fresh_int_layout(PyGraph& s, PyObject* items) {
  const Py_ssize_t m = PyTuple_GET_SIZE(items);
  std::vector<IndexPair> pairs;
  std::uint64_t distinct = 0;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) pairs.reserve(static_cast<std::size_t>(m));
    PyObject* item = PyTuple_GET_ITEM(items, i);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) return false;
    std::uint64_t ends[2];
    for (int k = 0; k < 2; ++k) {
      std::int64_t x;
      if (!exact_int64(PyTuple_GET_ITEM(item, k), x) || x < 0) return false;
      const auto ux = static_cast<std::uint64_t>(x);
      if (ux > distinct) return false;
      if (ux == distinct) ++distinct;
      ends[k] = ux;
    }
    pairs.emplace_back(ends[0], ends[1]);
  }
  if (store_would_refuse_plain(s, true)) return false;
  s.extend_lazy_int_nodes(static_cast<std::int64_t>(distinct));
  advance_counters(s, 0, static_cast<std::uint64_t>(m) + 1);
  s.inner.extend_index_edges_unrecorded(pairs);
  return true;
}

// A graph whose nodes are "0" ... "n-1" in order, each shown as its int: exact ints below n are
// their own dense indices. Only tried when the O(n) shape checks are small next to the batch.
bool try_index_named_layout(PyGraph& s, PyObject* items) {
  const Py_ssize_t m = PyTuple_GET_SIZE(items);
  const std::uint64_t n = s.inner.node_count();
  if (n == 0 || n > 4 * static_cast<std::uint64_t>(m)) return false;
  // Every node needs its display already settled (an entry or a lazy int), else the per-item path
  // would add entries.
  if (!s.inner.node_names_are_index_sequence() || !index_named_displays_settled(s, n)) return false;
  std::vector<IndexPair> pairs;
  bool self_loops = false;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) pairs.reserve(static_cast<std::size_t>(m));
    PyObject* item = PyTuple_GET_ITEM(items, i);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) return false;
    std::int64_t a, b;
    if (!exact_int64(PyTuple_GET_ITEM(item, 0), a) || !exact_int64(PyTuple_GET_ITEM(item, 1), b)) return false;
    if (a < 0 || b < 0 || static_cast<std::uint64_t>(a) >= n || static_cast<std::uint64_t>(b) >= n) return false;
    self_loops = self_loops || a == b;
    pairs.emplace_back(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
  }
  if (store_would_refuse_plain(s, self_loops)) return false;
  s.inner.extend_index_edges_unrecorded(pairs);
  advance_counters(s, 0, static_cast<std::uint64_t>(m) + 1);
  return true;
}

bool has_cached_row(const PyGraph& s, const std::string& key) {
  auto slot = s.slot_of(key);
  return slot && (s.row_dicts.at(*slot) != nullptr || s.row_key_dicts.at(*slot) != nullptr);
}

// Cached rows present: note the new edges that reach a node with a cached row, run the batch with
// the row caches hidden, then extend those rows as the per-item path would, edge by edge. Owners
// are matched by canonical key, the identity the row caches and the store use.
BatchOutcome plain_batch_with_cached_rows(PyGraph& s, PyObject* ebunch) {
  py::Ref items = batch_snapshot(ebunch);
  if (!items) return BatchOutcome::Declined;
  const Py_ssize_t m = PyTuple_GET_SIZE(items.get());
  std::vector<KeyPair> touching;
  std::unordered_set<KeyPair, KeyPairHash> seen;
  for (Py_ssize_t i = 0; i < m; ++i) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) return BatchOutcome::Declined;
    PyObject* u = PyTuple_GET_ITEM(item, 0);
    PyObject* v = PyTuple_GET_ITEM(item, 1);
    // Endpoints the inner layouts would decline: decline before any key is formed.
    if (!batch_endpoint_ok(u) || !batch_endpoint_ok(v)) return BatchOutcome::Declined;
    std::string ku, kv;
    if (!batch_try([&] {
          ku = node_key_to_string(u);
          kv = node_key_to_string(v);
        }))
      return BatchOutcome::Declined;
    if (!has_cached_row(s, ku) && !has_cached_row(s, kv)) continue;
    if (s.inner.has_edge(ku, kv)) continue;
    KeyPair p = ku <= kv ? KeyPair(std::move(ku), std::move(kv)) : KeyPair(std::move(kv), std::move(ku));
    if (seen.insert(p).second) touching.push_back(std::move(p));
  }
  BatchOutcome out;
  {
    // The caches step aside by slot: with no holes left the batch renumbers no slot (it only
    // appends), so they fit the store again when they come back.
    if (s.inner.node_table().has_holes()) s.inner.compact_nodes();
    SlotMirror rows, keys;
    rows.swap_contents(s.row_dicts);
    keys.swap_contents(s.row_key_dicts);
    struct PutBack {
      PyGraph& s;
      SlotMirror& rows;
      SlotMirror& keys;
      ~PutBack() {
        s.row_dicts.swap_contents(rows);
        s.row_key_dicts.swap_contents(keys);
      }
    } put_back{s, rows, keys};
    out = collect_plain_edge_batch(s, items.get());
  }
  if (out == BatchOutcome::Declined) return out;
  for (const auto& [a, b] : touching) {
    s.extend_cached_rows(a, b);
    if (a != b) s.extend_cached_rows(b, a);
  }
  return BatchOutcome::Handled;
}

}  // namespace

BatchOutcome collect_plain_edge_batch(PyGraph& s, PyObject* ebunch) {
  if (!s.row_key_dicts.empty() || !s.row_dicts.empty()) return plain_batch_with_cached_rows(s, ebunch);
  py::Ref items = batch_snapshot(ebunch);
  if (!items) return BatchOutcome::Declined;
  if (graph_is_fresh(s) && s.lazy_int_node_stop == 0 && try_fresh_int_layout(s, items.get()))
    return BatchOutcome::Handled;
  if (try_index_named_layout(s, items.get())) return BatchOutcome::Handled;

  const Py_ssize_t m = PyTuple_GET_SIZE(items.get());
  NodeStaging st(s);
  qvx::runtime::detail::IntIndexMap int_cache;
  std::vector<IndexPair> pairs;
  bool self_loops = false;
  NodeKeyBuffer buf;
  // The integer cache is prefetched further ahead than the keys are formed.
  constexpr Py_ssize_t kFar = 16;
  KeyLookahead ahead(items.get(), st, &int_cache);
  auto endpoints_of = [&](Py_ssize_t j, PyObject** out) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), j);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) < 2) return false;
    out[0] = PyTuple_GET_ITEM(item, 0);
    out[1] = PyTuple_GET_ITEM(item, 1);
    return true;
  };
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      int_cache.reserve(static_cast<std::size_t>(m));
      st.reserve(static_cast<std::size_t>(m));
      pairs.reserve(static_cast<std::size_t>(m));
    }
    PyObject *u, *v;
    if (!plain_item(PyTuple_GET_ITEM(items.get(), i), u, v)) return BatchOutcome::Declined;
    if (!batch_endpoint_ok(u) || !batch_endpoint_ok(v)) return BatchOutcome::Declined;
    if (i + kFar < m) {
      PyObject* far[2];
      std::int64_t fv;
      if (endpoints_of(i + kFar, far))
        for (PyObject* f : far)
          if (exact_int64(f, fv)) int_cache.prefetch(fv);
    }
    std::uint64_t ends[2];
    bool created = false;
    PyObject* objs[2] = {u, v};
    for (int k = 0; k < 2; ++k) {
      PyObject* x = objs[k];
      std::string key;
      std::uint64_t h = 0;
      const bool formed = ahead.take(i, k, key, h);
      std::int64_t iv = 0;
      const bool exact = exact_int64(x, iv);
      if (exact) {
        if (auto c = int_cache.find(iv)) {
          ends[k] = *c;
          continue;
        }
      }
      bool staged;
      if (formed) {
        staged = st.stage_hashed(std::move(key), h, x, ends[k], created);
      } else {
        // A key that cannot be formed (a lone surrogate) declines, as in the attributed batch.
        staged = batch_try([&] { key.assign(node_key_to_string_inline(x, buf)); }) &&
                 st.stage(std::move(key), x, ends[k], created);
      }
      if (!staged) return BatchOutcome::Declined;
      if (exact) int_cache.insert(iv, ends[k]);
    }
    ahead.advance(i);
    if (created) ++st.new_item_count;
    self_loops = self_loops || ends[0] == ends[1];
    pairs.emplace_back(ends[0], ends[1]);
  }
  if (store_would_refuse_plain(s, self_loops)) return BatchOutcome::Declined;

  // Display entries first: the node names can then be moved into the store.
  st.commit_displays();
  if (!st.new_nodes.empty()) {
    std::vector<std::pair<std::string, qvx::runtime::AttrMap>> nodes;
    nodes.reserve(st.new_nodes.size());
    for (auto& [key, x] : st.new_nodes) nodes.emplace_back(std::move(key), qvx::runtime::AttrMap());
    s.inner.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  }
  s.inner.extend_index_edges_unrecorded(pairs);
  advance_counters(s, st.new_item_count, static_cast<std::uint64_t>(m) + 1);
  return BatchOutcome::Handled;
}

}  // namespace qvx::python
