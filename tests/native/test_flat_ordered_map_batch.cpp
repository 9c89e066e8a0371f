// The banded batch insert of the flat ordered map against inserting key by key: same entries in
// the same order, the same position for every key of the batch, and an index that keeps finding,
// removing and moving entries afterwards. Cases cover batches without repeats, with a few and with
// many (the three numbering paths), batches over stored entries, and hashes that pile keys into
// long probe runs across band edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classes/detail/flat_ordered_map.hpp"

namespace {

using qvx_classes::detail::FlatOrderedMap;

// Few distinct hashes: probe runs hundreds of buckets long, crossing band edges and the table end.
struct CrowdedHash {
  std::size_t operator()(std::uint64_t k) const noexcept { return k % 509; }
};

struct BatchCase {
  const char* name;
  std::size_t stored;     // entries put in key by key first
  std::size_t count;      // batch size
  std::uint64_t range;    // keys drawn from [0, range): small ranges repeat keys
  bool distinct;          // batch keys drawn without repeats
};

template <class Hash>
void check_case(const BatchCase& c, std::uint64_t seed) {
  SCOPED_TRACE(c.name);
  std::mt19937_64 rng(seed);
  FlatOrderedMap<std::uint64_t, std::string, Hash> batched, looped;
  for (std::size_t i = 0; i < c.stored; ++i) {
    const std::uint64_t k = rng() % c.range;
    batched.try_emplace(k, "old" + std::to_string(i));
    looped.try_emplace(k, "old" + std::to_string(i));
  }
  std::vector<std::uint64_t> keys;
  if (c.distinct) {
    for (std::uint64_t k = 0; keys.size() < c.count; ++k)
      if (!looped.contains(k + c.range)) keys.push_back(k + c.range);
    std::shuffle(keys.begin(), keys.end(), rng);
  } else {
    for (std::size_t i = 0; i < c.count; ++i) keys.push_back(rng() % c.range);
  }
  std::vector<std::uint32_t> at(keys.size());
  batched.emplace_batch(keys.size(), [&](std::size_t i) { return keys[i]; }, at.data());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    looped.try_emplace(keys[i]);
    ASSERT_EQ(at[i], *looped.index_of(keys[i])) << "item " << i;
  }
  ASSERT_EQ(batched.size(), looped.size());
  for (std::size_t p = 0; p < looped.size(); ++p) {
    ASSERT_EQ(batched.at_position(p).first, looped.at_position(p).first);
    ASSERT_EQ(batched.at_position(p).second, looped.at_position(p).second);
    ASSERT_EQ(batched.index_of(looped.at_position(p).first), p);
  }
  EXPECT_FALSE(batched.contains(~std::uint64_t{0}));  // never drawn
  // The buckets carry the right hashes and positions: removals and their fix-ups agree too.
  for (int step = 0; step < 300 && !looped.empty(); ++step) {
    const std::uint64_t k = looped.at_position(rng() % looped.size()).first;
    if (step % 3 == 0)
      ASSERT_EQ(batched.shift_remove(k).has_value(), looped.shift_remove(k).has_value());
    else
      ASSERT_EQ(batched.swap_erase(k), looped.swap_erase(k));
  }
  ASSERT_EQ(batched.size(), looped.size());
  for (std::size_t p = 0; p < looped.size(); ++p) {
    ASSERT_EQ(batched.at_position(p).first, looped.at_position(p).first);
    ASSERT_EQ(batched.index_of(looped.at_position(p).first), p);
  }
}

const BatchCase kCases[] = {
    {"empty map, distinct keys", 0, 90'000, 1, true},
    {"empty map, a few repeats", 0, 90'000, 40'000'000, false},
    {"empty map, many repeats", 0, 90'000, 30'000, false},
    {"stored entries, distinct new keys", 30'000, 60'000, 10, true},
    {"stored entries met again, few", 40'000, 60'000, 6'000'000, false},
    {"stored entries met again, many", 20'000, 60'000, 50'000, false},
    {"small table (one band)", 3, 500, 400, false},
    {"one key", 0, 1, 5, false},
};

TEST(FlatOrderedMapBatch, MatchesKeyByKey) {
  std::uint64_t seed = 1;
  for (const BatchCase& c : kCases) check_case<std::hash<std::uint64_t>>(c, seed++);
}

TEST(FlatOrderedMapBatch, MatchesKeyByKeyInCrowdedProbeRuns) {
  const BatchCase crowded[] = {
      {"crowded, distinct", 0, 40'000, 1, true},
      {"crowded, repeats over stored", 5'000, 40'000, 60'000, false},
  };
  std::uint64_t seed = 100;
  for (const BatchCase& c : crowded) check_case<CrowdedHash>(c, seed++);
}

TEST(FlatOrderedMapBatch, EmptyBatchChangesNothing) {
  FlatOrderedMap<std::uint64_t, std::string> m;
  m.try_emplace(3, "x");
  m.emplace_batch(0, [](std::size_t) { return std::uint64_t{0}; }, nullptr);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(*m.get(3), "x");
}

}  // namespace
