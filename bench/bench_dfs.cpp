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
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using Arcs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
constexpr auto kNone = qvx::algo::kNoDepthLimit;

template <class F>
double best_ms(F&& f, int repeats = 5) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

struct Csr {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> targets;
};

Csr undirected_csr(std::uint64_t n, const Arcs& a) {
  Csr c;
  c.offsets.assign(n + 1, 0);
  for (auto [u, v] : a) {
    ++c.offsets[u + 1];
    if (u != v) ++c.offsets[v + 1];
  }
  for (std::uint64_t i = 0; i < n; ++i) c.offsets[i + 1] += c.offsets[i];
  c.targets.resize(c.offsets[n]);
  std::vector<std::uint64_t> fill(c.offsets.begin(), c.offsets.end() - 1);
  for (auto [u, v] : a) {
    c.targets[fill[u]++] = static_cast<std::uint32_t>(v);
    if (u != v) c.targets[fill[v]++] = static_cast<std::uint32_t>(u);
  }
  return c;
}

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
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(std::to_string(i));
  qvx_classes::Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::vector<std::string>(names));
  g.extend_index_edges_unrecorded(a);
  qvx_classes::DiGraph d(CompatibilityMode::strict);
  d.extend_nodes_unrecorded(std::vector<std::string>(names));
  d.extend_index_edges_unrecorded(a);
  const Csr c = undirected_csr(n, a);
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
