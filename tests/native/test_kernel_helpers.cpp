// The helpers every kernel family shares: distance heaps, ordered name pairs, per-node state maps
// and the kernel output record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/common/ordered_key_pair.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<std::uint64_t> drain(DistanceHeap& h) {
  std::vector<std::uint64_t> out;
  while (auto e = h.pop()) out.push_back(e->node);
  return out;
}

struct HeapCase {
  const char* what;
  std::vector<DistanceHeapEntry> pushes;
  std::vector<std::uint64_t> popped;
};

class DistanceHeapOrder : public ::testing::TestWithParam<HeapCase> {};

TEST_P(DistanceHeapOrder, PopsInDistanceThenPushOrder) {
  DistanceHeap h;
  for (const auto& e : GetParam().pushes) h.push(e);
  EXPECT_EQ(drain(h), GetParam().popped) << GetParam().what;
  EXPECT_FALSE(h.pop().has_value());
}

// Nodes are named by small numbers: a = 0, b = 1, c = 2, ...
INSTANTIATE_TEST_SUITE_P(
    Cases, DistanceHeapOrder,
    ::testing::Values(HeapCase{"smaller distance first", {{1.0, 0, 0}, {1.0, 1, 1}, {0.5, 2, 2}}, {2, 0, 1}},
                      HeapCase{"NaN ties, smaller counter first", {{kNaN, 0, 0}, {1.0, 1, 1}}, {0, 1}},
                      HeapCase{"NaN ties, later push second", {{1.0, 0, 1}, {kNaN, 1, 0}}, {1, 0}},
                      HeapCase{"equal distances keep push order past larger ones",
                               {{2.0, 0, 7}, {5.0, 1, 8}, {2.0, 2, 9}, {3.0, 3, 10}},
                               {7, 9, 10, 8}},
                      HeapCase{
                          "signed zeros tie", {{0.0, 0, 0}, {-0.0, 1, 1}, {-0.0, 2, 2}, {0.0, 3, 3}}, {0, 1, 2, 3}},
                      HeapCase{"counter decides, not node", {{1.0, 5, 0}, {1.0, 3, 1}, {1.0, 4, 2}}, {1, 2, 0}},
                      HeapCase{"infinity last", {{kInf, 0, 0}, {1e300, 1, 1}}, {1, 0}}));

TEST(DistanceHeap, MatchesSortedOrderWithoutNaN) {
  // Without NaN the order is total, so any correct heap pops the (distance, counter) order.
  std::mt19937_64 rng(7);
  for (int round = 0; round < 50; ++round) {
    DistanceHeap h;
    std::vector<DistanceHeapEntry> pushed;
    std::uint64_t counter = 0;
    std::vector<DistanceHeapEntry> popped;
    for (int step = 0; step < 300; ++step) {
      if (rng() % 3 != 0 || h.empty()) {
        DistanceHeapEntry e{static_cast<double>(rng() % 20), counter++, rng() % 1000};
        h.push(e);
        pushed.push_back(e);
      } else {
        // The popped entry is the minimum of what is in the heap now.
        auto it = std::min_element(pushed.begin(), pushed.end(), heap_entry_before<DistanceHeapEntry>);
        auto e = h.pop();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->counter, it->counter);
        pushed.erase(it);
      }
    }
    EXPECT_EQ(h.size(), pushed.size());
  }
}

TEST(DistanceHeap, NaNAmongManyFollowsTheSiftRules) {
  // With NaN the order is no strict weak order: the bottom-up pop decides. Pushing a NaN entry
  // first and ordinary ones after: each ordinary push ties with the NaN root on distance and has a
  // larger counter, so none rises above it and it leaves first.
  DistanceHeap h;
  h.push({kNaN, 0, 100});
  for (std::uint64_t i = 1; i <= 6; ++i) h.push({static_cast<double>(7 - i), i, i});
  auto first = h.pop();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->node, 100u);
  EXPECT_EQ(h.size(), 6u);
}

TEST(DistancePredHeap, SameOrderCarriesPredecessor) {
  DistancePredHeap h;
  h.push({1.0, 0, 9, 0});
  h.push({1.0, 1, 8, 1});
  h.push({0.5, 2, 7, 2});
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  while (auto e = h.pop()) out.emplace_back(e->node, e->predecessor);
  EXPECT_EQ(out, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2, 7}, {0, 9}, {1, 8}}));
}

struct PairCase {
  std::string a, b, first, second;
};

class OrderedKeyPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(OrderedKeyPair, SmallerByUnsignedBytesFirst) {
  const auto& c = GetParam();
  EXPECT_EQ(ordered_key_pair(c.a, c.b), std::make_pair(c.first, c.second));
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderedKeyPair,
                         ::testing::Values(PairCase{"10", "9", "10", "9"}, PairCase{"9", "10", "10", "9"},
                                           PairCase{"str:1:b", "str:1:a", "str:1:a", "str:1:b"},
                                           PairCase{"abc", "ab", "ab", "abc"}, PairCase{"", "a", "", "a"},
                                           // a byte of 0xC3 sorts after ASCII, as unsigned
                                           PairCase{"\xc3\xa9", "z", "z", "\xc3\xa9"},
                                           PairCase{"same", "same", "same", "same"}));

TEST(NodeStateMap, ThresholdRule) {
  for (auto [n, t] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {0, 64}, {64, 64}, {100, 64}, {2079, 64}, {2080, 65}, {4096, 128}, {1u << 20, 1u << 15}}) {
    EXPECT_EQ(NodeStateMap<std::uint64_t>::threshold_for(n), t) << n;
    EXPECT_EQ(NodeStateMap<std::uint64_t>(n, 0).threshold(), t) << n;
  }
}

TEST(NodeStateMap, MigratesAtTheFirstSetPastTheThresholdAndKeepsValues) {
  NodeStateMap<double> m(100, kInf);
  for (std::uint64_t i = 0; i < 64; ++i) m.set_f64(i, static_cast<double>(i));
  EXPECT_FALSE(m.is_dense());
  m.set_f64(0, -1.0);  // a node set again does not count twice
  EXPECT_FALSE(m.is_dense());
  EXPECT_EQ(m.sparse_size(), 64u);
  EXPECT_EQ(m.get(80), kInf);
  m.set_f64(99, 0.5);  // the 65th distinct node
  EXPECT_TRUE(m.is_dense());
  EXPECT_EQ(m.sparse_size(), 0u);
  EXPECT_EQ(m.get(0), -1.0);
  EXPECT_EQ(m.get(63), 63.0);
  EXPECT_EQ(m.get(99), 0.5);
  EXPECT_EQ(m.get(80), kInf);  // never set
  m.set_f64(80, 4.0);
  EXPECT_EQ(m.get(80), 4.0);
}

TEST(NodeStateMap, LargeGraphThresholdScalesWithN) {
  NodeStateMap<std::uint32_t> m(4096, ~std::uint32_t{0});
  for (std::uint32_t i = 0; i < 128; ++i) m.set_u32(i, i);
  EXPECT_FALSE(m.is_dense());
  m.set_u32(4095, 7);
  EXPECT_TRUE(m.is_dense());
  EXPECT_EQ(m.get(127), 127u);
  EXPECT_EQ(m.get(4095), 7u);
  EXPECT_EQ(m.get(200), ~std::uint32_t{0});
}

TEST(NodeStateMap, SmallGraphNeverMigrates) {
  NodeStateMap<bool> m(64, false);
  for (std::uint64_t i = 0; i < 64; ++i) m.set_byte(i, i % 2 == 0);
  EXPECT_FALSE(m.is_dense());
  EXPECT_TRUE(m.get(62));
  EXPECT_FALSE(m.get(63));
}

TEST(NodeStateMap, OptionalIndexReadsNoneWhenUnset) {
  NodeStateMap<std::optional<std::uint64_t>> m(200, std::nullopt);
  EXPECT_EQ(m.get(5), std::nullopt);
  for (std::uint64_t i = 0; i < 65; ++i) m.set_opt_index(i, i + 1000);
  ASSERT_TRUE(m.is_dense());
  EXPECT_EQ(m.get(64), std::optional<std::uint64_t>(1064));
  EXPECT_EQ(m.get(150), std::nullopt);
}

TEST(NodeStateMap, IndexPastTheGraphIsAnInternalFailure) {
  NodeStateMap<std::uint64_t> m(70, 0);
  for (std::uint64_t i = 0; i < 65; ++i) m.set_u64(i, i);
  ASSERT_TRUE(m.is_dense());
  EXPECT_THROW(m.set_u64(70, 1), qvx::Error);
  EXPECT_THROW((void)m.get(70), qvx::Error);
  // A bad sparse key is found when the map migrates.
  NodeStateMap<std::uint64_t> bad(70, 0);
  bad.set_u64(500, 1);
  for (std::uint64_t i = 0; i < 63; ++i) bad.set_u64(i, i);
  EXPECT_THROW(bad.set_u64(69, 1), qvx::Error);
}

}  // namespace
