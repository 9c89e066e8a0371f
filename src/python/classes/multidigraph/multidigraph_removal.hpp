#pragma once
// What the shared removal wrappers call for a `MultiDiGraph`: the multigraph classes' removal of
// doomed nodes and clearing, preferred by argument lookup over the simple-graph templates. Included
// wherever those wrappers are instantiated for this class.

#include "python/classes/common/binding_removal.hpp"
#include "python/classes/multidigraph/py_multidigraph.hpp"

namespace qvx::python {

void remove_doomed(PyMultiDiGraph& s, const DoomedKeys& doomed);
void clear_impl(PyMultiDiGraph& s);
void clear_edges_impl(PyMultiDiGraph& s);

}  // namespace qvx::python
