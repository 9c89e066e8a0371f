// Burt's constraint and effective size of directed simple graphs. The neighbourhood model is built
// once per call: for every node its neighbours (successors and predecessors but itself) in
// ascending dense index, each with its mutual weight a(x, y) + a(y, x), and the tie total. Every
// sum then runs in ascending dense index, so the results do not depend on the rows' order.
//
// The indirect shares Σ_b P(t, b) P(b, u) of the constraint are scattered from each intermediary
// b over its own neighbour list, b ascending: every accumulator receives its nonzero terms in the
// ascending order of b, the order of the plain double sum (the terms it skips are +0.0).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kBadEntry = "index rows hold valid node slots";

struct Neighbourhoods {
  std::vector<std::uint64_t> offsets{0};
  std::vector<std::uint32_t> nbr;     // N(x), ascending
  std::vector<double> mutual;         // m(x, y) for each entry of N(x)
  std::vector<double> total;          // T(x)
  std::vector<double> top;            // M(x)
  std::vector<std::uint8_t> has_successor;  // a successor other than x itself

  std::uint64_t size() const noexcept { return total.size(); }
  std::span<const std::uint32_t> of(std::uint64_t x) const {
    return {nbr.data() + offsets[x], nbr.data() + offsets[x + 1]};
  }
  std::span<const double> weights(std::uint64_t x) const {
    return {mutual.data() + offsets[x], mutual.data() + offsets[x + 1]};
  }
};

Neighbourhoods neighbourhoods(const qvx_classes::DiGraph& g, const TieCount* ties) {
  const std::uint64_t n = g.node_count();
  const detail::IndexRows succ(g.node_table(), g.succ_rows());
  const detail::IndexRows pred(g.node_table(), g.pred_rows());
  Neighbourhoods h;
  h.offsets.reserve(n + 1);
  h.total.assign(n, 0.0);
  h.top.assign(n, 0.0);
  h.has_successor.assign(n, 0);
  // Bit 1: y is a successor of x; bit 2: a predecessor. Cleared after each node.
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint32_t> found;
  for (std::uint64_t x = 0; x < n; ++x) {
    found.clear();
    auto take = [&](std::uint64_t y, std::uint8_t bit) {
      if (y >= n) qvx::internal_failure(kBadEntry);
      if (y == x) return;
      if (seen[y] == 0) found.push_back(static_cast<std::uint32_t>(y));
      seen[y] |= bit;
    };
    for (const auto y : succ.row(x)) take(y, 1);
    for (const auto y : pred.row(x)) take(y, 2);
    std::sort(found.begin(), found.end());
    for (const std::uint32_t y : found) {
      double m = static_cast<double>((seen[y] & 1) + ((seen[y] >> 1) & 1));
      if (ties != nullptr)
        m = static_cast<double>(((seen[y] & 1) != 0 ? (*ties)(x, y) : 0) + ((seen[y] & 2) != 0 ? (*ties)(y, x) : 0));
      if ((seen[y] & 1) != 0) h.has_successor[x] = 1;
      h.nbr.push_back(y);
      h.mutual.push_back(m);
      seen[y] = 0;
    }
    h.offsets.push_back(h.nbr.size());
  }
  for (std::uint64_t x = 0; x < n; ++x) {
    double t = 0.0;
    double top = 0.0;
    for (const double m : h.weights(x)) {
      t += m;
      top = std::max(top, m);
    }
    h.total[x] = t;
    h.top[x] = top;
  }
  return h;
}

}  // namespace

std::vector<double> constraint_directed_kernel(const qvx_classes::DiGraph& g, const TieCount* ties) {
  const Neighbourhoods h = neighbourhoods(g, ties);
  const std::uint64_t n = h.size();
  // P(x, y) for every entry of N(x).
  std::vector<double> share(h.nbr.size());
  for (std::uint64_t x = 0; x < n; ++x)
    for (std::uint64_t k = h.offsets[x]; k < h.offsets[x + 1]; ++k)
      share[k] = h.mutual[k] / h.total[x];

  std::vector<std::uint8_t> in_nt(n, 0);
  std::vector<double> indirect(n, 0.0);
  std::vector<double> out(n, std::numeric_limits<double>::quiet_NaN());
  for (std::uint64_t t = 0; t < n; ++t) {
    if (h.has_successor[t] == 0) continue;
    const auto nt = h.of(t);
    for (const std::uint32_t u : nt) in_nt[u] = 1;
    for (std::uint64_t kb = h.offsets[t]; kb < h.offsets[t + 1]; ++kb) {
      const std::uint32_t b = h.nbr[kb];
      const double ptb = share[kb];
      for (std::uint64_t ku = h.offsets[b]; ku < h.offsets[b + 1]; ++ku) {
        const std::uint32_t u = h.nbr[ku];
        if (in_nt[u] != 0) indirect[u] += ptb * share[ku];
      }
    }
    double score = 0.0;
    for (std::uint64_t ku = h.offsets[t]; ku < h.offsets[t + 1]; ++ku) {
      const std::uint32_t u = h.nbr[ku];
      const double c = indirect[u] + share[ku];
      score += c * c;
    }
    out[t] = score;
    for (const std::uint32_t u : nt) {
      in_nt[u] = 0;
      indirect[u] = 0.0;
    }
  }
  return out;
}

std::vector<double> effective_size_directed_kernel(const qvx_classes::DiGraph& g, const TieCount* ties) {
  const Neighbourhoods h = neighbourhoods(g, ties);
  const std::uint64_t n = h.size();
  std::vector<double> out(n, std::numeric_limits<double>::quiet_NaN());
  for (std::uint64_t e = 0; e < n; ++e) {
    const auto ne = h.of(e);
    if (ne.empty()) continue;
    const auto we = h.weights(e);
    double score = 0.0;
    for (const std::uint32_t m : ne) {
      const double d = h.top[m] * h.total[e];
      const auto nm = h.of(m);
      const auto wm = h.weights(m);
      double sum = 0.0;
      std::size_t i = 0;
      std::size_t j = 0;
      while (i < ne.size() && j < nm.size()) {
        if (ne[i] < nm[j]) {
          ++i;
        } else if (nm[j] < ne[i]) {
          ++j;
        } else {
          sum += we[i] * wm[j];
          ++i;
          ++j;
        }
      }
      score += 1.0 - sum / d;
    }
    out[e] = score;
  }
  return out;
}

}  // namespace qvx::algo
