// Edge attribute mirrors, the dirty protocol and the attribute sync every native reader runs first.

#include "python/classes/graph/py_graph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

py::Ref PyGraph::edge_py_attrs_row_lookup(std::string_view u, std::string_view v) const {
  if (edge_py_attrs_row_index.empty()) return {};
  if (v.compare(u) < 0) std::swap(u, v);
  auto outer = edge_py_attrs_row_index.find(std::string(u));
  if (outer == edge_py_attrs_row_index.end()) return {};
  auto inner_it = outer->second.find(std::string(v));
  if (inner_it == outer->second.end()) return {};
  return inner_it->second;
}

py::Ref PyGraph::materialize_edge_py_attrs(std::string_view u, std::string_view v) {
  if (py::Ref hit = edge_py_attrs_row_lookup(u, v)) return hit;
  KeyPair key = undirected_edge_key(u, v);
  py::Ref d;
  auto it = edge_py_attrs.find(key);
  if (it != edge_py_attrs.end()) {
    d = it->second;
  } else {
    const qvx::runtime::AttrMap* stored = inner.edge_attrs(u, v);
    try {
      d = attr_map_to_edge_attr_dict(edge_attr_watch, stored);
    } catch (const py::ErrorAlreadySet&) {
      PyErr_Clear();  // the fixed text is the report
      qvx::internal_failure("stored string-keyed edge attrs must convert to Python");
    }
    edge_py_attrs.emplace(key, d);
  }
  edge_py_attrs_row_index[key.first][key.second] = d;
  return d;
}

py::Ref PyGraph::edge_py_attrs_or_insert(const KeyPair& key) {
  auto it = edge_py_attrs.find(key);
  if (it != edge_py_attrs.end()) return it->second;
  py::Ref d;
  try {
    d = new_edge_attr_dict(edge_attr_watch);
  } catch (const py::ErrorAlreadySet&) {
    qvx::internal_failure("creating an edge attr dict failed: " + py::take_error_text());
  }
  edge_py_attrs.emplace(key, d);
  return d;
}

py::Ref PyGraph::materialize_node_py_attrs(std::string_view key) {
  auto it = node_py_attrs.find(std::string(key));
  if (it != node_py_attrs.end()) return it->second;
  py::Ref d;
  const qvx::runtime::AttrMap* stored = has_key(key) ? inner.node_attrs(key) : nullptr;
  try {
    d = stored ? attr_map_to_py_dict(*stored) : py::checked(PyDict_New());
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();
    qvx::internal_failure("stored node attrs must convert to Python");
  }
  node_py_attrs.emplace(std::string(key), d);
  return d;
}

py::Ref PyGraph::edge_slot_cache_get(std::uint64_t a, std::uint64_t b) const {
  if (edge_slot_cache.empty()) return {};
  auto it = edge_slot_cache.find({std::min(a, b), std::max(a, b)});
  if (it == edge_slot_cache.end() || it->second.stamp != nodes_seq) return {};
  return it->second.ref;
}

void PyGraph::edge_slot_cache_put(std::uint64_t a, std::uint64_t b, PyObject* d) {
  StampedRef fresh{nodes_seq, py::Ref::borrow(d)};
  auto& slot = edge_slot_cache[{std::min(a, b), std::max(a, b)}];
  std::swap(slot, fresh);  // the replaced dict goes with `fresh`
}

py::Ref PyGraph::edge_attr_value(std::string_view u, std::string_view v, PyObject* name) const {
  if (!edge_py_attrs.empty()) {
    auto it = edge_py_attrs.find(undirected_edge_key(u, v));
    if (it != edge_py_attrs.end()) {
      PyObject* val = PyDict_GetItemWithError(it->second.get(), name);
      if (val == nullptr && PyErr_Occurred()) py::throw_already_set();
      return py::Ref::borrow(val);
    }
  }
  const qvx::runtime::AttrMap* m = inner.edge_attrs(u, v);
  if (m == nullptr) return {};
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name, &len);
  if (text == nullptr) py::throw_already_set();
  const CgseValue* value = m->get(std::string_view(text, static_cast<std::size_t>(len)));
  if (value == nullptr) return {};
  return cgse_value_to_py(*value);
}

void PyGraph::mark_mirror_dirty() {
  std::lock_guard<std::mutex> lk(dirty_lock);
  edges_dirty.store(true, std::memory_order_release);
  dirty_edge_set.reset();
}

void PyGraph::mark_edge_dirty(std::uint64_t a, std::uint64_t b) {
  std::lock_guard<std::mutex> lk(dirty_lock);
  bool was = edges_dirty.exchange(true, std::memory_order_acq_rel);
  if (!was)
    dirty_edge_set.emplace();
  else if (!dirty_edge_set)
    return;  // the whole mirror is dirty already
  dirty_edge_set->insert({std::min(a, b), std::max(a, b)});
}

void PyGraph::mark_edge_dirty_by_key(std::string_view u, std::string_view v) {
  const auto& t = inner.node_table();
  auto a = t.index_of(u), b = t.index_of(v);
  if (a && b)
    mark_edge_dirty(*a, *b);
  else
    mark_mirror_dirty();
}

PyGraph::DirtyState PyGraph::dirty_state() {
  if (!edges_dirty.load(std::memory_order_acquire)) return DirtyState::Clean;
  std::lock_guard<std::mutex> lk(dirty_lock);
  return dirty_edge_set ? DirtyState::Partly : DirtyState::Whole;
}

void PyGraph::drain_edge_attr_watch() {
  if (edge_attr_watch.get() == nullptr) return;
  std::unordered_set<std::uintptr_t> noted = edge_attr_watch.take_locked_slot();
  if (noted.empty() || edge_py_attrs.empty()) return;
  const auto& t = inner.node_table();
  for (const auto& [key, d] : edge_py_attrs) {
    if (noted.count(reinterpret_cast<std::uintptr_t>(d.get())) == 0) continue;
    auto a = t.index_of(key.first), b = t.index_of(key.second);
    if (a && b)
      mark_edge_dirty(*a, *b);
    else
      mark_mirror_dirty();
  }
}

void PyGraph::flush_edge_attrs() {
  drain_edge_attr_watch();
  if (!edges_dirty.load(std::memory_order_acquire)) return;
  // Every live dict is converted before the first write, so a failing one leaves the store
  // untouched and the flag set. The dicts are held: converting runs Python code.
  std::vector<std::pair<KeyPair, py::Ref>> held(edge_py_attrs.begin(), edge_py_attrs.end());
  std::vector<qvx::runtime::AttrMap> maps;
  maps.reserve(held.size());
  for (const auto& [key, d] : held) maps.push_back(py_dict_to_attr_map(d.get()));
  for (std::size_t i = 0; i < held.size(); ++i)
    inner.replace_edge_attrs(held[i].first.first, held[i].first.second, std::move(maps[i]));
  ++edge_flush_count;
  // Clean only when every live dict reports its writes to this graph's own watch; a dict that could
  // be written unseen keeps the graph flushing on every sync.
  PyObject* watch = edge_attr_watch.get();
  if (!held.empty() && watch == nullptr) return;
  for (const auto& [key, d] : held) {
    py::Ref w = py::Ref::steal(PyObject_GetAttrString(d.get(), "_qvx_watch"));
    if (!w) PyErr_Clear();
    if (w.get() != watch) return;
  }
  edges_dirty.store(false, std::memory_order_release);
}

void PyGraph::sync_node_attrs() {
  std::vector<std::pair<std::string, py::Ref>> held(node_py_attrs.begin(), node_py_attrs.end());
  std::vector<qvx::runtime::AttrMap> maps;
  maps.reserve(held.size());
  for (const auto& [key, d] : held) maps.push_back(py_dict_to_attr_map(d.get()));
  for (std::size_t i = 0; i < held.size(); ++i) inner.replace_node_attrs(held[i].first, std::move(maps[i]));
}

void PyGraph::extend_cached_rows(std::string_view u, std::string_view v) {
  if (!adj_row_keys_py.empty()) {
    auto it = adj_row_keys_py.find(std::string(u));
    if (it != adj_row_keys_py.end()) {
      py::Ref o = adj_row_key_object(u, v);
      if (PyDict_SetItem(it->second.get(), o.get(), Py_None) < 0) py::throw_already_set();
    }
  }
  if (!adj_row_py.empty()) {
    auto it = adj_row_py.find(std::string(u));
    if (it != adj_row_py.end()) {
      py::Ref row = it->second;
      py::Ref o = adj_row_key_object(u, v);
      py::Ref d = materialize_edge_py_attrs(u, v);
      if (PyDict_SetItem(row.get(), o.get(), d.get()) < 0) py::throw_already_set();
    }
  }
}

void PyGraph::forget_cached_row_member(std::string_view owner, std::string_view member) noexcept {
  if (adj_row_py.empty() && adj_row_keys_py.empty()) return;
  try {
    py::Ref o = adj_row_key_object(owner, member);
    std::string k(owner);
    if (auto it = adj_row_py.find(k); it != adj_row_py.end()) {
      py::Ref row = it->second;
      if (PyDict_DelItem(row.get(), o.get()) < 0) PyErr_Clear();
    }
    if (auto it = adj_row_keys_py.find(k); it != adj_row_keys_py.end()) {
      py::Ref row = it->second;
      if (PyDict_DelItem(row.get(), o.get()) < 0) PyErr_Clear();
    }
  } catch (...) {
    PyErr_Clear();
  }
}

}  // namespace qvx::python
