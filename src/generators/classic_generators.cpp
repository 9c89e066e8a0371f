// Path, star, cycle, empty and complete graphs: nodes in one batch, edges in one batch.

#include <optional>
#include <utility>
#include <vector>

#include "classes/graph_store_distinct_edges.hpp"
#include "generators/generators.hpp"

namespace qvx::gen {

namespace {

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Applies in hardened mode only: guard_generator_size returns n unchanged in strict mode, however
// large it is.
constexpr std::uint64_t kClassicLimit = 100000;

// Runs the steps the kernels below share, in a fixed order: size gate, nodes, edges, record,
// hand-over. `edges` gets the gated size k, not the requested n, so the indices it emits must stay
// below k + nodes_beyond_n.
template <class Edges>
GraphReport classic(RuntimePolicy& policy, std::string_view operation, std::uint64_t n, std::uint64_t limit,
                    std::uint64_t nodes_beyond_n, const char* text, double probability, Edges&& edges) {
  std::vector<std::string> warnings;
  const std::uint64_t k = guard_generator_size(policy, operation, n, limit, warnings);
  // The sum on the next line would wrap otherwise: a strict-mode star with n = 2^64 - 1 would ask
  // for 0 nodes.
  if (k > ~std::uint64_t{0} - nodes_beyond_n) qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to build the graph");
  qvx_classes::Graph g = integer_node_graph(policy.mode(), k + nodes_beyond_n);
  edges(g, k);
  // Recorded before the hand-over, which clones the policy into the store: a record written later
  // would be missing from the graph's copy.
  generator_rationale(policy, operation, DecisionAction::allow, text + std::to_string(k), probability);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

}  // namespace

GraphReport path_graph_kernel(RuntimePolicy& policy, std::uint64_t n) {
  return classic(policy, "path_graph", n, kClassicLimit, 0, "generated path graph with n=", 0.03,
                 [](qvx_classes::Graph& g, std::uint64_t k) {
                   g.extend_distinct_index_edges(
                       k == 0 ? 0 : k - 1,
                       [k](auto&& emit) {
                         // Written as i + 1 < k because k - 1 would wrap for k = 0. For k = 4 this
                         // emits (0,1), (1,2), (2,3), matching the announced count of 3.
                         for (std::uint64_t i = 0; i + 1 < k; ++i) emit(i, i + 1);
                       },
                       false);
                 });
}

GraphReport star_graph_kernel(RuntimePolicy& policy, std::uint64_t n) {
  // n counts the spokes and node 0 is the hub, hence one extra node and a limit one lower: a
  // clamped star has 99999 spokes and 100000 nodes in total.
  return classic(policy, "star_graph", n, kClassicLimit - 1, 1, "generated star graph with spokes=", 0.03,
                 [](qvx_classes::Graph& g, std::uint64_t k) {
                   g.extend_distinct_index_edges(
                       k,
                       [k](auto&& emit) {
                         for (std::uint64_t i = 1; i <= k; ++i) emit(0, i);
                       },
                       false);
                 });
}

GraphReport cycle_graph_kernel(RuntimePolicy& policy, std::uint64_t n) {
  return classic(policy, "cycle_graph", n, kClassicLimit, 0, "generated cycle graph with n=", 0.03,
                 [](qvx_classes::Graph& g, std::uint64_t k) {
                   // Must come before the small case, where k - 1 would wrap for k = 0.
                   if (k == 0) return;
                   // Kept apart from the general walk, which for k = 2 would emit (0,1) and then
                   // (1,0), the same undirected edge twice, into a batch meant for distinct edges.
                   if (k <= 2) {
                     // One pair: the self-loop of a single node, or the one edge of two.
                     bool given = false;
                     g.extend_index_edges_from_iter([&]() -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
                       // An empty optional ends the sequence, so the flag makes the second call
                       // the last.
                       if (given) return std::nullopt;
                       given = true;
                       return std::pair<std::uint64_t, std::uint64_t>{0, k - 1};
                     });
                     return;
                   }
                   g.extend_distinct_index_edges(
                       k,
                       [k](auto&& emit) {
                         for (std::uint64_t i = 0; i + 1 < k; ++i) emit(i, i + 1);
                         // Closes the ring and brings the count to k: for k = 4 the pairs are
                         // (0,1), (1,2), (2,3), (3,0).
                         emit(k - 1, 0);
                       },
                       false);
                 });
}

GraphReport empty_graph_kernel(RuntimePolicy& policy, std::uint64_t n) {
  return classic(policy, "empty_graph", n, kClassicLimit, 0, "generated empty graph with n=", 0.02,
                 [](qvx_classes::Graph&, std::uint64_t) {});
}

GraphReport complete_graph_kernel(RuntimePolicy& policy, std::uint64_t n) {
  std::vector<std::string> warnings;
  // The limit is far lower than for the other kernels because edges grow with the square of n:
  // 2000 nodes already mean 2000 * 1999 / 2 = 1999000 edges.
  const std::uint64_t k = guard_generator_size(policy, "complete_graph", n, 2000, warnings);
  qvx_classes::Graph g = qvx_classes::Graph::complete_graph(policy.mode(), k);
  generator_rationale(policy, "complete_graph", DecisionAction::allow,
                      "generated complete graph with n=" + std::to_string(k), 0.05);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

}  // namespace qvx::gen
