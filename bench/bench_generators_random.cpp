// The gnp kernel against a bare loop of the same draws (std::mt19937: the same twister, seeded its
// own way, so the work per draw is the same), and the raw rate of PythonRandom::next_u32. bench_generators_random.py gives the Python totals beside the peers.

#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "bench_common.hpp"
#include "generators/generators.hpp"

namespace {

using qvx_bench::best_ms;

// One random() per pair u < v over a stream of the same algorithm, keeping the pairs below p.
std::size_t bare_gnp(std::uint64_t n, double p, std::uint32_t seed) {
  std::mt19937 mt(seed);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v = u + 1; v < n; ++v) {
      const std::uint32_t a = mt() >> 5, b = mt() >> 6;
      if ((a * 67108864.0 + b) * (1.0 / 9007199254740992.0) < p) edges.emplace_back(u, v);
    }
  return edges.size();
}

}  // namespace

int main() {
  for (const std::uint64_t n : {10000ull, 20000ull}) {
    std::size_t e = 0;
    const double kernel = best_ms([&] {
      qvx::runtime::RuntimePolicy policy(qvx::runtime::CompatibilityMode::strict);
      qvx::runtime::PythonRandom rng(1);
      e = qvx::gen::gnp_random_graph_kernel(policy, n, rng, 0.01).graph.edge_count();
    }, 3);
    const double bare = best_ms([&] { e += bare_gnp(n, 0.01, 1) > 0 ? 0 : 1; }, 3);
    std::printf("gnp n=%llu p=0.01: kernel %.1f ms, bare MT loop %.1f ms, ratio %.2f (%zu edges)\n",
                static_cast<unsigned long long>(n), kernel, bare, kernel / bare, e);
  }
  std::uint32_t sink = 0;
  const double raw = best_ms([&] {
    qvx::runtime::PythonRandom rng(7);
    for (int i = 0; i < 100000000; ++i) sink ^= rng.next_u32();
  }, 3);
  std::printf("1e8 next_u32: %.1f ms (%.2f ns each) [%u]\n", raw, raw * 1e6 / 1e8, sink);
  return 0;
}
