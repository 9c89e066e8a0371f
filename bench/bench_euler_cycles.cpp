// Times the Euler circuit and cycle-search kernels against bare walks over compressed rows:
// hierholzer_circuit on a grid torus of about 1e6 edges (every degree 4, so Eulerian) against a bare
// Hierholzer with used flags and a cursor per node; find_cycle_directed_kernel and
// find_cycle_simple_directed_kernel on a random acyclic DiGraph of 1e6 edges (n = 1e5, so both
// search the whole graph) against a bare three-colour search over the rows as stored. The
// node-order search first copies and sorts every row; that step is timed alone and given as its
// share of find_cycle_directed_kernel.
// bench_euler_cycles.py gives the Python totals beside the peers.

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "algorithms/cycles/cycles.hpp"
#include "algorithms/euler/euler.hpp"
#include "algorithms/traversal/detail.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

// The side x side torus: each node joined to its right and lower neighbours, wrapping round.
Arcs torus(std::uint64_t side) {
  Arcs out;
  for (std::uint64_t r = 0; r < side; ++r)
    for (std::uint64_t c = 0; c < side; ++c) {
      const std::uint64_t v = r * side + c;
      out.emplace_back(v, r * side + (c + 1) % side);
      out.emplace_back(v, ((r + 1) % side) * side + c);
    }
  return out;
}

// m distinct arcs among n nodes, each from the earlier to the later node of a seeded random
// ranking, so there is no cycle and node order is not a topological order.
Arcs random_dag(std::uint64_t n, std::uint64_t m) {
  std::mt19937_64 rng(1);
  std::vector<std::uint64_t> rank(n);
  std::iota(rank.begin(), rank.end(), 0);
  std::shuffle(rank.begin(), rank.end(), rng);
  std::uniform_int_distribution<std::uint64_t> pick(0, n - 1);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  Arcs out;
  while (out.size() < m) {
    auto u = pick(rng), v = pick(rng);
    if (u == v) continue;
    if (rank[u] > rank[v]) std::swap(u, v);
    if (seen.insert({u, v}).second) out.emplace_back(u, v);
  }
  return out;
}

// The floor for the circuit: Hierholzer over undirected incidence rows (edge numbers), used flags
// and one cursor per node, the finishing sequence as positions.
std::vector<std::uint64_t> bare_hierholzer(std::uint64_t n, const Arcs& edges) {
  std::vector<std::uint64_t> off(n + 1, 0);
  for (auto [u, v] : edges) ++off[u + 1], ++off[v + 1];
  for (std::uint64_t i = 0; i < n; ++i) off[i + 1] += off[i];
  std::vector<std::uint32_t> inc(off[n]);
  std::vector<std::uint64_t> fill(off.begin(), off.end() - 1);
  for (std::uint32_t e = 0; e < edges.size(); ++e) inc[fill[edges[e].first]++] = e, inc[fill[edges[e].second]++] = e;
  std::vector<std::uint8_t> used(edges.size(), 0);
  std::vector<std::uint64_t> cursor(off.begin(), off.end() - 1);
  std::vector<std::uint64_t> stack{0}, out;
  out.reserve(edges.size() + 1);
  while (!stack.empty()) {
    const std::uint64_t v = stack.back();
    std::uint64_t& at = cursor[v];
    while (at != off[v + 1] && used[inc[at]] != 0) ++at;
    if (at == off[v + 1]) {
      out.push_back(v);
      stack.pop_back();
      continue;
    }
    const std::uint32_t e = inc[at++];
    used[e] = 1;
    stack.push_back(edges[e].first == v ? edges[e].second : edges[e].first);
  }
  return out;
}

// The floor for the full search: three colours over compressed rows, iterative; true on a cycle.
bool bare_has_cycle(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint8_t> colour(n, 0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> stack;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (colour[r] != 0) continue;
    colour[r] = 1;
    stack.assign(1, {r, c.offsets[r]});
    while (!stack.empty()) {
      auto& [v, at] = stack.back();
      if (at == c.offsets[v + 1]) {
        colour[v] = 2;
        stack.pop_back();
        continue;
      }
      const std::uint64_t w = c.targets[at++];
      if (colour[w] == 1) return true;
      if (colour[w] == 0) {
        colour[w] = 1;
        stack.emplace_back(w, c.offsets[w]);
      }
    }
  }
  return false;
}

// The node-order search's first step alone: every successor row copied flat and sorted.
std::vector<std::uint32_t> sorted_rows(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const qvx::algo::detail::IndexRows rows(g.node_table(), g.succ_rows());
  std::vector<std::uint64_t> offsets(n + 1, 0);
  for (std::uint64_t v = 0; v < n; ++v) offsets[v + 1] = offsets[v] + rows.row(v).size();
  std::vector<std::uint32_t> out(offsets[n]);
  for (std::uint64_t v = 0; v < n; ++v) {
    const auto row = rows.row(v);
    auto* o = out.data() + offsets[v];
    for (std::size_t k = 0; k < row.size(); ++k) o[k] = static_cast<std::uint32_t>(row[k]);
    std::sort(o, o + row.size());
  }
  return out;
}

void row(const char* what, double ms, double floor_ms) {
  std::printf("%-52s %9.2f ms %7.2fx bare\n", what, ms, ms / floor_ms);
}

}  // namespace

int main() {
  using namespace qvx::algo;
  std::printf("%-52s %12s %12s\n", "case", "time", "vs bare CSR");

  const std::uint64_t side = 707;  // 2 * 707^2 = 999,698 edges
  const Arcs grid = torus(side);
  const std::uint64_t gn = side * side;
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(gn), grid);
  if (!hierholzer_circuit(g, std::nullopt).value || bare_hierholzer(gn, grid).size() != grid.size() + 1) {
    std::printf("torus walk is not a circuit\n");
    return 1;
  }
  std::printf("torus %llux%llu, n=%llu, m=%zu\n", static_cast<unsigned long long>(side),
              static_cast<unsigned long long>(side), static_cast<unsigned long long>(gn), grid.size());
  const double bare_walk = best_ms([&] { (void)bare_hierholzer(gn, grid); }, 5);
  row("bare CSR Hierholzer (incidence built inside)", bare_walk, bare_walk);
  row("is_eulerian_kernel", best_ms([&] { (void)is_eulerian_kernel(g); }, 5), bare_walk);
  row("hierholzer_circuit", best_ms([&] { (void)hierholzer_circuit(g, std::nullopt); }, 5), bare_walk);

  const std::uint64_t n = 100'000, m = 1'000'000;
  const Arcs dag = random_dag(n, m);
  const auto d = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(n), dag);
  const auto c = qvx_bench::csr(n, dag, false);
  if (bare_has_cycle(c, n) || find_cycle_directed_kernel(d)) {
    std::printf("acyclic graph reported a cycle\n");
    return 1;
  }
  std::printf("random acyclic DiGraph, n=%llu, m=%llu\n", static_cast<unsigned long long>(n),
              static_cast<unsigned long long>(m));
  const double bare = best_ms([&] { (void)bare_has_cycle(c, n); }, 7);
  row("bare CSR three-colour search, rows as stored", bare, bare);
  const double dfs = best_ms([&] { (void)find_cycle_directed_kernel(d); }, 7);
  row("find_cycle_directed_kernel", dfs, bare);
  const double sort = best_ms([&] { (void)sorted_rows(d); }, 7);
  row("  its copy and sort of the rows alone", sort, bare);
  std::printf("  sort share of find_cycle_directed_kernel: %.0f%%\n", 100.0 * sort / dfs);
  row("find_cycle_simple_directed_kernel", best_ms([&] { (void)find_cycle_simple_directed_kernel(d); }, 7), bare);

  const std::uint64_t sn = 10'000, sm = 100'000;
  const Arcs small = random_dag(sn, sm);
  const auto sd = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(sn), small);
  const auto sc = qvx_bench::csr(sn, small, false);
  if (bare_has_cycle(sc, sn) || find_cycle_directed_kernel(sd) || find_cycle_simple_directed_kernel(sd)) {
    std::printf("acyclic graph reported a cycle\n");
    return 1;
  }
  std::printf("random acyclic DiGraph, n=%llu, m=%llu\n", static_cast<unsigned long long>(sn),
              static_cast<unsigned long long>(sm));
  const double sbare = best_ms([&] { (void)bare_has_cycle(sc, sn); }, 7);
  row("bare CSR three-colour search, rows as stored", sbare, sbare);
  row("find_cycle_directed_kernel", best_ms([&] { (void)find_cycle_directed_kernel(sd); }, 7), sbare);
  row("find_cycle_simple_directed_kernel", best_ms([&] { (void)find_cycle_simple_directed_kernel(sd); }, 3), sbare);
  return 0;
}
