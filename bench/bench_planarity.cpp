// Times the planarity kernels: the left-right test and the embedding on a 1000 x 1000 grid and a
// 10^5-node path, the left-right test on a near-maximal planar graph of 10^5 nodes, the Kuratowski
// search on a K3,3 subdivision of 10^3 edges and on a triangulation plus one edge of 10^5 edges; the test's steps one by one (adjacency, orientation,
// nesting sort, testing) beside a bare iterative depth-first search over the same rows as the floor.
// bench_planarity.py gives the Python totals beside rustworkx.

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "algorithms/planarity/planarity.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

Arcs grid(std::uint64_t k) {
  Arcs a;
  for (std::uint64_t r = 0; r < k; ++r)
    for (std::uint64_t c = 0; c < k; ++c) {
      if (c + 1 < k) a.emplace_back(r * k + c, r * k + c + 1);
      if (r + 1 < k) a.emplace_back(r * k + c, (r + 1) * k + c);
    }
  return a;
}

Arcs path(std::uint64_t n) {
  Arcs a;
  for (std::uint64_t i = 0; i + 1 < n; ++i) a.emplace_back(i, i + 1);
  return a;
}

// A stacked triangulation, less every hundredth edge when `thin`.
Arcs stacked(std::uint64_t n, bool thin) {
  std::mt19937_64 rng(1);
  Arcs a{{0, 1}, {1, 2}, {0, 2}};
  std::vector<std::array<std::uint64_t, 3>> faces{{0, 1, 2}, {0, 1, 2}};
  for (std::uint64_t v = 3; v < n; ++v) {
    const auto f = rng() % faces.size();
    const auto [x, y, z] = faces[f];
    a.insert(a.end(), {{x, v}, {y, v}, {z, v}});
    faces[f] = {x, y, v};
    faces.push_back({y, z, v});
    faces.push_back({x, z, v});
  }
  if (!thin) return a;
  Arcs out;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (i % 100 != 99) out.push_back(a[i]);
  return out;
}

Arcs near_maximal(std::uint64_t n) { return stacked(n, true); }

// K3,3 with every edge cut into a path of `per` edges.
Arcs k33_subdivision(std::uint64_t per, std::uint64_t& n) {
  Arcs a;
  n = 6;
  for (std::uint64_t x = 0; x < 3; ++x)
    for (std::uint64_t y = 3; y < 6; ++y) {
      std::uint64_t prev = x;
      for (std::uint64_t s = 1; s < per; ++s) {
        a.emplace_back(prev, n);
        prev = n++;
      }
      a.emplace_back(prev, y);
    }
  return a;
}

// The floor: one iterative depth-first search over compressed rows, each entry looked at once.
std::uint64_t bare_dfs(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint64_t> cursor(n, 0), stack;
  std::vector<std::uint8_t> seen(n, 0);
  std::uint64_t visited = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (seen[r]) continue;
    seen[r] = 1;
    stack.push_back(r);
    while (!stack.empty()) {
      const std::uint64_t v = stack.back();
      if (cursor[v] == c.offsets[v + 1] - c.offsets[v]) {
        stack.pop_back();
        ++visited;
        continue;
      }
      const std::uint64_t w = c.targets[c.offsets[v] + cursor[v]++];
      if (!seen[w]) {
        seen[w] = 1;
        stack.push_back(w);
      }
    }
  }
  return visited;
}

void report(const char* what, double ms, std::uint64_t m) {
  std::printf("  %-34s %10.2f ms %9.1f ns/edge\n", what, ms, ms * 1e6 / static_cast<double>(m));
}

void run(const char* name, std::uint64_t n, const Arcs& arcs, bool embed) {
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), arcs);
  const std::uint64_t m = arcs.size();
  std::printf("%s: n=%llu m=%llu\n", name, static_cast<unsigned long long>(n), static_cast<unsigned long long>(m));
  bool planar = false;
  report("is_planar_lr_kernel", best_ms([&] { planar = qvx::algo::is_planar_lr_kernel(g); }, 3), m);
  qvx::algo::LrPlanarityState state;
  std::vector<qvx_classes::DensePair> pairs;
  report("is_planar_lr_kernel, state reused",
         best_ms([&] { qvx::algo::is_planar_lr_kernel(g, state, pairs); }, 3), m);
  report("  self-loop count", best_ms([&] { qvx::algo::simple_pair_count(g); }, 3), m);
  report("  adjacency from the store", best_ms([&] { qvx::algo::load_simple_adjacency(g, state, pairs); }, 3), m);
  double orient = 1e300, sort = 1e300, test = 1e300;
  for (int r = 0; r < 3; ++r) {
    qvx::algo::load_simple_adjacency(g, state, pairs);
    orient = std::min(orient, best_ms([&] { state.orient(); }, 1));
    sort = std::min(sort, best_ms([&] { state.sort_out_edges_by_nesting_depth(); }, 1));
    test = std::min(test, best_ms([&] { state.test(); }, 1));
  }
  report("  orientation", orient, m);
  report("  nesting sort", sort, m);
  report("  testing", test, m);
  const auto c = qvx_bench::csr(n, arcs, true);
  report("bare iterative DFS (floor)", best_ms([&] { bare_dfs(c, n); }, 3), m);
  if (embed) report("planar_embedding_data_kernel", best_ms([&] { qvx::algo::planar_embedding_data_kernel(g); }, 3), m);
  std::printf("  planar: %s\n", planar ? "yes" : "no");
}

}  // namespace

int main() {
  run("grid 1000 x 1000", 1000 * 1000, grid(1000), true);
  run("path of 10^5 nodes", 100000, path(100000), true);
  run("near-maximal planar, 10^5 nodes", 100000, near_maximal(100000), false);
  std::uint64_t n = 0;
  const Arcs k = k33_subdivision(111, n);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), k);
  std::printf("K3,3 subdivision: n=%llu m=%zu\n", static_cast<unsigned long long>(n), k.size());
  const double lr = best_ms([&] { qvx::algo::is_planar_lr_kernel(g); }, 3);
  const double kura = best_ms([&] { qvx::algo::kuratowski_subgraph_kernel(g); }, 3);
  report("is_planar_lr_kernel", lr, k.size());
  report("kuratowski_subgraph_kernel", kura, k.size());
  std::printf("  kuratowski / is_planar_lr: %.0fx (about m tests)\n", kura / lr);
  // A maximal planar graph and one edge more: a witness of a few dozen edges among 10^5.
  const std::uint64_t tn = 33335;
  Arcs t = stacked(tn, false);
  t.emplace_back(7, tn - 3);
  const auto tg = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(tn), t);
  std::printf("stacked triangulation + 1 edge: n=%llu m=%zu\n", static_cast<unsigned long long>(tn), t.size());
  const auto found = qvx::algo::kuratowski_subgraph_kernel(tg);
  report("kuratowski_subgraph_kernel", best_ms([&] { qvx::algo::kuratowski_subgraph_kernel(tg); }, 3), t.size());
  std::printf("  witness: %llu edges\n", static_cast<unsigned long long>(found ? found->edge_count() : 0));
}
