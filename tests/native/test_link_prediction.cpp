// The link-prediction scratch state: the stamped common-neighbour finder across the stamp
// wrap-around, the repeated-pair memo's threshold, and the default pair set with holes.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/link_prediction/link_prediction.hpp"
#include "classes/graph_store.hpp"

#include "simple_store_builders.hpp"

namespace {

namespace lp = qvx::algo::link_prediction;
using U64s = std::vector<std::uint64_t>;
using Row = std::vector<qvx_classes::RowEntry>;

TEST(CommonNeighborScratch, LongerRowOrderAndTieTakesV) {
  lp::CommonNeighborScratch s(8);
  const Row u{1, 2, 3, 4}, v{4, 2};
  EXPECT_EQ(s.intersect(u, v), (U64s{2, 4}));   // u's order: u is longer
  EXPECT_EQ(s.intersect(v, u), (U64s{2, 4}));
  const Row a{5, 6}, b{6, 5};
  EXPECT_EQ(s.intersect(a, b), (U64s{6, 5}));   // a tie walks v
  EXPECT_EQ(s.intersect(a, Row{}), U64s{});
}

TEST(CommonNeighborScratch, StampWrapClearsOnceAndStaysCorrect) {
  lp::CommonNeighborScratch s(6);
  // Leave stale stamps behind: entries of the marked row that the walk did not meet.
  EXPECT_EQ(s.intersect(Row{0, 1}, Row{1, 2, 3}), (U64s{1}));
  s.set_stamp(std::numeric_limits<std::uint32_t>::max() - 1);
  EXPECT_EQ(s.intersect(Row{4, 5}, Row{5, 3, 2}), (U64s{5}));
  EXPECT_EQ(s.stamp(), std::numeric_limits<std::uint32_t>::max());
  // The next call wraps: stamps reset, current stamp 1, and the old stamp-1 marks of node 0 must
  // not be taken as common.
  EXPECT_EQ(s.intersect(Row{2, 3}, Row{0, 3, 4}), (U64s{3}));
  EXPECT_EQ(s.stamp(), 1u);
  EXPECT_EQ(s.stamps()[4], 0u);
  EXPECT_EQ(s.stamps()[2], 1u);
}

TEST(RepeatedPairMemo, OnlyBeyondSevenPairsAndOnlyRepeatedUnorderedPairs) {
  std::vector<lp::PairPosition> seven(7, lp::PairPosition{true, 1, 2});
  EXPECT_FALSE(lp::RepeatedPairMemo(seven, 8).in_use());
  std::vector<lp::PairPosition> eight = seven;
  eight.push_back({true, 3, 4});
  eight[0] = {true, 2, 1};
  eight[1] = {false, 5, 6};
  eight[2] = {false, 5, 6};
  lp::RepeatedPairMemo memo(eight, 8);
  ASSERT_TRUE(memo.in_use());
  EXPECT_TRUE(memo.repeated(0));   // (2, 1) repeats (1, 2)
  EXPECT_FALSE(memo.repeated(1));  // unresolved pairs are skipped
  EXPECT_FALSE(memo.repeated(7));  // (3, 4) once
  EXPECT_FALSE(memo.lookup(3).has_value());
  memo.store(3, 0.5);
  memo.store(7, 9.0);  // not kept
  EXPECT_EQ(memo.lookup(0), 0.5);  // one slot for every orientation of the pair
  EXPECT_EQ(memo.lookup(6), 0.5);
  EXPECT_FALSE(memo.lookup(7).has_value());
  EXPECT_FALSE(memo.lookup(1).has_value());
}

TEST(LinkPredictionPairs, DefaultSetSkipsEdgesAndSelfPairsWithHoles) {
  qvx_classes::Graph g = store_builders::graph({{"0", "1"}, {"1", "2"}, {"2", "2"}, {"3", "0"}}, {"9"});
  g.remove_node("1");
  // the listed node comes first: positions 0 -> "9", 1 -> "0", 2 -> "2", 3 -> "3"
  std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
  for (const auto& p : lp::non_adjacent_pairs(g)) {
    EXPECT_TRUE(p.found);
    got.emplace_back(p.u, p.v);
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}}));
  const auto resolved = lp::resolve_pairs(g, {{"2", "9"}, {"1", "0"}});
  EXPECT_TRUE(resolved[0].found);
  EXPECT_EQ(resolved[0].u, 2u);
  EXPECT_EQ(resolved[0].v, 0u);
  EXPECT_FALSE(resolved[1].found);
}

}  // namespace
