// Times the operators' edge lists against the store build they feed: per product kind on two
// 100-node, 300-edge factors, the line graph of 10^5 edges, the corona, rooted and modular products
// and one Mycielski step — edge generation alone, the store build alone (the node batch and the
// batch insert of the same index pairs), and ns per result edge of each. bench_products.py gives the
// Python totals beside the peers; the node tuples and keys the entries make are the rest.

#include <cstdio>
#include <string>
#include <vector>

#include "algorithms/operators/fast_paths.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx_bench::best_ms;

qvx_classes::Graph store_of(std::uint64_t n, const qvx_bench::Arcs& arcs) {
  return qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), arcs);
}

// Generation, then the build of a store of `nodes` nodes from the generated pairs.
template <class Gen>
void row(const char* what, std::uint64_t nodes, Gen&& gen) {
  const qvx::algo::IndexPairs pairs = gen();
  const auto names = qvx_bench::number_names(nodes);
  std::size_t sink = 0;
  const double gen_ms = best_ms([&] { sink += gen().size(); }, 5);
  const double build_ms = best_ms([&] {
    qvx_classes::Graph s(qvx::runtime::CompatibilityMode::strict);
    s.extend_nodes_unrecorded(std::vector<std::string>(names));
    s.extend_index_edges_unrecorded(pairs);
    sink += s.edge_count();
  }, 5);
  const double per = pairs.empty() ? 0.0 : 1e6 / static_cast<double>(pairs.size());
  std::printf("%-34s %9zu edges  generate %9.3f ms (%6.1f ns/edge)  store build %9.3f ms (%6.1f ns/edge)  [%zu]\n",
              what, pairs.size(), gen_ms, gen_ms * per, build_ms, build_ms * per, sink % 10);
}

}  // namespace

int main() {
  using qvx::algo::ProductKind;
  const auto g = store_of(100, qvx_bench::distinct_pairs(100, 300));
  const auto h = store_of(100, [] {
    qvx_bench::Arcs a = qvx_bench::distinct_pairs(100, 301);
    a.erase(a.begin());  // another factor than g, of the same size
    return a;
  }());
  const struct {
    const char* name;
    ProductKind kind;
  } kinds[] = {{"cartesian", ProductKind::Cartesian},
               {"tensor", ProductKind::Tensor},
               {"strong", ProductKind::Strong},
               {"lexicographic", ProductKind::Lexicographic}};
  for (const auto& k : kinds)
    row(k.name, 100 * 100, [&] { return qvx::algo::product_edge_positions(g, h, k.kind); });
  row("corona", 100 + 100 * 100, [&] { return qvx::algo::corona_edge_positions(g, h); });
  row("rooted", 100 * 100, [&] { return qvx::algo::rooted_edge_positions(g, h, 0); });
  const auto g30 = store_of(30, qvx_bench::distinct_pairs(30, 90));
  const auto h30 = store_of(30, qvx_bench::distinct_pairs(30, 91));
  row("modular (30 x 30)", 30 * 30, [&] { return qvx::algo::modular_edge_positions(g30, h30); });
  const auto m = store_of(20000, qvx_bench::distinct_pairs(20000, 100000));
  row("mycielskian step (2e4 nodes, 1e5 edges)", 2 * 20000 + 1, [&] { return qvx::algo::mycielskian_edges(m); });
  const auto big = store_of(20000, qvx_bench::distinct_pairs(20000, 100000));
  const std::uint64_t line_nodes = big.edge_count();
  row("line graph (1e5 edges)", line_nodes, [&] { return qvx::algo::line_graph_plan(big).edges; });
}
