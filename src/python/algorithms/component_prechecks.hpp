#pragma once
// The connectivity prechecks other algorithm families call from their entry points, with the
// interpreter lock held on entry: each releases it around its kernel and takes it back before it
// returns. The flags answer false for an empty graph.

#include "algorithms/components/components.hpp"
#include "python/py/gil.hpp"

namespace qvx::python {

inline bool bfs_is_connected_nogil(const qvx_classes::Graph& g) {
  py::ReleaseGil nogil;
  return algo::bfs_is_connected(g).value;
}

inline bool is_weakly_connected_nogil(const qvx_classes::DiGraph& g) {
  py::ReleaseGil nogil;
  return algo::bfs_is_weakly_connected(g);
}

}  // namespace qvx::python
