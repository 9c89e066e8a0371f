// Removal and clearing of a `MultiGraph`: the multigraph classes' rules over this class's state.

#include "python/classes/multigraph/multigraph_removal.hpp"

#include "python/classes/common/multi_removal.hpp"

namespace qvx::python {

QVX_MULTI_REMOVAL_HOOK_DEFINITIONS(PyMultiGraph)

}  // namespace qvx::python
