// The random generator kernels split into their parts: the interpreter-identical stream drawn alone
// (the floor: the same PythonRandom draws, in the same number, with nothing built; for gnm also as
// the branchless runs the kernel draws), the kernel
// whole (draws, duplicate checks, the store), and the store build alone from the kernel's edge list.
// gnp draws every pair, so its floor is one random() per pair; the others draw per edge.
// bench_generators_random.py gives the Python totals beside the peers.
//
//     cmake --build build --target bench_generators_random && build/bench_generators_random

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench_common.hpp"
#include "generators/generators.hpp"
#include "generators/growth_models.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using qvx::runtime::PythonRandom;
using qvx::runtime::RuntimePolicy;
using qvx_bench::best_ms;
using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

volatile std::uint64_t g_sink = 0;

// The store build alone: the integer nodes, then one index batch.
double store_ms(std::uint64_t n, const Pairs& edges) {
  return best_ms([&] {
    qvx::runtime::RuntimePolicy policy(CompatibilityMode::strict);
    qvx_classes::Graph g = qvx::gen::integer_node_graph(policy.mode(), n);
    g.extend_index_edges_unrecorded(edges);
    g_sink = g_sink + g.edge_count();
  }, 5);
}

Pairs edges_of(const qvx_classes::Graph& g) {
  Pairs out;
  for (const auto& e : g.dense_edge_pairs()) out.emplace_back(e.u, e.v);
  return out;
}

void row(const char* what, double floor, double kernel, double store) {
  std::printf("%-34s stream alone %8.2f ms  kernel %8.2f ms  store build %8.2f ms  kernel/stream %5.2f\n", what, floor,
              kernel, store, kernel / floor);
}

}  // namespace

int main(int argc, char** argv) {
  // An optional first argument runs only the cases whose name starts with it ("gnm", "fast", "gnp", "ba").
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const char* name) { return only.empty() || std::string(name).rfind(only, 0) == 0; };
  if (wanted("gnm")) {  // gnm: two randbelow(n) per drawn pair, as many pairs as the kernel drew (repeats and loops included)
    const std::uint64_t n = 20000, m = 100000;
    std::uint64_t draws = 0;
    Pairs edges;
    const double kernel = best_ms([&] {
      RuntimePolicy policy(CompatibilityMode::strict);
      PythonRandom rng(1);
      g_sink = g_sink + qvx::gen::gnm_random_graph_kernel(policy, n, m, rng).graph.edge_count();
    }, 5);
    {
      RuntimePolicy policy(CompatibilityMode::strict);
      PythonRandom rng(1);
      edges = edges_of(qvx::gen::gnm_random_graph_kernel(policy, n, m, rng).graph);
    }
    {
      // Count the pairs the kernel drew: replay until m distinct ones.
      PythonRandom rng(1);
      std::vector<std::vector<std::uint64_t>> seen(n);
      std::uint64_t kept = 0;
      while (kept < m) {
        const std::uint64_t u = rng.randbelow(n), v = rng.randbelow(n);
        ++draws;
        if (u == v) continue;
        auto& r = seen[std::min(u, v)];
        bool again = false;
        for (std::uint64_t w : r) again = again || w == std::max(u, v);
        if (!again) r.push_back(std::max(u, v)), ++kept;
      }
    }
    const double floor = best_ms([&] {
      PythonRandom rng(1);
      std::uint64_t acc = 0;
      for (std::uint64_t i = 0; i < draws; ++i) acc += rng.randbelow(n) ^ rng.randbelow(n);
      g_sink = g_sink + acc;
    }, 5);
    row("gnm n=20000 m=100000", floor, kernel, store_ms(n, edges));
    // The same draws as the kernel takes them: runs of randbelow, without a branch per rejected try.
    std::vector<std::uint32_t> run(512);
    const double run_floor = best_ms([&] {
      PythonRandom rng(1);
      std::uint64_t acc = 0;
      for (std::uint64_t left = 2 * draws; left > 0;) {
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(left, run.size()));
        rng.randbelow_run(static_cast<std::uint32_t>(n), run.data(), k);
        acc += run[k - 1];
        left -= k;
      }
      g_sink = g_sink + acc;
    }, 5);
    std::printf("%-34s stream as runs %8.2f ms  kernel/runs %5.2f\n", "", run_floor, kernel / run_floor);
  }
  for (const auto& [n, p] : {std::pair<std::uint64_t, double>{10000, 0.01}, {100000, 0.001}}) {
    if (!wanted("fast")) break;
    // fast_gnp: one random() and one log per gap, as many gaps as edges (plus one per row skipped).
    Pairs edges;
    std::uint64_t draws = 0;
    const double kernel = best_ms([&] {
      RuntimePolicy policy(CompatibilityMode::strict);
      PythonRandom rng(1);
      g_sink = g_sink + qvx::gen::fast_gnp_random_graph_kernel(policy, n, rng, p).graph.edge_count();
    }, 5);
    {
      RuntimePolicy policy(CompatibilityMode::strict);
      PythonRandom rng(1);
      edges = edges_of(qvx::gen::fast_gnp_random_graph_kernel(policy, n, rng, p).graph);
    }
    {
      // The pairs in the kernel's own order (v, w), w < v, v ascending: the store build below sees
      // what the kernel's batch sees.
      PythonRandom rng(1);
      const double lp = std::log(1.0 - p);
      std::int64_t v = 1, w = -1;
      Pairs drawn;
      while (v < static_cast<std::int64_t>(n)) {
        ++draws;
        w += 1 + static_cast<std::int64_t>(std::log(1.0 - rng.random()) / lp);
        while (w >= v && v < static_cast<std::int64_t>(n)) w -= v, ++v;
        if (v < static_cast<std::int64_t>(n)) drawn.emplace_back(v, w);
      }
      if (drawn.size() != edges.size()) std::printf("(replayed %zu pairs, the kernel made %zu)\n", drawn.size(), edges.size());
      edges = std::move(drawn);
    }
    const double floor = best_ms([&] {
      PythonRandom rng(1);
      double acc = 0;
      for (std::uint64_t i = 0; i < draws; ++i) acc += std::log(1.0 - rng.random());
      g_sink = g_sink + static_cast<std::uint64_t>(-acc);
    }, 5);
    char what[64];
    std::snprintf(what, sizeof what, "fast_gnp n=%llu p=%g", static_cast<unsigned long long>(n), p);
    row(what, floor, kernel, store_ms(n, edges));
  }
  for (const std::uint64_t n : {10000ull, 20000ull}) {
    if (!wanted("gnp")) break;
    // gnp: one random() per pair u < v, compared with p.
    Pairs edges;
    const double kernel = best_ms([&] {
      RuntimePolicy policy(CompatibilityMode::strict);
      PythonRandom rng(1);
      g_sink = g_sink + qvx::gen::gnp_random_graph_kernel(policy, n, rng, 0.01).graph.edge_count();
    }, 3);
    {
      RuntimePolicy policy(CompatibilityMode::strict);
      PythonRandom rng(1);
      edges = edges_of(qvx::gen::gnp_random_graph_kernel(policy, n, rng, 0.01).graph);
    }
    const double floor = best_ms([&] {
      PythonRandom rng(1);
      std::uint64_t kept = 0;
      for (std::uint64_t u = 0; u < n; ++u)
        for (std::uint64_t v = u + 1; v < n; ++v) kept += rng.random() < 0.01;
      g_sink = g_sink + kept;
    }, 3);
    char what[64];
    std::snprintf(what, sizeof what, "gnp n=%llu p=0.01", static_cast<unsigned long long>(n));
    row(what, floor, kernel, store_ms(n, edges));
  }
  for (const std::uint64_t n : {100000ull, 1600000ull}) {
    if (!wanted("ba")) break;
    // Barabási–Albert m = 3: the edge list alone against the kernel whole; the stream alone is the
    // draws of the edge list (randbelow of the growing list's length), counted on the way.
    const std::uint64_t m = 3;
    Pairs edges;
    const double kernel = best_ms([&] {
      RuntimePolicy policy(CompatibilityMode::strict);
      PythonRandom rng(1);
      auto report = qvx::gen::barabasi_albert_graph_kernel(policy, n, m, rng);
      g_sink = g_sink + report.graph.edge_count();
    }, 3);
    const double list = best_ms([&] {
      PythonRandom rng(1);
      edges = qvx::gen::barabasi_albert_edges(n, m, rng, false);
    }, 3);
    char what[64];
    std::snprintf(what, sizeof what, "barabasi_albert n=%llu m=3", static_cast<unsigned long long>(n));
    std::printf("%-34s edge list %8.2f ms  kernel %8.2f ms  store build %8.2f ms\n", what, list, kernel,
                store_ms(n, edges));
  }
  if (!only.empty()) return 0;
  const double raw = best_ms([&] {
    PythonRandom rng(7);
    std::uint32_t x = 0;
    for (int i = 0; i < 100000000; ++i) x ^= rng.next_u32();
    g_sink = g_sink + x;
  }, 3);
  std::printf("1e8 next_u32: %.1f ms (%.2f ns each)\n", raw, raw * 1e6 / 1e8);
  return 0;
}
