// Times the cycle kernels alone on the graphs of bench_cycles.py: simple_cycles_kernel on a random
// DiGraph of 30 nodes and 90 arcs (per cycle listed), girth_kernel and cycle_basis_kernel on a random
// Graph of 1e5 edges (n = 2e4), against a bare breadth-first search over compressed rows (the floor of
// one girth root), and minimum_cycle_basis_core on a 30x30 grid.

#include <cstdio>
#include <random>
#include <set>

#include "algorithms/cycles/cycles.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

// Distinctness is by ordered pair, so both (u, v) and (v, u) may be drawn and cycles of two nodes
// can occur. The loop ends only if m is at most n * (n - 1), the number of possible arcs; for 30
// nodes that is 870, well above 90.
Arcs random_arcs(std::uint64_t n, std::uint64_t m, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  Arcs out;
  while (out.size() < m) {
    const std::uint64_t u = rng() % n, v = rng() % n;
    if (u != v && seen.insert({u, v}).second) out.emplace_back(u, v);
  }
  return out;
}

}  // namespace

int main() {
  const auto arcs = random_arcs(30, 90, 1);
  const auto d = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(30), arcs);
  std::size_t cycles = 0;
  const double sc = best_ms([&] { cycles = qvx::algo::simple_cycles_kernel(d).size(); }, 3);
  // Milliseconds times 1e3 are microseconds, so 2 ms over 400 cycles prints 5 us per cycle. The
  // divisor falls back to 1 when no cycle was found.
  std::printf("simple_cycles_kernel  n=30 m=90: %zu cycles, %.2f ms (%.3f us per cycle)\n", cycles, sc,
              sc * 1e3 / static_cast<double>(cycles ? cycles : 1));

  const std::uint64_t n = 20000;
  const auto edges = qvx_bench::distinct_pairs(n, 100000);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), edges);
  std::optional<std::uint64_t> girth;
  std::printf("girth_kernel          n=%llu m=100000: %.2f ms\n", static_cast<unsigned long long>(n),
              best_ms([&] { girth = qvx::algo::girth_kernel(g); }));
  const auto rows = qvx_bench::csr(n, edges, true);
  // A node is marked as seen when it is queued, not when it is taken out, so it enters at most
  // once and n slots are enough.
  std::vector<std::uint32_t> queue(n);
  std::vector<std::uint8_t> seen(n);
  std::printf("  bare BFS from one root (floor of one girth root): %.3f ms\n", best_ms([&] {
                // Clearing the marks belongs in the timed body: otherwise every run after the
                // first would find all reached nodes marked and stop at the root.
                std::fill(seen.begin(), seen.end(), 0);
                std::size_t h = 0, t = 0;
                queue[t++] = 0;
                seen[0] = 1;
                while (h < t) {
                  const auto x = queue[h++];
                  for (auto j = rows.offsets[x]; j < rows.offsets[x + 1]; ++j)
                    if (!seen[rows.targets[j]]) {
                      seen[rows.targets[j]] = 1;
                      queue[t++] = rows.targets[j];
                    }
                }
              }));
  std::size_t total = 0, basis = 0;
  std::printf("cycle_basis_kernel    n=%llu m=100000: %.2f ms", static_cast<unsigned long long>(n), best_ms([&] {
                const auto b = qvx::algo::cycle_basis_kernel(g, std::nullopt);
                basis = b.size();
                // Reset in each run, since the sum below would otherwise add up over the three
                // repeats.
                total = 0;
                for (const auto& c : b) total += c.size();
              }, 3));
  // Printed by a separate call because the lambda sets both counts while the arguments of the
  // previous printf are evaluated, and C++ does not fix the order of that evaluation.
  std::printf(" (%zu cycles, %zu nodes listed)\n", basis, total);

  const std::uint64_t side = 30;
  // Each cell links to its right and lower neighbour, so every edge is listed once. Cell (1, 2) is
  // node 32 and links to 33 and 62. That makes 2 * 30 * 29 = 1740 edges on 900 nodes, a cycle
  // space of dimension 1740 - 900 + 1 = 841.
  std::vector<qvx::algo::WeightedDenseEdge> grid;
  for (std::uint64_t r = 0; r < side; ++r)
    for (std::uint64_t c = 0; c < side; ++c) {
      if (c + 1 < side) grid.push_back({r * side + c, r * side + c + 1, 1.0});
      if (r + 1 < side) grid.push_back({r * side + c, (r + 1) * side + c, 1.0});
    }
  std::size_t mcb = 0;
  std::printf("minimum_cycle_basis_core 30x30 grid: %.2f ms", best_ms([&] {
                mcb = qvx::algo::minimum_cycle_basis_core(side * side, grid, std::nullopt).value.size();
              }, 1));
  std::printf(" (%zu cycles)\n", mcb);
  return 0;
}
