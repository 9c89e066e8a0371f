// The MultiGraph two-ended Dijkstra on the thread's scratch: repeated and interleaved searches on
// graphs of different sizes must each start afresh, and agree with the Graph search over the
// lightest parallel edges.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/shortest_paths/bidirectional_dijkstra.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "weight_attrs_test_util.hpp"

namespace {

using Kind = qvx::algo::BidirectionalPathOutcome::Kind;
using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx_classes::Graph;
using qvx_classes::MultiGraph;
using weight_attrs_test::wi;

// A MultiGraph with parallel edges of random integer weights, its Graph of the lightest parallel
// edge per pair, and that least weight by unordered pair. Nodes from `n` on stay isolated.
struct Twin {
  MultiGraph multi{CompatibilityMode::strict};
  Graph simple{CompatibilityMode::strict};
  std::map<std::pair<int, int>, std::int64_t> least;
};

Twin twin(unsigned seed, int n, int isolated, int edges) {
  Twin out;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> node(0, n - 1);
  std::uniform_int_distribution<int> weight(1, 9);
  for (int i = 0; i < n + isolated; ++i) {
    out.multi.add_node(std::to_string(i), AttrMap());
    out.simple.add_node(std::to_string(i), AttrMap());
  }
  for (int e = 0; e < edges; ++e) {
    const int u = node(rng), v = node(rng);
    if (u == v) continue;
    const std::int64_t w = weight(rng);
    out.multi.add_edge(std::to_string(u), std::to_string(v), std::nullopt, wi(w));
    const auto key = std::minmax(u, v);
    auto [it, fresh] = out.least.try_emplace(key, w);
    if (!fresh && w < it->second) it->second = w;
  }
  for (const auto& [pair, w] : out.least)
    out.simple.add_edge(std::to_string(pair.first), std::to_string(pair.second), wi(w));
  return out;
}

// The cached search agrees with the Graph search: same outcome and length; a found path runs
// from s to t over joined pairs and weighs its length.
void expect_agrees(const Twin& g, int s, int t) {
  const std::string sk = std::to_string(s), tk = std::to_string(t);
  const auto got = qvx::algo::multigraph_bidirectional_dijkstra_cached(g.multi, sk, tk, "w");
  const auto want = qvx::algo::bidirectional_dijkstra_kernel(g.simple, sk, tk, "w");
  ASSERT_EQ(got.kind, want.kind) << s << " -> " << t;
  if (got.kind != Kind::Found) return;
  const auto& path = got.pair.path->nodes;
  ASSERT_EQ(got.pair.path->length.value, want.pair.path->length.value) << s << " -> " << t;
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(*g.multi.node_at(path.front()), sk);
  EXPECT_EQ(*g.multi.node_at(path.back()), tk);
  std::int64_t total = 0;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const int a = std::stoi(std::string(*g.multi.node_at(path[i - 1])));
    const int b = std::stoi(std::string(*g.multi.node_at(path[i])));
    const auto it = g.least.find(std::minmax(a, b));
    ASSERT_NE(it, g.least.end()) << "the path steps over a missing edge";
    total += it->second;
  }
  EXPECT_EQ(static_cast<double>(total), got.pair.path->length.value);
}

TEST(TwoEndedScratch, InterleavedSearchesOnTwoGraphsStartAfresh) {
  // The large graph's searches leave stamps on slots the small graph reuses; the small graph's
  // isolated nodes must still be unreachable after the large graph reached those slots.
  const Twin small = twin(3, 40, 5, 70);
  const Twin large = twin(4, 400, 0, 1600);
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> in_small(0, 44), in_large(0, 399);
  for (int round = 0; round < 150; ++round) {
    expect_agrees(large, in_large(rng), in_large(rng));
    expect_agrees(small, in_small(rng), in_small(rng));
    if (HasFatalFailure()) return;
  }
}

TEST(TwoEndedScratch, WarmThreadDoesNotGrowIt) {
  const Twin g = twin(5, 300, 0, 900);
  expect_agrees(g, 0, 1);
  const auto warm = qvx::algo::two_ended_dijkstra_scratch_stats();
  EXPECT_GE(warm.capacity, 300u);
  for (int t = 2; t < 12; ++t) expect_agrees(g, 0, t);
  const auto after = qvx::algo::two_ended_dijkstra_scratch_stats();
  EXPECT_EQ(after.capacity, warm.capacity);
  EXPECT_EQ(after.generation, warm.generation + 10);
}

}  // namespace
