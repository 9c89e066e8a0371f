#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "classes/detail/fresh_pairs_distinct.hpp"

namespace {

using qvx_classes::detail::first_items_repeat_a_pair;
using qvx_classes::detail::repeat_look_items;
using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The answer by a set over the items the look reads.
bool brute_repeat(const Pairs& pairs, bool directed) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  const std::size_t look = repeat_look_items(pairs.size());
  for (std::size_t i = 0; i < look; ++i) {
    auto [a, b] = pairs[i];
    if (!directed && b < a) std::swap(a, b);
    if (!seen.insert({a, b}).second) return true;
  }
  return false;
}

bool looked(const Pairs& pairs, bool directed) {
  return first_items_repeat_a_pair(pairs.size(), [&](std::size_t i) { return pairs[i]; }, directed);
}

TEST(FreshPairsRepeatLook, SeededBatchesAgreeWithASetOverTheFirstItems) {
  int repeats_seen = 0;
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rnd(seed);
    const std::size_t m = 900 + rnd() % 3000;
    // Few nodes make chance repeats; many make batches without any; slots near 2^32 check the key.
    const std::uint64_t n = seed % 3 == 0 ? 40 + rnd() % 40 : seed % 3 == 1 ? 1'000'000 : 0xfffffffeULL;
    Pairs pairs(m);
    for (auto& p : pairs) p = {rnd() % n, rnd() % n};
    if (seed % 5 == 0 && m > 2) {  // one pair again, maybe turned round
      const std::size_t i = rnd() % (m / 2);
      const auto [a, b] = pairs[i];
      pairs[i + 1 + rnd() % (m - i - 1)] = seed % 2 ? std::pair{b, a} : std::pair{a, b};
    }
    for (bool directed : {false, true}) {
      const bool want = brute_repeat(pairs, directed);
      EXPECT_EQ(looked(pairs, directed), want) << seed << " " << directed;
      repeats_seen += want;
    }
  }
  EXPECT_GT(repeats_seen, 100);  // the table holds both answers
}

TEST(FreshPairsRepeatLook, OrientationSelfLoopsAndWhereTheLookStops) {
  const std::size_t m = 4096;
  const std::size_t look = repeat_look_items(m);
  ASSERT_GT(look, 2u);
  ASSERT_LT(look, m);
  // Distinct pairs (i, i + 1) with one pair or self-loop given again at `at`.
  auto batch = [&](std::pair<std::uint64_t, std::uint64_t> again, std::size_t at) {
    Pairs p;
    for (std::size_t i = 0; i < m; ++i) p.emplace_back(i, i + 1);
    p[0] = {7, 7};
    p[at] = again;
    return p;
  };
  const Pairs turned = batch({6, 5}, 40);
  EXPECT_TRUE(looked(turned, false));   // the same undirected edge
  EXPECT_FALSE(looked(turned, true));   // another arc
  EXPECT_TRUE(looked(batch({5, 6}, 40), true));
  EXPECT_TRUE(looked(batch({7, 7}, look - 1), true));  // the last item read
  EXPECT_FALSE(looked(batch({7, 7}, look), true));     // past the look: the scan after carving finds it
  // Small batches are not looked at.
  Pairs small(qvx_classes::detail::kRepeatLookMinItems - 1, {1, 2});
  EXPECT_FALSE(looked(small, true));
  EXPECT_EQ(repeat_look_items(qvx_classes::detail::kRepeatLookMinItems), qvx_classes::detail::kRepeatLookMinItems);
}

}  // namespace
