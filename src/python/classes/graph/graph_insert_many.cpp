// add_nodes_from and add_edges_from of `Graph`: the batches first, then the per-item loop that owns
// every error message and partial-prefix rule.

#include "python/classes/graph/graph_batch.hpp"
#include "python/classes/graph/graph_insert.hpp"

namespace qvx::python {

void add_edges_from_impl(PyGraph& s, PyObject* ebunch, PyObject* attr) { add_edges_from_batched(s, ebunch, attr); }

void add_nodes_from_impl(PyGraph& s, PyObject* nodes, PyObject* attr) { add_nodes_per_item(s, nodes, attr); }

}  // namespace qvx::python
