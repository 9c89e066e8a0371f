#pragma once
// What the shared removal wrappers call for a `MultiDiGraph`. Included wherever those wrappers are
// instantiated for this class.

#include "python/classes/common/multi_removal_hooks.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"

namespace qvx::python {

QVX_MULTI_REMOVAL_HOOKS(PyMultiDiGraph);

}  // namespace qvx::python
