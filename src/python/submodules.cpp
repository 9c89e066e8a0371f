/*
 * Delegates the module's submodule setup to the cgse registration code.
 */
#include "python/submodules.hpp"

#include "python/cgse/objects.hpp"

namespace qvx::python {

void add_submodules(PyObject* module) { cgse::register_cgse_submodule(module); }

}  // namespace qvx::python
