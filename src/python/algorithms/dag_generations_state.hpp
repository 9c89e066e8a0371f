#pragma once
// `TopologicalGenerationsState`: what one `topological_generations_state` call keeps for the
// Python layer's continuation: the object each node was reported under, the base in-degrees, the
// decrement log with one boundary per generation, and the parallel-edge counts of a multigraph.
// It holds no reference to the graph.

#include <Python.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "algorithms/dag/dag.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

struct GenerationsStateData {
  std::vector<py::Ref> reported;  // by node position
  std::vector<std::uint64_t> base_in_degrees;
  algo::PositionPairs decrements;
  std::vector<std::uint64_t> boundaries;
  // (u << 32 | v) -> number of parallel edges u -> v, for pairs with more than one.
  std::unordered_map<std::uint64_t, std::uint64_t> multiplicities;
};

inline std::uint64_t generations_pair_key(std::uint64_t u, std::uint64_t v) noexcept { return (u << 32) | v; }

// A new state object taking over `data`.
py::Ref new_generations_state(GenerationsStateData&& data);

}  // namespace qvx::python
