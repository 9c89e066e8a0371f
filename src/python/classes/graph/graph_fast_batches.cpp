// Whole-list adders for the package's Python layer: edge and node batches that take a list in one
// native call or decline with the graph untouched, the integer node adders, and the weighted fill
// of a fresh graph from coordinate arrays.

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "python/classes/graph/graph_batch.hpp"
#include "python/classes/graph/graph_batch_stage.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_shapes.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

PyObject* py_bool(bool b) { return py::Ref::borrow(b ? Py_True : Py_False).release(); }

// A dict whose items dict.update takes from its own storage: a subclass that redefines iteration
// is read through `keys()` by the per-item path, which the batch does not replicate.
bool storage_read_dict(PyObject* d) { return PyDict_Check(d) && Py_TYPE(d)->tp_iter == PyDict_Type.tp_iter; }

bool attr_key_incompatible(std::string_view name) {
  constexpr std::string_view kPrefix = "__qvx_incompatible";
  return name.substr(0, kPrefix.size()) == kPrefix;
}

// Nodes and (node, attribute dict) pairs, all new to the graph and each given once, with plain
// keys and plain scalar attributes: checked whole, then committed in one store call.
BatchOutcome collect_node_batch(PyGraph& s, PyObject* nodes) {
  // The snapshot holds every item: user code run while hashing or comparing cannot shrink what is read.
  py::Ref items = batch_snapshot(nodes);
  if (!items) return BatchOutcome::Declined;
  const Py_ssize_t m = PyTuple_GET_SIZE(items.get());
  NodeStaging st(s);
  std::vector<qvx::runtime::AttrMap> maps;
  NodeKeyBuffer buf;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      st.reserve(static_cast<std::size_t>(m));
      maps.reserve(static_cast<std::size_t>(m));
    }
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    PyObject* node = item;
    PyObject* d = nullptr;
    if (PyTuple_Check(item) && PyTuple_GET_SIZE(item) == 2) {
      // The per-item path reads every pair as (node, attributes): (3, 4) adds node 3. Such a pair,
      // or attributes the batch cannot read as that path does, stays with it.
      d = PyTuple_GET_ITEM(item, 1);
      if (!storage_read_dict(d)) return BatchOutcome::Declined;
      node = PyTuple_GET_ITEM(item, 0);
    }
    if (!batch_endpoint_ok(node)) return BatchOutcome::Declined;
    qvx::runtime::AttrMap map;
    if (d != nullptr && PyDict_GET_SIZE(d) > 0) {
      if (!is_plain_scalar_attr_dict(d) || !batch_attr_map(d, map)) return BatchOutcome::Declined;
    }
    std::string key;
    if (!batch_try([&] { key.assign(node_key_to_string_inline(node, buf)); })) return BatchOutcome::Declined;
    // A node the graph holds merges into an attribute dict a caller may hold; a repeat merges into
    // the first: both are the per-item path's.
    std::uint64_t index = 0;
    bool created = false;
    if (!st.stage(std::move(key), node, index, created) || !created) return BatchOutcome::Declined;
    maps.push_back(std::move(map));
  }
  std::vector<NodeBatchItem> batch;
  batch.reserve(st.new_nodes.size());
  for (std::size_t i = 0; i < st.new_nodes.size(); ++i)
    batch.push_back(NodeBatchItem{std::move(st.new_nodes[i].first), st.new_nodes[i].second, std::move(maps[i])});
  s.commit_node_batch(std::move(batch), static_cast<std::uint64_t>(m));
  return BatchOutcome::Handled;
}

// Exact ints only, read whole before the first change.
void add_exact_int_nodes(PyGraph& s, PyObject* nodes) {
  std::vector<std::int64_t> values;
  std::vector<py::Ref> objects;
  py::Ref it = py::checked(PyObject_GetIter(nodes));
  Py_ssize_t hint = PyObject_LengthHint(nodes, 0);
  if (hint < 0) {
    PyErr_Clear();
    hint = 0;
  }
  values.reserve(static_cast<std::size_t>(hint));
  objects.reserve(static_cast<std::size_t>(hint));
  bool increasing = true;
  for (;;) {
    py::Ref x = py::Ref::steal(PyIter_Next(it.get()));
    if (!x) {
      if (PyErr_Occurred()) py::throw_already_set();
      break;
    }
    if (!PyLong_CheckExact(x.get())) qvx::type_error("fast int-node path requires exact int elements");
    const long long v = PyLong_AsLongLong(x.get());
    if (v == -1 && PyErr_Occurred()) py::throw_already_set();
    increasing = increasing && (values.empty() || v > values.back());
    values.push_back(v);
    objects.push_back(std::move(x));
  }
  if (values.empty()) return;

  // Strictly increasing values are distinct; otherwise the first appearance of a new key counts.
  const std::size_t n = values.size();
  const auto& table = s.inner.node_table();
  const bool store_empty = s.inner.node_count() == 0;
  InlineNodeKey buf;
  // One hash per key serves the name index and the display map; computed ahead, so that the
  // buckets of later keys load while earlier ones are placed.
  std::vector<std::uint64_t> hashes(n);
  for (std::size_t i = 0; i < n; ++i) hashes[i] = NodeDisplayMap::hash_of(int_node_key_inline(values[i], buf));
  qvx::runtime::detail::IntIndexMap taken;
  if (!increasing) taken.reserve(n);
  std::vector<std::string> fresh;
  fresh.reserve(n);
  s.node_key_map.reserve(s.node_key_map.size() + n);
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      s.node_key_map.prefetch(hashes[i + kAhead]);
      if (!store_empty) table.prefetch_name(hashes[i + kAhead]);
      if (!increasing) taken.prefetch(values[i + kAhead]);
    }
    const std::string_view key = int_node_key_inline(values[i], buf);
    bool is_new = store_empty || !table.slot_of_hashed(key, hashes[i]);
    if (is_new && !increasing) {
      if (taken.find(values[i])) {
        is_new = false;
      } else {
        taken.insert(values[i], 0);
      }
    }
    // The first object given for a key stays its display; a lazy integer node keeps none.
    if (s.needs_display_entry(key, is_new)) s.node_key_map.try_emplace_hashed(key, hashes[i], objects[i]);
    if (is_new) fresh.emplace_back(key);
  }
  // The store first: the node-key mirror never names a node the store does not hold.
  const std::uint64_t before = s.inner.node_count();
  s.inner.extend_nodes_unrecorded(std::move(fresh));
  if (s.has_node_key_mirror())
    for (std::uint64_t i = before; i < s.inner.node_count(); ++i)
      if (auto name = table.name_at(i)) s.mirror_node_key(*name);
  // One step per element given, repeats and present nodes included, taken at once.
  s.nodes_seq += n - 1;
  s.note_node_mutation();
}

// A fresh graph: nodes 0 ... node_count-1 as a lazy integer range and the coordinate triples as
// edges holding {edge_attr: value}.
bool fill_weighted_int_edges(PyGraph& s, std::uint64_t node_count, PyObject* rows, PyObject* cols, PyObject* values,
                             std::string_view edge_attr) {
  if (attr_key_incompatible(edge_attr)) return false;
  if (!graph_is_fresh(s) || s.lazy_int_node_stop != 0 || !s.row_dicts.empty() || !s.row_key_dicts.empty()) return false;
  if (node_count >= (std::uint64_t{1} << 63)) return false;
  std::optional<std::vector<CooEdge>> coo = collect_weighted_coo_edges(rows, cols, values, node_count, edge_attr);
  if (!coo) return false;
  bool self_loops = false;
  for (const CooEdge& e : *coo) self_loops = self_loops || e.row == e.col;
  // The per-item path raises the store's refusal.
  if (store_would_refuse_plain(s, self_loops)) return false;
  std::vector<std::string> names;
  if (node_count > names.max_size()) throw std::bad_alloc();
  names.reserve(static_cast<std::size_t>(node_count));
  InlineNodeKey buf;
  for (std::uint64_t i = 0; i < node_count; ++i)
    names.emplace_back(int_node_key_inline(static_cast<std::int64_t>(i), buf));
  std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>> edges;
  edges.reserve(coo->size());
  for (CooEdge& e : *coo) edges.emplace_back(e.row, e.col, std::move(e.attrs));
  const std::uint64_t triples = edges.size();
  s.lazy_int_node_stop = static_cast<std::int64_t>(node_count);
  s.inner.extend_fresh_index_edges_unrecorded(std::move(names), std::move(edges));
  if (s.has_node_key_mirror())
    for (std::uint64_t i = 0; i < node_count; ++i)
      s.mirror_node_key(int_node_key_inline(static_cast<std::int64_t>(i), buf));
  if (node_count > 0) {
    s.nodes_seq += node_count - 1;
    s.note_node_mutation();
  }
  s.edges_seq += triples;
  s.note_edge_mutation();
  return true;
}

}  // namespace

namespace graph_methods {

const py::Signature kTryEdgesSig("Graph._try_add_edges_from_batch", {{"ebunch_to_add", true}});
QVX_GRAPH_FASTCALL(try_add_edges_from_batch) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kTryEdgesSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) {
      if (collect_plain_edge_batch(s, a[0]) == BatchOutcome::Handled) return py_bool(true);
      return py_bool(collect_attr_edge_batch(s, a[0], nullptr) == BatchOutcome::Handled);
    });
  });
}

const py::Signature kTryNodesSig("Graph._try_add_nodes_from_batch", {{"nodes_to_add", true}});
QVX_GRAPH_FASTCALL(try_add_nodes_from_batch) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kTryNodesSig, args, nargs, kwnames, a);
    return with_exclusive(self,
                          [&](PyGraph& s) { return py_bool(collect_node_batch(s, a[0]) == BatchOutcome::Handled); });
  });
}

const py::Signature kFastIntNodesSig("Graph._fast_add_int_nodes", {{"nodes", true}});
QVX_GRAPH_FASTCALL(fast_add_int_nodes) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kFastIntNodesSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) { add_exact_int_nodes(s, a[0]); });
    Py_RETURN_NONE;
  });
}

const py::Signature kRangeStopSig("Graph._fast_add_int_nodes_range_stop", {{"stop", true}});
QVX_GRAPH_FASTCALL(fast_add_int_nodes_range_stop) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kRangeStopSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) { s.extend_lazy_int_nodes(py::arg_i64(a[0], "stop")); });
    Py_RETURN_NONE;
  });
}

const py::Signature kFillSig(
    "Graph._native_fill_weighted_int_edges",
    {{"node_count", true}, {"rows", true}, {"cols", true}, {"values", true}, {"edge_attr", true}});
QVX_GRAPH_FASTCALL(native_fill_weighted_int_edges) {
  return py::guarded_object([&] {
    py::Bound<5> a;
    py::bind(kFillSig, args, nargs, kwnames, a);
    return with_exclusive(self, [&](PyGraph& s) {
      const std::uint64_t n = py::arg_u64(a[0], "node_count");
      const std::string_view attr = py::arg_str(a[4], "edge_attr");
      return py_bool(fill_weighted_int_edges(s, n, a[1], a[2], a[3], attr));
    });
  });
}

}  // namespace graph_methods

}  // namespace qvx::python
