// Times the local centrality kernels on the stores alone (no Python objects): degree centrality on
// about 10^6 edges beside a bare pass over a compressed copy of the same rows, and VoteRank,
// constraint, effective size (both directions) and global reaching centrality on about 10^4 edges.
// The graphs are those of bench_local_centrality.py (the same formula), whose Python totals these
// times are the floors of.
//
//   bench_local_centrality [big_nodes] [small_nodes]   (default 200000 2000; 5 edges per node)

#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::best_ms;

volatile double sink = 0.0;

// Five arcs per node by a fixed formula, loops dropped and each unordered pair kept once (the
// first time it comes): the graph bench_local_centrality.py builds.
qvx_bench::Arcs formula_edges(std::uint64_t n) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  qvx_bench::Arcs out;
  for (const auto& [u, v] : qvx_bench::five_arcs_per_node(n)) {
    if (u == v) continue;
    if (seen.insert({std::min(u, v), std::max(u, v)}).second) out.emplace_back(u, v);
  }
  return out;
}

// Degree over n − 1 from compressed rows: the least any degree pass can do.
std::vector<double> bare_degree(const qvx_bench::Csr& c) {
  const std::uint64_t n = c.offsets.size() - 1;
  const double r = 1.0 / static_cast<double>(n - 1);
  std::vector<double> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t d = c.offsets[i + 1] - c.offsets[i];
    for (std::uint64_t k = c.offsets[i]; k < c.offsets[i + 1]; ++k) d += c.targets[k] == i;
    out[i] = static_cast<double>(d) * r;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t big = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
  const std::uint64_t small = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2000;

  {
    const std::uint64_t n = big;
    const auto arcs = formula_edges(n);
    const auto names = qvx_bench::number_names(n);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, arcs);
    const auto d = qvx_bench::index_store<qvx_classes::DiGraph>(names, arcs);
    const auto c = qvx_bench::csr(n, arcs, true);
    std::printf("degree, n=%llu m=%llu (ms)\n", static_cast<unsigned long long>(n), static_cast<unsigned long long>(arcs.size()));
    std::printf("  %-34s %8.2f\n", "bare pass over CSR rows", best_ms([&] { sink = bare_degree(c)[0]; }));
    std::printf("  %-34s %8.2f\n", "degree_centrality_kernel", best_ms([&] { sink = qvx::algo::degree_centrality_kernel(g).value[0]; }));
    std::printf("  %-34s %8.2f\n", "degree_centrality_directed", best_ms([&] { sink = qvx::algo::degree_centrality_directed(d).value[0]; }));
    std::printf("  %-34s %8.2f\n", "in_degree_centrality_kernel", best_ms([&] { sink = qvx::algo::in_degree_centrality_kernel(d)[0]; }));
  }
  {
    const std::uint64_t n = small;
    const auto arcs = formula_edges(n);
    const auto names = qvx_bench::number_names(n);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, arcs);
    const auto d = qvx_bench::index_store<qvx_classes::DiGraph>(names, arcs);
    std::printf("n=%llu m=%llu (ms)\n", static_cast<unsigned long long>(n), static_cast<unsigned long long>(arcs.size()));
    std::printf("  %-34s %8.2f\n", "voterank_kernel", best_ms([&] { sink = static_cast<double>(qvx::algo::voterank_kernel(g, std::nullopt).value.size()); }, 3));
    std::printf("  %-34s %8.2f\n", "constraint_kernel", best_ms([&] { sink = qvx::algo::constraint_kernel(g)[0]; }));
    std::printf("  %-34s %8.2f\n", "effective_size_kernel", best_ms([&] { sink = qvx::algo::effective_size_kernel(g)[0]; }));
    std::printf("  %-34s %8.2f\n", "constraint_directed_kernel", best_ms([&] { sink = qvx::algo::constraint_directed_kernel(d)[0]; }));
    std::printf("  %-34s %8.2f\n", "effective_size_directed_kernel", best_ms([&] { sink = qvx::algo::effective_size_directed_kernel(d)[0]; }));
    std::printf("  %-34s %8.2f\n", "global_reaching_centrality_kernel", best_ms([&] { sink = qvx::algo::global_reaching_centrality_kernel(g); }));
    std::printf("  %-34s %8.2f\n", "global_reaching_directed", best_ms([&] { sink = qvx::algo::global_reaching_centrality_kernel_directed(d); }, 3));
  }
  return 0;
}
