// The state of a `MultiGraph`: the shared binding state's members for the multigraph store, row
// display, live edge dicts by keyed edge and the collector support.

#include "python/classes/multigraph/py_multigraph.hpp"

#include "python/classes/common/binding_state_impl.hpp"
#include "python/classes/common/multi_sync.hpp"
#include "python/classes/common/row_display.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// The members of the shared state that hold for a store whose edges are keyed: everything but the
// live edge dicts by edge-store position, which a multigraph keeps by keyed edge instead.
using MGState = BindingState<qvx_classes::MultiGraph>;
template MGState::BindingState(qvx::runtime::RuntimePolicy);
template std::vector<std::pair<std::string_view, py::Ref>> MGState::keyed(const SlotMirror&) const;
template bool MGState::is_lazy_int_key(std::string_view) const noexcept;
template py::Ref MGState::py_node_key(std::string_view) const;
template bool MGState::display_entries_are_plain_ints() const;
template bool MGState::needs_display_entry(std::string_view, bool) const noexcept;
template bool MGState::node_index_matches_int(std::int64_t) const;
template bool MGState::contains_node(PyObject*);
template bool MGState::has_node_object(PyObject*);
template std::optional<std::uint64_t> MGState::int_node_index_cached(std::int64_t);
template std::optional<std::uint64_t> MGState::node_index_cached(PyObject*);
template py::Ref MGState::node_key_mirror_dict();
template bool MGState::has_node_key_mirror();
template void MGState::mirror_node_key(std::string_view);
template void MGState::probe_node_key_mirror(std::string_view, PyObject*);
template void MGState::unmirror_node_key(PyObject*) noexcept;
template void MGState::unmirror_node_keys(PyObject* const*, std::size_t) noexcept;
template void MGState::clear_node_key_mirror();
template py::Ref MGState::materialize_node_py_attrs(std::string_view);
template void MGState::mark_mirror_dirty();
template void MGState::mark_edge_dirty_at(std::size_t);
template MGState::DirtyState MGState::dirty_state();
template void MGState::sync_node_attrs();
template int MGState::traverse_common(visitproc, void*);
template void MGState::release_common();
template void MGState::note_node_mutation();
template void MGState::note_edge_mutation();
template py::Ref MGState::node_objects_tuple();
template void MGState::replace_common_contents(qvx::runtime::RuntimePolicy);

PyMultiGraph::PyMultiGraph(qvx::runtime::RuntimePolicy policy) : BindingState(std::move(policy)) {}

std::unique_ptr<PyMultiGraph> PyMultiGraph::new_state_for_mode(qvx::runtime::CompatibilityMode mode) {
  return std::make_unique<PyMultiGraph>(qvx::runtime::RuntimePolicy(mode));
}

// ---- display ----

py::Ref PyMultiGraph::adj_row_key_object(std::string_view u, std::string_view v) const {
  return row_cell_object(*this, adj_py_keys, u, v);
}

void PyMultiGraph::record_row_display_overrides(std::string_view ku, std::string_view kv, PyObject* u, PyObject* v,
                                                PyObject* shown_u, PyObject* shown_v) {
  record_row_cell(*this, adj_py_keys, ku, kv, v, shown_v);
  if (ku != kv) record_row_cell(*this, adj_py_keys, kv, ku, u, shown_u);
}

// ---- keyed edges ----

py::Ref PyMultiGraph::materialize_edge_py_attrs(std::string_view u, std::string_view v, std::uint64_t k) {
  if (PyObject* hit = keys.find(keys.edge_py_attrs, u, v, k)) return py::Ref::borrow(hit);
  py::Ref d;
  try {
    d = attr_map_to_edge_attr_dict(edge_attr_watch, inner.edge_attrs(u, v, k), &attr_key_names);
  } catch (const py::ErrorAlreadySet&) {
    PyErr_Clear();  // the fixed text is the report
    qvx::internal_failure("stored string-keyed edge attrs must convert to Python");
  }
  keys.edge_py_attrs.emplace(keys.owned(keys.record(u, v, k)), d);
  return d;
}

py::Ref PyMultiGraph::edge_attr_value(std::string_view u, std::string_view v, std::uint64_t k, PyObject* name) const {
  return binding_detail::attr_value_in(keys.find(keys.edge_py_attrs, u, v, k), inner.edge_attrs(u, v, k), name);
}

py::Ref PyMultiGraph::first_key_attrs_py(std::string_view u, std::string_view v) const {
  const std::vector<std::uint64_t> ks = pair_keys(u, v);
  if (ks.empty()) return {};
  if (PyObject* live = keys.find(keys.edge_py_attrs, u, v, ks.front())) return py::Ref::borrow(live);
  const qvx::runtime::AttrMap* m = inner.edge_attrs(u, v, ks.front());
  if (m == nullptr || m->empty()) return {};
  return attr_map_to_py_dict(*m);
}

// ---- removal, edge data and sync ----

void PyMultiGraph::drain_edge_attr_watch() { multi_sync::drain_watch(*this); }

void PyMultiGraph::flush_edge_attrs() { multi_sync::flush(*this); }

void PyMultiGraph::replace_contents(qvx::runtime::RuntimePolicy policy) {
  release_all(adj_py_keys);
  keys.release();
  keys.stale_edge_mirrors = false;
  detach_live_keydicts(keydicts);
  edge_slot_cache.clear();
  // The counters move once the store was replaced, even when emptying the node-key mirror (the last
  // step, the one that runs Python code) fails: nothing may keep trusting the old contents.
  struct NoteOnExit {
    PyMultiGraph& s;
    ~NoteOnExit() {
      s.note_node_mutation();
      s.note_edge_mutation();
    }
  } note{*this};
  replace_common_contents(std::move(policy));
}

// ---- collector support ----

int PyMultiGraph::traverse(visitproc visit, void* arg) {
  if (int r = traverse_common(visit, arg)) return r;
  for (const auto& [_, o] : adj_py_keys) Py_VISIT(o.get());
  if (int r = keys.traverse(visit, arg)) return r;
  if (int r = edge_slot_cache.traverse(visit, arg)) return r;
  if (dict_of_dicts_cache)
    if (int r = dict_of_dicts_cache->traverse(visit, arg)) return r;
  return live_keydicts_traverse(keydicts, visit, arg);
}

void PyMultiGraph::release_python_objects() {
  release_common();
  release_all(adj_py_keys);
  keys.release();
  edge_slot_cache.clear();
  { auto c = std::move(dict_of_dicts_cache); }
  detach_live_keydicts(keydicts);
}

}  // namespace qvx::python
