// The empty state new graphs of a given mode start from.

#include <memory>

#include "python/classes/graph/py_graph.hpp"

namespace qvx::python {

std::unique_ptr<PyGraph> PyGraph::new_state_for_mode(qvx::runtime::CompatibilityMode mode) {
  return std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(mode));
}

}  // namespace qvx::python
