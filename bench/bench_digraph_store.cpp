// Times the DiGraph store's hot paths on graphs of 10^3 to 10^6 edges: single edge inserts (each
// with its decision record), an index batch, the source-major walk, the CSR snapshot (a build and a
// shared hit), reverse and the undirected copy.

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;

template <class F>
double millis(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void row(const char* what, std::uint64_t m, std::uint64_t count, double ms) {
  std::printf("%-32s x %-8llu %12llu %12.2f  (%.0f ns/edge)\n", what, static_cast<unsigned long long>(m),
              static_cast<unsigned long long>(count), ms, ms * 1e6 / static_cast<double>(m));
}

}  // namespace

int main() {
  std::printf("%-43s %12s %12s\n", "case", "edges", "ms");
  for (std::uint64_t m : {1000u, 100000u, 1000000u}) {
    // A ring with chords, both directions of the ring present so the undirected copy merges.
    const std::uint64_t n = m / 2;
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < n; ++i) names.push_back(std::to_string(i));
    DiGraph g(CompatibilityMode::strict);
    const double ams = millis([&] {
      for (std::uint64_t i = 0; i < n; ++i) {
        g.add_edge(names[i], names[(i + 1) % n], {});
        g.add_edge(names[(i + 1) % n], names[i], {});
      }
    });
    row("add_edge", m, g.edge_count(), ams);

    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    pairs.reserve(m);
    for (std::uint64_t i = 0; i < n; ++i) {
      pairs.emplace_back(i, (i + 1) % n);
      pairs.emplace_back(i, (i + 7) % n);
    }
    DiGraph b(CompatibilityMode::strict);
    b.extend_nodes_unrecorded(std::vector<std::string>(names));
    const double bms = millis([&] { b.extend_index_edges_unrecorded(pairs); });
    row("extend_index_edges_unrecorded", m, b.edge_count(), bms);
    std::uint64_t count = 0;
    const double wms = millis([&] { count = b.edges_ordered().size(); });
    row("edges_ordered", m, count, wms);
    std::uint64_t targets = 0;
    const double cms = millis([&] { targets = b.csr_snapshot()->succ_targets.size(); });
    row("csr_snapshot (build)", m, targets, cms);
    const double hms = millis([&] { targets = b.csr_snapshot()->pred_targets.size(); });
    row("csr_snapshot (shared hit)", m, targets, hms);
    std::uint64_t reversed = 0;
    const double rms = millis([&] { reversed = b.reverse().edge_count(); });
    row("reverse", m, reversed, rms);
    std::uint64_t undirected = 0;
    const double ums = millis([&] { undirected = g.to_undirected().edge_count(); });
    row("to_undirected (ring both ways)", m, undirected, ums);
  }
  return 0;
}
