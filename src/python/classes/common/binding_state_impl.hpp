#pragma once
// Member definitions of BindingState, included only by the files that instantiate it for a store.

#include <algorithm>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "python/classes/common/binding_state.hpp"
#include "python/convert/attr_match.hpp"
#include "python/convert/dict_classes.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"
#include "runtime/float_text.hpp"

namespace qvx::python {

namespace binding_detail {

inline py::Ref new_or_fail(PyObject* o, const char* what) {
  if (o == nullptr) {
    PyErr_Clear();
    qvx::internal_failure(std::string("failed to create ") + what);
  }
  return py::Ref::steal(o);
}

// An int (any subclass) that fits 64 bits; none (error cleared) otherwise.
inline std::optional<std::int64_t> int_value(PyObject* n) {
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(n, &overflow);
  if (overflow != 0) return std::nullopt;
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

// Attribute `name` of an edge: from its live dict when it has one, else from its stored map
// (`stored` may be null: no attributes); empty when absent.
inline py::Ref attr_value_in(PyObject* live, const qvx::runtime::AttrMap* stored, PyObject* name) {
  if (live != nullptr) {
    PyObject* val = PyDict_GetItemWithError(live, name);
    if (val == nullptr && PyErr_Occurred()) py::throw_already_set();
    return py::Ref::borrow(val);
  }
  // The stored maps are keyed by text: a name that is not a str names nothing there.
  if (stored == nullptr || !PyUnicode_Check(name)) return {};
  Py_ssize_t len = 0;
  const char* text = PyUnicode_AsUTF8AndSize(name, &len);
  if (text == nullptr) py::throw_already_set();
  const CgseValue* value = stored->get(std::string_view(text, static_cast<std::size_t>(len)));
  if (value == nullptr) return {};
  return cgse_value_to_py(*value);
}

}  // namespace binding_detail

template <class Store>
BindingState<Store>::BindingState(qvx::runtime::RuntimePolicy policy)
    : inner(Store::with_policy(std::move(policy))),
      graph_attrs(binding_detail::new_or_fail(PyDict_New(), "the graph attribute dict")) {
  inner.set_listener(this);
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(inner.node_table())>, qvx_classes::NodeTable>)
    node_key_map.bind_names(&inner.node_table());
}

template <class Store>
void BindingState<Store>::edge_removed(std::size_t pos, std::size_t last) noexcept {
  edge_dicts.edge_removed(pos, last);
}

template <class Store>
void BindingState<Store>::edges_cleared() noexcept {
  edge_dicts.edges_cleared();
}

template <class Store>
void BindingState<Store>::node_removed(std::uint64_t slot) noexcept {
  node_dicts.node_removed(slot);
}

template <class Store>
void BindingState<Store>::slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept {
  node_dicts.slots_compacted(old_to_new);
  node_key_map.slots_compacted(old_to_new);
}

template <class Store>
void BindingState<Store>::release_dropped() noexcept {
  edge_dicts.release_dropped();
  node_dicts.release_dropped();
}

template <class Store>
std::vector<std::pair<std::string_view, py::Ref>> BindingState<Store>::keyed(const SlotMirror& m) const {
  std::vector<std::pair<std::string_view, py::Ref>> out;
  out.reserve(m.size());
  const auto& table = inner.node_table();
  m.for_each([&](std::size_t slot, PyObject* o) {
    if (auto name = table.name_in_slot(slot)) out.emplace_back(*name, py::Ref::borrow(o));
  });
  return out;
}

template <class Store>
bool BindingState<Store>::is_lazy_int_key(std::string_view key) const noexcept {
  if (lazy_int_node_stop <= 0) return false;
  auto v = qvx::runtime::parse_int64_text(key);
  return v && is_lazy_int(*v);
}

template <class Store>
py::Ref BindingState<Store>::py_node_key(std::string_view key) const {
  if (!node_key_map.empty()) {
    auto it = node_key_map.find(key);
    if (it != node_key_map.end()) return it->second;
  }
  // The key's text is read once: it tells both whether the key is a lazy int and which.
  if (lazy_int_node_stop > 0)
    if (const auto v = qvx::runtime::parse_int64_text(key); v && is_lazy_int(*v))
      return binding_detail::new_or_fail(PyLong_FromLongLong(*v), "an int");
  return binding_detail::new_or_fail(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())), "a str");
}

template <class Store>
bool BindingState<Store>::display_entries_are_plain_ints() const {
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

template <class Store>
bool BindingState<Store>::needs_display_entry(std::string_view key, bool is_new) const noexcept {
  return is_new || !is_lazy_int_key(key);
}

template <class Store>
bool BindingState<Store>::node_index_matches_int(std::int64_t v) const {
  if (v < 0) return false;
  auto name = inner.node_table().name_at(static_cast<std::uint64_t>(v));
  if (!name) return false;
  InlineNodeKey buf;
  return *name == int_node_key_inline(v, buf);
}

template <class Store>
bool BindingState<Store>::contains_node(PyObject* n) {
  revision_cache.sync(nodes_seq);
  if (PyLong_CheckExact(n)) {
    if (auto v = binding_detail::int_value(n)) {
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

template <class Store>
bool BindingState<Store>::has_node_object(PyObject* n) {
  if (PyLong_CheckExact(n)) {
    if (auto v = binding_detail::int_value(n); v && *v >= 0 && node_index_matches_int(*v)) return true;
  }
  if (PyLong_CheckExact(n) || PyUnicode_CheckExact(n)) return contains_node(n);
  if (!PyBool_Check(n) && !PyFloat_CheckExact(n) && PyObject_Hash(n) == -1) {
    PyErr_Clear();
    return false;
  }
  NodeKeyBuffer buf;
  return has_key(node_key_to_string_inline(n, buf));
}

template <class Store>
std::optional<std::uint64_t> BindingState<Store>::int_node_index_cached(std::int64_t v) {
  if (v >= 0)
    if (auto i = inner.node_table().identity_index_of(static_cast<std::uint64_t>(v))) return i;
  revision_cache.sync(nodes_seq);
  if (auto hit = revision_cache.find_int(v)) return hit;
  InlineNodeKey buf;
  auto idx = inner.node_table().index_of(int_node_key_inline(v, buf));
  if (idx) revision_cache.put_int(v, *idx);
  return idx;
}

template <class Store>
std::optional<std::uint64_t> BindingState<Store>::node_index_cached(PyObject* n) {
  revision_cache.sync(nodes_seq);
  if (PyLong_CheckExact(n)) {
    if (auto v = binding_detail::int_value(n)) return int_node_index_cached(*v);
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

template <class Store>
void BindingState<Store>::refill_node_key_mirror(PyObject* d) {
  std::vector<std::string_view> names = inner.node_table().live_names();
  for (std::string_view name : names) {
    py::Ref obj = py_node_key(name);
    if (PyDict_SetItem(d, obj.get(), Py_None) < 0) py::throw_already_set();
  }
  mirror_merged_ = static_cast<std::size_t>(PyDict_GET_SIZE(d)) != names.size();
}

template <class Store>
py::Ref BindingState<Store>::node_key_mirror_dict() {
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

template <class Store>
bool BindingState<Store>::has_node_key_mirror() {
  std::lock_guard<std::mutex> lk(node_key_mirror_lock);
  return static_cast<bool>(node_key_mirror);
}

template <class Store>
void BindingState<Store>::mirror_node_key(std::string_view key) {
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

template <class Store>
void BindingState<Store>::probe_node_key_mirror(std::string_view key, PyObject* given) {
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

template <class Store>
void BindingState<Store>::unmirror_node_key(PyObject* obj) noexcept { unmirror_node_keys(&obj, 1); }

template <class Store>
void BindingState<Store>::unmirror_node_keys(PyObject* const* objs, std::size_t count) noexcept {
  py::Ref d;
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    d = node_key_mirror;
  }
  if (!d) return;
  // Without merged entries each removed node has an entry of its own. With them, an object may
  // equal a survivor's entry: the mirror is rebuilt from the store instead, once for all, in place
  // (the dict keeps its identity and running iterators see the change). A failing hash or equality
  // on the way leaves no mirror rather than one that disagrees with the store: the next reader makes
  // it anew.
  try {
    if (!mirror_merged_) {
      for (std::size_t i = 0; i < count; ++i)
        if (PyDict_DelItem(d.get(), objs[i]) < 0) py::throw_already_set();
      return;
    }
    PyDict_Clear(d.get());
    refill_node_key_mirror(d.get());
  } catch (...) {
    PyErr_Clear();
    drop_node_key_mirror();
  }
}

template <class Store>
py::Ref BindingState<Store>::materialize_edge_at(std::size_t pos) {
  if (PyObject* hit = edge_dicts.at(pos)) return py::Ref::borrow(hit);
  if (pos >= inner.edge_count()) qvx::internal_failure("edge position within the store");
  py::Ref d;
  try {
    d = attr_map_to_edge_attr_dict(edge_attr_watch, &inner.edge_store().at_position(pos).second, &attr_key_names);
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();  // the fixed text is the report
    qvx::internal_failure("stored string-keyed edge attrs must convert to Python");
  }
  edge_dicts.put(pos, d.get());
  return d;
}

template <class Store>
py::Ref BindingState<Store>::materialize_edge_py_attrs(std::string_view u, std::string_view v) {
  auto pos = inner.edge_position(u, v);
  if (!pos) qvx::internal_failure("a live edge dict names an edge of the store");
  return materialize_edge_at(*pos);
}

template <class Store>
py::Ref BindingState<Store>::edge_dict_or_insert_at(std::size_t pos) {
  if (PyObject* hit = edge_dicts.at(pos)) return py::Ref::borrow(hit);
  py::Ref d;
  try {
    d = new_edge_attr_dict(edge_attr_watch);
  } catch (const py::ErrorAlreadySet&) {
    qvx::internal_failure("creating an edge attr dict failed: " + py::take_error_text());
  }
  edge_dicts.put(pos, d.get());
  return d;
}

template <class Store>
py::Ref BindingState<Store>::live_edge_dict(std::string_view u, std::string_view v) const {
  if (edge_dicts.empty()) return {};
  auto pos = inner.edge_position(u, v);
  return pos ? edge_dicts.get(*pos) : py::Ref();
}

template <class Store>
py::Ref BindingState<Store>::materialize_node_py_attrs(std::string_view key) {
  auto slot = slot_of(key);
  if (!slot) return py::checked(PyDict_New());  // a node that is gone: nothing to keep
  if (PyObject* hit = node_dicts.at(*slot)) return py::Ref::borrow(hit);
  py::Ref d;
  try {
    d = attr_map_to_py_dict(inner.node_attr_maps()[*slot], &attr_key_names);
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();
    qvx::internal_failure("stored node attrs must convert to Python");
  }
  node_dicts.put(*slot, d.get());
  return d;
}

template <class Store>
py::Ref BindingState<Store>::edge_attr_value(std::string_view u, std::string_view v, PyObject* name) const {
  auto pos = inner.edge_position(u, v);
  if (!pos) return {};
  return binding_detail::attr_value_in(edge_dicts.at(*pos), &inner.edge_store().at_position(*pos).second, name);
}

template <class Store>
void BindingState<Store>::mark_mirror_dirty() {
  {
    std::lock_guard<std::mutex> lk(dirty_lock);
    edges_dirty.store(true, std::memory_order_release);
    edge_dicts.marks().make_absent();
  }
  forget_edge_value_caches();
}

template <class Store>
EdgeMarks* BindingState<Store>::marks_to_note_locked() {
  const bool was = edges_dirty.exchange(true, std::memory_order_acq_rel);
  EdgeMarks& marks = edge_dicts.marks();
  if (!was)
    marks.make_present();
  else if (!marks.present())
    return nullptr;  // the whole mirror is dirty already
  return &marks;
}

template <class Store>
void BindingState<Store>::mark_edge_dirty_at(std::size_t pos) {
  {
    std::lock_guard<std::mutex> lk(dirty_lock);
    if (EdgeMarks* marks = marks_to_note_locked()) marks->mark(pos);
  }
  forget_edge_value_caches();
}

template <class Store>
void BindingState<Store>::mark_all_edges_dirty() {
  {
    std::lock_guard<std::mutex> lk(dirty_lock);
    if (EdgeMarks* marks = marks_to_note_locked()) marks->mark_first(inner.edge_count());
  }
  forget_edge_value_caches();
}

template <class Store>
typename BindingState<Store>::DirtyState BindingState<Store>::dirty_state() {
  if (!edges_dirty.load(std::memory_order_acquire)) return DirtyState::Clean;
  std::lock_guard<std::mutex> lk(dirty_lock);
  return edge_dicts.marks().present() ? DirtyState::Partly : DirtyState::Whole;
}

template <class Store>
void BindingState<Store>::drain_edge_attr_watch() {
  if (edge_attr_watch.get() == nullptr) return;
  std::unordered_set<std::uintptr_t> noted = edge_attr_watch.take_locked_slot();
  if (noted.empty() || edge_dicts.empty()) return;
  std::vector<std::size_t> written;
  edge_dicts.for_each([&](std::size_t pos, PyObject* d) {
    if (noted.count(reinterpret_cast<std::uintptr_t>(d)) != 0) written.push_back(pos);
  });
  for (std::size_t pos : written) mark_edge_dirty_at(pos);
}

template <class Store>
void BindingState<Store>::write_edge_dicts_into(Store& target, std::optional<std::vector<AddressedCell>>* filled) {
  // First, without running Python code, the dicts whose stored maps say what they say are left
  // out; the rest are held (converting runs Python code) and all converted before the first write,
  // so a failing one leaves the store untouched. The walk meets the dicts and maps in position
  // order, which is not the order they lie in: each is loaded some edges ahead of use. A dict an
  // earlier sync found matching and not written since is known to match by its tag alone (read
  // only for a clone: it holds the same maps at the same positions, but its revision is its own).
  const auto& store = target.edge_store();
  const std::size_t n = edge_dicts.extent();
  const std::size_t stored = store.size();
  const bool own = &target == &inner;
  const bool tagged = edge_dict_tags.hold_at(inner.revision());
  if (own) edge_dict_tags.begin(n, inner.revision());
  constexpr std::size_t kBody = 16, kEntries = 8, kTag = 16;
  std::vector<std::pair<std::size_t, py::Ref>> pending;
  // The dicts other than empty ones, for a copy that reads them next: noted here, where each dict's
  // first line is read anyway (the copy then reads no dict twice out of order).
  std::vector<AddressedCell> met;
  if (filled != nullptr) met.reserve(edge_dicts.size());
  for (std::size_t pos = 0; pos < n; ++pos) {
    PyObject* d = edge_dicts.at(pos);
    if (tagged) {
      // The tag is in the dict object's first line; the tables are loaded only for a miss.
      if (pos + kTag < n)
        if (PyObject* ahead = edge_dicts.at(pos + kTag)) __builtin_prefetch(ahead);
      if (d == nullptr) continue;
      if (filled != nullptr && !(PyDict_Check(d) && PyDict_GET_SIZE(d) == 0)) met.push_back({pos, d});
      if (edge_dict_tags.verified(pos, dict_state_tag(d))) continue;
    } else {
      prefetch_dict_pass([&](std::size_t i) { return edge_dicts.at(i); }, pos, n);
      if (pos + kBody < stored) store.at_position(pos + kBody).second.prefetch_body();
      if (pos + kEntries < stored) store.at_position(pos + kEntries).second.prefetch_entries();
      if (d == nullptr) continue;
      if (filled != nullptr && !(PyDict_Check(d) && PyDict_GET_SIZE(d) == 0)) met.push_back({pos, d});
    }
    if (pos < stored && attr_dict_matches_map(d, store.at_position(pos).second)) {
      if (own) edge_dict_tags.record(pos, dict_state_tag(d));
      continue;
    }
    if (own) edge_dict_tags.record(pos, 0);
    pending.emplace_back(pos, py::Ref::borrow(d));
  }
  // Converting runs Python code, which may write any dict: the note holds only when none ran.
  if (filled != nullptr && pending.empty()) {
    sort_cells_by_address(met);
    filled->emplace(std::move(met));
  }
  std::vector<qvx::runtime::AttrMap> maps;
  maps.reserve(pending.size());
  for (const auto& [pos, d] : pending) maps.push_back(py_dict_to_attr_map(d.get()));
  // The graph is borrowed, so converting cannot have moved a dict; one that did is skipped.
  for (std::size_t i = 0; i < pending.size(); ++i)
    if (edge_dicts.at(pending[i].first) == pending[i].second.get())
      target.replace_edge_attrs_at(pending[i].first, std::move(maps[i]));
  // Those writes touched only positions left unrecorded.
  if (own) edge_dict_tags.restamp(inner.revision());
}

template <class Store>
void BindingState<Store>::flush_edge_attrs(std::optional<std::vector<AddressedCell>>* filled) {
  drain_edge_attr_watch();
  if (!edges_dirty.load(std::memory_order_acquire)) return;
  write_edge_dicts_into(inner, filled);
  ++edge_flush_count;
  // Clean only when every live dict reports its writes to this graph's own watch; a dict that could
  // be written unseen keeps the graph flushing on every sync.
  if (!edge_dicts.empty()) {
    PyObject* watch = edge_attr_watch.get();
    if (watch == nullptr) return;
    // Reading an attribute of a dict of a registered class may run its code.
    if (filled != nullptr) filled->reset();
    for (const auto& [pos, d] : edge_dicts.held()) {
      py::Ref w = py::Ref::steal(PyObject_GetAttrString(d.get(), "_qvx_watch"));
      if (!w) PyErr_Clear();
      if (w.get() != watch) return;
    }
  }
  edges_dirty.store(false, std::memory_order_release);
}

template <class Store>
typename BindingState<Store>::PreparedNodeAttrs BindingState<Store>::prepare_node_attrs() {
  PreparedNodeAttrs p;
  p.held = node_dicts.held();
  p.maps.reserve(p.held.size());
  for (const auto& [slot, d] : p.held) p.maps.push_back(py_dict_to_attr_map(d.get()));
  return p;
}

template <class Store>
void BindingState<Store>::commit_node_attrs(PreparedNodeAttrs&& p) {
  const auto& table = inner.node_table();
  for (std::size_t i = 0; i < p.held.size(); ++i)
    if (auto name = table.name_in_slot(p.held[i].first)) inner.replace_node_attrs(*name, std::move(p.maps[i]));
}

template <class Store>
void BindingState<Store>::sync_node_attrs() {
  commit_node_attrs(prepare_node_attrs());
}

template <class Store>
int BindingState<Store>::traverse_common(visitproc visit, void* arg) {
  if (int r = traverse_registered_gc_objects(head, visit, arg)) return r;
  int visited = 0;
  node_key_map.for_each_held([&](PyObject* v) {
    if (visited == 0 && v != nullptr) visited = visit(v, arg);
  });
  if (visited != 0) return visited;
  if (int r = node_dicts.traverse(visit, arg)) return r;
  if (int r = edge_dicts.traverse(visit, arg)) return r;
  if (int r = revision_cache.traverse(visit, arg)) return r;
  Py_VISIT(graph_attrs.get());
  {
    std::lock_guard<std::mutex> lk(node_keys_tuple_lock);
    if (node_keys_tuple) Py_VISIT(node_keys_tuple->ref.get());
  }
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    Py_VISIT(node_key_mirror.get());
  }
  std::lock_guard<std::mutex> lk(node_data_mirror_lock);
  if (node_data_mirror) Py_VISIT(node_data_mirror->ref.get());
  return 0;
}

template <class Store>
void BindingState<Store>::release_common() {
  clear_registered_gc_objects(head);
  release_all(node_key_map);
  node_dicts.release_all();
  edge_dicts.release_all();
  revision_cache.clear();
  py::Ref old = std::move(graph_attrs);
  graph_attrs = binding_detail::new_or_fail(PyDict_New(), "the graph attribute dict");
  old.reset();
  std::optional<StampedRef> tuple, data;
  py::Ref mirror;
  {
    std::lock_guard<std::mutex> lk(node_keys_tuple_lock);
    tuple.swap(node_keys_tuple);
  }
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    mirror = std::move(node_key_mirror);
  }
  std::lock_guard<std::mutex> lk(node_data_mirror_lock);
  data.swap(node_data_mirror);
}

template <class Store>
void BindingState<Store>::note_node_mutation() {
  ++nodes_seq;
  forget_node_stamped_caches();
  release_dropped();
  std::lock_guard<std::mutex> lk(dirty_lock);
  edge_dicts.marks().make_absent();
}

template <class Store>
void BindingState<Store>::note_edge_mutation() {
  ++edges_seq;
  release_dropped();
  if (edges_dirty.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lk(dirty_lock);
    edge_dicts.marks().make_absent();
  }
}

template <class Store>
void BindingState<Store>::clear_node_key_mirror() {
  py::Ref mirror;
  {
    std::lock_guard<std::mutex> lk(node_key_mirror_lock);
    mirror = node_key_mirror;
  }
  if (mirror) py::checked(PyObject_CallMethod(mirror.get(), "clear", nullptr));
  mirror_merged_ = false;
}

template <class Store>
void BindingState<Store>::replace_common_contents(qvx::runtime::RuntimePolicy policy) {
  inner = Store::with_policy(std::move(policy));
  edge_dict_tags.forget();
  release_all(node_key_map);
  lazy_int_node_stop = 0;
  node_dicts.release_all();
  edge_dicts.release_all();
  py::Ref old = std::move(graph_attrs);
  graph_attrs = py::checked(PyDict_New());
  old.reset();
  clear_node_key_mirror();
}

template <class Store>
void BindingState<Store>::adopt_common_contents(BindingState& built) {
  inner = std::move(built.inner);  // this store object keeps its listener
  edge_dict_tags.forget();  // the new store's revision says nothing about the old one's maps
  node_key_map.swap(built.node_key_map);
  node_dicts.swap_contents(built.node_dicts);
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
    try {
      PyDict_Clear(mirror.get());
      refill_node_key_mirror(mirror.get());
    } catch (...) {
      // A node whose hash or equality fails: no mirror rather than a partial one.
      PyErr_Clear();
      drop_node_key_mirror();
    }
  }
}

template <class Store>
void BindingState<Store>::drop_node_key_mirror() noexcept {
  py::Ref old;
  std::lock_guard<std::mutex> lk(node_key_mirror_lock);
  old = std::move(node_key_mirror);
  mirror_merged_ = false;
}

template <class Store>
py::Ref BindingState<Store>::node_objects_tuple() {
  {
    std::lock_guard<std::mutex> lk(node_keys_tuple_lock);
    if (node_keys_tuple && node_keys_tuple->ref && node_keys_tuple->stamp == nodes_seq) return node_keys_tuple->ref;
  }
  std::vector<std::string_view> keys = inner.node_table().live_names();
  py::Ref t = py::checked(PyTuple_New(static_cast<Py_ssize_t>(keys.size())));
  for (std::size_t i = 0; i < keys.size(); ++i)
    PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), py_node_key(keys[i]).release());
  std::optional<StampedRef> old;  // released after the lock
  {
    std::lock_guard<std::mutex> lk(node_keys_tuple_lock);
    old.swap(node_keys_tuple);
    node_keys_tuple = StampedRef{nodes_seq, t};
  }
  return t;
}

}  // namespace qvx::python
