// Times the assortativity and triad kernels against bare loops over compressed rows: the degree
// coefficient and the degree mixing counts on a random graph of 1e6 edges against one pass summing
// the degree products; the census on a random digraph of 1e5 arcs against a bare pass over every
// adjacent pair's neighbourhoods; all triads on 300 nodes against a bare triple loop.
// bench_assortativity.py gives the Python totals beside igraph.

#include <cstdio>
#include <vector>

#include "algorithms/structure/mixing.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"

namespace {

using qvx_bench::best_ms;

// Keeps a bare loop's result alive, so the loop is not optimised away.
volatile double sink = 0;

double bare_degree_products(const qvx_bench::Csr& c, std::uint64_t n) {
  double s = 0.0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const double f = double(c.offsets[k + 1] - c.offsets[k]);
    for (auto p = c.offsets[k]; p != c.offsets[k + 1]; ++p) s += f * double(c.offsets[c.targets[p] + 1] - c.offsets[c.targets[p]]);
  }
  return s;
}

// Every ordered adjacent pair v < u walks both neighbourhoods once, as the census does.
std::uint64_t bare_pair_walk(const qvx_bench::Csr& c, std::uint64_t n) {
  std::uint64_t s = 0;
  for (std::uint64_t v = 0; v < n; ++v)
    for (auto p = c.offsets[v]; p != c.offsets[v + 1]; ++p) {
      const std::uint64_t u = c.targets[p];
      if (u <= v) continue;
      s += (c.offsets[v + 1] - c.offsets[v]) + (c.offsets[u + 1] - c.offsets[u]);
      for (auto q = c.offsets[u]; q != c.offsets[u + 1]; ++q) s += c.targets[q] > v;
    }
  return s;
}

}  // namespace

int main() {
  {
    const std::uint64_t m = 1'000'000, n = m / 10;
    const auto pairs = qvx_bench::distinct_pairs(n, m);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), pairs);
    const auto c = qvx_bench::csr(n, pairs, true);
    std::printf("random graph n=%llu m=%llu\n", (unsigned long long)n, (unsigned long long)m);
    const double floor = best_ms([&] { sink = bare_degree_products(c, n); });
    std::printf("  %-36s %9.2f ms\n", "bare degree products (CSR)", floor);
    const double da = best_ms([&] { (void)qvx::algo::degree_assortativity(g); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare\n", "degree_assortativity", da, da / floor);
    const double mix = best_ms([&] { (void)qvx::algo::degree_mixing_kernel(g); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare\n", "degree_mixing_kernel", mix, mix / floor);
    const double and_ = best_ms([&] { (void)qvx::algo::average_neighbor_degree_kernel(g); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare\n", "average_neighbor_degree_kernel", and_, and_ / floor);
    // Five colours and 100 values, as the Python bench sets them.
    auto coloured = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), pairs);
    for (std::uint64_t i = 0; i < n; ++i) {
      qvx::runtime::AttrMap a;
      a.insert("c", qvx::runtime::CgseValue::from_int(static_cast<std::int64_t>(i * 7 % 5)));
      a.insert("x", qvx::runtime::CgseValue::from_int(static_cast<std::int64_t>(i * 13 % 100)));
      coloured.replace_node_attrs(std::to_string(i), std::move(a));
    }
    const double attr = best_ms([&] { (void)qvx::algo::attribute_assortativity_kernel(coloured, "c"); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare\n", "attribute_assortativity_kernel", attr, attr / floor);
    const double num = best_ms([&] { (void)qvx::algo::numeric_assortativity_kernel(coloured, "x"); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare\n", "numeric_assortativity_kernel", num, num / floor);
  }
  {
    const std::uint64_t m = 100'000, n = m / 10;
    auto arcs = qvx_bench::distinct_pairs(n, m);
    for (std::size_t i = 0; i < arcs.size(); i += 2) std::swap(arcs[i].first, arcs[i].second);
    const auto g = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(n), arcs);
    const auto c = qvx_bench::csr(n, arcs, true);
    std::printf("random digraph n=%llu m=%llu\n", (unsigned long long)n, (unsigned long long)m);
    const double floor = best_ms([&] { sink = double(bare_pair_walk(c, n)); });
    std::printf("  %-36s %9.2f ms\n", "bare adjacent-pair walk (CSR)", floor);
    const double census = best_ms([&] { (void)qvx::algo::triadic_census_kernel(g); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare\n", "triadic_census_kernel", census, census / floor);
  }
  {
    const std::uint64_t n = 300, m = 3000;
    const auto arcs = qvx_bench::distinct_pairs(n, m);
    const auto g = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(n), arcs);
    const double all = best_ms([&] { (void)qvx::algo::all_triads_kernel(g); }, 3);
    std::printf("digraph n=300 m=3000\n  %-36s %9.2f ms\n", "all_triads_kernel", all);
  }
  return 0;
}
