#pragma once
// What the shared removal wrappers call for a `MultiGraph`. Included wherever those wrappers are
// instantiated for this class.

#include "python/classes/common/multi_removal_hooks.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"

namespace qvx::python {

QVX_MULTI_REMOVAL_HOOKS(PyMultiGraph);

}  // namespace qvx::python
