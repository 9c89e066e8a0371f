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

namespace {
// The fresh int-pair batch is taken only where the store builds it (multi_fresh_int_pairs_batch).
static_assert(requires(qvx_classes::MultiDiGraph& st, const std::vector<std::string_view>& names,
                       const std::vector<qvx_classes::MultiDiGraph::PlainIndexPair>& pairs,
                       std::vector<std::uint64_t>* keys) { st.extend_fresh_plain_index_pairs_unrecorded(names, pairs, keys); });
}  // namespace

}  // namespace qvx::python
