// Katz and eigenvector centrality: both add each node's score into its neighbours' (successors')
// entries, in canonical order of the contributing node.

#include <cmath>
#include <vector>

#include "algorithms/algebraic/detail.hpp"
#include "algorithms/algebraic/power.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kClaim = "O(k * (|V| + |E|))";

// Divides every entry by the Euclidean norm (1.0 when the squares sum to 0).
void scale_to_unit_norm(std::vector<double>& x) {
  // Minus zero leaves the first term added exactly as it is. An empty or all-zero vector, or one
  // whose sum is NaN, fails s > 0.0 and so is divided by 1.0.
  double s = -0.0;
  for (const double v : x) s += v * v;
  const double norm = s > 0.0 ? std::sqrt(s) : 1.0;
  for (double& v : x) v = v / norm;
}

template <class Store>
KernelOutput<PowerScores> katz(const Store& g, const PairCount* count) {
  KernelOutput<PowerScores> out = kernel_output(PowerScores{}, "katz_centrality_power_iteration", kClaim);
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return out;
  // A single node gets 1.0 before any rows are built, so a self-loop on it has no influence, and
  // the converged flag keeps its default of true.
  if (n == 1) {
    out.value.scores.assign(1, 1.0);
    out.nodes_touched = 1;
    return out;
  }
  const detail::CanonicalRows rows = detail::canonical_rows(g);
  // Runs parallel to rows.targets. An empty vector stands for a multiplier of one on every entry.
  const std::vector<double> mult = count != nullptr ? detail::entry_counts(rows, *count) : std::vector<double>();
  std::vector<double> x(n, 0.0);
  std::vector<double> y(n);
  const double threshold = static_cast<double>(n) * 1.0e-6;
  std::uint64_t t = 0;
  bool converged = false;
  while (true) {
    ++t;
    std::fill(y.begin(), y.end(), 0.0);
    for (std::uint64_t u = 0; u < n; ++u)
      for (std::uint32_t k = rows.offsets[u]; k < rows.offsets[u + 1]; ++k) {
        const std::uint32_t v = rows.targets[k];
        // Reads come from x and writes go to y, so every contribution uses the previous step's
        // score, even along a self-loop.
        y[v] = y[v] + (mult.empty() ? x[u] : mult[k] * x[u]);
      }
    // The first step turns the zero start into all ones. For two nodes joined by one edge the
    // scores run 1, 1.1, 1.11 and on towards 10/9.
    for (double& v : y) v = v * 0.1 + 1.0;
    const double err = detail::l1_change(y, x);
    x.swap(y);
    // x already holds the newest scores here because of the swap. The test is strict, so a NaN
    // change does not count as converged and the run goes on to the step limit.
    if (threshold > err) {
      converged = true;
      break;
    }
    // Checked after the convergence test, so a run that settles exactly at the last permitted step
    // still counts as converged.
    if (t == kKatzMaxIter) break;
  }
  scale_to_unit_norm(x);
  out.value.scores = detail::in_node_order(rows, x);
  out.value.converged = converged;
  out.nodes_touched = detail::saturating_mul(n, t);
  out.edges_scanned = detail::saturating_mul(rows.targets.size(), t);
  return out;
}

template <class Store>
KernelOutput<PowerScores> eigenvector(const Store& g, std::uint64_t max_iter, double tol,
                                      const PairCount* count) {
  KernelOutput<PowerScores> out = kernel_output(PowerScores{}, "eigenvector_centrality_power_iteration", kClaim);
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return out;
  if (n == 1) {
    out.value.scores.assign(1, 1.0);
    out.nodes_touched = 1;
    return out;
  }
  const detail::CanonicalRows rows = detail::canonical_rows(g);
  const std::vector<double> mult = count != nullptr ? detail::entry_counts(rows, *count) : std::vector<double>();
  std::vector<double> x(n, 1.0 / static_cast<double>(n));
  std::vector<double> y(n);
  const double limit = tol * static_cast<double>(n);
  std::uint64_t k = 0;
  bool converged = false;
  // With max_iter 0 the loop is skipped and the uniform start comes back unscaled and not
  // converged. A tol of 0 makes the strict test below fail each time, so every permitted step
  // runs.
  while (k < max_iter) {
    ++k;
    // Starting from x rather than from zero adds each node's own score, which iterates A + I. The
    // eigenvectors stay the same while the eigenvalues rise by one: for a single edge 1 and -1
    // become 2 and 0, so the scores cannot keep swinging between the two sides.
    y = x;
    for (std::uint64_t u = 0; u < n; ++u)
      for (std::uint32_t k = rows.offsets[u]; k < rows.offsets[u + 1]; ++k)
        y[rows.targets[k]] += mult.empty() ? x[u] : mult[k] * x[u];
    // Scaled before the comparison; otherwise growth by the eigenvalue would count as change.
    scale_to_unit_norm(y);
    const double err = detail::l1_change(y, x);
    x.swap(y);
    if (limit > err) {
      converged = true;
      break;
    }
  }
  out.value.scores = detail::in_node_order(rows, x);
  out.value.converged = converged;
  out.nodes_touched = detail::saturating_mul(n, k);
  out.edges_scanned = detail::saturating_mul(rows.targets.size(), k);
  return out;
}

// Drops the scores and the work counters together when the step limit ended the run.
template <class Store>
std::optional<KernelOutput<PowerScores>> katz_converged(const Store& g, const PairCount* count) {
  KernelOutput<PowerScores> out = katz(g, count);
  if (!out.value.converged) return std::nullopt;
  return out;
}

}  // namespace

KernelOutput<PowerScores> katz_centrality_power_iteration(const qvx_classes::Graph& g,
                                                          const PairCount* count) {
  return katz(g, count);
}
KernelOutput<PowerScores> katz_centrality_power_iteration_directed(const qvx_classes::DiGraph& g,
                                                                   const PairCount* count) {
  return katz(g, count);
}
std::optional<KernelOutput<PowerScores>> katz_centrality_converged(const qvx_classes::Graph& g,
                                                                   const PairCount* count) {
  return katz_converged(g, count);
}
std::optional<KernelOutput<PowerScores>> katz_centrality_converged_directed(const qvx_classes::DiGraph& g,
                                                                            const PairCount* count) {
  return katz_converged(g, count);
}

KernelOutput<PowerScores> eigenvector_centrality_power_iteration(const qvx_classes::Graph& g, std::uint64_t max_iter,
                                                                 double tol, const PairCount* count) {
  return eigenvector(g, max_iter, tol, count);
}
KernelOutput<PowerScores> eigenvector_centrality_power_iteration_directed(const qvx_classes::DiGraph& g,
                                                                          std::uint64_t max_iter, double tol,
                                                                          const PairCount* count) {
  return eigenvector(g, max_iter, tol, count);
}

}  // namespace qvx::algo
