// The shared batches instantiated for `DiGraph`, and its add_edges_from: the batches first (when
// the call has no keyword attributes), then the per-item loop.

#include "python/classes/common/edge_batches_impl.hpp"
#include "python/classes/digraph/digraph_batch_rules.hpp"
#include "python/classes/digraph/digraph_object.hpp"

namespace qvx::python {

QVX_INSTANTIATE_BATCHES(PyDiGraph)

void add_edges_from_impl(PyDiGraph& s, PyObject* ebunch, PyObject* attr) { add_edges_from_batched(s, ebunch, attr); }

}  // namespace qvx::python
