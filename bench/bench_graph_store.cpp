// Times the Graph store's hot construction paths: the complete-graph builder, single edge inserts
// (each with its decision record) and an index batch, on graphs of 10^3 to 10^6 edges.

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using qvx_classes::Graph;

// Runs f once, with no repeats or warm-up, on a clock that never jumps backwards. Anything f
// destroys before returning is counted in its time.
template <class F>
double millis(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  std::printf("%-40s %12s %12s\n", "case", "edges", "ms");
  // A complete graph on n nodes has n(n - 1) / 2 edges, so the sizes run 1,225, 124,750 and
  // 1,999,000.
  for (std::uint64_t n : {50u, 500u, 2000u}) {
    std::uint64_t edges = 0;
    // The graph is a temporary inside the lambda, so freeing it is timed along with building it.
    const double ms = millis([&] { edges = Graph::complete_graph(CompatibilityMode::strict, n).edge_count(); });
    std::printf("complete_graph(%-5llu)                   %12llu %12.2f\n", static_cast<unsigned long long>(n),
                static_cast<unsigned long long>(edges), ms);
  }
  for (std::uint64_t m : {1000u, 100000u, 1000000u}) {
    // A ring with chords: names are decimal texts, so each insert does two name lookups.
    const std::uint64_t n = m / 2;
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < n; ++i) names.push_back(std::to_string(i));
    Graph g(CompatibilityMode::strict);
    const double ms = millis([&] {
      // Each i adds one edge of step 1 and one of step 7, 2n = m in all; for n = 500, i = 499
      // joins 0 and 6. g starts without nodes, so whatever add_edge does for a new name is timed
      // too.
      for (std::uint64_t i = 0; i < n; ++i) {
        g.add_edge(names[i], names[(i + 1) % n], {});
        g.add_edge(names[i], names[(i + 7) % n], {});
      }
    });
    std::printf("add_edge x %-8llu                      %12llu %12.2f  (%.0f ns/edge)\n",
                static_cast<unsigned long long>(m), static_cast<unsigned long long>(g.edge_count()), ms,
                ms * 1e6 / static_cast<double>(m));

    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    pairs.reserve(m);
    for (std::uint64_t i = 0; i < n; ++i) {
      pairs.emplace_back(i, (i + 1) % n);
      pairs.emplace_back(i, (i + 7) % n);
    }
    Graph b(CompatibilityMode::strict);
    // Nodes are laid down before the clock starts, so that indexes 0 to n - 1 exist for the pairs
    // and bms covers the edge batch alone.
    b.extend_nodes_unrecorded(n);
    const double bms = millis([&] { b.extend_index_edges_unrecorded(pairs); });
    std::printf("extend_index_edges_unrecorded x %-8llu %12llu %12.2f\n", static_cast<unsigned long long>(m),
                static_cast<unsigned long long>(b.edge_count()), bms);
    std::uint64_t walked = 0;
    const double wms = millis([&] { walked = b.edges_ordered().size(); });
    std::printf("edges_ordered x %-8llu                 %12llu %12.2f\n", static_cast<unsigned long long>(m),
                static_cast<unsigned long long>(walked), wms);
  }
  return 0;
}
