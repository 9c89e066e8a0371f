// Times the copies of the keyed stores on a random multigraph of 10^6 edges between 10^5 nodes (one
// float attribute per edge, edges added one by one as a Python build adds them), whole and by part:
// the rows, the edge store with its index, the node table, so that a change to one part shows in
// its own line. Copies of a copy (rows already in shared chunks) are timed beside them. Times are
// the thread's CPU time (best of a few), which a busy machine disturbs less than wall time.
//
//     build/bench_keyed_copies [edges]

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "classes/detail/keyed_row_copies.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
constexpr int kRepeats = 9;

template <class F>
double best_ms(F&& f, int repeats) {
  const auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
  };
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return best;
}

AttrMap weight(double w) {
  AttrMap m;
  m.insert("w", CgseValue::from_float(w));
  return m;
}

template <class Store>
Store build(std::uint64_t m) {
  const std::uint64_t n = std::max<std::uint64_t>(2, m / 10);
  const auto names = qvx_bench::number_names(n);
  Store g(qvx::runtime::CompatibilityMode::strict);
  for (const auto& name : names) g.add_node(name, {});
  std::mt19937_64 rnd(1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (std::uint64_t i = 0; i < m; ++i) {
    const std::uint64_t u = rnd() % n, v = rnd() % n;
    g.add_edge(names[u], names[v], std::nullopt, weight(unit(rnd)));
  }
  return g;
}

template <class Rows>
void rows_line(const char* label, const Rows& rows) {
  std::printf("  %-40s %8.2f ms\n", label, best_ms([&] { auto c = qvx_classes::detail::copy_keyed_rows(rows); }, kRepeats));
}

template <class Map>
void map_line(const char* label, const Map& map) {
  std::printf("  %-40s %8.2f ms\n", label, best_ms([&] { Map c(map); }, kRepeats));
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t m = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  {
    const auto g = build<qvx_classes::MultiGraph>(m);
    const auto c = g.clone();
    std::printf("MultiGraph, %llu edges\n", static_cast<unsigned long long>(m));
    std::printf("  %-40s %8.2f ms\n", "clone()", best_ms([&] { auto x = g.clone(); }, kRepeats));
    std::printf("  %-40s %8.2f ms\n", "clone() of a clone", best_ms([&] { auto x = c.clone(); }, kRepeats));
    rows_line("rows", g.adjacency());
    rows_line("rows of a clone", c.adjacency());
    map_line("edge store", g.edge_store());
    map_line("node table", g.nodes());
    std::printf("  %-40s %8.2f ms\n", "node maps",
                best_ms([&] { std::vector<AttrMap> x(g.node_attr_maps()); }, kRepeats));
  }
  {
    const auto g = build<qvx_classes::MultiDiGraph>(m);
    const auto c = g.clone_canonical();
    std::printf("MultiDiGraph, %llu edges\n", static_cast<unsigned long long>(m));
    std::printf("  %-40s %8.2f ms\n", "clone_canonical()", best_ms([&] { auto x = g.clone_canonical(); }, kRepeats));
    std::printf("  %-40s %8.2f ms\n", "clone_canonical() of a clone",
                best_ms([&] { auto x = c.clone_canonical(); }, kRepeats));
    std::printf("  %-40s %8.2f ms\n", "clone()", best_ms([&] { auto x = g.clone(); }, kRepeats));
    rows_line("successor rows", g.succ_rows());
    rows_line("predecessor rows", g.pred_rows());
    map_line("edge store", g.edge_store());
    map_line("node table", g.node_table());
  }
}
