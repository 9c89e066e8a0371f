// The state of a `MultiDiGraph`: the shared binding state's members for the directed multigraph
// store, the row display of both sides, live edge dicts by keyed edge and the collector support.

#include "python/classes/multidigraph/py_multidigraph.hpp"

#include "python/classes/common/keyed_state_members.hpp"
#include "python/classes/common/multi_state.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

QVX_KEYED_BINDING_STATE_MEMBERS(qvx_classes::MultiDiGraph)
template struct KeyedBindingState<qvx_classes::MultiDiGraph, true>;

PyMultiDiGraph::PyMultiDiGraph(qvx::runtime::RuntimePolicy policy) : KeyedBindingState(std::move(policy)) {}

std::unique_ptr<PyMultiDiGraph> PyMultiDiGraph::new_state_for_mode(qvx::runtime::CompatibilityMode mode) {
  return std::make_unique<PyMultiDiGraph>(qvx::runtime::RuntimePolicy(mode));
}

// ---- collector support ----

int PyMultiDiGraph::traverse(visitproc visit, void* arg) {
  if (int r = traverse_common(visit, arg)) return r;
  if (int r = traverse_row_cells(visit, arg)) return r;
  for (const auto& [_, e] : edge_data_index_cache.entries) Py_VISIT(e.dict.get());
  return traverse_keyed(visit, arg);
}

void PyMultiDiGraph::release_python_objects() {
  release_common();
  release_row_cells();
  release_keyed();
  release_all(edge_data_index_cache.entries);
}

}  // namespace qvx::python
