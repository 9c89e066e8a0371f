// FlatOrderedMap::append_new_walk against append_new one key at a time: the same entries in the
// same order after entries already there, found by the first lookup, with the room for the run
// taken once; a walk that emits another count than it gives is a broken invariant.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "classes/detail/flat_ordered_map.hpp"
#include "runtime/error.hpp"

namespace {

using Map = qvx_classes::detail::FlatOrderedMap<std::uint64_t, int>;

TEST(FlatOrderedMapWalk, WalkRunsAreAppendsOneByOne) {
  std::mt19937_64 rng(147);
  for (const std::size_t n : {0u, 1u, 2u, 9u, 4096u, 70000u}) {
    for (const bool lookup_first : {false, true}) {
      std::vector<std::uint64_t> keys;
      std::set<std::uint64_t> seen{999999};
      while (keys.size() < n)
        if (const std::uint64_t k = rng() % (8 * n + 1); seen.insert(k).second) keys.push_back(k);
      Map walk, one;
      for (Map* m : {&walk, &one}) {
        m->try_emplace(999999, 5);  // indexed before the run
        m->append_new(123456789);   // appended before the run, not yet indexed
      }
      if (lookup_first) ASSERT_TRUE(walk.contains(123456789));
      walk.append_new_walk(n, [&](auto&& emit) {
        for (const std::uint64_t k : keys) emit(k);
      });
      for (const std::uint64_t k : keys) one.append_new(k);
      ASSERT_EQ(walk.size(), one.size());
      EXPECT_GE(walk.capacity(), n + 2);
      EXPECT_EQ(walk.fully_indexed(), n == 0 && lookup_first);  // the run waits for its first lookup
      for (std::size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(walk.at_position(i).first, one.at_position(i).first);
        EXPECT_EQ(walk.at_position(i).second, one.at_position(i).second);
      }
      for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(walk.index_of(keys[i]), std::optional<std::size_t>(i + 2));
      EXPECT_EQ(walk.index_of(123456789), std::optional<std::size_t>(1));
      EXPECT_EQ(*walk.get(999999), 5);
      EXPECT_FALSE(walk.contains(8 * n + 2));
      EXPECT_TRUE(walk.fully_indexed());
    }
  }
}

TEST(FlatOrderedMapWalk, TheRoomIsTakenOnceForTheRun) {
  Map m;
  m.append_new(1);
  const std::size_t n = 10000;
  const std::uint64_t* seen_data = nullptr;
  bool moved = false;
  m.append_new_walk(n, [&](auto&& emit) {
    for (std::uint64_t k = 2; k < n + 2; ++k) {
      emit(k);
      const auto* at = &m.at_position(0).first;
      if (seen_data != nullptr && at != seen_data) moved = true;
      seen_data = at;
    }
  });
  EXPECT_FALSE(moved) << "the entries were reallocated during the run";
  EXPECT_EQ(m.size(), n + 1);
}

TEST(FlatOrderedMapWalk, AnotherCountThanGivenIsAnInternalFailure) {
  for (const std::size_t emitted : {3u, 5u}) {
    Map m;
    try {
      m.append_new_walk(4, [&](auto&& emit) {
        for (std::uint64_t k = 0; k < emitted; ++k) emit(k);
      });
      ADD_FAILURE() << "no failure for " << emitted << " keys";
    } catch (const qvx::Error& e) {
      EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
    }
    EXPECT_EQ(m.size(), emitted);  // the entries emitted stay, as the comment says
  }
}

}  // namespace
