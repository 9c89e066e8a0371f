// Removal and clearing of a `MultiDiGraph`: the multigraph classes' rules over this class's state.

#include "python/classes/multidigraph/multidigraph_removal.hpp"

#include "python/classes/common/multi_removal.hpp"

namespace qvx::python {

QVX_MULTI_REMOVAL_HOOK_DEFINITIONS(PyMultiDiGraph)

}  // namespace qvx::python
