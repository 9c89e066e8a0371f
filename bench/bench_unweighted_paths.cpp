// Times the breadth-first tree behind the unweighted path searches and the packed distance matrix
// on 10^6 edges: the tree against a bare compressed-row BFS, the matrix (64 sources) on 1, 2 and all
// worker threads against 64 bare BFS rows. bench_unweighted_paths.py gives the Python totals on the
// same shape, so the difference is the conversion.

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;
using qvx_bench::Csr;

constexpr std::uint64_t kNodes = 200000;

// The floor of one matrix row: a queue BFS writing hop counts.
void bare_row(const Csr& c, std::uint32_t s, std::vector<std::int32_t>& row) {
  std::fill(row.begin(), row.end(), -1);
  std::vector<std::uint32_t> queue(kNodes);
  std::size_t head = 0, tail = 0;
  queue[tail++] = s;
  row[s] = 0;
  while (head < tail) {
    const std::uint32_t u = queue[head++];
    for (std::uint64_t k = c.offsets[u]; k < c.offsets[u + 1]; ++k) {
      const std::uint32_t v = c.targets[k];
      if (row[v] >= 0) continue;
      row[v] = row[u] + 1;
      queue[tail++] = v;
    }
  }
}

}  // namespace

int main() {
  const Arcs a = qvx_bench::five_arcs_per_node(kNodes);
  const auto names = qvx_bench::number_names(kNodes);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, a);
  const Csr und = qvx_bench::csr(kNodes, a, true);
  std::printf("%-44s %10s\n", "case (Graph, 2e5 nodes, 1e6 edges)", "time");
  std::vector<std::int32_t> row(kNodes);
  const double floor_row = best_ms([&] { bare_row(und, 0, row); });
  std::printf("%-44s %8.2f ms\n", "bare CSR BFS, one row", floor_row);
  std::printf("%-44s %8.2f ms\n", "unweighted_tree_edges (single source)",
              best_ms([&] { (void)qvx::algo::unweighted_tree_edges(g, "0", qvx::algo::kNoDepthLimit); }));
  std::vector<std::uint64_t> sources;
  for (std::uint64_t i = 0; i < 64; ++i) sources.push_back(i * 3001 % kNodes);
  std::printf("%-44s %8.2f ms\n", "bare CSR BFS, 64 rows sequential", best_ms([&] {
                for (auto s : sources) bare_row(und, static_cast<std::uint32_t>(s), row);
              }, 3));
  const int all = tbb::info::default_concurrency();
  for (int threads : {1, 2, all}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    char what[64];
    std::snprintf(what, sizeof what, "bfs_distance_matrix, 64 sources, %d thr", threads);
    std::printf("%-44s %8.2f ms\n", what,
                best_ms([&] { (void)qvx::algo::bfs_distance_matrix(g, sources, std::nullopt); }, 3));
  }
  return 0;
}
