#pragma once
// What the current-flow kernels share: the conductance rule and the edge list with its readings.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo::algebraic::detail {

// One edge of the store in edge order with its conductance (1.0 without a weight name).
struct ConductingEdge {
  std::uint64_t u;
  std::uint64_t v;
  double w;
};

// Every edge of `g` in edge order with its conductance read once; the first unusable one instead.
// Missing attributes give 1.0; zero and negative conductances are kept. Complexity: O(m).
inline std::variant<std::vector<ConductingEdge>, UnusableConductance> conducting_edges(
    const qvx_classes::Graph& g, std::optional<std::string_view> weight) {
  std::vector<ConductingEdge> out;
  const std::vector<qvx_classes::DenseTriple> edges = g.dense_edges_with_attrs();
  out.reserve(edges.size());
  for (const qvx_classes::DenseTriple& e : edges) {
    const qvx::runtime::WeightReading r = qvx::runtime::read_weight(e.attrs, weight);
    if (r.status == qvx::runtime::WeightStatus::Unusable) return UnusableConductance{e.u, e.v};
    out.push_back(ConductingEdge{e.u, e.v, r.value});
  }
  return out;
}

}  // namespace qvx::algo::algebraic::detail
