// Times the matching kernels: blossom_max_weight_matching on random weighted Graphs of 1e3 and 1e4
// nodes (average degree 10), with the share of the edge listing in key order and of the endpoint
// numbering and integer scaling it does before the engine; greedy_maximal_matching and Hopcroft-Karp
// on 1e6 edges against a bare greedy pass over compressed rows. bench_matching.py gives the Python
// totals beside the peer libraries.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "algorithms/matching/matching.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

qvx_classes::Graph weighted_store(std::uint64_t n, const Arcs& edges) {
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  const auto names = qvx_bench::number_names(n);
  for (const auto& name : names) g.add_node(name, {});
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> w(0.0, 1.0);
  for (const auto& [u, v] : edges) {
    qvx::runtime::AttrMap m;
    m.insert("weight", qvx::runtime::CgseValue::from_float(w(rng)));
    g.add_edge(names[u], names[v], std::move(m));
  }
  return g;
}

// What the adapter does before the engine: the 2m endpoint keys sorted by bytes and numbered, and
// the weights scaled to 32-bit integers.
std::size_t number_and_scale(const std::vector<qvx::algo::WeightedMatchingEdge>& edges) {
  std::vector<std::string_view> keys;
  double largest = 0.0;
  for (const auto& e : edges) {
    keys.push_back(e.low);
    keys.push_back(e.high);
    largest = std::max(largest, std::fabs(e.weight));
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  const double scale = 2147483647.0 / (4.0 * static_cast<double>(keys.size())) / largest;
  std::size_t sum = 0;
  for (const auto& e : edges) {
    const auto i = std::lower_bound(keys.begin(), keys.end(), std::string_view(e.low)) - keys.begin();
    const auto j = std::lower_bound(keys.begin(), keys.end(), std::string_view(e.high)) - keys.begin();
    sum += static_cast<std::size_t>(i + j) + static_cast<std::size_t>(std::llround(e.weight * scale));
  }
  return sum;
}

// The floor of the unweighted matchings: the greedy rule over compressed rows.
std::size_t bare_greedy(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint8_t> matched(n, 0);
  std::size_t pairs = 0;
  for (std::uint64_t u = 0; u < n; ++u) {
    if (matched[u]) continue;
    for (auto p = c.offsets[u]; p != c.offsets[u + 1]; ++p) {
      const std::uint64_t v = c.targets[p];
      if (v <= u || matched[v]) continue;
      matched[u] = matched[v] = 1;
      ++pairs;
      break;
    }
  }
  return pairs;
}

}  // namespace

int main() {
  using namespace qvx::algo;
  std::printf("%-60s %12s\n", "case", "time");
  for (const std::uint64_t n : {1'000ull, 10'000ull}) {
    const auto g = weighted_store(n, qvx_bench::distinct_pairs(n, 5 * n));
    const int reps = n <= 1000 ? 5 : 1;
    const double total = best_ms([&] { (void)blossom_max_weight_matching(g, false, "weight"); }, reps);
    const double listing = best_ms([&] { (void)weighted_matching_edges(g, "weight"); }, 5);
    const auto edges = std::get<std::vector<WeightedMatchingEdge>>(weighted_matching_edges(g, "weight"));
    const double numbering = best_ms([&] { (void)number_and_scale(edges); }, 5);
    std::printf("blossom_max_weight_matching, n=%-8llu m=%-8llu %12.1f ms\n", static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(5 * n), total);
    std::printf("  edge listing in key order                                  %9.1f ms (%4.1f%%)\n", listing,
                100.0 * listing / total);
    std::printf("  endpoint numbering (2m keys by bytes) and scaling          %9.1f ms (%4.1f%%)\n", numbering,
                100.0 * numbering / total);
  }
  const std::uint64_t m = 1'000'000, n = 200'000;
  const Arcs edges = qvx_bench::distinct_pairs(n, m);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), edges);
  const auto c = qvx_bench::csr(n, edges, true);
  const double bare = best_ms([&] { (void)bare_greedy(c, n); }, 5);
  std::printf("bare CSR greedy pass, m=%llu %30.1f ms\n", static_cast<unsigned long long>(m), bare);
  const double greedy = best_ms([&] { (void)greedy_maximal_matching(g); }, 5);
  std::printf("greedy_maximal_matching, m=%llu %27.1f ms %6.2fx bare\n", static_cast<unsigned long long>(m), greedy,
              greedy / bare);
  // A bipartite graph of the same size: even nodes on the left, odd on the right.
  Arcs halves;
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<std::uint64_t> pick(0, n / 2 - 1);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  while (halves.size() < m) {
    const std::uint64_t u = 2 * pick(rng), v = 2 * pick(rng) + 1;
    if (seen.insert({u, v}).second) halves.emplace_back(u, v);
  }
  const auto b = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), halves);
  std::vector<std::uint64_t> left, right;
  for (std::uint64_t i = 0; i < n; ++i) (i % 2 == 0 ? left : right).push_back(i);
  const double hk = best_ms([&] { (void)bipartite_hopcroft_karp_matching_kernel(b, left, right); }, 5);
  std::printf("bipartite_hopcroft_karp_matching_kernel, m=%llu %11.1f ms %6.2fx bare\n",
              static_cast<unsigned long long>(m), hk, hk / bare);
  return 0;
}
