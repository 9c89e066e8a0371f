// Times the dominance and cycle-structure kernels on a random digraph of 1e6 arcs (n = 1e5, half the
// arcs reversed so that cycles abound) against bare loops over compressed rows: a breadth-first
// search from node 0 (the floor of the dominator pass), the strong-component kernel alone (the floor
// of the aperiodicity and flow-hierarchy passes); the moral graph and the d-separation test on 1e5
// arcs against a bare pass over the arcs and their parent pairs.
// bench_dominance.py gives the Python totals beside the peer libraries.

#include <cstdio>
#include <string>
#include <vector>

#include "algorithms/components/strong.hpp"
#include "algorithms/dag/dominance.hpp"
#include "bench_common.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

Arcs mixed_arcs(std::uint64_t n, std::uint64_t m) {
  Arcs a = qvx_bench::distinct_pairs(n, m);
  for (std::size_t i = 0; i < a.size(); i += 2) std::swap(a[i].first, a[i].second);
  return a;
}

std::size_t bare_bfs(const qvx_bench::Csr& c, std::uint64_t n) {
  std::vector<std::uint8_t> seen(n, 0);
  std::vector<std::uint64_t> q{0};
  seen[0] = 1;
  for (std::size_t h = 0; h < q.size(); ++h)
    for (auto p = c.offsets[q[h]]; p != c.offsets[q[h] + 1]; ++p)
      if (!seen[c.targets[p]]) {
        seen[c.targets[p]] = 1;
        q.push_back(c.targets[p]);
      }
  return q.size();
}

// Every arc and every parent pair once, as the moral graph lists them.
std::size_t bare_pairs(const qvx_bench::Csr& pred, std::uint64_t n, std::uint64_t m) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  pairs.reserve(m);
  for (std::uint64_t c = 0; c < n; ++c)
    for (auto i = pred.offsets[c]; i != pred.offsets[c + 1]; ++i) {
      pairs.emplace_back(pred.targets[i], c);
      for (auto j = i + 1; j != pred.offsets[c + 1]; ++j) pairs.emplace_back(pred.targets[i], pred.targets[j]);
    }
  return pairs.size();
}

}  // namespace

int main() {
  {
    const std::uint64_t m = 1'000'000, n = m / 10;
    const auto arcs = mixed_arcs(n, m);
    const auto g = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(n), arcs);
    const auto c = qvx_bench::csr(n, arcs, false);
    std::printf("random digraph n=%llu m=%llu\n", static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(m));
    const double bfs = best_ms([&] { (void)bare_bfs(c, n); });
    const double scc = best_ms([&] { (void)qvx::algo::tarjan_component_indices(g); });
    std::printf("  %-36s %9.2f ms\n", "bare BFS from 0 (CSR)", bfs);
    const double idom = best_ms([&] { (void)qvx::algo::immediate_dominators_kernel(g, "0"); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare BFS\n", "immediate_dominators_kernel", idom, idom / bfs);
    const double df = best_ms([&] { (void)qvx::algo::dominance_frontiers_kernel(g, "0"); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare BFS\n", "dominance_frontiers_kernel", df, df / bfs);
    std::printf("  %-36s %9.2f ms\n", "tarjan_component_indices", scc);
    const double ap = best_ms([&] { (void)qvx::algo::is_aperiodic_kernel(g); });
    std::printf("  %-36s %9.2f ms  %5.2fx components alone\n", "is_aperiodic_kernel", ap, ap / scc);
    const double fh = best_ms([&] { (void)qvx::algo::flow_hierarchy_kernel(g); });
    std::printf("  %-36s %9.2f ms  %5.2fx components alone\n", "flow_hierarchy_kernel", fh, fh / scc);
  }
  {
    const std::uint64_t m = 100'000, n = m / 10;
    const auto arcs = mixed_arcs(n, m);
    const auto g = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(n), arcs);
    Arcs reversed;
    for (auto [u, v] : arcs) reversed.emplace_back(v, u);
    const auto pred = qvx_bench::csr(n, reversed, false);
    std::printf("random digraph n=%llu m=%llu\n", static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(m));
    const double floor = best_ms([&] { (void)bare_pairs(pred, n, m); });
    std::printf("  %-36s %9.2f ms\n", "bare arc and parent-pair list", floor);
    const double moral = best_ms([&] { (void)qvx::algo::moral_graph_kernel(g); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare list\n", "moral_graph_kernel", moral, moral / floor);
    qvx::algo::KeySet x, y, z;
    for (int i = 0; i < 10; ++i) {
      x.insert(std::to_string(i * 7));
      y.insert(std::to_string(i * 7 + 3));
      z.insert(std::to_string(i * 7 + 5));
    }
    const double ds = best_ms([&] { (void)qvx::algo::is_d_separator_kernel(g, x, y, z); });
    std::printf("  %-36s %9.2f ms  %5.2fx bare list\n", "is_d_separator_kernel (10/10/10)", ds, ds / floor);
  }
  return 0;
}
