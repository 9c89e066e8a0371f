// The named-graph kernels of bench_named_graphs.py's cases, alone and with the store copy that the
// conversion into a Python graph starts with: the Python totals less these are the conversion.
// Prints one line per case, "name kernel_ms copy_ms edges", which bench_named_graphs.py reads.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "generators/named/named_graphs.hpp"

namespace {

// The best of `repeats` builds, each store dropped after its clock stops (as the Python side drops
// its graph outside the timing).
template <class F>
double best_build_ms(F&& build, int repeats) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    auto g = build();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  namespace named = qvx::gen::named;
  using qvx_classes::Graph;
  const std::vector<std::pair<std::string, std::function<Graph()>>> cases = {
      {"grid_2d_graph(1000, 1000)", [] { return named::grid_2d_graph_kernel(1000, 1000); }},
      {"hypercube_graph(16)", [] { return named::hypercube_graph_kernel(16); }},
      {"full_rary_tree(3, 1000000)", [] { return named::full_rary_tree_kernel(3, 1000000); }},
      {"balanced_tree(2, 19)", [] { return named::balanced_tree_kernel(2, 19); }},
      {"complete_multipartite_graph([300] * 10)",
       [] { return named::complete_multipartite_graph_kernel(std::vector<std::uint64_t>(10, 300)); }},
      {"sudoku_graph(6)", [] { return named::sudoku_graph_kernel(6); }},
  };
  for (const auto& [name, build] : cases) {
    const double kernel = best_build_ms(build, 5);
    const Graph g = build();
    const double copy = best_build_ms([&] { return g.clone(); }, 5);
    std::printf("%s\t%.3f\t%.3f\t%zu\n", name.c_str(), kernel, copy, static_cast<std::size_t>(g.edge_count()));
  }
}
