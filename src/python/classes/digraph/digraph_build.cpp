// Reading constructor input that is no graph into a new DiGraph: an iterator is drained into a list
// first; a list or tuple of edge tuples goes through the edge batches when one takes it, otherwise
// its items are read one by one, edge tuples queued.

#include "python/classes/common/edge_batches.hpp"
#include "python/classes/common/queued_ingestion.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

void fill_from_incoming(PyDiGraph& s, PyObject* data) {
  py::Ref drained = drained_iterator(data);
  PyObject* source = drained ? drained.get() : data;
  // A list or tuple of edge tuples goes in whole when a batch takes it; the new graph is not held
  // by Python yet, so the batch takes no extra step of the edge counter.
  if (edge_batches(s, source, false) == BatchOutcome::Handled) return;
  read_items_queued(s, source);
}

}  // namespace qvx::python
