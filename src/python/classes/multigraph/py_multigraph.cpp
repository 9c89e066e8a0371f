// The state of a `MultiGraph`: the shared binding state's members for the multigraph store, row
// display, live edge dicts by keyed edge and the collector support.

#include "python/classes/multigraph/py_multigraph.hpp"

#include "python/classes/common/keyed_state_members.hpp"
#include "python/classes/common/multi_state.hpp"
#include "python/classes/common/row_display.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

QVX_KEYED_BINDING_STATE_MEMBERS(qvx_classes::MultiGraph)
template struct KeyedBindingState<qvx_classes::MultiGraph, false>;
// These members are templates themselves, so they are instantiated by name here, where their
// definitions are included, for other code to link against.
template void BindingState<qvx_classes::MultiGraph>::replace_common_contents(qvx::runtime::RuntimePolicy);
template void BindingState<qvx_classes::MultiGraph>::adopt_common_contents(BindingState&);

PyMultiGraph::PyMultiGraph(qvx::runtime::RuntimePolicy policy) : KeyedBindingState(std::move(policy)) {}

std::unique_ptr<PyMultiGraph> PyMultiGraph::new_state_for_mode(qvx::runtime::CompatibilityMode mode) {
  return std::make_unique<PyMultiGraph>(qvx::runtime::RuntimePolicy(mode));
}

// ---- display ----

py::Ref PyMultiGraph::adj_row_key_object(std::string_view u, std::string_view v) const {
  return row_cell_object(*this, adj_py_keys, u, v);
}

// A cell belongs to one row, so the two orientations are recorded separately: row ku holds the
// object given for v, and row kv the object given for u.
void PyMultiGraph::record_row_display_overrides(std::string_view ku, std::string_view kv, PyObject* u, PyObject* v,
                                                PyObject* shown_u, PyObject* shown_v) {
  record_row_cell(*this, adj_py_keys, ku, kv, v, shown_v);
  // For a self-loop both orientations name the same cell. With ku = kv = "a", a second call would
  // handle the cell (a, a) again, this time with `u`.
  if (ku != kv) record_row_cell(*this, adj_py_keys, kv, ku, u, shown_u);
}

// ---- removal, edge data and sync ----

void PyMultiGraph::replace_contents(qvx::runtime::RuntimePolicy policy) {
  release_all(adj_py_keys);
  edge_data_index_cache.sync(~std::uint64_t{0}, ~std::uint64_t{0});
  replace_keyed_contents(std::move(policy));
}

// ---- collector support ----

int PyMultiGraph::traverse(visitproc visit, void* arg) {
  // Python references held by the state must be reported here, or the collector takes a cycle
  // through them for one held from outside and never frees it. Py_VISIT returns from this function
  // on a nonzero result and uses the names `visit` and `arg`, so the parameters must keep them.
  if (int r = traverse_common(visit, arg)) return r;
  for (const auto& [_, o] : adj_py_keys) Py_VISIT(o.get());
  for (const auto& [_, e] : edge_data_index_cache.entries) Py_VISIT(e.dict.get());
  if (dict_of_dicts_cache)
    if (int r = dict_of_dicts_cache->traverse(visit, arg)) return r;
  return traverse_keyed(visit, arg);
}

// Dropping a reference can run Python code that comes back to this object. The dict-of-dicts cache
// is therefore moved into a local first: the member is already null when the cache's destructor
// runs.
void PyMultiGraph::release_python_objects() {
  release_common();
  release_all(adj_py_keys);
  edge_data_index_cache.sync(~std::uint64_t{0}, ~std::uint64_t{0});
  { auto c = std::move(dict_of_dicts_cache); }
  release_keyed();
}

}  // namespace qvx::python
