#pragma once
// The classes and functions of the `cgse` submodule.

#include <Python.h>

#include "runtime/tie_break_policy.hpp"
#include "runtime/witness.hpp"

namespace qvx::python::cgse {

// New `TieBreakPolicy` / `ComplexityWitness` objects (throw ErrorAlreadySet when allocation fails).
PyObject* new_tie_break_policy(const runtime::TieBreakPolicy& p);
PyObject* new_complexity_witness(const runtime::ComplexityWitness& w);

// The submodule's functions in the order they are added, ending with a zeroed entry.
PyMethodDef* module_functions();

// Creates the module "cgse", fills it and adds it to `module` as its attribute `cgse`.
void register_cgse_submodule(PyObject* module);

}  // namespace qvx::python::cgse
