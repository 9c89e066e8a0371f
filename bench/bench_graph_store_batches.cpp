// Times the Graph store's own share of the Python edge batches, per edge: the fresh integer layout
// (count-named nodes, then index pairs), the general layout (named nodes, then index pairs) and the
// keyed batch, on a path and on random pairs, 10^5 and 10^6 edges. Best of five.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/graph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx_classes::Graph;
using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// `f` fills a fresh store; building its input and destroying the store are not timed, as in the
// Python benchmark.
template <class Prepare, class F>
double best_ns_per(std::uint64_t m, Prepare&& prepare, F&& f) {
  double best = 1e300;
  for (int r = 0; r < 5; ++r) {
    Graph g(CompatibilityMode::strict);
    auto input = prepare();
    const auto t0 = std::chrono::steady_clock::now();
    f(g, input);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    best = std::min(best, ns);
  }
  return best / static_cast<double>(m);
}

Pairs path_pairs(std::uint64_t m) {
  Pairs p;
  for (std::uint64_t i = 0; i < m; ++i) p.emplace_back(i, i + 1);
  return p;
}

// m pairs over m / 4 nodes, all nodes named in order first by a ring so first appearances run 0, 1, ...
Pairs random_pairs(std::uint64_t m) {
  const std::uint64_t n = m / 4;
  Pairs p;
  for (std::uint64_t i = 0; i + 1 < n; ++i) p.emplace_back(i, i + 1);
  std::mt19937_64 rng(7);
  while (p.size() < m) p.emplace_back(rng() % n, rng() % n);
  return p;
}

std::uint64_t node_count(const Pairs& p) {
  std::uint64_t n = 0;
  for (auto [a, b] : p) n = std::max({n, a + 1, b + 1});
  return n;
}

std::string g_layout;  // "" for all three

void run(const char* shape, const Pairs& pairs) {
  const std::uint64_t m = pairs.size(), n = node_count(pairs);
  std::vector<std::string> names;
  names.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) names.push_back("n" + std::to_string(i));

  auto want = [](const char* l) { return g_layout.empty() || g_layout == l; };
  double fresh = 0.0, general = 0.0, keyed = 0.0;
  if (want("fresh")) {
    fresh = best_ns_per(
        m, [] { return 0; },
        [&](Graph& g, int) {
          g.extend_nodes_unrecorded(n);
          g.extend_index_edges_unrecorded(pairs);
        });
  }
  if (want("general")) {
    general = best_ns_per(
        m,
        [&] {
          std::vector<std::pair<std::string, AttrMap>> nodes;
          nodes.reserve(n);
          for (const std::string& s : names) nodes.emplace_back(s, AttrMap());
          return nodes;
        },
        [&](Graph& g, std::vector<std::pair<std::string, AttrMap>>& nodes) {
          g.extend_nodes_with_attrs_unrecorded(std::move(nodes));
          g.extend_index_edges_unrecorded(pairs);
        });
  }
  if (want("keyed")) {
    keyed = best_ns_per(
        m,
        [&] {
          std::vector<std::tuple<std::string, std::string, AttrMap>> items;
          items.reserve(m);
          for (auto [a, b] : pairs) items.emplace_back(names[a], names[b], AttrMap());
          return items;
        },
        [&](Graph& g, std::vector<std::tuple<std::string, std::string, AttrMap>>& items) {
          g.extend_attr_edges_unrecorded(std::move(items));
        });
  }
  std::printf("%-8s %9llu edges %8llu nodes: fresh %7.1f  general %7.1f  keyed %7.1f ns/edge\n", shape,
              static_cast<unsigned long long>(m), static_cast<unsigned long long>(n), fresh, general, keyed);
}

}  // namespace

// Arguments (optional): a shape ("path" or "random"), an edge count and a layout ("fresh",
// "general" or "keyed"), to profile one case.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  std::vector<std::uint64_t> sizes{100000u, 1000000u};
  if (argc > 2) sizes = {std::stoull(argv[2])};
  if (argc > 3) g_layout = argv[3];
  for (std::uint64_t m : sizes) {
    if (only.empty() || only == "path") run("path", path_pairs(m));
    if (only.empty() || only == "random") run("random", random_pairs(m));
  }
  return 0;
}
