// Times the breadth-first tree kernels on graphs of 10^6 edges against a bare compressed-row BFS
// written for the purpose: the kernels' cost over the floor that any BFS producing the same tree
// edges pays. The shape matches bench_traversal.py, so the Python totals there split into these
// kernel times and the conversion.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/traversal/bfs_edges.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using Arcs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

constexpr std::uint64_t kNodes = 200000;

// Five arcs per node, as in bench_traversal.py.
Arcs arcs() {
  Arcs out;
  for (std::uint64_t i = 0; i < kNodes; ++i)
    for (std::uint64_t k = 1; k <= 5; ++k) out.emplace_back(i, (i * (2 * k + 1) + k * 7919) % kNodes);
  return out;
}

template <class F>
double best_ms(F&& f, int repeats = 7) {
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

// Rows in the order the arcs were given, like the stores' rows (duplicates left in: they cost the
// search a look each, as a store's parallel entries would).
Csr csr(const Arcs& a, bool both_ways) {
  Csr c;
  c.offsets.assign(kNodes + 1, 0);
  for (auto [u, v] : a) {
    ++c.offsets[u + 1];
    if (both_ways && u != v) ++c.offsets[v + 1];
  }
  for (std::uint64_t i = 0; i < kNodes; ++i) c.offsets[i + 1] += c.offsets[i];
  c.targets.resize(c.offsets[kNodes]);
  std::vector<std::uint64_t> fill(c.offsets.begin(), c.offsets.end() - 1);
  for (auto [u, v] : a) {
    c.targets[fill[u]++] = static_cast<std::uint32_t>(v);
    if (both_ways && u != v) c.targets[fill[v]++] = static_cast<std::uint32_t>(u);
  }
  return c;
}

// The floor: visited bytes, a preallocated queue, the tree edges appended.
std::vector<std::pair<std::uint32_t, std::uint32_t>> bare_bfs(const Csr& c, std::uint32_t s) {
  std::vector<std::uint8_t> seen(kNodes, 0);
  std::vector<std::uint32_t> queue(kNodes);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  out.reserve(kNodes);
  std::size_t head = 0, tail = 0;
  queue[tail++] = s;
  seen[s] = 1;
  while (head < tail) {
    const std::uint32_t u = queue[head++];
    for (std::uint64_t k = c.offsets[u]; k < c.offsets[u + 1]; ++k) {
      const std::uint32_t v = c.targets[k];
      if (seen[v]) continue;
      seen[v] = 1;
      out.emplace_back(u, v);
      queue[tail++] = v;
    }
  }
  return out;
}

void row(const char* what, std::uint64_t m, std::size_t tree, double ms, double floor_ms) {
  std::printf("%-34s %9llu %8zu %9.2f ms %7.2f ns/edge %6.2fx\n", what, static_cast<unsigned long long>(m), tree, ms,
              ms * 1e6 / static_cast<double>(m), ms / floor_ms);
}

}  // namespace

int main() {
  const Arcs a = arcs();
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < kNodes; ++i) names.push_back(std::to_string(i));

  qvx_classes::Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::vector<std::string>(names));
  g.extend_index_edges_unrecorded(a);
  qvx_classes::DiGraph d(CompatibilityMode::strict);
  d.extend_nodes_unrecorded(std::vector<std::string>(names));
  d.extend_index_edges_unrecorded(a);
  qvx_classes::MultiGraph mg(CompatibilityMode::strict);
  std::vector<qvx_classes::MultiGraph::DenseKeyedEdge> keyed;
  for (auto [u, v] : a) keyed.push_back({u, v, 0});
  mg.extend_fresh_int_prefix_keyed_edges_unrecorded(kNodes, keyed);
  qvx_classes::MultiDiGraph md(CompatibilityMode::strict);
  for (auto [u, v] : a) md.add_edge(names[u], names[v], std::nullopt, {});

  const Csr und = csr(a, true), dir = csr(a, false);
  std::size_t tree = 0;
  const double floor_u = best_ms([&] { tree = bare_bfs(und, 0).size(); });
  std::printf("%-34s %9s %8s %12s %15s %7s\n", "case", "edges", "tree", "time", "", "vs bare");
  row("bare CSR BFS, undirected", g.edge_count(), tree, floor_u, floor_u);
  row("bfs_edge_list (Graph)", g.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list(g, "0", qvx::algo::kNoDepthLimit).size(); }), floor_u);
  (void)mg.int_adj_rows();  // the cached rows, as a second search finds them
  row("bfs_edge_list_multigraph (cached)", mg.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list_multigraph(mg, "0", qvx::algo::kNoDepthLimit).size(); }), floor_u);

  const double floor_d = best_ms([&] { tree = bare_bfs(dir, 0).size(); });
  row("bare CSR BFS, directed", d.edge_count(), tree, floor_d, floor_d);
  row("bfs_edge_list_directed (rows)", d.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list_directed(d, "0", qvx::algo::kNoDepthLimit).size(); }), floor_d);
  row("bfs_edge_list_reverse (rows)", d.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list_reverse(d, "0", qvx::algo::kNoDepthLimit).size(); }), floor_d);
  (void)d.csr_snapshot();  // as another reader of this revision leaves it
  row("bfs_edge_list_directed (snapshot)", d.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list_directed(d, "0", qvx::algo::kNoDepthLimit).size(); }), floor_d);
  {
    qvx_classes::DiGraph fresh(CompatibilityMode::strict);
    fresh.extend_nodes_unrecorded(std::vector<std::string>(names));
    fresh.extend_index_edges_unrecorded(a);
    const double build = best_ms([&] { (void)fresh.csr_snapshot(); }, 1);
    row("DiGraph csr_snapshot build (once)", d.edge_count(), 0, build, floor_d);
  }
  (void)md.csr_snapshot();
  row("bfs_edge_list_multidigraph", md.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list_multidigraph(md, "0", false, qvx::algo::kNoDepthLimit).size(); }),
      floor_d);
  return 0;
}
