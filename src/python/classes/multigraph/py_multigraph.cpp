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

PyMultiGraph::PyMultiGraph(qvx::runtime::RuntimePolicy policy) : KeyedBindingState(std::move(policy)) {}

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

// ---- collector support ----

int PyMultiGraph::traverse(visitproc visit, void* arg) {
  if (int r = traverse_common(visit, arg)) return r;
  for (const auto& [_, o] : adj_py_keys) Py_VISIT(o.get());
  return traverse_keyed(visit, arg);
}

void PyMultiGraph::release_python_objects() {
  release_common();
  release_all(adj_py_keys);
  release_keyed();
}

}  // namespace qvx::python
