// The state of a `MultiDiGraph`: the shared binding state's members for the directed multigraph
// store, the row display of both sides, live edge dicts by keyed edge and the collector support.

#include "python/classes/multidigraph/py_multidigraph.hpp"

#include "python/classes/common/keyed_state_members.hpp"
#include "python/classes/common/multi_state.hpp"
#include "python/classes/common/row_display.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

QVX_KEYED_BINDING_STATE_MEMBERS(qvx_classes::MultiDiGraph)

PyMultiDiGraph::PyMultiDiGraph(qvx::runtime::RuntimePolicy policy) : BindingState(std::move(policy)) {}

std::unique_ptr<PyMultiDiGraph> PyMultiDiGraph::new_state_for_mode(qvx::runtime::CompatibilityMode mode) {
  return std::make_unique<PyMultiDiGraph>(qvx::runtime::RuntimePolicy(mode));
}

// ---- display ----

py::Ref PyMultiDiGraph::succ_row_key_object(std::string_view u, std::string_view v) const {
  return row_cell_object(*this, succ_py_keys, u, v);
}

py::Ref PyMultiDiGraph::pred_row_key_object(std::string_view v, std::string_view u) const {
  return row_cell_object(*this, pred_py_keys, v, u);
}

void PyMultiDiGraph::record_row_display_overrides(std::string_view ku, std::string_view kv, PyObject* u, PyObject* v,
                                                  PyObject* shown_u, PyObject* shown_v) {
  record_directed_row_cells(*this, succ_py_keys, pred_py_keys, ku, kv, u, v, shown_u, shown_v);
}

// ---- keyed edges ----

py::Ref PyMultiDiGraph::materialize_edge_py_attrs(std::string_view u, std::string_view v, std::uint64_t k) {
  return keyed_edge_dict(*this, u, v, k);
}

py::Ref PyMultiDiGraph::edge_attr_value(std::string_view u, std::string_view v, std::uint64_t k,
                                        PyObject* name) const {
  return keyed_edge_attr_value(*this, u, v, k, name);
}

py::Ref PyMultiDiGraph::first_key_attrs_py(std::string_view u, std::string_view v) const {
  return keyed_first_key_attrs(*this, u, v);
}

// ---- collector support ----

int PyMultiDiGraph::traverse(visitproc visit, void* arg) {
  if (int r = traverse_common(visit, arg)) return r;
  for (const auto& [_, o] : succ_py_keys) Py_VISIT(o.get());
  for (const auto& [_, o] : pred_py_keys) Py_VISIT(o.get());
  for (const auto& [_, d] : edge_data_index_cache.entries) Py_VISIT(d.get());
  return traverse_keyed_mirrors(*this, visit, arg);
}

void PyMultiDiGraph::release_python_objects() {
  release_common();
  release_all(succ_py_keys);
  release_all(pred_py_keys);
  release_keyed_mirrors(*this);
  release_all(edge_data_index_cache.entries);
}

}  // namespace qvx::python
