// Times the operator kernels on the shapes of bench_operators.py: union and compose of two random
// Graphs of 10^6 edges (n = 10^5), the complement of a 2000-node sparse graph, the line graph of a
// 3000-edge graph and the tensor and cartesian products of two 100-node graphs; each beside a bare
// loop that makes the same result's index pairs without a store (the floor), and the store's batch
// insert of those pairs alone. Reported per result edge.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/operators/operators.hpp"
#include "algorithms/operators/set_plans.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

qvx_classes::Graph graph(std::uint64_t n, const Arcs& a) {
  return qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), a);
}

// A second graph of the same size from another seed: the first's pairs shifted by a stride.
Arcs shifted(const Arcs& a, std::uint64_t n) {
  Arcs out;
  out.reserve(a.size());
  for (auto [u, v] : a) out.emplace_back((u + 7) % n, (v + 7) % n);
  return out;
}

// Times `run` (which leaves the result's edge count in `m`) and prints it per result edge.
template <class F>
void line(const char* what, F&& run, std::uint64_t& m, int repeats) {
  const double ms = best_ms(run, repeats);
  const std::uint64_t edges = m;
  std::printf("%-34s %10.2f ms %8.1f ns/edge  (%llu edges)\n", what, ms, edges ? ms * 1e6 / edges : 0.0,
              static_cast<unsigned long long>(edges));
}

Arcs bare_complement(const qvx_bench::Csr& c, std::uint64_t n) {
  Arcs out;
  std::vector<std::uint8_t> flag(n, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    for (auto p = c.offsets[i]; p != c.offsets[i + 1]; ++p) flag[c.targets[p]] = 1;
    for (std::uint64_t j = i + 1; j < n; ++j)
      if (!flag[j]) out.emplace_back(i, j);
    for (auto p = c.offsets[i]; p != c.offsets[i + 1]; ++p) flag[c.targets[p]] = 0;
  }
  return out;
}

}  // namespace

int main() {
  {
    const std::uint64_t n = 100000;
    const Arcs a = qvx_bench::distinct_pairs(n, 1000000);
    const auto g = graph(n, a), h = graph(n, shifted(a, n));
    std::uint64_t m = 0;
    line("union_kernel 1e6 + 1e6", [&] { m = qvx::algo::union_kernel(g, h).edge_count(); }, m, 3);
    line("compose_kernel 1e6 + 1e6", [&] { m = qvx::algo::compose_kernel(g, h).edge_count(); }, m, 3);
    line("intersection_kernel", [&] { m = qvx::algo::intersection_kernel(g, h).edge_count(); }, m, 3);
    line("difference_kernel", [&] { m = qvx::algo::difference_kernel(g, h).edge_count(); }, m, 3);
    // The plans the Python entries build their results from, and the batch build of the union's.
    using qvx::algo::SetOperator;
    for (auto [what, op] : {std::pair{"union plan", SetOperator::Union}, std::pair{"compose plan", SetOperator::Compose},
                            std::pair{"intersection plan", SetOperator::Intersection},
                            std::pair{"difference plan", SetOperator::Difference}})
      line(what, [&, op = op] { m = qvx::algo::undirected_set_plan(op, g, h)->edges.size(); }, m, 5);
    line("  union plan's fresh batch build", [&] {
           auto plan = *qvx::algo::undirected_set_plan(SetOperator::Union, g, h);
           qvx_classes::Graph s(qvx::runtime::CompatibilityMode::strict);
           std::vector<std::string> names(plan.names.begin(), plan.names.end());
           s.add_fresh_nodes_and_edges(std::move(names), std::vector<qvx::runtime::AttrMap>(plan.names.size()),
                                       std::move(plan.edges));
           m = s.edge_count();
         }, m, 3);
    const auto dg = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(n), a);
    const auto dh = qvx_bench::index_store<qvx_classes::DiGraph>(qvx_bench::number_names(n), shifted(a, n));
    for (auto [what, op] : {std::pair{"directed union plan", SetOperator::Union},
                            std::pair{"directed intersection plan", SetOperator::Intersection},
                            std::pair{"directed difference plan", SetOperator::Difference}})
      line(what, [&, op = op] { m = qvx::algo::directed_set_plan(op, dg, dh)->arcs.size(); }, m, 5);
  }
  {
    const std::uint64_t n = 2000;
    const Arcs a = qvx_bench::distinct_pairs(n, 10000);
    const auto g = graph(n, a);
    const auto c = qvx_bench::csr(n, a, true);
    std::uint64_t m = 0;
    line("complement_kernel 2000 nodes", [&] { m = qvx::algo::complement_kernel(g).size(); }, m, 5);
    line("  bare flag loop", [&] { m = bare_complement(c, n).size(); }, m, 5);
    const auto pairs = qvx::algo::complement_kernel(g);
    line("  store batch of those pairs", [&] {
           qvx_classes::Graph s(qvx::runtime::CompatibilityMode::strict);
           s.extend_nodes_unrecorded(n);
           s.extend_index_edges_unrecorded(pairs);
           m = s.edge_count();
         }, m, 5);
  }
  {
    const std::uint64_t n = 1000;
    const auto g = graph(n, qvx_bench::distinct_pairs(n, 3000));
    std::uint64_t m = 0;
    line("line_graph_kernel 3000 edges", [&] { m = qvx::algo::line_graph_kernel(g).store.edge_count(); }, m, 5);
  }
  {
    const std::uint64_t n = 100;
    const Arcs a = qvx_bench::distinct_pairs(n, 300);
    const auto g = graph(n, a), h = graph(n, shifted(a, n));
    std::uint64_t m = 0;
    line("tensor_product_kernel 100 x 100", [&] { m = qvx::algo::tensor_product_kernel(g, h).store.edge_count(); }, m, 5);
    line("cartesian_product_kernel 100 x 100", [&] { m = qvx::algo::cartesian_product_kernel(g, h).store.edge_count(); }, m, 5);
  }
  return 0;
}
