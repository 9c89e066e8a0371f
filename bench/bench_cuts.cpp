// Times the cut kernels on a random simple graph of 1e6 edges (n = 2e5) with every second node in S:
// a bare pass over a CSR of the same rows (flags from dense indices: the floor), the same pass with
// S given as canonical keys looked up in the store, and the kernels cut_size (unweighted and with an
// absent weight), normalized_cut_size, edge_boundary and conductance; then stoer_wagner_kernel on
// 500 nodes, sparse and dense. bench_connectivity.py (mode "cuts") reads the floor line and gives the
// Python totals beside the peers.

#include <cstdio>
#include <string>
#include <vector>

#include "algorithms/connectivity/cuts.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

Arcs random_pairs(std::uint64_t n, std::uint64_t m, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<std::uint64_t> pick(0, n - 1);
  Arcs out;
  out.reserve(m);
  while (out.size() < m) {
    const auto u = pick(rng), v = pick(rng);
    if (u != v) out.emplace_back(u, v);
  }
  return out;
}

std::uint64_t csr_cut(const qvx_bench::Csr& c, const std::vector<std::uint8_t>& flags,
                      const std::vector<std::uint64_t>& members) {
  std::uint64_t cut = 0;
  for (const std::uint64_t u : members)
    for (std::uint64_t e = c.offsets[u]; e < c.offsets[u + 1]; ++e) cut += flags[c.targets[e]] == 0 ? 1 : 0;
  return cut;
}

}  // namespace

int main() {
  const std::uint64_t n = 200'000, m = 1'000'000;
  const Arcs arcs = random_pairs(n, m, 7);
  const std::vector<std::string> names = qvx_bench::number_names(n);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(names, arcs);
  const qvx_bench::Csr c = qvx_bench::csr(n, arcs, true);
  std::vector<std::uint64_t> half;
  std::vector<std::string> keys;
  for (std::uint64_t i = 0; i < n; i += 2) {
    half.push_back(i);
    keys.push_back(names[i]);
  }
  volatile double sink = 0;
  std::printf("graph n=%llu m=%llu, |S|=%zu\n", static_cast<unsigned long long>(n),
              static_cast<unsigned long long>(g.edge_count()), half.size());
  const double floor = best_ms([&] {
    std::vector<std::uint8_t> flags(n, 0);
    for (const std::uint64_t u : half) flags[u] = 1;
    sink = static_cast<double>(csr_cut(c, flags, half));
  });
  std::printf("csr cut floor: %.2f ms\n", floor);
  const double keyed = best_ms([&] {
    std::vector<std::uint8_t> flags(n, 0);
    std::vector<std::uint64_t> members;
    for (const std::string& k : keys)
      if (const auto i = g.node_table().index_of(k)) {
        flags[*i] = 1;
        members.push_back(*i);
      }
    sink = static_cast<double>(csr_cut(c, flags, members));
  });
  std::printf("csr cut from keys: %.2f ms\n", keyed);
  auto line = [&](const char* what, auto&& f) {
    const double ms = best_ms(f, 5);
    std::printf("%-34s %8.2f ms  %5.2fx floor  %5.2fx from keys\n", what, ms, ms / floor, ms / keyed);
  };
  line("cut_size_kernel", [&] { sink = std::get<double>(qvx::algo::cut_size_kernel(g, keys, nullptr, std::nullopt)); });
  line("cut_size_kernel weight", [&] { sink = std::get<double>(qvx::algo::cut_size_kernel(g, keys, nullptr, "w")); });
  line("normalized_cut_size_kernel", [&] {
    sink = *std::get<std::optional<double>>(qvx::algo::normalized_cut_size_kernel(g, keys, nullptr, std::nullopt));
  });
  line("edge_boundary_kernel",
       [&] { sink = static_cast<double>(qvx::algo::edge_boundary_kernel(g, keys, nullptr).size()); });
  line("conductance_kernel", [&] { sink = qvx::algo::conductance_kernel(g, keys); });

  for (const std::uint64_t sm : {2'500ull, 25'000ull}) {
    const std::uint64_t sn = 500;
    Arcs small;
    for (std::uint64_t i = 0; i < sn; ++i) small.emplace_back(i, (i + 1) % sn);
    for (const auto& a : qvx_bench::distinct_pairs(sn, sm - sn)) small.push_back(a);
    const auto sg = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(sn), small);
    const double ms = best_ms([&] {
      sink = std::get<std::optional<qvx::algo::StoerWagnerCut>>(qvx::algo::stoer_wagner_kernel(sg, "w"))->value;
    }, 3);
    std::printf("stoer_wagner_kernel n=500 m=%-6llu %8.2f ms\n", static_cast<unsigned long long>(sg.edge_count()), ms);
  }
  return sink < 0 ? 1 : 0;
}
