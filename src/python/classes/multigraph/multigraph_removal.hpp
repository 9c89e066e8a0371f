#pragma once
// What the shared removal wrappers call for a `MultiGraph`: the multigraph classes' removal of
// doomed nodes and clearing, preferred by argument lookup over the simple-graph templates. Included
// wherever those wrappers are instantiated for this class.

#include "python/classes/common/binding_removal.hpp"
#include "python/classes/multigraph/py_multigraph.hpp"

namespace qvx::python {

void remove_doomed(PyMultiGraph& s, const DoomedKeys& doomed);
void clear_impl(PyMultiGraph& s);
void clear_edges_impl(PyMultiGraph& s);

}  // namespace qvx::python
