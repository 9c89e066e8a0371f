// Times the kernels of the edge connectivity and disjoint paths alone (no Python objects) on random
// simple graphs (n = m / 5): whole-graph and s-t edge connectivity, edge- and node-disjoint paths,
// and the all-pairs node connectivity table. bench_connectivity.py gives the Python totals beside
// igraph; the difference to these rows is the conversion share.

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "algorithms/connectivity/edge_connectivity.hpp"
#include "algorithms/connectivity/pair_counts.hpp"
#include "algorithms/connectivity/unit_paths.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;
using namespace qvx::algo;

// The same graphs as bench_connectivity.py's edge cases: a cycle through all n nodes, then distinct
// random pairs up to m, seeded.
Arcs random_arcs(std::uint64_t n, std::uint64_t m) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> pick(0, n - 1);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  Arcs out;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t j = (i + 1) % n;
    seen.insert({std::min(i, j), std::max(i, j)});
    out.emplace_back(i, j);
  }
  while (out.size() < m) {
    auto u = pick(rng), v = pick(rng);
    if (u == v || !seen.insert({std::min(u, v), std::max(u, v)}).second) continue;
    out.emplace_back(u, v);
  }
  return out;
}

template <class F>
void row(const char* what, std::uint64_t m, int repeats, F&& f) {
  double value = 0;
  const double ms = best_ms([&] { value = f(); }, repeats);
  char label[96];
  std::snprintf(label, sizeof label, "%s, m=%llu", what, static_cast<unsigned long long>(m));
  std::printf("%-60s %10.3f ms  (%g)\n", label, ms, value);
}

}  // namespace

int main() {
  std::printf("%-60s %13s\n", "case (n = m / 5)", "time");
  for (const std::uint64_t m : {std::uint64_t{1000}, std::uint64_t{100000}}) {
    const std::uint64_t n = m / 5;
    const Arcs arcs = random_arcs(n, m);
    const auto names = qvx_bench::number_names(n);
    const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, arcs);
    const auto d = qvx_bench::index_store<qvx_classes::DiGraph>(names, arcs);
    const std::string s = names[0], t = names[n - 1];
    row("Graph edge_connectivity (whole graph)", m, 3, [&] { return static_cast<double>(edmonds_karp_global_edge_connectivity(g, "capacity").output->value); });
    row("DiGraph edge_connectivity (whole graph)", m, 3, [&] { return static_cast<double>(edmonds_karp_global_edge_connectivity_directed(d, "capacity").output->value); });
    row("Graph edge_connectivity (s, t)", m, 3, [&] { return static_cast<double>(edmonds_karp_edge_connectivity(g, s, t, "capacity").output->value); });
    if (m > 1000) continue;
    row("Graph edge_disjoint_paths", m, 5, [&] { return static_cast<double>(static_cast<double>(edge_disjoint_paths_kernel(g, s, t).paths.size())); });
    row("Graph node_disjoint_paths", m, 5, [&] { return static_cast<double>(static_cast<double>(node_disjoint_paths_kernel(g, s, t).paths.size())); });
    row("Graph all_pairs_node_connectivity", m, 3, [&] { return static_cast<double>(static_cast<double>(all_pairs_node_connectivity_kernel(g).size())); });
    row("Graph average_node_connectivity", m, 3, [&] { return static_cast<double>(average_node_connectivity_kernel(g)); });
  }
  return 0;
}
