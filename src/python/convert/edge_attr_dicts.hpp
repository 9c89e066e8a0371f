#pragma once
// Edge attribute dictionaries handed to the user: plain dicts, or instances of the registered dict
// subclass bound to the graph's watch. Filling uses the C-level dict operations, so neither the
// class's overrides nor a watch note runs per item. Also the attribute-dict deep copies with their
// shortcut for dicts of immutable scalars.

#include <Python.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_watch.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

py::Ref new_edge_attr_dict(WatchCell& watch);
// `keys`: the owner's shared attribute-name objects, or null.
py::Ref attr_map_to_edge_attr_dict(WatchCell& watch, const AttrMap* map, KeyNameCache* keys = nullptr);
py::Ref edge_attr_dict_from_dict(WatchCell& watch, PyObject* source);
// An empty `d` gives an empty map and no mirror (the watch cell is not touched).
std::pair<AttrMap, py::Ref> py_dict_to_attr_map_with_edge_mirror(WatchCell& watch, PyObject* d);

// None, bool, and int/float/str values only (subclasses of the last three too unless `exact`): the
// dicts the deep copies below copy shallowly.
bool attr_dict_values_are_scalars(PyObject* d, bool exact);
// `copy` is the interpreter's copy.deepcopy (or a stand-in with its signature).
py::Ref deepcopy_attr_dict(PyObject* copy, PyObject* d);
py::Ref deepcopy_attr_dict_exact(PyObject* copy, PyObject* d, PyObject* memo);
std::pair<AttrMap, py::Ref> deepcopy_attr_dict_to_map(PyObject* copy, PyObject* d);

}  // namespace qvx::python
