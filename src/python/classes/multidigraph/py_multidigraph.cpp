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
template void BindingState<qvx_classes::MultiDiGraph>::replace_common_contents(qvx::runtime::RuntimePolicy);

PyMultiDiGraph::PyMultiDiGraph(qvx::runtime::RuntimePolicy policy) : KeyedBindingState(std::move(policy)) {}

std::unique_ptr<PyMultiDiGraph> PyMultiDiGraph::new_state_for_mode(qvx::runtime::CompatibilityMode mode) {
  return std::make_unique<PyMultiDiGraph>(qvx::runtime::RuntimePolicy(mode));
}

// ---- removal, snapshots and row orders ----

void PyMultiDiGraph::replace_contents(qvx::runtime::RuntimePolicy policy) {
  release_row_cells();
  edge_data_index_cache.sync(~std::uint64_t{0}, ~std::uint64_t{0});
  replace_keyed_contents(std::move(policy));
  graph_serial = qvx::runtime::next_graph_serial();
}

// ---- collector support ----

int PyMultiDiGraph::traverse(visitproc visit, void* arg) {
  if (int r = traverse_common(visit, arg)) return r;
  if (int r = traverse_row_cells(visit, arg)) return r;
  for (const auto& [_, e] : edge_data_index_cache.entries) Py_VISIT(e.dict.get());
  if (dict_of_dicts_cache)
    if (int r = dict_of_dicts_cache->traverse(visit, arg)) return r;
  return traverse_keyed(visit, arg);
}

void PyMultiDiGraph::release_python_objects() {
  release_common();
  release_row_cells();
  release_keyed();
  release_all(edge_data_index_cache.entries);
  { auto c = std::move(dict_of_dicts_cache); }
}

}  // namespace qvx::python
