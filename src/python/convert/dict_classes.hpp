#pragma once
// The package's own dict subclasses, registered once at its import: the class of edge attribute
// dictionaries and the class of multigraph key dictionaries. Without a registration both are `dict`.

#include <Python.h>

#include "python/py/ref.hpp"

namespace qvx::python {

// The registered class, or nullptr before a registration (borrowed; kept for the process).
PyObject* edge_attr_dict_class() noexcept;
PyObject* multigraph_keydict_class() noexcept;

// First registration wins; later ones are accepted and dropped.
void set_edge_attr_dict_class(PyObject* cls);
void set_multigraph_keydict_class(PyObject* cls);

// An empty instance of a registered class made by dict.__new__, so neither the class's own __new__
// nor its __init__ runs. A result that is not a dict is the conversion TypeError.
py::Ref new_dict_class_instance(PyObject* cls);

}  // namespace qvx::python
