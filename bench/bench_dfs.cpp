// Times the depth-first kernels on the graph of 10^6 edges of bench_bfs.cpp and on a path of 10^6
// nodes (the deepest search there is), against a bare compressed-row depth-first walk. The shapes
// match bench_traversal_dfs.py, so the Python totals there split into these kernel times and the
// conversion.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/traversal/dfs.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using qvx_bench::Arcs;
constexpr auto kNone = qvx::algo::kNoDepthLimit;

using qvx_bench::best_ms;
using qvx_bench::Csr;
using qvx_bench::csr;
using qvx_bench::index_store;
using qvx_bench::number_names;

// The floor: the same walk (pending entries, rows pushed last entry first) with 32-bit entries.
std::size_t bare_dfs(const Csr& c, std::uint64_t n, std::uint32_t s) {
  struct E {
    std::uint32_t p, v;
  };
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<E> stack;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  out.reserve(n);
  seen[s] = 1;
  for (std::uint64_t k = c.offsets[s + 1]; k-- > c.offsets[s];) stack.push_back({s, c.targets[k]});
  while (!stack.empty()) {
    const E e = stack.back();
    stack.pop_back();
    if (seen[e.v]) continue;
    seen[e.v] = 1;
    out.emplace_back(e.p, e.v);
    for (std::uint64_t k = c.offsets[e.v + 1]; k-- > c.offsets[e.v];)
      if (!seen[c.targets[k]]) stack.push_back({e.v, c.targets[k]});
  }
  return out.size();
}

void row(const char* what, std::size_t out, double ms, double floor_ms) {
  std::printf("%-40s %9zu %9.2f ms %6.2fx\n", what, out, ms, ms / floor_ms);
}

void run(const char* shape, std::uint64_t n, const Arcs& a) {
  const std::vector<std::string> names = number_names(n);
  const auto g = index_store<qvx_classes::Graph>(names, a);
  const auto d = index_store<qvx_classes::DiGraph>(names, a);
  const Csr c = csr(n, a, true);
  std::size_t out = 0;
  std::printf("\n-- %s: %llu nodes, %llu edges\n", shape, static_cast<unsigned long long>(n),
              static_cast<unsigned long long>(g.edge_count()));
  const double floor = best_ms([&] { out = bare_dfs(c, n, 0); });
  row("bare CSR DFS, undirected", out, floor, floor);
  row("dfs_edge_list (Graph)", out, best_ms([&] { out = qvx::algo::dfs_edge_list(g, "0", kNone).size(); }), floor);
  row("dfs_preorder_list (Graph)", out, best_ms([&] { out = qvx::algo::dfs_preorder_list(g, "0", kNone).size(); }),
      floor);
  row("dfs_postorder_list (Graph)", out, best_ms([&] { out = qvx::algo::dfs_postorder_list(g, "0", kNone).size(); }),
      floor);
  row("dfs_forest_walk (Graph)", out, best_ms([&] { out = qvx::algo::dfs_forest_walk(g, kNone).preorder.size(); }),
      floor);
  row("dfs_postorder_forest (Graph)", out, best_ms([&] { out = qvx::algo::dfs_postorder_forest(g, kNone).size(); }),
      floor);
  row("dfs_edge_list_directed (rows)", out,
      best_ms([&] { out = qvx::algo::dfs_edge_list_directed(d, "0", kNone).size(); }), floor);
  row("dfs_postorder_list_directed (rows)", out,
      best_ms([&] { out = qvx::algo::dfs_postorder_list_directed(d, "0", kNone).size(); }), floor);
}

}  // namespace

int main() {
  constexpr std::uint64_t kNodes = 200000;
  Arcs spread;  // five arcs per node, as bench_bfs.cpp
  for (std::uint64_t i = 0; i < kNodes; ++i)
    for (std::uint64_t k = 1; k <= 5; ++k) spread.emplace_back(i, (i * (2 * k + 1) + k * 7919) % kNodes);
  run("10^6 edges", kNodes, spread);
  constexpr std::uint64_t kPath = 1000000;
  Arcs path;
  for (std::uint64_t i = 0; i + 1 < kPath; ++i) path.emplace_back(i, i + 1);
  run("path", kPath, path);
  return 0;
}
