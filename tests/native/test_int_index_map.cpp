/*
 * Holds an integer-keyed index map to the answers of std::unordered_map, over key sequences chosen
 * for their shape and order. Helpers build the sequences from fixed seeds, so a failing run can be
 * repeated. One checker then feeds each sequence to both maps, comparing lookups and size at every
 * insert and probing near every key at the end. A last test looks keys up in a map that has
 * reserved room but holds nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

#include "runtime/detail/flat_tables.hpp"

namespace {

using qvx::runtime::detail::IntIndexMap;

// Inserts every key with its insertion number as value (the first insertion of a key wins), checking
// each answer and the size against a plain map as it goes, then looks up every key inserted and a
// band of keys around them that may be absent.
void check_against_model(const std::vector<std::int64_t>& keys, std::size_t reserve) {
  IntIndexMap m;
  // Zero means no reserve call at all, so those cases start from a default-constructed map.
  if (reserve) m.reserve(reserve);
  std::unordered_map<std::int64_t, std::uint64_t> model;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::int64_t k = keys[i];
    m.prefetch(k);
    auto want = model.find(k);
    auto got = m.find(k);
    ASSERT_EQ(got.has_value(), want != model.end()) << "key " << k << " before insert " << i;
    if (got) { ASSERT_EQ(*got, want->second); }
    m.insert(k, i);
    // emplace leaves a present key alone, so the model keeps the first number too: for keys 7, 7
    // the second round offers 1 and both maps must still answer 0.
    model.emplace(k, i);
    ASSERT_EQ(m.size(), model.size());
    ASSERT_EQ(m.find(k), std::optional<std::uint64_t>(model.at(k)));
  }
  for (const std::int64_t k : keys) {
    for (std::int64_t d : {-2, -1, 0, 1, 2}) {
      // Skips neighbours that would overflow, which is undefined for signed integers. For the
      // minimum key and d = -1 the bound is minimum + 1, so the probe is skipped. The sign tests
      // come first because they keep the bound itself from overflowing.
      if ((d < 0 && k < std::numeric_limits<std::int64_t>::min() - d) ||
          (d > 0 && k > std::numeric_limits<std::int64_t>::max() - d))
        continue;
      const std::int64_t q = k + d;
      auto want = model.find(q);
      auto got = m.find(q);
      ASSERT_EQ(got.has_value(), want != model.end()) << "key " << q;
      if (got) { EXPECT_EQ(*got, want->second) << "key " << q; }
    }
  }
}

std::vector<std::int64_t> shuffled_range(std::int64_t n, unsigned seed) {
  std::vector<std::int64_t> v(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
  std::mt19937_64 rng(seed);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

std::vector<std::int64_t> with_repeats(std::vector<std::int64_t> v, unsigned seed) {
  std::mt19937_64 rng(seed);
  // The length is taken before the loop grows v, so the loop ends and draws only from the original
  // entries: 20000 keys become 40000.
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(v[rng() % n]);
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

std::vector<std::int64_t> mixed(unsigned seed) {
  // Dense numbers, large ones first met before the direct range covers them, negatives, the
  // extremes, and huge sparse keys, in one random order.
  std::vector<std::int64_t> v = shuffled_range(3000, seed);
  for (std::int64_t k : {std::int64_t{5000}, std::int64_t{20000}, std::int64_t{-1}, std::int64_t{-5000},
                         std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                         std::int64_t{1} << 40})
    v.push_back(k);
  std::mt19937_64 rng(seed);
  // Draws of 2^63 and above turn into negative keys, so both signs appear.
  for (int i = 0; i < 500; ++i) v.push_back(static_cast<std::int64_t>(rng()));
  std::shuffle(v.begin(), v.end(), rng);
  return with_repeats(v, seed + 1);
}

struct Case {
  const char* name;
  std::vector<std::int64_t> keys;
  std::size_t reserve;
};

TEST(IntIndexMap, AgreesWithAMapOnEveryKeyShape) {
  std::vector<std::int64_t> descending;
  // Runs from 40000 down to 1. The gaps of 3 make every neighbour probed at distance 1 or 2 an
  // absent key.
  for (std::int64_t k = 40000; k >= 0; k -= 3) descending.push_back(k);
  std::vector<std::int64_t> ascending;
  for (std::int64_t k = 0; k < 10000; ++k) ascending.push_back(k);
  std::vector<std::int64_t> strided;
  for (std::int64_t k = 0; k < 4000; ++k) strided.push_back(k * 997);
  const std::vector<Case> cases = {
      {"ascending dense", ascending, 0},
      {"shuffled dense", shuffled_range(20000, 2), 0},
      {"shuffled dense with repeats, reserved", with_repeats(shuffled_range(20000, 3), 4), 80000},
      {"descending sparse", descending, 0},
      {"strided beyond the direct range", strided, 0},
      {"mixed shapes", mixed(5), 0},
      {"mixed shapes, reserved", mixed(6), 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed ASSERT returns from the checker only, so later cases still run; the trace names the
    // case that failed.
    check_against_model(c.keys, c.reserve);
  }
}

TEST(IntIndexMap, EmptyMapFindsNothing) {
  IntIndexMap m;
  m.reserve(1000);
  for (std::int64_t k : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::max()})
    EXPECT_FALSE(m.find(k).has_value());
  EXPECT_EQ(m.size(), 0u);
}

}  // namespace
