// The flat ordered map of the edge stores against a plain vector model: random inserts and both
// removal modes, with a hash that spreads keys and with one that sends every key to one probe run
// (so backward-shift deletion and the position fix-ups are exercised on long runs).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classes/detail/flat_ordered_map.hpp"
#include "classes/detail/kept_blocks.hpp"

namespace {

using qvx_classes::detail::FlatOrderedMap;

struct OneRunHash {
  std::size_t operator()(int) const noexcept { return 42; }
};

template <class Hash>
void run_against_model(std::uint64_t seed, int keys, int steps) {
  FlatOrderedMap<int, std::string, Hash> m;
  std::vector<std::pair<int, std::string>> model;
  std::mt19937_64 rng(seed);
  auto find = [&](int k) {
    return std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == k; });
  };
  for (int step = 0; step < steps; ++step) {
    const int k = static_cast<int>(rng() % static_cast<std::uint64_t>(keys));
    const std::string val = std::to_string(step);
    switch (rng() % 5) {
      case 0:
      case 1: {
        auto [v, inserted] = m.try_emplace(k, val);
        auto it = find(k);
        ASSERT_EQ(inserted, it == model.end());
        if (inserted) model.emplace_back(k, val);
        ASSERT_EQ(*v, find(k)->second);
        break;
      }
      case 2: {
        auto old = m.insert(k, val);
        auto it = find(k);
        ASSERT_EQ(old.has_value(), it != model.end());
        if (it == model.end()) {
          model.emplace_back(k, val);
        } else {
          ASSERT_EQ(*old, it->second);
          it->second = val;
        }
        break;
      }
      case 3: {
        auto out = m.shift_remove(k);
        auto it = find(k);
        ASSERT_EQ(out.has_value(), it != model.end());
        if (it != model.end()) {
          ASSERT_EQ(*out, it->second);
          model.erase(it);
        }
        break;
      }
      default: {
        auto out = m.swap_remove(k);
        auto it = find(k);
        ASSERT_EQ(out.has_value(), it != model.end());
        if (it != model.end()) {
          ASSERT_EQ(*out, it->second);
          *it = std::move(model.back());
          model.pop_back();
        }
        break;
      }
    }
    ASSERT_EQ(m.size(), model.size());
  }
  std::size_t i = 0;
  for (const auto& [k, v] : m) {
    ASSERT_EQ(k, model[i].first);
    ASSERT_EQ(v, model[i].second);
    ++i;
  }
  for (int k = 0; k < keys; ++k) {
    auto it = find(k);
    ASSERT_EQ(m.contains(k), it != model.end()) << k;
    if (it == model.end()) {
      EXPECT_EQ(m.get(k), nullptr);
      EXPECT_FALSE(m.index_of(k));
    } else {
      EXPECT_EQ(*m.get(k), it->second);
      EXPECT_EQ(m.index_of(k), static_cast<std::size_t>(it - model.begin()));
    }
  }
}

TEST(FlatOrderedMap, MatchesModelWithSpreadHash) {
  for (std::uint64_t seed : {1u, 2u, 3u}) run_against_model<std::hash<int>>(seed, 300, 20000);
}

TEST(FlatOrderedMap, MatchesModelWhenAllKeysShareOneRun) {
  for (std::uint64_t seed : {4u, 5u}) run_against_model<OneRunHash>(seed, 60, 4000);
}

TEST(FlatOrderedMap, ReserveClearAndCopiesKeepLookupsRight) {
  FlatOrderedMap<int, int> m;
  m.reserve(1000);
  EXPECT_GE(m.capacity(), 1000u);
  for (int i = 0; i < 5000; ++i) m.try_emplace(i * 1024, i);  // keys alike in their low bits
  FlatOrderedMap<int, int> copy = m;
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_FALSE(m.contains(0));
  EXPECT_TRUE(m.try_emplace(7, 1).second);
  ASSERT_EQ(copy.size(), 5000u);
  for (int i = 0; i < 5000; i += 97) EXPECT_EQ(*copy.get(i * 1024), i);
  copy.prefetch(copy.hash_of(3 * 1024));  // a hint: no observable change
  EXPECT_EQ(copy.index_of(3 * 1024), 3u);
}

// A copy shares its source's entries (no block taken); a copy changed, then dropped, leaves its
// block, and the next copy changed is written into it (kept_blocks.hpp), with a copy's room, and
// holds its source whatever the dropped copy held, whether the source was indexed whole or holds
// entries appended past its index.
TEST(FlatOrderedMap, ACopyChangedTakesTheBlockOfADroppedCopyOfItsSize) {
  using qvx_classes::detail::drop_kept_blocks;
  using qvx_classes::detail::kept_blocks_held;
  std::mt19937_64 rng(1451);
  for (int round = 0; round < 6; ++round) {
    drop_kept_blocks();
    FlatOrderedMap<std::uint64_t, std::uint64_t> m;
    const std::size_t n = 5000 + rng() % 5000;  // 16-byte entries: past the kept minimum
    for (std::size_t i = 0; i < n; ++i) {
      if (round % 2 == 1 && i >= n / 2) {
        m.append_new(rng() << 1 | 1);  // odd keys from here: distinct from the even ones above
      } else {
        m.try_emplace(rng() << 1, 0);
      }
      m.value_at_position(m.size() - 1) = rng();
    }
    using Entries = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    const Entries want(std::as_const(m).begin(), std::as_const(m).end());
    const void* block = nullptr;
    {
      FlatOrderedMap<std::uint64_t, std::uint64_t> first(m);
      EXPECT_TRUE(first.shares_entries_with(m)) << round;
      EXPECT_EQ(kept_blocks_held().second, 0u) << round;
      for (auto& [k, v] : first) v = ~v;  // the dropped block holds other values than the source's
      EXPECT_FALSE(first.shares_entries_with(m)) << round;
      block = &*std::as_const(first).begin();
    }
    const std::size_t held = kept_blocks_held().second;
    FlatOrderedMap<std::uint64_t, std::uint64_t> again(m);
    EXPECT_EQ(kept_blocks_held().second, held) << round;
    const std::size_t last = want.size() - 1;
    again.value_at_position(last) = want[last].second;  // a change that leaves the same entries
    EXPECT_EQ(kept_blocks_held().second + 1, held) << round;
    EXPECT_EQ(static_cast<const void*>(&*std::as_const(again).begin()), block) << round;
    EXPECT_EQ(again.capacity(), m.size()) << round;
    ASSERT_EQ(Entries(std::as_const(again).begin(), std::as_const(again).end()), want) << round;
    ASSERT_EQ(Entries(std::as_const(m).begin(), std::as_const(m).end()), want) << round;
    for (std::size_t i = 0; i < want.size(); i += 7) ASSERT_EQ(again.index_of(want[i].first), i) << round;
  }
  drop_kept_blocks();
}

}  // namespace
