/*
 * Computes PageRank by repeated steps over rows in canonical order, with one template serving both
 * the undirected and the directed store. Setup turns each row into fractions of its total
 * out-weight and collects the nodes whose total is zero. Each step then spreads the current scores
 * along those fractions, on top of a base amount that all nodes receive. A weight that cannot be
 * used ends the run during setup, before any score exists. The final scores are put back into node
 * order.
 */
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "algorithms/algebraic/detail.hpp"
#include "algorithms/algebraic/power.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kName = "pagerank_power_iteration";
constexpr const char* kClaim = "O(k * (|V| + |E|))";

template <class Store>
PagerankResult run(const Store& g, std::uint64_t max_iter, std::optional<std::string_view> weight, double alpha,
                   double tol) {
  PagerankResult result;
  result.output = kernel_output(PowerScores{}, kName, kClaim);
  const detail::CanonicalRows rows = detail::canonical_rows(g, weight.has_value());
  const std::uint64_t n = rows.node_count();
  if (n == 0) return result;
  // The weights read in storage order once, then taken by each entry's position: no lookup by pair.
  std::vector<runtime::WeightReading> stored;
  // When the rows carry no positions, stored stays empty and each weight is looked up by its node
  // pair below.
  if (weight && !rows.positions.empty()) {
    const auto& edges = g.edge_store();
    stored.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) stored.push_back(runtime::read_weight(&edges.at_position(i).second, weight));
  }

  // Fractions by row entry, out-weights by position; a refused weight stops before any iteration.
  std::vector<double> fraction(rows.targets.size());
  std::vector<double> out_weight(n);
  for (std::uint64_t u = 0; u < n; ++u) {
    const std::uint32_t b = rows.offsets[u], e = rows.offsets[u + 1];
    if (!weight) {
      // For a node without out-links the share is infinite, but the loop then has no entry to
      // store it in, and the out-weight of 0 marks the node as dangling.
      const double share = 1.0 / static_cast<double>(e - b);
      for (std::uint32_t k = b; k < e; ++k) fraction[k] = share;
      out_weight[u] = static_cast<double>(e - b);
      continue;
    }
    double sum = 0.0;
    for (std::uint32_t k = b; k < e; ++k) {
      // Translated from canonical to dense indices, so that a refusal names the edge in the
      // caller's numbering.
      const std::uint64_t du = rows.order[u], dv = rows.order[rows.targets[k]];
      const runtime::WeightReading r = stored.empty() ? runtime::read_weight(g.edge_attrs_at_positions(du, dv), weight)
                                                      : stored[rows.positions[k]];
      if (r.status == runtime::WeightStatus::Unusable || r.value < 0.0) {
        // The output keeps its defaults here, including converged = true and no scores, so refused
        // has to be read first.
        result.refused = PagerankRefusal{du, dv};
        return result;
      }
      fraction[k] = r.value;
      sum += r.value;
    }
    // Weights 1 and 3 become 0.25 and 0.75. A row of zero weights keeps its zero fractions, and
    // its node joins the dangling ones.
    if (sum > 0.0)
      for (std::uint32_t k = b; k < e; ++k) fraction[k] = fraction[k] / sum;
    out_weight[u] = sum;
  }
  std::vector<std::uint32_t> dangling;
  for (std::uint32_t u = 0; u < n; ++u)
    if (out_weight[u] == 0.0) dangling.push_back(u);

  const double nf = static_cast<double>(n);
  std::vector<double> x(n, 1.0 / nf);
  std::vector<double> next(n);
  const double threshold = tol * nf;
  const double teleport = (1.0 - alpha) / nf;
  std::uint64_t done = 0;
  bool converged = false;
  for (std::uint64_t t = 1; t <= max_iter; ++t) {
    double dangling_sum = -0.0;
    for (const std::uint32_t k : dangling) dangling_sum += x[k];
    // The same for every node, so it is worked out once per step. With n = 4, alpha = 0.85 and one
    // dangling node at 0.25 it is 0.053125 + 0.0375 = 0.090625. Leaving out the dangling part
    // would let the total score shrink from step to step.
    const double base = ((dangling_sum * alpha) / nf) + teleport;
    std::fill(next.begin(), next.end(), base);
    for (std::uint64_t u = 0; u < n; ++u) {
      const double a = x[u] * alpha;
      for (std::uint32_t k = rows.offsets[u]; k < rows.offsets[u + 1]; ++k) {
        const std::uint32_t v = rows.targets[k];
        next[v] = fraction[k] * a + next[v];
      }
    }
    const double err = detail::l1_change(next, x);
    x.swap(next);
    if (threshold > err) {
      converged = true;
      done = t;
      break;
    }
  }
  // With max_iter 0 no step runs, and the uniform start is returned as not converged with zero
  // work counted.
  if (!converged) done = max_iter;
  result.output.value.scores = detail::in_node_order(rows, x);
  result.output.value.converged = converged;
  result.output.nodes_touched = detail::saturating_mul(done, n);
  result.output.edges_scanned = detail::saturating_mul(done, rows.targets.size());
  return result;
}

}  // namespace

PagerankResult pagerank_power_iteration(const qvx_classes::Graph& g, std::uint64_t max_iter,
                                        std::optional<std::string_view> weight, double alpha, double tol) {
  return run(g, max_iter, weight, alpha, tol);
}

PagerankResult pagerank_power_iteration_directed(const qvx_classes::DiGraph& g, std::uint64_t max_iter,
                                                 std::optional<std::string_view> weight, double alpha, double tol) {
  return run(g, max_iter, weight, alpha, tol);
}

}  // namespace qvx::algo
