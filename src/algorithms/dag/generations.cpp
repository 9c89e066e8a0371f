// Topological generations: the store's pass with its witness, and the same pass over a
// multidigraph's snapshot.

#include "algorithms/dag/dag.hpp"
#include "algorithms/dag/detail.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

GenerationsResult topological_generations_kernel(const qvx_classes::DiGraph& g) {
  using qvx::runtime::WitnessState;
  WitnessState witness = WitnessState::start(qvx::runtime::ReferenceAlgorithm::TopologicalSort);
  const std::uint64_t n = g.node_table().live_count();
  // Names are read only by the callback below, which tests the same flag, so an inactive witness
  // leaves this vector empty and unindexed.
  const std::vector<std::string_view> names =
      witness.is_active() ? g.node_table().live_names() : std::vector<std::string_view>{};
  GenerationsResult out = dag_detail::generations_pass(
      dag_detail::successors_of(g), n, g.edge_count(), dag_detail::in_degrees(dag_detail::predecessors_of(g), n),
      [&](std::uint64_t u) {
        if (witness.is_active()) witness.record_decision(names[u], "processed");
      });
  // The witness is moved away here, so this has to follow the pass, whose callback still writes
  // decisions into it by reference.
  qvx::runtime::emit_complexity_witness(static_cast<std::uint8_t>(qvx::runtime::ReferenceAlgorithm::TopologicalSort),
                                        n, g.edge_count(), std::move(witness));
  return out;
}

GenerationsResult topological_generations_csr(const qvx_classes::CsrSnapshot& s, std::uint64_t n) {
  // The snapshot gives the edge count as the length of its target array, while the node count
  // comes from the caller. No witness is kept, hence the empty callback.
  return dag_detail::generations_pass(dag_detail::successors_of(s), n, s.succ_targets.size(),
                                      dag_detail::in_degrees(dag_detail::predecessors_of(s), n), [](std::uint64_t) {});
}

}  // namespace qvx::algo
