/*
 * Scores nodes as hubs and authorities by alternating power iteration over rows in canonical
 * order. Each round pushes hub scores along the rows into authorities, scales them to unit sum,
 * then pulls those fresh authorities back into new hub scores, so the order of the two passes
 * matters. Rounds stop once the hub vector settles or the round limit is reached. Results return
 * to dense node order only at the end, and both graph kinds share one template.
 */
#include <cmath>
#include <vector>

#include "algorithms/algebraic/detail.hpp"
#include "algorithms/algebraic/power.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

namespace {

// Compared with the summed change over all nodes, not a per-node average.
constexpr double kHitsTol = 1.0e-8;

// Divides by the sum when it is positive; otherwise `fill` (when set) replaces every entry.
void scale_to_unit_sum(std::vector<double>& v, const double* fill) {
  const double s = detail::sum_from_negative_zero(v);
  if (s > 0.0) {
    for (double& x : v) x = x / s;
  } else if (fill != nullptr) {
    // With no fill, a vector whose sum is not positive stays as it is.
    for (double& x : v) x = *fill;
  }
}

template <class Store>
KernelOutput<HubsAuthorities> run(const Store& g, const PairCount* count) {
  KernelOutput<HubsAuthorities> out =
      kernel_output(HubsAuthorities{}, "hits_centrality_power_iteration", "O(k * (|V| + |E|))");
  const std::uint64_t n = g.node_table().live_count();
  if (n == 0) return out;
  if (n == 1) {
    out.value.hubs.assign(1, 1.0);
    out.value.authorities.assign(1, 1.0);
    out.nodes_touched = 1;
    return out;
  }
  const detail::CanonicalRows rows = detail::canonical_rows(g);
  // Empty: every entry counts once.
  const std::vector<double> mult = count != nullptr ? detail::entry_counts(rows, *count) : std::vector<double>();
  const double uniform = 1.0 / static_cast<double>(n);
  std::vector<double> h(n, uniform);
  std::vector<double> a(n);
  std::vector<double> h_next(n);
  std::uint64_t done = 0;
  bool converged = false;
  for (std::uint64_t k = 1; k <= kHitsMaxIter; ++k) {
    done = k;
    std::fill(a.begin(), a.end(), 0.0);
    std::fill(h_next.begin(), h_next.end(), 0.0);
    // The inner k indexes row entries and hides the round counter, which done has already saved.
    for (std::uint64_t u = 0; u < n; ++u)
      for (std::uint32_t k = rows.offsets[u]; k < rows.offsets[u + 1]; ++k) {
        const std::uint32_t v = rows.targets[k];
        a[v] = a[v] + (mult.empty() ? h[u] : mult[k] * h[u]);
      }
    // One infinite entry would otherwise make the sum infinite and spoil every quotient.
    for (double& x : a)
      if (!std::isfinite(x)) x = 0.0;
    scale_to_unit_sum(a, nullptr);
    for (std::uint64_t u = 0; u < n; ++u) {
      double t = 0.0;
      for (std::uint32_t k = rows.offsets[u]; k < rows.offsets[u + 1]; ++k)
        t += mult.empty() ? a[rows.targets[k]] : mult[k] * a[rows.targets[k]];
      h_next[u] = std::isfinite(t) ? t : 0.0;
    }
    scale_to_unit_sum(h_next, nullptr);
    // Without edges the first round changes the uniform start by 1 in total and the second by 0,
    // so the loop converges on zeros.
    const double err = detail::l1_change(h_next, h);
    h.swap(h_next);
    if (err < kHitsTol) {
      converged = true;
      break;
    }
  }
  out.value.converged = converged;
  // All-zero vectors become uniform only here, after the loop.
  scale_to_unit_sum(h, &uniform);
  scale_to_unit_sum(a, &uniform);
  out.value.hubs = detail::in_node_order(rows, h);
  out.value.authorities = detail::in_node_order(rows, a);
  // Each round makes two passes, so 10 nodes over 5 rounds count as 100.
  out.nodes_touched = detail::saturating_mul(2, detail::saturating_mul(n, done));
  out.edges_scanned = detail::saturating_mul(2, detail::saturating_mul(rows.targets.size(), done));
  return out;
}

}  // namespace

KernelOutput<HubsAuthorities> hits_centrality_power_iteration(const qvx_classes::Graph& g,
                                                              const PairCount* count) {
  return run(g, count);
}
KernelOutput<HubsAuthorities> hits_centrality_power_iteration_directed(const qvx_classes::DiGraph& g,
                                                                       const PairCount* count) {
  return run(g, count);
}

}  // namespace qvx::algo
