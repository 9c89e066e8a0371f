// Times the distance kernels on the bit-parallel engine against a bare per-source breadth-first
// sweep on the same 32-bit rows (the floor every per-source route pays): diameter, closeness and
// harmonic on sparse random graphs (5 edges per node) at 1 and all worker threads, each arm side by
// side, and the share the set-ordered harmonic pass costs over the engine's level-ordered sums.
//
//   bench_distance [max_nodes]   (default 10000)

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "algorithms/centrality/closeness.hpp"
#include "algorithms/distance/aspl.hpp"
#include "algorithms/distance/bitpar.hpp"
#include "algorithms/distance/distance_measures.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using namespace qvx::algo;
using qvx_bench::best_ms;

// Loops are redrawn, but repeated and reversed pairs stay, so m counts pairs drawn rather than
// distinct edges. n must be at least 2, or no pair is ever accepted.
qvx_bench::Arcs sparse_random(std::uint64_t n, std::uint64_t m, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  qvx_bench::Arcs out;
  while (out.size() < m) {
    const std::uint64_t u = rng() % n, v = rng() % n;
    if (u != v) out.emplace_back(u, v);
  }
  return out;
}

// One plain breadth-first search per source, summing distances: the bare per-source floor.
std::uint64_t bare_sweep(const CompactRows& rows) {
  const std::uint64_t n = rows.node_count();
  // stamp[v] == s + 1 means v was reached from source s. Each source has its own stamp and 0
  // belongs to none, so nothing is cleared between searches, and dist[v] holds for the current
  // source only when the stamp matches.
  std::vector<std::uint32_t> stamp(n, 0), dist(n), queue(n);
  std::uint64_t total = 0;
  for (std::uint64_t s = 0; s < n; ++s) {
    std::size_t h = 0, t = 0;
    stamp[s] = static_cast<std::uint32_t>(s + 1);
    dist[s] = 0;
    queue[t++] = static_cast<std::uint32_t>(s);
    while (h != t) {
      const std::uint32_t u = queue[h++];
      // Each reached node adds its distance once, so every pair counts in both directions. A path
      // of three nodes gives 3 + 2 + 3 = 8.
      total += dist[u];
      for (const std::uint32_t v : rows.row(u))
        if (stamp[v] != s + 1) {
          // Stamping on entry to the queue, not on exit, lets each node in once per source, which
          // is why n slots are enough.
          stamp[v] = static_cast<std::uint32_t>(s + 1);
          dist[v] = dist[u] + 1;
          queue[t++] = v;
        }
    }
  }
  return total;
}

// The store of `arcs` with integer weights 1 .. 10, and the same as compressed rows of weights.
struct Weighted {
  qvx_classes::Graph store{qvx::runtime::CompatibilityMode::strict};
  // Row u is entries[offsets[u]] up to, but not including, entries[offsets[u + 1]], so offsets has
  // one element more than there are nodes.
  std::vector<std::uint64_t> offsets;
  std::vector<std::pair<std::uint32_t, double>> entries;
};

Weighted weighted(std::uint64_t n, const qvx_bench::Arcs& arcs) {
  Weighted w;
  const auto names = qvx_bench::number_names(n);
  // Adding the nodes in index order, before any edge, keeps isolated nodes in the store and its
  // order equal to the row numbers.
  for (const auto& s : names) w.store.add_node(s, qvx::runtime::AttrMap());
  std::mt19937_64 rng(3);
  std::vector<std::vector<std::pair<std::uint32_t, double>>> rows(n);
  for (const auto& [u, v] : arcs) {
    // Drawn before the duplicate test, so an arc's weight depends only on its place in the list,
    // not on how many arcs were skipped.
    const double x = static_cast<double>(rng() % 10 + 1);
    qvx::runtime::AttrMap m;
    m.insert("weight", qvx::runtime::CgseValue::from_float(x));
    // The first weight of a repeated or reversed pair wins. Skipping the rest here keeps the rows
    // and the store on the same edges.
    if (w.store.has_edge(names[u], names[v])) continue;
    w.store.add_edge(names[u], names[v], std::move(m));
    // An undirected edge is entered in both rows, so the search can cross it either way.
    rows[u].emplace_back(static_cast<std::uint32_t>(v), x);
    rows[v].emplace_back(static_cast<std::uint32_t>(u), x);
  }
  // Row lengths 1, 2, 1 give offsets 0, 1, 3, 4.
  w.offsets.push_back(0);
  for (const auto& r : rows) {
    w.entries.insert(w.entries.end(), r.begin(), r.end());
    w.offsets.push_back(w.entries.size());
  }
  return w;
}

// One binary-heap Dijkstra per source summing the distances: the bare floor of the weighted route.
double bare_dijkstra_sweep(const Weighted& w) {
  const std::uint64_t n = w.offsets.size() - 1;
  std::vector<double> dist(n);
  std::vector<std::uint32_t> done(n, 0);
  double total = 0.0;
  using Item = std::pair<double, std::uint32_t>;
  // The heap drains fully for each source, so the next one starts empty and reuses its storage.
  std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
  for (std::uint64_t s = 0; s < n; ++s) {
    const auto stamp = static_cast<std::uint32_t>(s + 1);
    heap.push({0.0, static_cast<std::uint32_t>(s)});
    while (!heap.empty()) {
      // Copied out, since pop destroys the top item.
      const auto [d, u] = heap.top();
      heap.pop();
      // Shorter routes push a second item instead of changing the first. A node pushed at 7 and
      // then at 5 is settled at 5, and the item at 7 is dropped here.
      if (done[u] == stamp) continue;
      done[u] = stamp;
      total += d;
      for (auto p = w.offsets[u]; p != w.offsets[u + 1]; ++p)
        if (done[w.entries[p].first] != stamp) heap.push({d + w.entries[p].second, w.entries[p].first});
    }
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0, and a limit below 1000 runs neither loop, leaving only
  // the headings.
  const std::uint64_t max_nodes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const int all = tbb::info::default_concurrency();
  std::printf("%-10s %-8s %10s %10s %10s %10s %10s %8s\n", "n", "threads", "bare", "diam ps", "diam chk",
              "close chk", "harm chk", "speedup");
  for (std::uint64_t n = 1000; n <= max_nodes; n *= 10) {
    const qvx_classes::Graph g =
        qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), sparse_random(n, 5 * n, 1));
    const CompactRows rows = compact_rows(g);
    // A sweep from every source grows about a hundredfold when n grows tenfold, so large graphs
    // run once.
    const int reps = n >= 10000 ? 1 : 3;
    for (const int threads : {1, all}) {
      // The limit holds until the end of the loop body. The bare sweep uses one thread in both
      // rows.
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      // The volatile local keeps the otherwise unused total, and so the sweep, from being
      // optimised away.
      const double bare = best_ms([&] { volatile std::uint64_t t = bare_sweep(rows); (void)t; }, reps);
      const double ps = best_ms([&] { distance_measures(g, ParallelArm::PerSource); }, reps);
      const double chk = best_ms([&] { distance_measures(g, ParallelArm::Chunked); }, reps);
      const double cl = best_ms([&] { closeness_centrality_kernel(g, ParallelArm::Chunked, true); }, reps);
      const double hm = best_ms([&] { harmonic_centrality_arm_kernel(g, ParallelArm::Chunked); }, reps);
      std::printf("%-10llu %-8d %10.1f %10.1f %10.1f %10.1f %10.1f %7.2fx\n", static_cast<unsigned long long>(n),
                  threads, bare, ps, chk, cl, hm, ps / chk);
    }
    // The set-ordered harmonic kernel (one ordered pass per score) beside the engine's sums.
    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // The fixed seed gives the same shuffled order on each run with the same library.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    // The thread limit ended with the loop above, so neither of these two timings is held to its
    // count.
    const double ordered = best_ms([&] { harmonic_centrality_kernel(g, order); }, reps);
    const double engine = best_ms([&] { harmonic_centrality_arm_kernel(g, ParallelArm::Auto); }, reps);
    std::printf("%-10llu harmonic set-ordered %10.1f ms, engine %10.1f ms (ordered / engine %.2fx)\n",
                static_cast<unsigned long long>(n), ordered, engine, ordered / engine);
  }
  std::printf("\naverage shortest path length\n%-10s %-8s %10s %10s %10s %10s\n", "n", "threads", "hops ps",
              "hops bitpar", "dijkstra", "bare dijk");
  for (std::uint64_t n = 1000; n <= max_nodes; n *= 10) {
    // The same sizes and seed as in the first table, so both tables describe the same graphs.
    const auto arcs = sparse_random(n, 5 * n, 1);
    const qvx_classes::Graph g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), arcs);
    const Weighted w = weighted(n, arcs);
    const CompactRows rows = compact_rows(g);
    const int reps = n >= 10000 ? 1 : 3;
    for (const int threads : {1, all}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      const double ps = best_ms([&] { (void)aspl_per_source_totals(rows); }, reps);
      const double bp = best_ms([&] { (void)aspl_bitpar_totals(rows, 64, true); }, reps);
      // This kernel starts from the store, so reading the weight attributes is part of its time,
      // while the bare search starts from ready-made rows.
      const double dj = best_ms([&] { (void)aspl_dijkstra_total(w.store, "weight"); }, reps);
      const double bare = best_ms([&] { volatile double t = bare_dijkstra_sweep(w); (void)t; }, reps);
      std::printf("%-10llu %-8d %10.1f %10.1f %10.1f %10.1f\n", static_cast<unsigned long long>(n), threads, ps, bp,
                  dj, bare);
    }
  }
  return 0;
}
