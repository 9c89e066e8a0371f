// Times the DAG kernels on a random DAG of 1e6 edges (n = 1e5, edges from a lower to a higher
// number, nodes in number order) against bare loops over compressed rows: Kahn's order with a FIFO
// (the floor of every order), the same with a heap on positions (what the lexicographic sort's key
// texts add), and by levels without the decrement log (what the log adds); the closures on a
// 2000-node DAG of 1e4 edges against a bare breadth-first search per source.
// bench_dag.py gives the Python totals beside the peer libraries.

#include <algorithm>
#include <cstdio>
#include <queue>
#include <random>
#include <set>
#include <vector>

#include "algorithms/dag/dag.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

// Counts row entries, so parallel arcs count once each, matching the one decrement per entry in
// the loops below. Each caller gets its own vector and uses it up. The rows must be built one way,
// or the counts would include out-arcs.
std::vector<std::uint64_t> in_degrees(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint64_t> d(n, 0);
  for (auto t : c.targets) ++d[t];
  return d;
}

// The vector is both queue and result: h is the read head and the part behind it is the finished
// order. A node is appended when its last in-arc is removed, so at most once. The return value is
// n exactly when the graph has no cycle.
std::size_t bare_kahn(const qvx_bench::Csr& c, std::uint64_t n) {
  auto d = in_degrees(c, n);
  std::vector<std::uint64_t> q;
  q.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i)
    if (d[i] == 0) q.push_back(i);
  for (std::size_t h = 0; h < q.size(); ++h)
    for (auto p = c.offsets[q[h]]; p != c.offsets[q[h] + 1]; ++p)
      if (--d[c.targets[p]] == 0) q.push_back(c.targets[p]);
  return q.size();
}

// The same peeling, but the smallest ready position always goes first. If 0 and 5 are ready and
// removing 0 frees 3, the heap takes 3 before 5, while the FIFO would take 5 first.
std::size_t bare_heap_kahn(const qvx_bench::Csr& c, std::uint64_t n) {
  auto d = in_degrees(c, n);
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> heap;
  for (std::uint64_t i = 0; i < n; ++i)
    if (d[i] == 0) heap.push(i);
  std::size_t out = 0;
  while (!heap.empty()) {
    const auto u = heap.top();
    heap.pop();
    ++out;
    for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p)
      if (--d[c.targets[p]] == 0) heap.push(c.targets[p]);
  }
  return out;
}

// Generations as lists of positions, without the decrement log.
std::size_t bare_levels(const qvx_bench::Csr& c, std::uint64_t n) {
  auto d = in_degrees(c, n);
  std::vector<std::uint64_t> cur, next;
  for (std::uint64_t i = 0; i < n; ++i)
    if (d[i] == 0) cur.push_back(i);
  std::size_t levels = 0;
  while (!cur.empty()) {
    ++levels;
    // After the swap, next holds the level just processed, so it is emptied before being refilled;
    // its capacity is kept.
    next.clear();
    for (auto u : cur)
      for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p)
        if (--d[c.targets[p]] == 0) next.push_back(c.targets[p]);
    std::swap(cur, next);
  }
  return levels;
}

// Counts pairs (s, x) where x is reached from s by at least one arc. The path 0-1-2 gives 2 + 1 +
// 0 = 3.
std::size_t bare_bfs_per_source(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint32_t> seen(n, 0);
  std::vector<std::uint64_t> q;
  std::size_t pairs = 0;
  for (std::uint64_t s = 0; s < n; ++s) {
    q.assign(1, s);
    // The stamp s + 1 marks nodes seen from this source, so the table needs no clearing between
    // sources, and 0 means never seen. The source itself is not stamped: in a DAG no arc leads
    // back to it. Stamps are 32 bits wide, so n has to fit in them.
    for (std::size_t h = 0; h < q.size(); ++h)
      for (auto p = c.offsets[q[h]]; p != c.offsets[q[h] + 1]; ++p)
        if (seen[c.targets[p]] != s + 1) {
          seen[c.targets[p]] = static_cast<std::uint32_t>(s + 1);
          q.push_back(c.targets[p]);
          ++pairs;
        }
  }
  return pairs;
}

}  // namespace

int main() {
  {
    const std::uint64_t m = 1'000'000, n = m / 10;
    const auto arcs = qvx_bench::distinct_pairs(n, m);
    const auto names = qvx_bench::number_names(n);
    const auto g = qvx_bench::index_store<qvx_classes::DiGraph>(names, arcs);
    // One way only: entered in both rows, each arc would give its tail an in-degree as well, and
    // the peeling loops could start from nothing but isolated nodes.
    const auto c = qvx_bench::csr(n, arcs, false);
    std::printf("random DAG n=%llu m=%llu\n", static_cast<unsigned long long>(n), static_cast<unsigned long long>(m));
    // Measured before the row lambda is used, since each line printed divides its time by this
    // one.
    const double floor = best_ms([&] { (void)bare_kahn(c, n); });
    auto row = [&](const char* name, double t) {
      std::printf("  %-40s %9.2f ms  %5.2fx bare Kahn\n", name, t, t / floor);
    };
    row("bare Kahn (FIFO, CSR)", floor);
    row("bare Kahn (heap on positions)", best_ms([&] { (void)bare_heap_kahn(c, n); }));
    row("bare levels (no decrement log)", best_ms([&] { (void)bare_levels(c, n); }));
    row("is_directed_acyclic_graph_kernel", best_ms([&] { (void)qvx::algo::is_directed_acyclic_graph_kernel(g); }));
    row("dfs_topological_order", best_ms([&] { (void)qvx::algo::dfs_topological_order(g); }));
    row("lexicographic_topological_sort_kernel",
        best_ms([&] { (void)qvx::algo::lexicographic_topological_sort_kernel(g); }));
    row("topological_generations_kernel", best_ms([&] { (void)qvx::algo::topological_generations_kernel(g); }));
    row("dag_longest_path_kernel", best_ms([&] { (void)qvx::algo::dag_longest_path_kernel(g); }));
  }
  {
    const std::uint64_t n = 2000, m = 10'000;
    const auto arcs = qvx_bench::distinct_pairs(n, m);
    const auto names = qvx_bench::number_names(n);
    const auto g = qvx_bench::index_store<qvx_classes::DiGraph>(names, arcs);
    qvx_classes::MultiDiGraph md(qvx::runtime::CompatibilityMode::strict);
    // The arcs are distinct pairs, so the single key 0 per pair never collides with a parallel
    // edge, and this graph has the same arcs as g. The list is built before the call and none of
    // this is timed.
    md.extend_fresh_int_prefix_keyed_edges_unrecorded(n, [&] {
      std::vector<qvx_classes::MultiDiGraph::DenseKeyedEdge> e;
      for (auto [u, v] : arcs) e.push_back({u, v, 0});
      return e;
    }());
    const auto c = qvx_bench::csr(n, arcs, false);
    std::printf("random DAG n=%llu m=%llu\n", static_cast<unsigned long long>(n), static_cast<unsigned long long>(m));
    const double floor = best_ms([&] { (void)bare_bfs_per_source(c, n); }, 3);
    auto row = [&](const char* name, double t) {
      std::printf("  %-40s %9.2f ms  %5.2fx bare BFS\n", name, t, t / floor);
    };
    row("bare BFS per source (CSR)", floor);
    row("transitive_closure_kernel", best_ms([&] { (void)qvx::algo::transitive_closure_kernel(g, false); }, 3));
    row("transitive_reduction_edges", best_ms([&] { (void)qvx::algo::transitive_reduction_edges(g); }, 3));
    // The snapshot is requested inside the lambda, so the time of that call is part of the figure.
    row("multidigraph_closure_new_pairs", best_ms([&] {
          (void)qvx::algo::multidigraph_closure_new_pairs(*md.csr_snapshot(), n);
        }, 3));
  }
  return 0;
}
