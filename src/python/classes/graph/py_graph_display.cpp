// Node display, membership and index lookups, the node-key mirror and the mutation counters.

#include <algorithm>
#include <charconv>

#include "python/classes/graph/py_graph.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"
#include "runtime/float_text.hpp"

namespace qvx::python {

namespace {

py::Ref new_or_fail(PyObject* o, const char* what) {
  if (o == nullptr) {
    PyErr_Clear();
    qvx::internal_failure(std::string("failed to create ") + what);
  }
  return py::Ref::steal(o);
}

}  // namespace

PyGraph::PyGraph(qvx::runtime::RuntimePolicy policy)
    : inner(qvx_classes::Graph::with_policy(std::move(policy))),
      graph_attrs(new_or_fail(PyDict_New(), "the graph attribute dict")) {
  inner.set_listener(this);
}

void PyGraph::edge_removed(std::size_t pos, std::size_t last) noexcept { edge_dicts.edge_removed(pos, last); }

void PyGraph::edges_cleared() noexcept { edge_dicts.edges_cleared(); }

void PyGraph::node_removed(std::uint64_t slot) noexcept {
  node_dicts.node_removed(slot);
  row_dicts.node_removed(slot);
  row_key_dicts.node_removed(slot);
}

void PyGraph::slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept {
  node_dicts.slots_compacted(old_to_new);
  row_dicts.slots_compacted(old_to_new);
  row_key_dicts.slots_compacted(old_to_new);
}

void PyGraph::release_dropped() noexcept {
  edge_dicts.release_dropped();
  node_dicts.release_dropped();
  row_dicts.release_dropped();
  row_key_dicts.release_dropped();
}

std::vector<std::pair<std::string_view, py::Ref>> PyGraph::keyed(const SlotMirror& m) const {
  std::vector<std::pair<std::string_view, py::Ref>> out;
  out.reserve(m.size());
  const auto& table = inner.node_table();
  m.for_each([&](std::size_t slot, PyObject* o) {
    if (auto name = table.name_in_slot(slot)) out.emplace_back(*name, py::Ref::borrow(o));
  });
  return out;
}

KeyPair undirected_edge_key(std::string_view a, std::string_view b) {
  if (b.compare(a) < 0) std::swap(a, b);
  return {std::string(a), std::string(b)};
}

bool PyGraph::is_lazy_int_key(std::string_view key) const noexcept {
  if (lazy_int_node_stop <= 0) return false;
  auto v = qvx::runtime::parse_int64_text(key);
  return v && *v >= 0 && *v < lazy_int_node_stop;
}

py::Ref PyGraph::py_node_key(std::string_view key) const {
  if (!node_key_map.empty()) {
    auto it = node_key_map.find(key);
    if (it != node_key_map.end()) return it->second;
  }
  if (is_lazy_int_key(key)) return new_or_fail(PyLong_FromLongLong(*qvx::runtime::parse_int64_text(key)), "an int");
  return new_or_fail(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())), "a str");
}

py::Ref PyGraph::adj_row_key_object(std::string_view u, std::string_view v) const {
  if (!adj_py_keys.empty()) {
    auto it = adj_py_keys.find(KeyPair(u, v));
    if (it != adj_py_keys.end()) return it->second;
  }
  return py_node_key(v);
}

void PyGraph::record_adj_cell_display(std::string_view u, std::string_view v, PyObject* given) {
  record_adj_cell_display_shown(u, v, given, nullptr);
}

void PyGraph::record_adj_cell_display_shown(std::string_view u, std::string_view v, PyObject* given,
                                            PyObject* shown) {
  if (shown == nullptr) {
    if (auto it = node_key_map.find(v); it != node_key_map.end()) shown = it->second.get();
  }
  if (shown != nullptr) {
    PyObject* d = shown;
    if (d == given) return;
    if (Py_TYPE(d) == Py_TYPE(given)) {
      int eq = PyObject_RichCompareBool(d, given, Py_EQ);
      if (eq < 0) PyErr_Clear();
      if (eq == 1) return;
    }
  } else if (!(is_lazy_int_key(v) && !PyLong_CheckExact(given))) {
    return;
  }
  KeyPair cell(u, v);
  if (adj_py_keys.count(cell) == 0) adj_py_keys.emplace(std::move(cell), py::Ref::borrow(given));
}

bool PyGraph::needs_display_entry(std::string_view key, bool is_new) const noexcept {
  return is_new || !is_lazy_int_key(key);
}

bool PyGraph::node_displays_are_plain_ints() const {
  if (!adj_py_keys.empty()) return false;
  for (const auto& [key, obj] : node_key_map) {
    if (!PyLong_CheckExact(obj.get())) return false;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(obj.get(), &overflow);
    if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return false;
    }
    InlineNodeKey buf;
    if (int_node_key_inline(v, buf) != key) return false;
  }
  return true;
}

void PyGraph::extend_lazy_int_nodes(std::int64_t count) {
  if (count <= 0) return;
  lazy_int_node_stop = std::max(lazy_int_node_stop, count);
  InlineNodeKey buf;
  std::vector<bool> created(static_cast<std::size_t>(count), true);
  if (inner.node_count() != 0)
    for (std::int64_t i = 0; i < count; ++i)
      created[static_cast<std::size_t>(i)] = !has_key(int_node_key_inline(i, buf));
  // The store first: the node-key mirror never names a node the store does not hold.
  inner.extend_nodes_unrecorded(static_cast<std::uint64_t>(count));
  nodes_seq += static_cast<std::uint64_t>(count) - 1;
  note_node_mutation();
  const bool mirrored = has_node_key_mirror();
  for (std::int64_t i = 0; mirrored && i < count; ++i)
    if (created[static_cast<std::size_t>(i)]) mirror_node_key(int_node_key_inline(i, buf));
}

bool PyGraph::node_index_matches_int(std::int64_t v) const {
  if (v < 0) return false;
  auto name = inner.node_table().name_at(static_cast<std::uint64_t>(v));
  if (!name) return false;
  InlineNodeKey buf;
  return *name == int_node_key_inline(v, buf);
}

namespace {

// An int (any subclass) that fits 64 bits; none (error cleared) otherwise.
std::optional<std::int64_t> int_value(PyObject* n) {
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(n, &overflow);
  if (overflow != 0) return std::nullopt;
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

}  // namespace

bool PyGraph::contains_node(PyObject* n) {
  revision_cache.sync(nodes_seq);
  if (PyLong_CheckExact(n)) {
    if (auto v = int_value(n)) {
      if (*v >= 0 && inner.node_table().identity_index_of(static_cast<std::uint64_t>(*v))) return true;
      if (revision_cache.find_int(*v)) return true;
      if (revision_cache.int_absent(*v)) return false;
      InlineNodeKey buf;
      auto idx = inner.node_table().index_of(int_node_key_inline(*v, buf));
      if (idx)
        revision_cache.put_int(*v, *idx);
      else
        revision_cache.put_absent_int(*v);
      return idx.has_value();
    }
  } else if (PyUnicode_CheckExact(n)) {
    Py_hash_t h = PyObject_Hash(n);
    if (h == -1) py::throw_already_set();
    if (revision_cache.find_str(n, h)) return true;
    NodeKeyBuffer buf;
    auto idx = inner.node_table().index_of(node_key_to_string_inline(n, buf));
    if (idx) revision_cache.put_str(n, h, *idx);
    return idx.has_value();
  }
  if (const auto* e = revision_cache.find_ident(n)) {
    (void)e;
    return true;
  }
  NodeKeyBuffer buf;
  std::string_view key = node_key_to_string_inline(n, buf);
  auto idx = inner.node_table().index_of(key);
  if (idx) revision_cache.put_ident(n, idx);
  return idx.has_value();
}

bool PyGraph::has_node_object(PyObject* n) {
  if (PyLong_CheckExact(n)) {
    if (auto v = int_value(n); v && *v >= 0 && node_index_matches_int(*v)) return true;
  }
  if (PyLong_CheckExact(n) || PyUnicode_CheckExact(n)) return contains_node(n);
  if (!PyBool_Check(n) && !PyFloat_CheckExact(n) && PyObject_Hash(n) == -1) {
    PyErr_Clear();
    return false;
  }
  NodeKeyBuffer buf;
  return has_key(node_key_to_string_inline(n, buf));
}

std::optional<std::uint64_t> PyGraph::int_node_index_cached(std::int64_t v) {
  if (v >= 0)
    if (auto i = inner.node_table().identity_index_of(static_cast<std::uint64_t>(v))) return i;
  revision_cache.sync(nodes_seq);
  if (auto hit = revision_cache.find_int(v)) return hit;
  InlineNodeKey buf;
  auto idx = inner.node_table().index_of(int_node_key_inline(v, buf));
  if (idx) revision_cache.put_int(v, *idx);
  return idx;
}

std::optional<std::uint64_t> PyGraph::node_index_cached(PyObject* n) {
  revision_cache.sync(nodes_seq);
  if (PyLong_CheckExact(n)) {
    if (auto v = int_value(n)) return int_node_index_cached(*v);
  } else if (PyUnicode_CheckExact(n)) {
    Py_hash_t h = PyObject_Hash(n);
    if (h == -1) py::throw_already_set();
    if (auto hit = revision_cache.find_str(n, h)) return hit;
    NodeKeyBuffer buf;
    auto idx = inner.node_table().index_of(node_key_to_string_inline(n, buf));
    if (idx) revision_cache.put_str(n, h, *idx);
    return idx;
  }
  if (const auto* e = revision_cache.find_ident(n); e != nullptr && e->index) return e->index;
  NodeKeyBuffer buf;
  auto idx = inner.node_table().index_of(node_key_to_string_inline(n, buf));
  if (idx) revision_cache.put_ident(n, idx);
  return idx;
}

void PyGraph::refill_node_key_mirror(PyObject* d) {
  std::vector<std::string_view> names = inner.node_table().live_names();
  for (std::string_view name : names) {
    py::Ref obj = py_node_key(name);
    if (PyDict_SetItem(d, obj.get(), Py_None) < 0) py::throw_already_set();
  }
  mirror_merged_ = static_cast<std::size_t>(PyDict_GET_SIZE(d)) != names.size();
}

py::Ref PyGraph::node_key_mirror_dict() {
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    if (node_key_mirror) return node_key_mirror;
  }
  py::Ref d = py::checked(PyDict_New());
  refill_node_key_mirror(d.get());
  py::Ref old;
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    old = std::move(node_key_mirror);
    node_key_mirror = d;
  }
  return d;
}

bool PyGraph::has_node_key_mirror() {
  std::lock_guard<std::mutex> lk(node_key_mirror_lock);
  return static_cast<bool>(node_key_mirror);
}

void PyGraph::mirror_node_key(std::string_view key) {
  py::Ref d;
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    d = node_key_mirror;
  }
  if (!d) return;
  py::Ref obj = py_node_key(key);
  const Py_ssize_t before = PyDict_GET_SIZE(d.get());
  if (PyDict_SetItem(d.get(), obj.get(), Py_None) < 0) {
    // The store holds the node already: rather than a mirror that misses it, no mirror; the next
    // reader makes it anew from the store. (Callers probe first, so only an equality that fails
    // some of the time gets here.)
    PyErr_Clear();
    py::Ref old;
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    old = std::move(node_key_mirror);
    mirror_merged_ = false;
    return;
  }
  // Callers mirror new nodes only: an entry that was already there stands for another node.
  if (PyDict_GET_SIZE(d.get()) == before) mirror_merged_ = true;
}

void PyGraph::probe_node_key_mirror(std::string_view key, PyObject* given) {
  py::Ref d;
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    d = node_key_mirror;
  }
  if (!d) return;
  auto it = node_key_map.find(key);
  py::Ref shown = it != node_key_map.end() ? it->second : is_lazy_int_key(key) ? py_node_key(key) : py::Ref::borrow(given);
  if (PyDict_Contains(d.get(), shown.get()) < 0) py::throw_already_set();
}

void PyGraph::unmirror_node_key(PyObject* obj) noexcept { unmirror_node_keys(&obj, 1); }

void PyGraph::unmirror_node_keys(PyObject* const* objs, std::size_t count) noexcept {
  py::Ref d;
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    d = node_key_mirror;
  }
  if (!d) return;
  // Without merged entries each removed node has an entry of its own. With them, an object may
  // equal a survivor's entry: the mirror is rebuilt from the store instead, once for all.
  if (!mirror_merged_) {
    for (std::size_t i = 0; i < count; ++i)
      if (PyDict_DelItem(d.get(), objs[i]) < 0) PyErr_Clear();
    return;
  }
  // The entry may have stood for a node that stays too: rebuilt in place (the store no longer holds
  // the removed node), so the dict keeps its identity and running iterators see the change.
  try {
    PyDict_Clear(d.get());
    refill_node_key_mirror(d.get());
  } catch (...) {
    PyErr_Clear();
  }
}

void PyGraph::note_node_mutation() {
  ++nodes_seq;
  if (edge_iter_cache && edge_iter_cache->dict) {
    py::Ref d = edge_iter_cache->dict;
    PyDict_Clear(d.get());
  }
  release_dropped();
  std::lock_guard<std::mutex> lk(dirty_lock);
  edge_dicts.marks().make_absent();
}

void PyGraph::note_edge_mutation() {
  ++edges_seq;
  release_dropped();
  if (edges_dirty.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lk(dirty_lock);
    edge_dicts.marks().make_absent();
  }
}

void PyGraph::replace_contents(qvx::runtime::RuntimePolicy policy) {
  inner = qvx_classes::Graph::with_policy(std::move(policy));
  release_all(node_key_map);
  lazy_int_node_stop = 0;
  node_dicts.release_all();
  edge_dicts.release_all();
  release_all(adj_py_keys);
  row_dicts.release_all();
  row_key_dicts.release_all();
  py::Ref old = std::move(graph_attrs);
  graph_attrs = py::checked(PyDict_New());
  old.reset();
  py::Ref mirror;
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    mirror = node_key_mirror;
  }
  if (mirror) py::checked(PyObject_CallMethod(mirror.get(), "clear", nullptr));
  mirror_merged_ = false;
  note_node_mutation();
  note_edge_mutation();
}

void PyGraph::adopt_contents(PyGraph& built) {
  inner = std::move(built.inner);  // this store object keeps its listener
  node_key_map.swap(built.node_key_map);
  adj_py_keys.swap(built.adj_py_keys);
  node_dicts.swap_contents(built.node_dicts);
  row_dicts.release_all();
  row_key_dicts.release_all();
  edge_dicts.swap_contents(built.edge_dicts);
  std::swap(graph_attrs, built.graph_attrs);
  lazy_int_node_stop = built.lazy_int_node_stop;
  edges_dirty.store(built.edges_dirty.load(std::memory_order_acquire), std::memory_order_release);
  if (edge_attr_dict_class() != nullptr && !edge_dicts.empty()) {
    PyObject* watch = edge_attr_watch.get_or_create();
    for (const auto& [pos, d] : edge_dicts.held())
      if (PyObject_SetAttrString(d.get(), "_qvx_watch", watch) < 0) py::throw_already_set();
  }
  py::Ref mirror;
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    mirror = node_key_mirror;
  }
  if (mirror) {
    PyDict_Clear(mirror.get());
    refill_node_key_mirror(mirror.get());
  }
}

}  // namespace qvx::python
