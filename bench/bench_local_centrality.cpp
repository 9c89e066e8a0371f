// Times the local centrality kernels on the stores alone (no Python objects): degree centrality on
// 10^6 edges beside a bare pass over a compressed copy of the same rows, and VoteRank, constraint,
// effective size (both directions) and global reaching centrality on 10^4 edges. These are the
// floors of the Python totals that bench_local_centrality.py prints beside the peers.
//
//   bench_local_centrality [big_edges] [small_edges]   (default 1000000 10000)

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::best_ms;

volatile double sink = 0.0;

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
  const std::uint64_t big = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::uint64_t small = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;

  {
    const std::uint64_t n = big / 10;
    const auto arcs = qvx_bench::distinct_pairs(n, big);
    const auto names = qvx_bench::number_names(n);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, arcs);
    const auto d = qvx_bench::index_store<qvx_classes::DiGraph>(names, arcs);
    const auto c = qvx_bench::csr(n, arcs, true);
    std::printf("degree, n=%llu m=%llu (ms)\n", static_cast<unsigned long long>(n), static_cast<unsigned long long>(big));
    std::printf("  %-34s %8.2f\n", "bare pass over CSR rows", best_ms([&] { sink = bare_degree(c)[0]; }));
    std::printf("  %-34s %8.2f\n", "degree_centrality_kernel", best_ms([&] { sink = qvx::algo::degree_centrality_kernel(g).value[0]; }));
    std::printf("  %-34s %8.2f\n", "degree_centrality_directed", best_ms([&] { sink = qvx::algo::degree_centrality_directed(d).value[0]; }));
    std::printf("  %-34s %8.2f\n", "in_degree_centrality_kernel", best_ms([&] { sink = qvx::algo::in_degree_centrality_kernel(d)[0]; }));
  }
  {
    const std::uint64_t n = small / 5;
    const auto arcs = qvx_bench::distinct_pairs(n, small);
    const auto names = qvx_bench::number_names(n);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, arcs);
    const auto d = qvx_bench::index_store<qvx_classes::DiGraph>(names, arcs);
    std::printf("n=%llu m=%llu (ms)\n", static_cast<unsigned long long>(n), static_cast<unsigned long long>(small));
    std::printf("  %-34s %8.2f\n", "voterank_kernel", best_ms([&] { sink = static_cast<double>(qvx::algo::voterank_kernel(g, std::nullopt).value.size()); }, 3));
    std::printf("  %-34s %8.2f\n", "constraint_kernel", best_ms([&] { sink = qvx::algo::constraint_kernel(g)[0]; }));
    std::printf("  %-34s %8.2f\n", "effective_size_kernel", best_ms([&] { sink = qvx::algo::effective_size_kernel(g)[0]; }));
    std::printf("  %-34s %8.2f\n", "constraint_directed_kernel", best_ms([&] { sink = qvx::algo::constraint_directed_kernel(d)[0]; }));
    std::printf("  %-34s %8.2f\n", "effective_size_directed_kernel", best_ms([&] { sink = qvx::algo::effective_size_directed_kernel(d)[0]; }));
    std::printf("  %-34s %8.2f\n", "global_reaching_centrality_kernel", best_ms([&] { sink = qvx::algo::global_reaching_centrality_kernel(g); }, 3));
  }
  return 0;
}
