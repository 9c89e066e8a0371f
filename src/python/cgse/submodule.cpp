/*
 * Fills a new module object with the two classes and then each function up to the null-named row,
 * and only then attaches it to the parent module.
 */
#include <Python.h>

#include "python/cgse/objects.hpp"
#include "python/py/errors.hpp"
#include "python/py/module_builder.hpp"
#include "python/py/ref.hpp"

namespace qvx::python::cgse {

void register_cgse_submodule(PyObject* module) {
  py::Ref sub = py::checked(PyModule_New("cgse"));
  py::add_class(sub.get(), py::ClassId::TieBreakPolicy);
  py::add_class(sub.get(), py::ClassId::ComplexityWitness);
  for (PyMethodDef* def = module_functions(); def->ml_name != nullptr; ++def) py::add_function(sub.get(), def);
  py::add(module, "cgse", sub.get());
}

}  // namespace qvx::python::cgse
