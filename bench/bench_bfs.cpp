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
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using qvx_bench::Arcs;

// bare_bfs sizes its arrays from this constant and not from the Csr it receives, so a Csr passed
// to it must cover exactly kNodes nodes.
constexpr std::uint64_t kNodes = 200000;

using qvx_bench::best_ms;
using qvx_bench::Csr;
using qvx_bench::csr;
using qvx_bench::index_store;
using qvx_bench::number_names;

// The floor: visited bytes, a preallocated queue, the tree edges appended.
std::vector<std::pair<std::uint32_t, std::uint32_t>> bare_bfs(const Csr& c, std::uint32_t s) {
  std::vector<std::uint8_t> seen(kNodes, 0);
  // One slot per node is enough without wrapping: a node is marked before it is queued, so it
  // enters at most once.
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
      // Marking at discovery, not at removal from the queue, gives each reached node a single tree
      // edge: with rows 0: 1 2, 1: 3 and 2: 3, node 3 yields (1, 3) and is skipped when 2 is
      // scanned.
      seen[v] = 1;
      out.emplace_back(u, v);
      queue[tail++] = v;
    }
  }
  return out;
}

// Milliseconds times 1e6 over m is nanoseconds per edge: 5 ms on 1,000,000 edges prints 5.00, and
// with floor_ms at 2.5 the last column reads 2.00x.
void row(const char* what, std::uint64_t m, std::size_t tree, double ms, double floor_ms) {
  std::printf("%-34s %9llu %8zu %9.2f ms %7.2f ns/edge %6.2fx\n", what, static_cast<unsigned long long>(m), tree, ms,
              ms * 1e6 / static_cast<double>(m), ms / floor_ms);
}

}  // namespace

int main() {
  const Arcs a = qvx_bench::five_arcs_per_node(kNodes);
  const std::vector<std::string> names = number_names(kNodes);
  const auto g = index_store<qvx_classes::Graph>(names, a);
  const auto d = index_store<qvx_classes::DiGraph>(names, a);
  qvx_classes::MultiGraph mg(CompatibilityMode::strict);
  std::vector<qvx_classes::MultiGraph::DenseKeyedEdge> keyed;
  // Endpoints stay dense indexes here, and each edge takes key 0.
  for (auto [u, v] : a) keyed.push_back({u, v, 0});
  mg.extend_fresh_int_prefix_keyed_edges_unrecorded(kNodes, keyed);
  qvx_classes::MultiDiGraph md(CompatibilityMode::strict);
  for (auto [u, v] : a) md.add_edge(names[u], names[v], std::nullopt, {});

  // Both row sets are built ahead of the timings, so the floors cover the search alone.
  const Csr und = csr(kNodes, a, true), dir = csr(kNodes, a, false);
  std::size_t tree = 0;
  // Timed in a statement of its own because it is the divisor for the undirected cases, including
  // the bare one, which therefore reads 1.00x.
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
  // The two cases labelled "rows" have to run before d.csr_snapshot() is called below; after it, d
  // already holds a snapshot and the label would no longer describe what is measured.
  row("bfs_edge_list_directed (rows)", d.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list_directed(d, "0", qvx::algo::kNoDepthLimit).size(); }), floor_d);
  row("bfs_edge_list_reverse (rows)", d.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list_reverse(d, "0", qvx::algo::kNoDepthLimit).size(); }), floor_d);
  (void)d.csr_snapshot();  // as another reader of this revision leaves it
  // The same call as the first directed case, so the gap between the two lines is what an existing
  // snapshot changes.
  row("bfs_edge_list_directed (snapshot)", d.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list_directed(d, "0", qvx::algo::kNoDepthLimit).size(); }), floor_d);
  {
    // A second store is needed because d already has its snapshot, and one repeat because another
    // call on the same store could find the first result. Tree is 0 as nothing is searched; the
    // ratio tells how many bare directed searches one build costs.
    const auto fresh = index_store<qvx_classes::DiGraph>(names, a);
    const double build = best_ms([&] { (void)fresh.csr_snapshot(); }, 1);
    row("DiGraph csr_snapshot build (once)", d.edge_count(), 0, build, floor_d);
  }
  (void)md.csr_snapshot();
  // The snapshot of md is taken just before, outside the timing, so its first build is not charged
  // to this search.
  row("bfs_edge_list_multidigraph", md.edge_count(), tree,
      best_ms([&] { tree = qvx::algo::bfs_edge_list_multidigraph(md, "0", false, qvx::algo::kNoDepthLimit).size(); }),
      floor_d);
  return 0;
}
