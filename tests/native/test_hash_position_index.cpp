// The bucket index of the flat tables and its copies, which share one bucket block until either
// side changes it: seeded runs of every change (single and batch inserts, swap and shift removals,
// moves, clears, growth) made on an index and its copies in random turns, each index checked after
// every step against the positions its own keys say, so a change never shows on the other side and
// either side may be dropped or moved over while the other lives on; copies made and dropped from
// many threads at once leave the source's index as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/detail/hash_position_index.hpp"

namespace {

using qvx::runtime::detail::HashPositionIndex;
using qvx::runtime::detail::mix_hash;

// Keys by position (the owner of the index) with the index over them; keys are drawn from a small
// range so that inserts meet present keys and removals meet absent ones.
struct Table {
  std::vector<std::uint64_t> keys;
  HashPositionIndex index;

  static std::uint64_t hash(std::uint64_t k) { return mix_hash(k * 0x9E3779B97F4A7C15ULL); }
  std::optional<std::uint64_t> find(std::uint64_t k) const {
    return index.find(hash(k), keys.size(), [&](std::uint64_t pos) { return keys[pos] == k; });
  }
  void insert(std::uint64_t k) {
    auto [pos, inserted] = index.find_or_insert(hash(k), keys.size(), keys.size(), [&](std::uint64_t p) { return keys[p] == k; });
    if (inserted) {
      ASSERT_EQ(pos, keys.size());
      keys.push_back(k);
    }
  }
  void swap_remove(std::uint64_t k) {
    auto p = find(k);
    if (!p) return;
    index.erase(hash(k), *p);
    const std::uint64_t last = keys.size() - 1;
    if (*p != last) {
      index.move(hash(keys[last]), last, *p);
      keys[*p] = keys[last];
    }
    keys.pop_back();
  }
  void shift_remove(std::uint64_t k) {
    auto p = find(k);
    if (!p) return;
    index.erase(hash(k), *p);
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(*p));
    index.close_gap(*p);
  }
  // A batch with repeats, numbered as insert_batch says.
  void insert_batch(const std::vector<std::uint64_t>& batch) {
    const std::size_t stored = keys.size();
    std::vector<std::uint32_t> out(batch.size());
    index.insert_batch([&](std::size_t i) { return hash(batch[i]); }, batch.size(), stored,
                       [&](std::uint64_t label, std::size_t i) {
                         return (label < stored ? keys[label] : batch[label - stored]) == batch[i];
                       },
                       out.data());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (out[i] == keys.size()) keys.push_back(batch[i]);
      ASSERT_LT(out[i], keys.size());
      ASSERT_EQ(keys[out[i]], batch[i]);
    }
  }
  // Keys absent from the table and distinct, appended then placed.
  void place_new(std::vector<std::uint64_t> fresh) {
    std::sort(fresh.begin(), fresh.end());
    fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
    fresh.erase(std::remove_if(fresh.begin(), fresh.end(), [&](std::uint64_t k) { return find(k).has_value(); }), fresh.end());
    const std::size_t stored = keys.size();
    keys.insert(keys.end(), fresh.begin(), fresh.end());
    ASSERT_TRUE(index.place_new_batch([&](std::size_t i) { return hash(keys[stored + i]); }, fresh.size(), stored,
                                      [&](std::uint64_t a, std::uint64_t b) { return keys[a] == keys[b]; }));
  }
  void clear() {
    keys.clear();
    index.clear();
  }
};

// Every key at its position, and keys of the range that the table lacks not found.
void expect_consistent(const Table& t, std::uint64_t range, const char* side, std::uint64_t seed, int step) {
  std::vector<bool> present(range, false);
  for (std::uint64_t pos = 0; pos < t.keys.size(); ++pos) {
    present[t.keys[pos]] = true;
    ASSERT_EQ(t.find(t.keys[pos]), std::optional<std::uint64_t>(pos)) << side << " seed " << seed << " step " << step;
  }
  for (std::uint64_t k = 0; k < range; ++k)
    if (!present[k]) {
      ASSERT_FALSE(t.find(k).has_value()) << side << " seed " << seed << " step " << step << " key " << k;
    }
}

TEST(HashPositionIndex, CopiesChangedInTurnEachKeepTheirOwnPositions) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed);
    const std::uint64_t range = 8 + rng() % (seed % 10 == 0 ? 4000 : 200);
    std::vector<Table> tables(1);
    for (std::uint64_t i = 0; i < range / 2; ++i) tables[0].insert(rng() % range);
    for (int step = 0; step < 60; ++step) {
      Table& t = tables[rng() % tables.size()];
      switch (rng() % 10) {
        case 0:
          if (tables.size() < 5) tables.push_back(t);  // a copy: the block shared
          break;
        case 1:
          if (tables.size() > 1) tables.erase(tables.begin() + static_cast<std::ptrdiff_t>(rng() % tables.size()));
          break;
        case 2:
          t = tables[rng() % tables.size()];  // copied over, itself included
          break;
        case 3: {
          Table moved(std::move(tables[rng() % tables.size()]));
          t = std::move(moved);
          break;
        }
        case 4: {
          std::vector<std::uint64_t> batch(rng() % 40);
          for (auto& k : batch) k = rng() % range;
          t.insert_batch(batch);
          break;
        }
        case 5: {
          std::vector<std::uint64_t> fresh(rng() % 40);
          for (auto& k : fresh) k = rng() % range;
          t.place_new(fresh);
          break;
        }
        case 6:
          t.shift_remove(rng() % range);
          break;
        case 7:
          if (rng() % 4 == 0) {
            t.clear();
          } else {
            t.index.grow_for(t.keys.size() + rng() % 300);
          }
          break;
        default:
          for (int k = 0; k < 8; ++k) (rng() % 2 ? t.insert(rng() % range) : t.swap_remove(rng() % range));
      }
      for (std::size_t i = 0; i < tables.size(); ++i) expect_consistent(tables[i], range, i == 0 ? "first" : "copy", seed, step);
    }
  }
}

TEST(HashPositionIndex, ACopySharesTheBlockUntilEitherSideChanges) {
  Table a;
  for (std::uint64_t k = 0; k < 100; ++k) a.insert(k * 7);
  // Each change made on one side of a fresh copy leaves the other side's block and positions alone.
  const std::vector<void (*)(Table&)> changes = {
      [](Table& t) { t.insert(1); },
      [](Table& t) { t.swap_remove(14); },
      [](Table& t) { t.shift_remove(21); },
      [](Table& t) { t.insert_batch({2, 3, 7}); },
      [](Table& t) { t.place_new({4, 5}); },
      [](Table& t) { t.index.move(Table::hash(t.keys.back()), t.keys.size() - 1, t.keys.size() - 1); },
      [](Table& t) { t.index.close_gap(t.keys.size()); },
      [](Table& t) { t.clear(); },
  };
  for (std::size_t c = 0; c < changes.size(); ++c) {
    for (bool change_copy : {false, true}) {
      Table src = a;
      Table copy = src;
      ASSERT_TRUE(copy.index.shares_block_with(src.index)) << c;
      const std::vector<std::uint64_t> before = src.keys;
      changes[c](change_copy ? copy : src);
      EXPECT_FALSE(copy.index.shares_block_with(src.index)) << "change " << c;
      const Table& kept = change_copy ? src : copy;
      EXPECT_EQ(kept.keys, before);
      expect_consistent(kept, 800, "kept", c, 0);
      expect_consistent(change_copy ? copy : src, 800, "changed", c, 0);
    }
  }
  // Growth within the room it has changes nothing, and keeps the block shared.
  Table copy = a;
  copy.index.grow_for(a.keys.size());
  EXPECT_TRUE(copy.index.shares_block_with(a.index));
}

// A batch numbers its keys as inserting them one by one would: the same position for every key
// (stored entries, earlier keys of the batch, new entries in the order of their first keys) and
// the same table afterwards. Batches from all new to mostly repeats, after a stored prefix or none,
// some large enough to be placed band by band.
TEST(HashPositionIndex, BatchNumbersKeysAsOneByOneInserts) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed);
    const bool large = seed % 25 == 0;
    const std::size_t count = large ? 20000 + rng() % 60000 : 1 + rng() % 300;
    // Repeats: none (distinct keys), a few (a wide range), or many (a range below the count).
    const int kind = static_cast<int>(seed % 3);
    const std::uint64_t range = kind == 0 ? ~std::uint64_t{0} : kind == 1 ? count * 64 : 1 + count / 3;
    Table one, batch;
    const std::size_t stored = rng() % 3 == 0 ? 0 : rng() % (count + 1);
    for (std::size_t i = 0; i < stored; ++i) {
      const std::uint64_t k = kind == 0 ? 2 * i + 1 : rng() % range;
      one.insert(k);
      batch.insert(k);
    }
    std::vector<std::uint64_t> keys(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = kind == 0 ? 2 * i : rng() % range;
    std::vector<std::uint32_t> out(count);
    const std::size_t before = batch.keys.size();
    batch.index.insert_batch([&](std::size_t i) { return Table::hash(keys[i]); }, count, before,
                             [&](std::uint64_t label, std::size_t i) {
                               return (label < before ? batch.keys[label] : keys[label - before]) == keys[i];
                             },
                             out.data());
    for (std::size_t i = 0; i < count; ++i) {
      if (out[i] == batch.keys.size()) batch.keys.push_back(keys[i]);
      auto [pos, inserted] = one.index.find_or_insert(Table::hash(keys[i]), one.keys.size(), one.keys.size(),
                                                      [&](std::uint64_t p) { return one.keys[p] == keys[i]; });
      if (inserted) one.keys.push_back(keys[i]);
      ASSERT_EQ(out[i], pos) << "seed " << seed << " item " << i;
    }
    ASSERT_EQ(batch.keys, one.keys) << "seed " << seed;
    for (std::size_t pos = 0; pos < batch.keys.size(); ++pos)
      ASSERT_EQ(batch.find(batch.keys[pos]), std::optional<std::uint64_t>(pos)) << "seed " << seed;
  }
}

TEST(HashPositionIndex, CopiesMadeAndDroppedFromManyThreadsLeaveTheSource) {
  Table src;
  for (std::uint64_t k = 0; k < 5000; ++k) src.insert(k * 3);
  std::vector<std::thread> threads;
  for (int w = 0; w < 6; ++w) {
    threads.emplace_back([&src, w] {
      std::vector<Table> held;
      for (int i = 0; i < 300; ++i) {
        held.push_back(src);
        if (i % 3 == 0) held[held.size() / 2].insert(1 + 3 * static_cast<std::uint64_t>(w));  // a copy of its own
        if (held.size() > 8) held.erase(held.begin());
      }
    });
  }
  for (auto& t : threads) t.join();
  expect_consistent(src, 15000, "source", 0, 0);
  // The source is again its block's one holder: a change needs no copy and keeps every position.
  src.insert(1);
  expect_consistent(src, 15000, "source", 0, 1);
}

}  // namespace
