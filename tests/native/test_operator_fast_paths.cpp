// The fast paths' position lists against the products' definitions over dense indices, on random
// stores with and without holes, and their sizes refused in checked arithmetic.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/operators/fast_paths.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo;
using Pair = std::pair<std::uint64_t, std::uint64_t>;
using PairSet = std::set<Pair>;
// One mode shared by each store these tests build, so g and h of a product agree on it.
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;

// Random simple store over n nodes (self-loops allowed); every other one loses a node, leaving a hole.
template <class Store>
Store random_store(std::mt19937& rng, int n, double p) {
  Store g(kStrict);
  // The standard fixes the numbers mt19937 yields but not how bernoulli_distribution uses them, so
  // a failing round may show other stores under another standard library.
  std::bernoulli_distribution edge(p);
  for (int i = 0; i < n; ++i) g.add_node("n" + std::to_string(i), {});
  // Each ordered pair is drawn, so in an undirected store two distinct nodes get two chances of an
  // edge: with p = 0.3 they are joined with probability 1 - 0.7 * 0.7 = 0.51, a self-loop with
  // 0.3.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (edge(rng)) g.add_edge("n" + std::to_string(i), "n" + std::to_string(j), {});
  // Once a node before the last is gone, slot numbers and dense indices part, which is what the
  // position lists have to cope with. Stores of one or two nodes are left whole.
  if (n > 2 && rng() % 2 == 0) g.remove_node("n" + std::to_string(rng() % n));
  return g;
}

template <class Store>
bool adjacent(const Store& s, std::uint64_t a, std::uint64_t b) {
  // a and b are dense indices below live_count(), not slots; a null result is read as no edge.
  return s.edge_attrs_at_positions(a, b) != nullptr;
}

// An undirected edge is kept smaller index first, so {5, 2} and {2, 5} compare equal; a directed
// one keeps its direction.
Pair norm(Pair p, bool directed) { return directed || p.first <= p.second ? p : Pair{p.second, p.first}; }

// The set drops order and repeats, so a test that must notice an edge listed twice compares the
// list's size as well.
PairSet as_set(const IndexPairs& v, bool directed) {
  PairSet out;
  for (const auto& p : v) out.insert(norm(p, directed));
  return out;
}

// The product by its definition: (u, x) ~ (v, y) per kind.
template <class Store>
PairSet defined_product(const Store& g, const Store& h, ProductKind kind, bool directed) {
  // Live counts rather than slot counts, so holes take no index in the product.
  const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
  PairSet out;
  for (std::uint64_t u = 0; u < ng; ++u)
    for (std::uint64_t x = 0; x < nh; ++x)
      for (std::uint64_t v = 0; v < ng; ++v)
        for (std::uint64_t y = 0; y < nh; ++y) {
          const bool eg = adjacent(g, u, v), eh = adjacent(h, x, y);
          bool joined = false;
          switch (kind) {
            case ProductKind::Cartesian:
              // With self-loops u == v and x == y can hold together, and the product node then
              // gets a self-loop of its own.
              joined = (u == v && eh) || (x == y && eg);
              break;
            case ProductKind::Tensor:
              joined = eg && eh;
              break;
            case ProductKind::Strong:
              joined = (u == v && eh) || (x == y && eg) || (eg && eh);
              break;
            case ProductKind::Lexicographic:
              // An edge u-v in g joins the pair whatever x and y are, which makes nh * nh edges
              // for each edge between distinct nodes of g.
              joined = eg || (u == v && eh);
              break;
          }
          // Node (u, x) is numbered u * nh + x, unique because x < nh: with nh = 3, (2, 1) becomes
          // 7.
          if (joined) out.insert(norm({u * nh + x, v * nh + y}, directed));
        }
  return out;
}

constexpr ProductKind kKinds[] = {ProductKind::Cartesian, ProductKind::Tensor, ProductKind::Strong,
                                  ProductKind::Lexicographic};

TEST(ProductPositions, UndirectedMatchTheDefinitions) {
  std::mt19937 rng(7);
  for (int round = 0; round < 12; ++round) {
    // The two sizes cycle with periods 4 and 5, so the 12 rounds give 12 different size pairs,
    // single-node h included.
    const auto g = random_store<qvx_classes::Graph>(rng, 2 + round % 4, 0.3);
    const auto h = random_store<qvx_classes::Graph>(rng, 1 + round % 5, 0.4);
    for (ProductKind kind : kKinds)
      EXPECT_EQ(as_set(product_edge_positions(g, h, kind), false), defined_product(g, h, kind, false))
          << "round " << round << " kind " << int(kind);
  }
}

TEST(ProductPositions, DirectedMatchTheDefinitions) {
  std::mt19937 rng(11);
  for (int round = 0; round < 12; ++round) {
    const auto g = random_store<qvx_classes::DiGraph>(rng, 2 + round % 4, 0.3);
    const auto h = random_store<qvx_classes::DiGraph>(rng, 1 + round % 5, 0.4);
    for (ProductKind kind : kKinds)
      EXPECT_EQ(as_set(product_edge_positions(g, h, kind), true), defined_product(g, h, kind, true))
          << "round " << round << " kind " << int(kind);
  }
}

TEST(ProductPositions, ModularMatchesTheDefinitionWithoutRepeats) {
  std::mt19937 rng(3);
  for (int round = 0; round < 12; ++round) {
    const auto g = random_store<qvx_classes::Graph>(rng, 1 + round % 5, 0.4);
    const auto h = random_store<qvx_classes::Graph>(rng, 1 + round % 4, 0.5);
    const std::uint64_t ng = g.node_table().live_count(), nh = h.node_table().live_count();
    PairSet want;
    // With a < b and x, y in both orders, each unordered pair of product nodes comes up once.
    // Joined means both sides adjacent or both not; self-loops are never looked at, since a != b
    // and x != y.
    for (std::uint64_t a = 0; a < ng; ++a)
      for (std::uint64_t b = a + 1; b < ng; ++b)
        for (std::uint64_t x = 0; x < nh; ++x)
          for (std::uint64_t y = 0; y < nh; ++y)
            if (x != y && adjacent(g, a, b) == adjacent(h, x, y)) want.insert(norm({a * nh + x, b * nh + y}, false));
    const IndexPairs got = modular_edge_positions(g, h);
    // as_set would hide a repeated edge, so the sizes are compared first.
    EXPECT_EQ(got.size(), want.size()) << "round " << round;
    EXPECT_EQ(as_set(got, false), want) << "round " << round;
  }
}

TEST(LineGraphPlans, MatchTheDefinitions) {
  std::mt19937 rng(5);
  for (int round = 0; round < 12; ++round) {
    const auto g = random_store<qvx_classes::Graph>(rng, 2 + round % 5, 0.4);
    const LineGraphPlan p = line_graph_plan(g);
    EXPECT_EQ(p.entries.size(), g.edge_count());
    PairSet want;
    // Indices refer to the plan's own entries, so no particular entry order is assumed. Entries
    // (0, 1) and (1, 2) share node 1 and give {0, 1}; i < j keeps an entry from being paired with
    // itself.
    for (std::uint64_t i = 0; i < p.entries.size(); ++i)
      for (std::uint64_t j = i + 1; j < p.entries.size(); ++j) {
        const auto [a, b] = p.entries[i];
        const auto [c, d] = p.entries[j];
        if (a == c || a == d || b == c || b == d) want.insert({i, j});
      }
    EXPECT_EQ(as_set(p.edges, false), want);
    EXPECT_EQ(p.edges.size(), want.size());

    const auto dg = random_store<qvx_classes::DiGraph>(rng, 2 + round % 5, 0.4);
    const LineGraphPlan q = line_graph_plan(dg);
    PairSet dwant;
    // Here j starts at 0: direction matters, and a self-loop's entry follows itself, giving {i,
    // i}.
    for (std::uint64_t i = 0; i < q.entries.size(); ++i)
      for (std::uint64_t j = 0; j < q.entries.size(); ++j)
        if (q.entries[i].second == q.entries[j].first) dwant.insert({i, j});
    EXPECT_EQ(as_set(q.edges, true), dwant);
  }
}

TEST(FastPathSizes, SaturateInsteadOfWrapping) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The true product is 2^66, which would wrap to 0.
  EXPECT_EQ(saturating_mul(std::uint64_t{1} << 33, std::uint64_t{1} << 33), kMax);
  EXPECT_EQ(saturating_mul(0, kMax), 0u);
  // A wrapping sum would be 0.
  EXPECT_EQ(saturating_add(kMax - 1, 2), kMax);
  EXPECT_EQ(saturating_add(2, 3), 5u);
  try {
    check_cells_fit(kMax, 16, "cells");
    FAIL() << "expected a MemoryError";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

TEST(FastPathSizes, LexicographicBatchBeyondMemoryIsRefusedBeforeAllocating) {
  qvx_classes::Graph g(kStrict), h(kStrict);
  g.add_edge("0", "1", {});
  // The one edge of g joins every pair of h's nodes, 200,000 squared; even at 8 bytes an edge that
  // is 320 GB.
  h.extend_nodes_unrecorded(std::uint64_t{200'000});  // 4 * 10^10 join edges
  // The unary plus turns both lambdas into the same function pointer type, without which the
  // braced list would have no single element type.
  for (auto call : {+[](const qvx_classes::Graph& a, const qvx_classes::Graph& b) {
                      (void)product_edge_positions(a, b, ProductKind::Lexicographic);
                    },
                    +[](const qvx_classes::Graph& a, const qvx_classes::Graph& b) {
                      (void)product_attr_edges(a, b, ProductKind::Lexicographic);
                    }}) {
    try {
      call(g, h);
      FAIL() << "expected a MemoryError";
    } catch (const qvx::Error& e) {
      EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
    }
  }
}

TEST(MycielskianEdges, ListsEachPassInOrder) {
  qvx_classes::Graph m(kStrict);
  m.add_edge("0", "1", {});
  m.add_node("2", {});
  // Nodes 0..2 have copies 3..5, and 6 is the added hub. Edge 0-1 gives {0, 1}, {0, 4} and {3, 1},
  // then each copy is tied to the hub, including 5, whose node 2 has no edges. The lists are
  // compared unnormalised, so the order and the direction of {3, 1} count.
  const IndexPairs want{{0, 1}, {0, 4}, {3, 1}, {3, 6}, {4, 6}, {5, 6}};
  EXPECT_EQ(mycielskian_edges(m), want);
}

}  // namespace
