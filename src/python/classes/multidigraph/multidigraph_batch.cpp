// The batches of `MultiDiGraph`: the shared node batches, add_edges_from and the constructor's
// reading of incoming data over this class's state (the keyed batch methods are
// multi_batch_methods.hpp's, with ordered pairs).

#include "python/classes/common/edge_batches_impl.hpp"
#include "python/classes/common/multi_batches.hpp"
#include "python/classes/common/multi_build.hpp"
#include "python/classes/common/multi_weighted_batch.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"

namespace qvx::python {

template BatchOutcome node_batch<PyMultiDiGraph>(PyMultiDiGraph&, PyObject*);
template BatchOutcome multi_weighted_triples_batch<PyMultiDiGraph>(PyMultiDiGraph&, PyObject*, std::string_view);
template void add_exact_int_nodes<PyMultiDiGraph>(PyMultiDiGraph&, PyObject*);
template PyObject* batch_methods::try_add_nodes_from_batch<PyMultiDiGraph>(PyObject*, PyObject* const*, Py_ssize_t,
                                                                           PyObject*);
template PyObject* batch_methods::fast_add_int_nodes<PyMultiDiGraph>(PyObject*, PyObject* const*, Py_ssize_t,
                                                                     PyObject*);

void add_edges_from_impl(PyMultiDiGraph& s, PyObject* ebunch, PyObject* attr) { add_multi_edges_from(s, ebunch, attr); }

// An integer edge list taken whole counts as one mutation of each kind.
void fill_from_incoming(PyMultiDiGraph& s, PyObject* data) { fill_multi_from_incoming(s, data, true); }

}  // namespace qvx::python
