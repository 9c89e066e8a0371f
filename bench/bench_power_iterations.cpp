// Times the PageRank and HITS kernels against a bare power iteration on the same compressed rows
// in node order (no canonical renumbering, no weights read), on a random digraph of about 1e4, 1e5
// and 1e6 arcs, all at a fixed iteration count (a negative tolerance never converges). Reported:
// the setup (canonical rank and rows, weights) and the time per iteration, and what the canonical
// order costs over the bare loop. bench_power_iterations.py gives the Python totals beside the peers.
//
//   bench_power_iterations [max_edges]   (default 1000000)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "algorithms/centrality/betweenness.hpp"
#include "algorithms/algebraic/power.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/attr_map.hpp"

namespace {

constexpr std::uint64_t kIterations = 50;

// The textbook loop over node-order rows: uniform teleport, dangling mass spread, no sort.
std::vector<double> bare_pagerank(const qvx::algo::NodeOrderCsr& c, std::uint64_t iterations) {
  const std::uint64_t n = c.node_count();
  std::vector<double> x(n, 1.0 / static_cast<double>(n)), next(n), share(n);
  for (std::uint64_t u = 0; u < n; ++u) {
    const auto d = c.offsets[u + 1] - c.offsets[u];
    share[u] = d == 0 ? 0.0 : 1.0 / d;
  }
  for (std::uint64_t t = 0; t < iterations; ++t) {
    double dangling = 0.0;
    for (std::uint64_t u = 0; u < n; ++u)
      if (c.offsets[u + 1] == c.offsets[u]) dangling += x[u];
    const double base = dangling * 0.85 / n + 0.15 / n;
    std::fill(next.begin(), next.end(), base);
    for (std::uint64_t u = 0; u < n; ++u) {
      const double a = x[u] * 0.85 * share[u];
      for (std::uint32_t k = c.offsets[u]; k < c.offsets[u + 1]; ++k) next[c.columns[k]] += a;
    }
    x.swap(next);
  }
  return x;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t max_edges = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  std::printf("%-12s %-22s %10s %10s %12s\n", "case", "kernel", "setup ms", "total ms", "ms / iter");
  for (std::uint64_t m = 10000; m <= max_edges; m *= 10) {
    const std::uint64_t n = m / 5;
    const qvx_bench::Arcs arcs = qvx_bench::distinct_pairs(n, m);
    qvx_classes::DiGraph plain = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(n), arcs);
    qvx_classes::DiGraph weighted(qvx::runtime::CompatibilityMode::strict);
    weighted.extend_nodes_unrecorded(qvx_bench::number_names(n));
    {
      std::vector<std::tuple<std::string, std::string, qvx::runtime::AttrMap>> items;
      std::uint64_t i = 0;
      for (const auto& [u, v] : arcs) {
        qvx::runtime::AttrMap w;
        w.insert("weight", qvx::runtime::CgseValue::from_float(1.0 + static_cast<double>(i++ % 97)));
        items.emplace_back(std::to_string(u), std::to_string(v), std::move(w));
      }
      weighted.extend_attr_edges_unrecorded(std::move(items));
    }
    const std::string label = "m=" + std::to_string(m);
    auto report = [&](const char* name, auto&& run) {
      const double setup = qvx_bench::best_ms([&] { run(0); }, 3);
      const double total = qvx_bench::best_ms([&] { run(kIterations); }, 3);
      std::printf("%-12s %-22s %10.2f %10.2f %12.3f\n", label.c_str(), name, setup, total,
                  (total - setup) / static_cast<double>(kIterations));
    };
    report("pagerank", [&](std::uint64_t k) {
      return qvx::algo::pagerank_power_iteration_directed(plain, k, std::nullopt, 0.85, -1.0);
    });
    report("pagerank weighted", [&](std::uint64_t k) {
      return qvx::algo::pagerank_power_iteration_directed(weighted, k, std::string_view("weight"), 0.85, -1.0);
    });
    report("eigenvector", [&](std::uint64_t k) {
      return qvx::algo::eigenvector_centrality_power_iteration_directed(plain, k, -1.0);
    });
    const double hits_ms = qvx_bench::best_ms([&] { qvx::algo::hits_centrality_power_iteration_directed(plain); }, 3);
    const auto hits_k = qvx::algo::hits_centrality_power_iteration_directed(plain).nodes_touched / (2 * n);
    std::printf("%-12s %-22s %10s %10.2f %12.3f   (%llu iterations)\n", label.c_str(), "hits", "-", hits_ms,
                hits_ms / static_cast<double>(hits_k), static_cast<unsigned long long>(hits_k));
    const qvx::algo::NodeOrderCsr csr = qvx::algo::node_order_csr_directed(plain);
    const double bare = qvx_bench::best_ms([&] { bare_pagerank(csr, kIterations); }, 3);
    std::printf("%-12s %-22s %10s %10.2f %12.3f\n", label.c_str(), "bare pagerank (C++)", "-", bare,
                bare / static_cast<double>(kIterations));
  }
  return 0;
}
