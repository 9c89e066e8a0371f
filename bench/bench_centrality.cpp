// Times the node betweenness kernels against a bare sequential Brandes on the same compressed rows:
// a sparse random graph and a grid of about 1e3, 1e4 and 1e5 edges, unweighted and weighted, at 1
// and all worker threads, and the share of the source-order merges on the pool path.
// bench_centrality.py gives the Python totals beside the peers.
//
//   bench_centrality [max_edges]   (default 100000)

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "algorithms/centrality/betweenness.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

Arcs sparse_random(std::uint64_t n, std::uint64_t m, std::uint32_t seed) {
  std::mt19937_64 rng(seed);
  Arcs out;
  out.reserve(m);
  while (out.size() < m) {
    const std::uint64_t u = rng() % n, v = rng() % n;
    if (u != v) out.emplace_back(u, v);
  }
  return out;
}

Arcs grid(std::uint64_t side) {
  Arcs out;
  for (std::uint64_t r = 0; r < side; ++r)
    for (std::uint64_t c = 0; c < side; ++c) {
      if (c + 1 < side) out.emplace_back(r * side + c, r * side + c + 1);
      if (r + 1 < side) out.emplace_back(r * side + c, (r + 1) * side + c);
    }
  return out;
}

// The textbook sequential Brandes on the snapshot: level test over the in-rows, no pool, no
// per-source arrays.
std::vector<double> bare_brandes(const qvx::algo::NodeOrderCsr& c) {
  const std::uint64_t n = c.node_count();
  std::vector<double> bc(n, 0.0), sigma(n), delta(n);
  std::vector<std::int64_t> dist(n);
  std::vector<std::uint32_t> order(n);
  for (std::uint64_t s = 0; s < n; ++s) {
    std::fill(sigma.begin(), sigma.end(), 0.0);
    std::fill(delta.begin(), delta.end(), 0.0);
    std::fill(dist.begin(), dist.end(), -1);
    std::size_t head = 0, tail = 0;
    order[tail++] = static_cast<std::uint32_t>(s);
    sigma[s] = 1;
    dist[s] = 0;
    while (head < tail) {
      const std::uint32_t v = order[head++];
      for (std::uint32_t k = c.offsets[v]; k < c.offsets[v + 1]; ++k) {
        const std::uint32_t w = c.columns[k];
        if (dist[w] < 0) {
          dist[w] = dist[v] + 1;
          order[tail++] = w;
        }
        if (dist[w] == dist[v] + 1) sigma[w] += sigma[v];
      }
    }
    for (std::size_t i = tail; i-- > 0;) {
      const std::uint32_t w = order[i];
      for (std::uint32_t k = c.in_offsets[w]; k < c.in_offsets[w + 1]; ++k) {
        const std::uint32_t v = c.in_sources[k];
        if (dist[v] + 1 == dist[w]) delta[v] += sigma[v] / sigma[w] * (1 + delta[w]);
      }
      if (w != s) bc[w] += delta[w];
    }
  }
  return bc;
}

void row(const char* what, double ms) { std::printf("%-58s %10.1f ms\n", what, ms); }

void run_case(const char* shape, std::uint64_t n, const Arcs& arcs) {
  using namespace qvx::algo;
  qvx_classes::Graph g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), arcs);
  // Integral weights 1..4 under "w", so the weighted searches meet ties.
  std::mt19937 rng(7);
  for (const auto& [u, v] : arcs) {
    qvx::runtime::AttrMap m;
    m.insert("w", qvx::runtime::CgseValue::from_int(1 + static_cast<std::int64_t>(rng() % 4)));
    g.add_edge(std::to_string(u), std::to_string(v), std::move(m));
  }
  const int repeats = n * g.edge_count() > 200000000 ? 1 : 3;
  char what[120];
  std::printf("-- %s: %llu nodes, %llu edges\n", shape, static_cast<unsigned long long>(n),
              static_cast<unsigned long long>(g.edge_count()));
  const NodeOrderCsr c = node_order_csr(g);
  row("node_order_csr", best_ms([&] { (void)node_order_csr(g); }));
  row("bare sequential Brandes on the snapshot", best_ms([&] { (void)bare_brandes(c); }, repeats));
  const int all = tbb::info::default_concurrency();
  for (const int threads : {1, all}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    std::snprintf(what, sizeof what, "brandes_betweenness_centrality, %d thr", threads);
    row(what, best_ms([&] { (void)brandes_betweenness_centrality(g, true, false, false); }, repeats));
    std::snprintf(what, sizeof what, "weighted_betweenness_kernel, %d thr", threads);
    row(what, best_ms([&] { (void)weighted_betweenness_kernel(g, "w", true, false, std::nullopt); }, repeats));
  }
  if (n >= kBetweennessPoolNodes) {
    // The merges of the pool path alone: one batch of n contribution arrays added in source order.
    const std::size_t batch = source_batch_size(n, n);
    std::vector<std::vector<double>> parts(batch, std::vector<double>(n, 1.0));
    std::vector<double> scores(n, 0.0);
    const double per_batch = best_ms([&] {
      merge_in_source_order<std::vector<double>>(scores, parts, n >= kBetweennessBlockMergeNodes,
                                                 [](const std::vector<double>& r) { return std::span<const double>(r); });
    });
    const std::size_t batches = (n + batch - 1) / batch;
    std::snprintf(what, sizeof what, "source-order merges, all thr (%zu batches)", batches);
    row(what, per_batch * static_cast<double>(batches));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t max_edges = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  for (const std::uint64_t m : {1000ull, 10000ull, 100000ull}) {
    if (m > max_edges) break;
    const std::uint64_t n = m / 5;
    run_case("sparse random (5 edges per node)", n, sparse_random(n, m, 1));
    std::uint64_t side = 2;
    while (2 * (side + 1) * side < m) ++side;
    run_case("grid", side * side, grid(side));
  }
  return 0;
}
