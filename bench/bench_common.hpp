#pragma once
// What the native benchmarks share: the best of a few runs, in milliseconds, and the simple stores
// of a list of arcs between dense node numbers.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx_bench {

template <class F>
double best_ms(F&& f, int repeats = 7) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

using Arcs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The node names "0" .. "n-1".
inline std::vector<std::string> number_names(std::uint64_t n) {
  std::vector<std::string> names;
  names.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(std::to_string(i));
  return names;
}

// A store of the names, then the arcs by position, in one batch each.
template <class Store>
Store index_store(const std::vector<std::string>& names, const Arcs& a) {
  Store s(qvx::runtime::CompatibilityMode::strict);
  s.extend_nodes_unrecorded(std::vector<std::string>(names));
  s.extend_index_edges_unrecorded(a);
  return s;
}

// Five arcs per node over n nodes, the shape of the traversal and path benches.
inline Arcs five_arcs_per_node(std::uint64_t n) {
  Arcs out;
  for (std::uint64_t i = 0; i < n; ++i)
    for (std::uint64_t k = 1; k <= 5; ++k) out.emplace_back(i, (i * (2 * k + 1) + k * 7919) % n);
  return out;
}

// m distinct pairs (u, v), u < v, of distinct nodes among n, from a fixed seed: read as undirected
// edges, or as the arcs of a DAG whose topological order is the node order.
inline Arcs distinct_pairs(std::uint64_t n, std::uint64_t m) {
  std::mt19937_64 rng(1);
  std::uniform_int_distribution<std::uint64_t> pick(0, n - 1);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  Arcs out;
  while (out.size() < m) {
    auto u = pick(rng), v = pick(rng);
    if (u == v) continue;
    if (u > v) std::swap(u, v);
    if (seen.insert({u, v}).second) out.emplace_back(u, v);
  }
  return out;
}

struct Csr {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> targets;
};

// Compressed rows of n nodes in the order the arcs were given, like the stores' rows (duplicates
// left in: they cost the search a look each, as a store's parallel entries would); with
// `both_ways` each arc is entered in both rows.
inline Csr csr(std::uint64_t n, const Arcs& a, bool both_ways) {
  Csr c;
  c.offsets.assign(n + 1, 0);
  for (auto [u, v] : a) {
    ++c.offsets[u + 1];
    if (both_ways && u != v) ++c.offsets[v + 1];
  }
  for (std::uint64_t i = 0; i < n; ++i) c.offsets[i + 1] += c.offsets[i];
  c.targets.resize(c.offsets[n]);
  std::vector<std::uint64_t> fill(c.offsets.begin(), c.offsets.end() - 1);
  for (auto [u, v] : a) {
    c.targets[fill[u]++] = static_cast<std::uint32_t>(v);
    if (both_ways && u != v) c.targets[fill[v]++] = static_cast<std::uint32_t>(u);
  }
  return c;
}

}  // namespace qvx_bench
