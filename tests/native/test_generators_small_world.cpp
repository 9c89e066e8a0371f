// The small-world and random regular kernels on the native store: lattice order, the row order the
// rewiring leaves, regularity, and the cases that make no draw.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "generators/pair_set.hpp"
#include "generators/small_world.hpp"

namespace {

using qvx::gen::EdgePairs;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::PythonRandom;

// The next value of a stream, so two streams can be compared by what they give next.
std::uint64_t next_of(PythonRandom r) { return r.randbelow(std::uint64_t{1} << 62); }

// With 4 nodes and distances up to 2 there are 4 * 2 = 8 entries. Distance 2 is half the ring, so
// {0, 2} and {2, 0} both appear: the list does not merge the two directions. A wrapped pair keeps
// its source first, as in {3, 0}.
TEST(SmallWorld, RingLatticeListsDistanceOneFirstAndKeepsWrapOrientation) {
  EXPECT_EQ(qvx::gen::ring_lattice_edges(4, 2),
            (EdgePairs{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {1, 3}, {2, 0}, {3, 1}}));
  EXPECT_TRUE(qvx::gen::ring_lattice_edges(0, 3).empty());
  EXPECT_TRUE(qvx::gen::ring_lattice_edges(5, 0).empty());
}

// Six nodes at distance 1 make six pairs, and each costs a draw even at probability 0.0. next_of
// takes its stream by value, so comparing does not advance either one.
TEST(SmallWorld, UnrewiredStoreKeepsTheLatticeRowsAndSpendsOneDrawPerPair) {
  PythonRandom r(4), probe(4);
  const qvx_classes::Graph g = qvx::gen::build_watts_strogatz_store(CompatibilityMode::strict, 6, 1, r, 0.0);
  for (int i = 0; i < 6; ++i) probe.random();
  EXPECT_EQ(next_of(r), next_of(probe));
  const auto row0 = g.row_at_position(0);
  const auto row5 = g.row_at_position(5);
  // Asserted because the next lines dereference both rows. They hold neighbours in the order the
  // edges came, not sorted: row 5 gets 4 from {4, 5} before 0 from {5, 0}.
  ASSERT_TRUE(row0 && row5);
  EXPECT_EQ(std::vector<std::uint32_t>(row0->begin(), row0->end()), (std::vector<std::uint32_t>{1, 5}));
  EXPECT_EQ(std::vector<std::uint32_t>(row5->begin(), row5->end()), (std::vector<std::uint32_t>{4, 0}));
  EXPECT_EQ(g.edge_count(), 6u);
}

TEST(SmallWorld, FullRewiringKeepsEdgeCountAndMakesNoLoop) {
  PythonRandom r(9);
  const qvx_classes::Graph g = qvx::gen::build_watts_strogatz_store(CompatibilityMode::strict, 40, 3, r, 1.0);
  // 40 * 3 = 120 lattice edges. Rewiring has to replace an edge, never drop or add one, even with
  // each edge up for rewiring.
  EXPECT_EQ(g.edge_count(), 120u);
  for (std::uint64_t u = 0; u < 40; ++u) EXPECT_FALSE(g.has_edge_dense(u, u));
}

TEST(RandomRegular, EdgesKernelWithoutNodesOrDegreeMakesNoDraw) {
  // The case {0, 3} asks for a degree that no node could have, yet with zero nodes it yields an
  // empty list and no error.
  for (auto [n, d] : {std::pair<std::uint64_t, std::uint64_t>{0, 0}, {0, 3}, {5, 0}}) {
    PythonRandom r(1), probe(1);
    EXPECT_TRUE(qvx::gen::random_regular_edges_kernel(n, d, r).empty());
    EXPECT_EQ(next_of(r), next_of(probe));
  }
}

TEST(RandomRegular, EdgesKernelIsRegularAndSimple) {
  PythonRandom r(3);
  const EdgePairs edges = qvx::gen::random_regular_edges_kernel(50, 4, r);
  ASSERT_EQ(edges.size(), 100u);
  std::vector<int> degree(50, 0);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (const auto& [u, v] : edges) {
    // The lower node comes first, which is what lets the set below catch a repeat: {1, 2} and {2,
    // 1} would otherwise count as two edges. The total is 50 * 4 / 2 = 100.
    EXPECT_LT(u, v);
    EXPECT_TRUE(seen.insert({u, v}).second);
    ++degree[u];
    ++degree[v];
  }
  for (int k : degree) EXPECT_EQ(k, 4);
}

// Random inserts and erases against std::set, then the pairs at the top of the node range.
void churn(std::uint64_t nodes) {
  qvx::gen::NodePairSet set;
  // The reserve of 10 is far below what the loop inserts, so the set must grow while it also holds
  // erased entries.
  set.reserve(10, nodes);
  std::set<std::pair<std::uint64_t, std::uint64_t>> model;
  std::mt19937_64 gen(5);
  for (int step = 0; step < 20000; ++step) {
    const auto p = qvx::gen::ordered_pair(gen() % 300, gen() % 300);
    // Many erases name a pair that is absent, which must change nothing.
    if (gen() % 3 == 0) {
      set.erase(p);
      model.erase(p);
    } else {
      EXPECT_EQ(set.insert(p), model.insert(p).second);
    }
    // A failed assertion here leaves this churn call only; the caller still runs the next one.
    ASSERT_EQ(set.size(), model.size());
  }
  // Walks all 45150 pairs with a <= b, so a pair lost in growth shows up as well as one that
  // outlived its erase.
  for (std::uint64_t a = 0; a < 300; ++a)
    for (std::uint64_t b = a; b < 300; ++b) EXPECT_EQ(set.contains({a, b}), model.count({a, b}) == 1);
  EXPECT_TRUE(set.contains({0, 0}) == (model.count({0, 0}) == 1));
  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains({0, 1}));
  // The largest node index the set takes. The absent {top, top} differs from the inserted pair by
  // one in its first part, so the two must not be confused.
  const std::uint64_t top = qvx::gen::kNodePairSetNodes - 1;
  EXPECT_TRUE(set.insert({top - 1, top}));
  EXPECT_TRUE(set.contains({top - 1, top}));
  EXPECT_FALSE(set.contains({top, top}));
}

TEST(NodePairSet, MembershipSurvivesErasedMarkersAndGrowth) {
  churn(0);    // scattered slots
  churn(300);  // slots by lo
}

}  // namespace
