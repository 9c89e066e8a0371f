#pragma once
// The edge list of a keyed pickled state restored in one pass, for both multigraph classes: the
// restore has replayed the state's nodes into a graph built apart, and the list holds (int, int,
// int key, plain dict) items between those nodes. Each endpoint is found by its value among the
// nodes shown as ints instead of by its key text, a repeated keyed edge is found by a bucket pass
// instead of a table of texts, and the edges go to the store with the call, record and counter
// steps of the attributed batch that takes such a list otherwise (integer endpoints of existing
// nodes, keys as given). Anything else declines with the graph untouched and is left to that batch
// (which hands other endpoints to the item-by-item adds).

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/classes/common/batch_stage.hpp"
#include "python/classes/common/multi_build.hpp"
#include "python/classes/common/multi_batches.hpp"
#include "python/convert/probes.hpp"
#include "runtime/detail/flat_tables.hpp"

namespace qvx::python::pickle_frame {

namespace keyed_state_detail {

// Display object -> dense index for the nodes shown as exact ints, by value. Nodes shown as the
// run of ints base, base + 1, ... in node order (a graph of range nodes) are found by subtraction.
class IntShownIndex {
 public:
  explicit IntShownIndex(PyObject* objs) {
    const Py_ssize_t n = PyTuple_GET_SIZE(objs);
    bool run = n > 0;
    std::int64_t prev = 0;
    for (Py_ssize_t i = 0; i < n && run; ++i) {
      std::int64_t v = 0;
      run = exact_int64(PyTuple_GET_ITEM(objs, i), v) && (i == 0 || (prev < INT64_MAX && v == prev + 1));
      if (i == 0) base_ = v;
      prev = v;
    }
    if (run) {
      run_ = static_cast<std::uint64_t>(n);
      return;
    }
    for (Py_ssize_t i = 0; i < n; ++i) {
      std::int64_t v = 0;
      if (exact_int64(PyTuple_GET_ITEM(objs, i), v)) by_value_.insert(v, static_cast<std::uint64_t>(i));
    }
  }
  // The node an exact-int endpoint names, when that node is shown as an exact int.
  std::optional<std::uint64_t> find(PyObject* x) const {
    std::int64_t v = 0;
    if (!exact_int64(x, v)) return std::nullopt;
    if (run_ != 0) {
      if (v < base_ || static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(base_) >= run_) return std::nullopt;
      return static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(base_);
    }
    return by_value_.find(v);
  }

 private:
  qvx::runtime::detail::IntIndexMap by_value_;
  std::int64_t base_ = 0;
  std::uint64_t run_ = 0;  // the length of the run when every node is in it
};

// Whether some (lo, hi, key) names one keyed edge twice, by buckets of lo (nodes below `n`); keys
// below 2^20.
inline bool names_an_edge_twice(const std::vector<std::uint64_t>& lo, const std::vector<std::uint64_t>& packed,
                                std::uint64_t n) {
  std::vector<std::uint64_t> start(n + 1, 0);
  for (std::uint64_t a : lo) ++start[a + 1];
  for (std::uint64_t i = 0; i < n; ++i) start[i + 1] += start[i];
  std::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
  std::vector<std::uint64_t> bucketed(packed.size());
  for (std::size_t i = 0; i < packed.size(); ++i) bucketed[fill[lo[i]]++] = packed[i];
  for (std::uint64_t a = 0; a < n; ++a) {
    auto b = bucketed.begin() + static_cast<std::ptrdiff_t>(start[a]);
    auto e = bucketed.begin() + static_cast<std::ptrdiff_t>(start[a + 1]);
    if (e - b < 2) continue;
    std::sort(b, e);
    if (std::adjacent_find(b, e) != e) return true;
  }
  return false;
}

}  // namespace keyed_state_detail

// The state's edge list (an exact list of exact (u, v, key, dict) tuples) put into `t` whole; false
// with `t` untouched when the list is not of the kind described above.
template <class S>
bool restore_keyed_edge_list(S& t, PyObject* list) {
  using namespace multi_batch_detail;
  using namespace keyed_state_detail;
  using Store = std::remove_cvref_t<decltype(t.inner)>;
  constexpr std::uint64_t kKeyBits = 20;
  const Py_ssize_t m = PyList_GET_SIZE(list);
  const std::uint64_t n = t.inner.node_count();
  if (m < kMinBatchItems || n == 0 || n >= (std::uint64_t{1} << (64 - kKeyBits)) || t.inner.edge_count() != 0 ||
      !t.row_overrides_empty() || !live_keydicts_empty(t.keydicts) || t.node_key_map.size() != n ||
      t.lazy_int_node_stop != 0)
    return false;
  py::Ref objs = t.node_objects_tuple();
  if (static_cast<std::uint64_t>(PyTuple_GET_SIZE(objs.get())) != n) return false;
  const IntShownIndex shown(objs.get());
  std::vector<typename Store::IndexKeyedEdgeItem> items;
  std::vector<std::uint64_t> lo, packed;
  items.reserve(static_cast<std::size_t>(m));
  lo.reserve(static_cast<std::size_t>(m));
  packed.reserve(static_cast<std::size_t>(m));
  bool self_loops = false;
  for (Py_ssize_t i = 0; i < m; ++i) {
    PyObject* item = PyList_GET_ITEM(list, i);
    if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != 4) return false;
    const std::optional<std::uint64_t> a = shown.find(PyTuple_GET_ITEM(item, 0));
    const std::optional<std::uint64_t> b = shown.find(PyTuple_GET_ITEM(item, 1));
    if (!a || !b) return false;
    PyObject* key = PyTuple_GET_ITEM(item, 2);
    if (!PyLong_CheckExact(key)) return false;
    const unsigned long long k = PyLong_AsUnsignedLongLong(key);
    if (k == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    if (k >> kKeyBits != 0) return false;
    typename Store::IndexKeyedEdgeItem& it = items.emplace_back();
    if (!plain_data(PyTuple_GET_ITEM(item, 3), it.attrs)) return false;
    it.u = *a;
    it.v = *b;
    it.key = k;
    it.rule = Store::KeyRule::Given;
    self_loops = self_loops || *a == *b;
    const std::uint64_t first = S::kOrderedPairs ? *a : std::min(*a, *b);
    const std::uint64_t second = S::kOrderedPairs ? *b : std::max(*a, *b);
    lo.push_back(first);
    packed.push_back((second << kKeyBits) | k);
  }
  if (names_an_edge_twice(lo, packed, n) || batch_detail::store_would_refuse_plain(t, self_loops)) return false;
  std::vector<std::uint64_t> keys_out;
  t.inner.extend_keyed_edges_by_index_unrecorded({}, std::move(items), keys_out);
  // As add_edges_from steps them: one per item and its own final step.
  batch_detail::advance_counters(t, 0, static_cast<std::uint64_t>(m) + 1);
  return true;
}

// The nodes of `t` shown by exact texts (HeldTextNodes); none when no node is.
template <class S>
std::optional<HeldTextNodes> held_text_nodes(S& t) {
  const auto& table = t.inner.node_table();
  HeldTextNodes held;
  for (std::string_view name : table.live_names()) {
    auto it = t.node_key_map.find(name);
    if (it == t.node_key_map.end() || !PyUnicode_CheckExact(it->second.get())) continue;
    const std::optional<std::uint64_t> slot = table.slot_of(name);
    if (!slot) continue;
    held.by_identity.insert(text_identity(it->second.get()), held.slots.size());
    held.slots.push_back(*slot);
    held.names.push_back(name);
  }
  if (held.slots.empty()) return std::nullopt;
  return held;
}

// A restore's edge list that restore_keyed_edge_list declined, between nodes of which some are
// shown by texts: added as add_edges_from adds it, its items between those nodes found by the
// identity of their endpoints (true); false with `t` untouched when no node is shown by a text.
template <class S>
bool restore_text_keyed_edge_list(S& t, PyObject* list) {
  if (t.inner.edge_count() != 0) return false;
  const std::optional<HeldTextNodes> held = held_text_nodes(t);
  if (!held) return false;
  add_multi_edges_from(t, list, nullptr, &*held);
  return true;
}

}  // namespace qvx::python::pickle_frame
