/*
 * Stamps the graph's current state and asks the algorithm-side cache for its adjacency under that
 * stamp, draining the write log first so that the dirty flag in the stamp is current.
 */
#include "python/algorithms/multidigraph_weight_cache.hpp"

#include <atomic>

#include "python/classes/multidigraph/py_multidigraph.hpp"

namespace qvx::python {

qvx::algo::SharedWeightedAdjacency cached_multidigraph_weighted_adjacency(PyMultiDiGraph& s, std::string_view weight) {
  s.drain_edge_attr_watch();
  const qvx::algo::MultiDiGraphCacheStamp stamp{s.graph_serial, s.nodes_seq, s.edges_seq,
                                                s.edges_dirty.load(std::memory_order_acquire)};
  return qvx::algo::cached_multidigraph_weighted_adjacency(s.inner, stamp, weight);
}

}  // namespace qvx::python
