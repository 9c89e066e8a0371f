// The attributed edge batch: (u, v) and (u, v, dict) items whose attribute values are plain scalars,
// so that no live dict is needed for a new edge; committed by key in one store call.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/graph/graph_batch.hpp"
#include "python/classes/graph/graph_batch_stage.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/float_text.hpp"

namespace qvx::python {

namespace {

// The dict of an (int, int, dict) item with both ends exact 64-bit ints, read into `ends`; null
// for any other item.
PyObject* int_triple(PyObject* item, std::int64_t (&ends)[2]) {
  if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 3) return nullptr;
  PyObject* d = PyTuple_GET_ITEM(item, 2);
  if (!PyDict_Check(d) || !exact_int64(PyTuple_GET_ITEM(item, 0), ends[0]) ||
      !exact_int64(PyTuple_GET_ITEM(item, 1), ends[1]))
    return nullptr;
  return d;
}

using qvx::runtime::AttrMap;

struct AttrItem {
  std::string u, v;
  std::uint64_t iu = 0, iv = 0;  // dense indices as staged (new nodes numbered after the store's)
  AttrMap map;
  py::Ref dict;  // the Python attributes of the item, or empty
};

// A fresh graph given (int, int, dict) triples: nodes are numbered by first appearance and the
// store is built by index in one call. Repeated pairs merge in the store, in item order.
bool try_fresh_int_attr_layout(PyGraph& s, PyObject* items) {
  if (!graph_is_fresh(s)) return false;
  const Py_ssize_t m = PyTuple_GET_SIZE(items);
  qvx::runtime::detail::IntIndexMap index;
  std::vector<PyObject*> objects;
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  std::uint64_t new_items = 0;
  bool self_loops = false;
  // The items' own objects are scattered over the heap: each level of lookahead loads what the
  // next one reads (the item, then its elements, then the index bucket of its integers).
  constexpr Py_ssize_t kItem = 24, kElements = 12, kIndex = 6;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      index.reserve(2 * static_cast<std::size_t>(m));
      edges.reserve(static_cast<std::size_t>(m));
    }
    if (i + kItem < m) qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(items, i + kItem));
    if (i + kElements < m) {
      PyObject* later = PyTuple_GET_ITEM(items, i + kElements);
      if (PyTuple_Check(later) && PyTuple_GET_SIZE(later) == 3)
        for (int k = 0; k < 3; ++k) qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(later, k));
    }
    if (i + kIndex < m) {
      PyObject* later = PyTuple_GET_ITEM(items, i + kIndex);
      std::int64_t x;
      if (PyTuple_Check(later) && PyTuple_GET_SIZE(later) == 3)
        for (int k = 0; k < 2; ++k)
          if (exact_int64(PyTuple_GET_ITEM(later, k), x)) index.prefetch(x);
    }
    PyObject* item = PyTuple_GET_ITEM(items, i);
    std::int64_t ends[2];
    PyObject* d = int_triple(item, ends);
    if (d == nullptr) return false;
    AttrMap map;
    if (!batch_attr_map(d, map)) return false;
    std::uint64_t at[2];
    bool created = false;
    for (int k = 0; k < 2; ++k) {
      if (auto known = index.find(ends[k])) {
        at[k] = *known;
        continue;
      }
      at[k] = objects.size();
      index.insert(ends[k], at[k]);
      objects.push_back(PyTuple_GET_ITEM(item, k));
      created = true;
    }
    if (created) ++new_items;
    self_loops = self_loops || at[0] == at[1];
    edges.emplace_back(at[0], at[1], std::move(map));
  }
  return commit_fresh_int_stage(s, objects, std::move(edges), new_items, static_cast<std::uint64_t>(m), self_loops);
}

// Dense index of every live node by the integer its name is the canonical text of, or false when a
// name is no such text ("07" is not the node of the integer 7: that one has the key "7").
bool index_nodes_by_int(const PyGraph& s, qvx::runtime::detail::IntIndexMap& out) {
  out.reserve(s.inner.node_count());
  std::uint64_t dense = 0;
  bool ok = true;
  InlineNodeKey buf;
  s.inner.node_table().for_each_live_name([&](std::string_view name) {
    if (!ok) return;
    const auto v = qvx::runtime::parse_int64_text(name);
    if (!v || int_node_key_inline(*v, buf) != name) {
      ok = false;
      return;
    }
    out.insert(*v, dense++);
  });
  return ok;
}

// A graph with integer nodes shown as their ints and no edge yet, given (int, int, dict) triples
// between existing nodes, no pair twice: the edges go in by dense index, with no key formatted for
// an existing node. Only tried when resolving the node names is small next to the batch.
bool try_int_named_attr_layout(PyGraph& s, PyObject* items) {
  const Py_ssize_t m = PyTuple_GET_SIZE(items);
  const std::uint64_t n = s.inner.node_count();
  if (n == 0 || s.inner.edge_count() != 0 || !s.edge_dicts.empty()) return false;
  if (n > 4 * static_cast<std::uint64_t>(m)) return false;
  const std::uint64_t lazy =
      std::min<std::uint64_t>(n, static_cast<std::uint64_t>(std::max<std::int64_t>(0, s.lazy_int_node_stop)));
  // Every node needs its display settled (an entry or a lazy int), else the per-item path would add
  // entries: settled once for a graph of the nodes 0 ... n-1, else looked up per endpoint.
  const bool identity = s.inner.node_names_are_index_sequence();
  if (identity ? !index_named_displays_settled(s, n)
               : s.node_key_map.size() + lazy < n || !s.node_displays_are_plain_ints())
    return false;
  qvx::runtime::detail::IntIndexMap by_int;
  if (!identity && !index_nodes_by_int(s, by_int)) return false;
  auto resolve = [&](std::int64_t v) -> std::optional<std::uint64_t> {
    if (identity) {
      if (v < 0 || static_cast<std::uint64_t>(v) >= n) return std::nullopt;
      return static_cast<std::uint64_t>(v);
    }
    return by_int.find(v);
  };
  std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
  std::unordered_set<IndexPair, IndexPairHash> pairs;
  bool self_loops = false;
  InlineNodeKey buf;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      edges.reserve(static_cast<std::size_t>(m));
      pairs.reserve(static_cast<std::size_t>(m));
    }
    PyObject* item = PyTuple_GET_ITEM(items, i);
    std::int64_t ends[2];
    PyObject* d = int_triple(item, ends);
    if (d == nullptr) return false;
    std::uint64_t at[2];
    for (int k = 0; k < 2; ++k) {
      auto idx = resolve(ends[k]);
      if (!idx) return false;
      const bool lazy_node = ends[k] >= 0 && ends[k] < s.lazy_int_node_stop;
      if (!identity && !lazy_node && s.node_key_map.count(int_node_key_inline(ends[k], buf)) == 0) return false;
      at[k] = *idx;
    }
    if (!pairs.emplace(std::min(at[0], at[1]), std::max(at[0], at[1])).second) return false;
    AttrMap map;
    if (!batch_attr_map(d, map)) return false;
    self_loops = self_loops || at[0] == at[1];
    edges.emplace_back(at[0], at[1], std::move(map));
  }
  if (store_would_refuse_plain(s, self_loops)) return false;
  s.inner.extend_index_attr_edges_unrecorded(std::move(edges));
  advance_counters(s, 0, static_cast<std::uint64_t>(m) + 1);
  return true;
}

}  // namespace

BatchOutcome collect_attr_edge_batch(PyGraph& s, PyObject* ebunch, PyObject* common) {
  if (!s.row_key_dicts.empty() || !s.row_dicts.empty()) return BatchOutcome::Declined;
  const bool with_common = common != nullptr && PyDict_GET_SIZE(common) > 0;
  if (with_common && !is_plain_scalar_attr_dict(common)) return BatchOutcome::Declined;
  py::Ref items = batch_snapshot(ebunch);
  if (!items) return BatchOutcome::Declined;
  if (!ebunch_data_dicts_plain(items.get())) return BatchOutcome::Declined;

  if (!with_common && try_fresh_int_attr_layout(s, items.get())) return BatchOutcome::Handled;
  if (!with_common && try_int_named_attr_layout(s, items.get())) return BatchOutcome::Handled;
  AttrMap common_map;
  if (with_common && !batch_attr_map(common, common_map)) return BatchOutcome::Declined;
  const Py_ssize_t m = PyTuple_GET_SIZE(items.get());
  NodeStaging st(s);
  std::vector<AttrItem> staged;
  bool self_loops = false;
  NodeKeyBuffer buf;
  KeyLookahead ahead(items.get(), st, nullptr);
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      staged.reserve(static_cast<std::size_t>(m));
      st.reserve(static_cast<std::size_t>(m));
    }
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    if (!PyTuple_Check(item)) return BatchOutcome::Declined;
    const Py_ssize_t n = PyTuple_GET_SIZE(item);
    if (n != 2 && n != 3) return BatchOutcome::Declined;
    PyObject* u = PyTuple_GET_ITEM(item, 0);
    PyObject* v = PyTuple_GET_ITEM(item, 1);
    if (!batch_endpoint_ok(u) || !batch_endpoint_ok(v)) return BatchOutcome::Declined;
    AttrItem a;
    if (n == 3) {
      PyObject* d = PyTuple_GET_ITEM(item, 2);
      if (!PyDict_Check(d)) return BatchOutcome::Declined;
      AttrMap own;
      if (!batch_attr_map(d, own)) return BatchOutcome::Declined;
      if (with_common) {
        a.map = common_map;
        a.map.extend(std::move(own));
        a.dict = py::checked(PyDict_Copy(common));
        if (PyDict_Update(a.dict.get(), d) < 0) py::throw_already_set();
      } else {
        a.map = std::move(own);
        if (PyDict_GET_SIZE(d) > 0) a.dict = py::Ref::borrow(d);
      }
    } else if (with_common) {
      a.map = common_map;
      a.dict = py::checked(PyDict_Copy(common));
    }
    // A key that cannot be formed (a lone surrogate) declines.
    std::uint64_t hu = 0, hv = 0;
    if (!batch_try([&] {
          if (!ahead.take(i, 0, a.u, hu)) hu = NodeStaging::key_hash(a.u.assign(node_key_to_string_inline(u, buf)));
          if (!ahead.take(i, 1, a.v, hv)) hv = NodeStaging::key_hash(a.v.assign(node_key_to_string_inline(v, buf)));
        }))
      return BatchOutcome::Declined;
    bool created = false;
    if (!st.stage_hashed(std::string(a.u), hu, u, a.iu, created) ||
        !st.stage_hashed(std::string(a.v), hv, v, a.iv, created))
      return BatchOutcome::Declined;
    if (created) ++st.new_item_count;
    ahead.advance(i);
    self_loops = self_loops || a.u == a.v;
    staged.push_back(std::move(a));
  }
  if (store_would_refuse_plain(s, self_loops)) return BatchOutcome::Declined;

  // An empty store (no slot, no edge) takes the batch by index in one installation, nodes and
  // edges alike, as the staging numbered them: no key is looked up again.
  const bool fresh_store = s.inner.node_table().slot_count() == 0 && s.inner.edge_count() == 0 &&
                           s.inner.edge_count() == 0 && s.edge_dicts.empty();
  st.commit_displays();
  if (fresh_store) {
    std::vector<std::string> names;
    names.reserve(st.new_nodes.size());
    for (auto& [key, x] : st.new_nodes) names.push_back(std::move(key));
    std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> by_index;
    by_index.reserve(staged.size());
    for (AttrItem& a : staged) by_index.emplace_back(a.iu, a.iv, std::move(a.map));
    s.inner.extend_fresh_index_edges_unrecorded(std::move(names), std::move(by_index));
    advance_counters(s, st.new_item_count, static_cast<std::uint64_t>(m) + 1);
    return BatchOutcome::Handled;
  }
  std::vector<std::tuple<std::string, std::string, AttrMap>> edges;
  edges.reserve(staged.size());
  for (AttrItem& a : staged) {
    if (a.dict) {
      if (py::Ref d = s.live_edge_dict(a.u, a.v))
        if (PyDict_Update(d.get(), a.dict.get()) < 0) py::throw_already_set();
    }
    edges.emplace_back(std::move(a.u), std::move(a.v), std::move(a.map));
  }
  s.inner.extend_attr_edges_unrecorded(std::move(edges));
  advance_counters(s, st.new_item_count, static_cast<std::uint64_t>(m) + 1);
  return BatchOutcome::Handled;
}

}  // namespace qvx::python
