// The kernels behind the single-source, multi-source, path and Voronoi entries on 10^6 edges (five
// weighted arcs per node over 2 * 10^5 nodes, weights 1..10), per settled node; and the multi-source
// search from two nodes with cutoff 2 inside rings of 10^4 to 10^6 nodes, with the peak of the heap
// bytes it allocates. bench_dijkstra_sssp.py builds the same graphs in Python and times the entries,
// so the difference is the conversion.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_named.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "algorithms/shortest_paths/voronoi_cells.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

// Bytes requested by blocks now live, and the highest such sum since g_peak was last set. Both are
// atomic because allocations may come from several threads at once.
std::atomic<std::size_t> g_live{0}, g_peak{0};

void note_alloc(std::size_t n) {
  // fetch_add returns the sum before the addition, so n is added again to get the sum after it.
  const std::size_t now = g_live.fetch_add(n) + n;
  std::size_t p = g_peak.load();
  // A failed exchange reloads p, so the loop ends once this sum is stored or another thread has
  // stored one at least as high.
  while (now > p && !g_peak.compare_exchange_weak(p, now)) {
  }
}

}  // namespace

// Heap bytes live, for the peak of one call (each block carries its size in front).
void* operator new(std::size_t n) {
  // The size needs fewer than 16 bytes, but a 16-byte header keeps the caller's pointer as aligned
  // as malloc's on 64-bit platforms. The header itself is not counted.
  auto* p = static_cast<std::size_t*>(std::malloc(n + 16));
  // operator new must throw on failure, since callers do not test its result for null.
  if (p == nullptr) throw std::bad_alloc();
  *p = n;
  note_alloc(n);
  return reinterpret_cast<char*>(p) + 16;
}
void operator delete(void* q) noexcept {
  // Deleting null is legal and has no header to read.
  if (q == nullptr) return;
  auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - 16);
  // The size must be read before the block is freed.
  g_live.fetch_sub(*p);
  std::free(p);
}
void operator delete(void* q, std::size_t) noexcept { operator delete(q); }

namespace {

using qvx_bench::best_ms;

constexpr std::uint64_t kNodes = 200000;

// Weights follow from the arc alone, so both stores get the same ones. For i = 3, k = 2: 93 + 34 =
// 127, the last digit is 7, the weight 8.
std::int64_t weight_of(std::uint64_t i, std::uint64_t k) {
  return static_cast<std::int64_t>((i * 31 + k * 17) % 10 + 1);
}

template <class Store>
Store weighted_store() {
  Store g(qvx::runtime::CompatibilityMode::strict);
  // All nodes go in first, in numeric order, so arcs do not decide the node order.
  for (std::uint64_t i = 0; i < kNodes; ++i) g.add_node(std::to_string(i), qvx::runtime::AttrMap());
  for (std::uint64_t i = 0; i < kNodes; ++i)
    for (std::uint64_t k = 1; k <= 5; ++k) {
      // The five targets of a node are distinct and never the node itself: either clash would need
      // 200000 to divide (2i + 7919) times a number from 1 to 5, and 2i + 7919 is odd. For i = 10,
      // k = 2 the target is 50 + 15838 = 15888.
      const std::uint64_t v = (i * (2 * k + 1) + k * 7919) % kNodes;
      qvx::runtime::AttrMap m;
      m.insert("weight", qvx::runtime::CgseValue::from_int(weight_of(i, k)));
      g.add_edge(std::to_string(i), std::to_string(v), std::move(m));
    }
  return g;
}

// The caller supplies the settled count, which must not be zero. A best run of 20 ms over 200000
// nodes prints 100 ns.
template <class F>
void row(const char* what, std::size_t settled, F&& f) {
  const double ms = best_ms(f, 5);
  std::printf("%-52s settled %7zu  %9.3f ms  %7.1f ns/settled\n", what, settled, ms, ms * 1e6 / settled);
}

}  // namespace

int main() {
  const auto g = weighted_store<qvx_classes::Graph>();
  const auto d = weighted_store<qvx_classes::DiGraph>();
  const auto full_g = *qvx::algo::single_source_dijkstra_distances(g, "0", "weight", 0, false);
  const auto full_d = *qvx::algo::single_source_dijkstra_distances_directed(d, "0", "weight", 0, false);
  // The cutoffs that keep about 1% of the nodes.
  const double cut_g = full_g.entries[kNodes / 100].distance;
  // Arcs may lead from node 0 to fewer nodes than the index asks for, so it is clamped to the last
  // entry.
  const double cut_d = full_d.entries[std::min<std::size_t>(kNodes / 100, full_d.entries.size() - 1)].distance;
  std::printf("Graph m=%llu, DiGraph m=%llu; cutoffs %.0f (Graph) and %.0f (DiGraph) keep ~1%%\n",
              static_cast<unsigned long long>(g.edge_count()), static_cast<unsigned long long>(d.edge_count()), cut_g,
              cut_d);
  // Integer weights make many nodes tie at the cutoff distance, so the settled count is taken from
  // a real search.
  const std::size_t near_g = qvx::algo::single_source_dijkstra_distances(g, "0", "weight", cut_g, true)->entries.size();
  const std::size_t near_d =
      qvx::algo::single_source_dijkstra_distances_directed(d, "0", "weight", cut_d, true)->entries.size();
  row("single_source_dijkstra_distances Graph full", full_g.entries.size(),
      [&] { (void)qvx::algo::single_source_dijkstra_distances(g, "0", "weight", 0, false); });
  row("single_source_dijkstra_distances Graph cutoff", near_g,
      [&] { (void)qvx::algo::single_source_dijkstra_distances(g, "0", "weight", cut_g, true); });
  row("single_source_dijkstra_distances_directed full", full_d.entries.size(),
      [&] { (void)qvx::algo::single_source_dijkstra_distances_directed(d, "0", "weight", 0, false); });
  row("single_source_dijkstra_distances_directed cutoff", near_d,
      [&] { (void)qvx::algo::single_source_dijkstra_distances_directed(d, "0", "weight", cut_d, true); });
  row("single_source_dijkstra_search Graph (paths)", full_g.entries.size(),
      [&] { (void)qvx::algo::single_source_dijkstra_search(g, "0", "weight"); });
  row("single_source_dijkstra_paths_directed (paths)", full_d.entries.size(),
      [&] { (void)qvx::algo::single_source_dijkstra_paths_directed(d, "0", "weight"); });
  std::vector<std::string> centers;
  // The largest product is 99 * 1999 = 197901, below kNodes, so the 100 centers are distinct.
  for (std::uint64_t i = 0; i < 100; ++i) centers.push_back(std::to_string(i * 1999 % kNodes));
  row("voronoi_cells_kernel, 100 centers", kNodes, [&] { (void)qvx::algo::voronoi_cells_kernel(g, centers); });

  std::printf("\nmulti_source_dijkstra_distances, sources {0, n/2}, cutoff 2, ring of n nodes\n");
  for (std::uint64_t n : {10000ull, 100000ull, 1000000ull}) {
    const auto names = qvx_bench::number_names(n);
    qvx_bench::Arcs a;
    for (std::uint64_t i = 0; i < n; ++i) a.emplace_back(i, (i + 1) % n);
    const auto ring = qvx_bench::index_store<qvx_classes::Graph>(names, a);
    // The sources sit on opposite sides of the ring, far beyond the cutoff from each other.
    const std::vector<std::uint32_t> sources{0, static_cast<std::uint32_t>(n / 2)};
    std::size_t settled = 0;
    const double ms = best_ms([&] {
      settled = qvx::algo::multi_source_dijkstra_distances(ring, sources, std::nullopt, 2.0, "weight").entries.size();
    });
    // Taken with the ring and names already live, so that they drop out of the reported peak.
    // Resetting g_peak also forgets the peaks of the build and the timed runs.
    const std::size_t before = g_live.load();
    g_peak.store(before);
    (void)qvx::algo::multi_source_dijkstra_distances(ring, sources, std::nullopt, 2.0, "weight");
    std::printf("  n=%8llu  settled %zu  %8.2f us  peak heap %zu bytes\n", static_cast<unsigned long long>(n), settled,
                ms * 1e3, g_peak.load() - before);
  }
  return 0;
}
