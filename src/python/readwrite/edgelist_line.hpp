#pragma once
// The attribute text of one edge-list line: the repr of the edge's live dict when it has one (so
// edits made from Python are what is written), "{}" for an edge without attributes, else the repr
// of a new dict of its stored attributes (NaN and the infinities as the interpreter writes them).

#include <Python.h>

#include <string>

#include "runtime/attr_map.hpp"

namespace qvx::python {

// Appends the text to `out`; a failing repr or conversion throws ErrorAlreadySet.
void write_edgelist_line(PyObject* live_dict, const qvx::runtime::AttrMap* attrs, std::string& out);

}  // namespace qvx::python
