#pragma once
// What the matching entry points share: the refusal of an edge weight a matching cannot use and
// the set of node pairs they answer with.

#include <string_view>
#include <vector>

#include "algorithms/matching/matching.hpp"
#include "classes/store_fwd.hpp"
#include "python/graph_ref/graph_ref.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// ValueError "edge (u, v) has an unusable weight: w" for the edge the kernel read in `store`.
[[noreturn]] void raise_matching_weight_fault(const GraphRef& g, const qvx_classes::Graph& store,
                                              const qvx::algo::MatchingWeightFault& fault, std::string_view weight);

// A new set holding (display of low, display of high) per pair, added in order.
py::Ref key_pairs_to_py_set(const GraphRef& g, const std::vector<qvx::algo::KeyPair>& pairs);

}  // namespace qvx::python
