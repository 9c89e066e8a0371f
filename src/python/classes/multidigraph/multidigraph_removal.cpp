// Removal and clearing of a `MultiDiGraph`: the multigraph classes' rules over this class's state.

#include "python/classes/multidigraph/multidigraph_removal.hpp"

#include "python/classes/common/multi_removal.hpp"

namespace qvx::python {

void remove_doomed(PyMultiDiGraph& s, const DoomedKeys& doomed) { multi_removal::remove_doomed(s, doomed); }
void clear_impl(PyMultiDiGraph& s) { multi_removal::clear_impl(s); }
void clear_edges_impl(PyMultiDiGraph& s) { multi_removal::clear_edges_impl(s); }

}  // namespace qvx::python
