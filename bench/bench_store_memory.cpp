// Heap bytes the simple stores hold per edge, part by part, for a random graph of 10^5 nodes and
// 10^6 edges built the way the bindings build one from int pairs (nodes first, then one index batch),
// and what a dense walk and the row positions add. Reads glibc's mallinfo2 around each stage.

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace {

using qvx::runtime::CompatibilityMode;

std::size_t in_use() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> gnm(std::uint64_t n, std::uint64_t m) {
  std::mt19937_64 rng(1);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  out.reserve(m);
  while (out.size() < m) {
    const std::uint64_t u = rng() % n, v = rng() % n;
    if (u == v || !seen.insert({std::min(u, v), std::max(u, v)}).second) continue;
    out.emplace_back(u, v);
  }
  return out;
}

template <class Store>
void measure(const char* label, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& edges, std::uint64_t n) {
  const double m = static_cast<double>(edges.size());
  const std::size_t base = in_use();
  auto report = [&](const char* stage) {
    std::printf("%-8s %-26s %8.1f B/edge\n", label, stage, static_cast<double>(in_use() - base) / m);
  };
  Store g(CompatibilityMode::strict);
  if constexpr (requires { g.extend_nodes_unrecorded(n); }) {
    g.extend_nodes_unrecorded(n);
  } else {
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < n; ++i) names.push_back(std::to_string(i));
    g.extend_nodes_unrecorded(std::move(names));
  }
  report("nodes");
  g.extend_index_edges_unrecorded(edges);
  report("edges");
  { auto walk = g.dense_edges_with_positions(); }
  report("after a dense walk");
  if constexpr (requires { g.row_positions(); }) {
    g.row_positions();
  } else {
    g.succ_row_positions();
    g.pred_row_positions();
  }
  report("with row positions");
}

}  // namespace

int main() {
  const std::uint64_t n = 100000, m = 1000000;
  const auto edges = gnm(n, m);
  measure<qvx_classes::Graph>("Graph", edges, n);
  measure<qvx_classes::DiGraph>("DiGraph", edges, n);
}
