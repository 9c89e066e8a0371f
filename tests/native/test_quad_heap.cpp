// The four-way heap of the weighted searches against the binary heap it stands in for: on random
// runs of pushes and pops (many equal distances, +inf among them, the counters unique as the
// searches make them) both must pop the same entries in the same order and hold as many.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/shortest_paths/quad_heap.hpp"

namespace {

using qvx::algo::BasicDistanceHeap;
using qvx::algo::QuadDistanceHeap;
using qvx::algo::WeightedHeapEntry;

struct HeapCase {
  const char* what;
  unsigned seed;
  int steps;
  int distinct;     // distances drawn from this many values (few: many ties)
  int push_percent; // the rest of the steps pop
  bool with_inf;
};

const HeapCase kCases[] = {
    {"few distances, many ties", 1, 4000, 3, 60, false},
    {"many distances", 2, 6000, 100000, 55, false},
    {"+inf among them", 3, 3000, 5, 65, true},
    {"grows then drains", 4, 8000, 50, 80, false},
    {"push and pop in turn", 5, 2000, 10, 50, true},
};

TEST(QuadDistanceHeap, PopsWhatTheBinaryHeapPops) {
  for (const HeapCase& c : kCases) {
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<int> pct(0, 99), value(0, c.distinct - 1);
    BasicDistanceHeap<WeightedHeapEntry> binary;
    QuadDistanceHeap<WeightedHeapEntry> quad;
    std::uint64_t counter = 0;
    std::size_t popped = 0;
    auto pop_both = [&] {
      const auto a = binary.pop();
      const auto b = quad.pop();
      ASSERT_EQ(a.has_value(), b.has_value()) << c.what;
      if (!a) return;
      ++popped;
      EXPECT_EQ(a->distance, b->distance) << c.what << " pop " << popped;
      EXPECT_EQ(a->counter, b->counter) << c.what << " pop " << popped;
      EXPECT_EQ(a->node, b->node) << c.what << " pop " << popped;
      if (!quad.empty()) {
        EXPECT_EQ(quad.entries()[0].counter, binary.entries()[0].counter) << c.what;
      }
    };
    for (int step = 0; step < c.steps; ++step) {
      if (pct(rng) < c.push_percent) {
        double d = value(rng) * 0.5;
        if (c.with_inf && pct(rng) < 10) d = std::numeric_limits<double>::infinity();
        const WeightedHeapEntry e{d, ++counter, static_cast<std::uint32_t>(rng() % 1000)};
        binary.push(e);
        quad.push(e);
      } else {
        pop_both();
      }
      ASSERT_EQ(binary.size(), quad.size()) << c.what;
      if (::testing::Test::HasFailure()) return;
    }
    while (!binary.empty()) pop_both();
    EXPECT_TRUE(quad.empty()) << c.what;
    EXPECT_GT(popped, static_cast<std::size_t>(c.steps / 4)) << c.what;
  }
}

}  // namespace
