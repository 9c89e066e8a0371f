#include "python/submodules.hpp"

namespace qvx::python {

// The `cgse` submodule is added here once its classes and functions exist.
void add_submodules(PyObject*) {}

}  // namespace qvx::python
