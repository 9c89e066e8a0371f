// Removal and clearing of a `MultiGraph`: the multigraph classes' rules over this class's state.

#include "python/classes/multigraph/multigraph_removal.hpp"

#include "python/classes/common/multi_removal.hpp"

namespace qvx::python {

void remove_doomed(PyMultiGraph& s, const DoomedKeys& doomed) { multi_removal::remove_doomed(s, doomed); }
void clear_impl(PyMultiGraph& s) { multi_removal::clear_impl(s); }
void clear_edges_impl(PyMultiGraph& s) { multi_removal::clear_edges_impl(s); }

}  // namespace qvx::python
