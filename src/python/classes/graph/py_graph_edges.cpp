// Edge attribute mirrors, the dirty protocol and the attribute sync every native reader runs first.

#include "python/classes/graph/py_graph.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Keeps the Python attribute dicts and the native store in step. A dict is made from the stored
// attributes when first asked for, then kept by edge position or node slot, so later requests get
// the same object. Writes travel back through flush_edge_attrs: it collects the writes noted by
// the watch, and if the graph is dirty converts the live dicts and stores them. Dirtiness is the
// edges_dirty flag together with the position marks, which change together under dirty_lock: flag
// set without marks means the whole mirror.
py::Ref PyGraph::materialize_edge_at(std::size_t pos) {
  if (PyObject* hit = edge_dicts.at(pos)) return py::Ref::borrow(hit);
  // Checked on a miss only, before the position is used to index the store.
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

py::Ref PyGraph::materialize_edge_py_attrs(std::string_view u, std::string_view v) {
  auto pos = inner.edge_position(u, v);
  if (!pos) qvx::internal_failure("a live edge dict names an edge of the store");
  return materialize_edge_at(*pos);
}

// Unlike materialize_edge_at, a miss gives an empty dict without reading the store. It suits an
// edge that has no stored attributes: the next flush writes this dict over whatever the store
// holds at that position.
py::Ref PyGraph::edge_dict_or_insert_at(std::size_t pos) {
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

// Looks up without creating: an empty result means either that the edge is absent or that no dict
// has been made for it yet.
py::Ref PyGraph::live_edge_dict(std::string_view u, std::string_view v) const {
  if (edge_dicts.empty()) return {};
  auto pos = inner.edge_position(u, v);
  return pos ? edge_dicts.get(*pos) : py::Ref();
}

py::Ref PyGraph::materialize_node_py_attrs(std::string_view key) {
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

// The live dict is asked first because it may hold writes the store has not received. The stored
// attributes answer only when the edge has no live dict. An unknown edge, or a name missing from
// the store, gives an empty reference.
py::Ref PyGraph::edge_attr_value(std::string_view u, std::string_view v, PyObject* name) const {
  auto pos = inner.edge_position(u, v);
  if (!pos) return {};
  if (PyObject* live = edge_dicts.at(*pos)) {
    PyObject* val = PyDict_GetItemWithError(live, name);
    // A missing key also returns null, but without an exception set, so the two cases must be told
    // apart here.
    if (val == nullptr && PyErr_Occurred()) py::throw_already_set();
    return py::Ref::borrow(val);
  }
  const qvx::runtime::AttrMap& m = inner.edge_store().at_position(*pos).second;
  Py_ssize_t len = 0;
  // Stored names are text, so a name that is not a string raises here, while a live dict accepts
  // any hashable name.
  const char* text = PyUnicode_AsUTF8AndSize(name, &len);
  if (text == nullptr) py::throw_already_set();
  const CgseValue* value = m.get(std::string_view(text, static_cast<std::size_t>(len)));
  if (value == nullptr) return {};
  return cgse_value_to_py(*value);
}

void PyGraph::mark_mirror_dirty() {
  std::lock_guard<std::mutex> lk(dirty_lock);
  edges_dirty.store(true, std::memory_order_release);
  edge_dicts.marks().make_absent();
}

// The caller holds dirty_lock. Leaving the clean state makes marks present, so positions can be
// noted one by one; a graph dirty as a whole stays so. For example, marking position 3 on a clean
// graph notes just 3; after mark_mirror_dirty, marking 5 gets null here and changes nothing.
EdgeMarks* PyGraph::marks_to_note_locked() {
  const bool was = edges_dirty.exchange(true, std::memory_order_acq_rel);
  EdgeMarks& marks = edge_dicts.marks();
  if (!was)
    marks.make_present();
  else if (!marks.present())
    return nullptr;  // the whole mirror is dirty already
  return &marks;
}

void PyGraph::mark_edge_dirty_at(std::size_t pos) {
  std::lock_guard<std::mutex> lk(dirty_lock);
  if (EdgeMarks* marks = marks_to_note_locked()) marks->mark(pos);
}

// Notes the positions that exist now instead of dropping the marks, so from a clean graph the
// state becomes Partly, not Whole, and edges added later are not covered.
void PyGraph::mark_all_edges_dirty() {
  std::lock_guard<std::mutex> lk(dirty_lock);
  if (EdgeMarks* marks = marks_to_note_locked()) marks->mark_first(inner.edge_count());
}

PyGraph::DirtyState PyGraph::dirty_state() {
  // The clean case is answered without the lock; the marks are read only under it.
  if (!edges_dirty.load(std::memory_order_acquire)) return DirtyState::Clean;
  std::lock_guard<std::mutex> lk(dirty_lock);
  return edge_dicts.marks().present() ? DirtyState::Partly : DirtyState::Whole;
}

void PyGraph::drain_edge_attr_watch() {
  if (edge_attr_watch.get() == nullptr) return;
  std::unordered_set<std::uintptr_t> noted = edge_attr_watch.take_locked_slot();
  if (noted.empty() || edge_dicts.empty()) return;
  std::vector<std::size_t> written;
  // The watch reports dicts by address, and the addresses are only compared, not followed.
  // Positions are gathered first and marked after the walk, so the mirror's marks do not change
  // while it is being walked.
  edge_dicts.for_each([&](std::size_t pos, PyObject* d) {
    if (noted.count(reinterpret_cast<std::uintptr_t>(d)) != 0) written.push_back(pos);
  });
  for (std::size_t pos : written) mark_edge_dirty_at(pos);
}

// Positions are those of this graph, so target must hold the same edges at the same positions.
std::vector<std::pair<std::size_t, py::Ref>> PyGraph::write_edge_dicts_into(qvx_classes::Graph& target) {
  // Every live dict is converted before the first write, so a failing one leaves the store
  // untouched. The dicts are held: converting runs Python code.
  std::vector<std::pair<std::size_t, py::Ref>> held = edge_dicts.held();
  std::vector<qvx::runtime::AttrMap> maps;
  maps.reserve(held.size());
  for (const auto& [pos, d] : held) maps.push_back(py_dict_to_attr_map(d.get()));
  // The graph is borrowed, so converting cannot have moved a dict; one that did is skipped.
  for (std::size_t i = 0; i < held.size(); ++i)
    if (edge_dicts.at(held[i].first) == held[i].second.get())
      target.replace_edge_attrs_at(held[i].first, std::move(maps[i]));
  return held;
}

void PyGraph::flush_edge_attrs() {
  // Must come before the flag is read, since a noted write may be what sets it.
  drain_edge_attr_watch();
  if (!edges_dirty.load(std::memory_order_acquire)) return;
  const std::vector<std::pair<std::size_t, py::Ref>> held = write_edge_dicts_into(inner);
  ++edge_flush_count;
  // Clean only when every live dict reports its writes to this graph's own watch; a dict that could
  // be written unseen keeps the graph flushing on every sync.
  PyObject* watch = edge_attr_watch.get();
  // Without a watch no live dict can report a write, so the flag stays set. This return also
  // ensures that the loop below compares against a real watch, and a dict without the attribute
  // cannot match as null against null.
  if (!held.empty() && watch == nullptr) return;
  for (const auto& [pos, d] : held) {
    py::Ref w = py::Ref::steal(PyObject_GetAttrString(d.get(), "_qvx_watch"));
    if (!w) PyErr_Clear();
    if (w.get() != watch) return;
  }
  edges_dirty.store(false, std::memory_order_release);
}

void PyGraph::sync_node_attrs() {
  std::vector<std::pair<std::size_t, py::Ref>> held = node_dicts.held();
  std::vector<qvx::runtime::AttrMap> maps;
  maps.reserve(held.size());
  // All dicts are converted before any is stored, so a failed conversion leaves the node
  // attributes as they were.
  for (const auto& [slot, d] : held) maps.push_back(py_dict_to_attr_map(d.get()));
  const auto& table = inner.node_table();
  // The store replaces attributes by name, so the slot is turned back into its key; a slot without
  // a name is skipped.
  for (std::size_t i = 0; i < held.size(); ++i)
    if (auto name = table.name_in_slot(held[i].first)) inner.replace_node_attrs(*name, std::move(maps[i]));
}

void PyGraph::extend_cached_rows(std::string_view u, std::string_view v) {
  if (row_key_dicts.empty() && row_dicts.empty()) return;
  auto slot = slot_of(u);
  if (!slot) return;
  if (py::Ref keys = row_key_dicts.get(*slot)) {
    py::Ref o = adj_row_key_object(u, v);
    if (PyDict_SetItem(keys.get(), o.get(), Py_None) < 0) py::throw_already_set();
  }
  if (py::Ref row = row_dicts.get(*slot)) {
    py::Ref o = adj_row_key_object(u, v);
    // The edge must be in the store by now, or this lookup ends in an internal failure.
    py::Ref d = materialize_edge_py_attrs(u, v);
    if (PyDict_SetItem(row.get(), o.get(), d.get()) < 0) py::throw_already_set();
  }
}

void PyGraph::forget_cached_row_member(std::string_view owner, std::string_view member) noexcept {
  if (row_dicts.empty() && row_key_dicts.empty()) return;
  try {
    auto slot = slot_of(owner);
    if (!slot) return;
    py::Ref o = adj_row_key_object(owner, member);
    for (const SlotMirror* m : {&row_dicts, &row_key_dicts})
      if (py::Ref row = m->get(*slot))
        if (PyDict_DelItem(row.get(), o.get()) < 0) PyErr_Clear();
  } catch (...) {
    PyErr_Clear();
  }
}

}  // namespace qvx::python
