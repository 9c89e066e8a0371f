// Times the Louvain level kernel on random Graphs of 1e5 and 1e6 edges (n = m / 10): the level graph
// read from the store, the whole run without a generator and with the interpreter's shuffle, beside
// a bare floor: one sweep of community-weight lists over compressed rows per pass the run made (the
// loop the local moves cannot do without). Label propagation and modularity kernels on the same
// graphs. bench_community.py gives the Python totals beside the peer libraries.

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <vector>

#include "algorithms/community/community.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using namespace qvx::algo::community;
using qvx_bench::best_ms;

// One sweep: for every node, the weights of its neighbours' communities gathered in a list through a
// scratch table, the best taken; communities are the nodes themselves.
double bare_sweep(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::int32_t> slot(n, -1);
  std::vector<std::pair<std::uint32_t, double>> list;
  double acc = 0.0;
  for (std::uint64_t u = 0; u < n; ++u) {
    list.clear();
    for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p) {
      const std::uint32_t v = c.targets[p];
      if (slot[v] < 0) {
        slot[v] = static_cast<std::int32_t>(list.size());
        list.emplace_back(v, 1.0);
      } else {
        list[static_cast<std::size_t>(slot[v])].second += 1.0;
      }
    }
    double best = 0.0;
    for (const auto& [v, w] : list) best = std::max(best, w / 3.0 - 1.0 / 7.0);
    acc += best;
    for (const auto& [v, w] : list) slot[v] = -1;
  }
  return acc;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::uint64_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {100000, 1000000};
  for (const std::uint64_t m : sizes) {
    const std::uint64_t n = m / 10;
    const auto arcs = qvx_bench::distinct_pairs(n, m);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), arcs);
    const auto csr = qvx_bench::csr(n, arcs, true);
    const int reps = m <= 100000 ? 5 : 2;
    std::optional<LevelGraph> lg;
    const double read =
        best_ms([&] { lg = level_graph_from_store(g, "weight", qvx::runtime::SumRule::Plain); }, reps);
    std::uint64_t levels = 0;
    const double plain = best_ms(
        [&] {
          auto r = louvain_level_moves(*level_graph_from_store(g, "weight", qvx::runtime::SumRule::Plain),
                                       std::nullopt, 1.0, 1e-7, nullptr);
          levels = r->size();
        },
        reps);
    std::uint64_t passes = 0;
    const double shuffled = best_ms(
        [&] {
          auto rng = qvx::runtime::PythonRandom::from_seed(1);
          auto run =
              LouvainLevels::create(*level_graph_from_store(g, "weight", qvx::runtime::SumRule::Plain), 1.0, 1e-7);
          passes = 0;
          while (run->resume(&rng)) ++passes;
        },
        reps);
    volatile double sink = 0.0;
    const double sweep = best_ms([&] { sink = sink + bare_sweep(csr, n); }, reps);
    const double lpa = best_ms([&] { (void)label_propagation_communities_kernel(g); }, reps);
    std::vector<std::vector<std::optional<std::uint64_t>>> halves(2);
    for (std::uint64_t i = 0; i < n; ++i) halves[i % 2].push_back(i);
    const double mod = best_ms([&] { (void)modularity_kernel(g, halves, "weight", 1.0); }, reps);
    std::printf("m=%llu n=%llu\n", static_cast<unsigned long long>(m), static_cast<unsigned long long>(n));
    std::printf("  level graph read            %9.2f ms\n", read);
    std::printf("  louvain, position order     %9.2f ms  (%llu levels)\n", plain,
                static_cast<unsigned long long>(levels));
    std::printf("  louvain, shuffled           %9.2f ms  (%llu levels)\n", shuffled,
                static_cast<unsigned long long>(passes));
    std::printf("  bare sweep (one pass)       %9.2f ms\n", sweep);
    std::printf("  label propagation           %9.2f ms\n", lpa);
    std::printf("  modularity (two halves)     %9.2f ms\n", mod);
  }
  return 0;
}
