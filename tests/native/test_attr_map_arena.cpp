#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/attr_map.hpp"

namespace {

using qvx::runtime::AttrBodyArena;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

std::vector<std::pair<std::string, std::int64_t>> entries_of(const AttrMap& m) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& e : m) out.emplace_back(std::string(e.key()), e.value().as_int());
  return out;
}

// Fills `m` (made with reserve_in when `arena` is given) with n numbered entries.
void fill(AttrMap& m, AttrBodyArena* arena, int n, int base) {
  if (arena != nullptr) m.reserve_in(*arena, static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) m.insert("k" + std::to_string(i), CgseValue::from_int(base + i));
}

// The same random run of edits on maps carved from an arena (over several blocks) and on heap maps:
// every map reads the same after each step, whatever order the maps, their copies and the arena go.
TEST(AttrMapArena, CarvedMapsBehaveAsHeapMapsThroughEveryEdit) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    std::mt19937 rnd(seed);
    const int count = 1500 + static_cast<int>(rnd() % 2000);  // more than one block of bodies
    auto arena = std::make_unique<AttrBodyArena>();
    std::vector<AttrMap> carved(count), heap(count), copies;
    for (int i = 0; i < count; ++i) {
      const int n = 1 + static_cast<int>(rnd() % 17);  // 16 and 17 are past what an arena holds
      fill(carved[i], arena.get(), n, i);
      fill(heap[i], nullptr, n, i);
    }
    if (seed % 2 == 0) arena.reset();  // the arena may go before or after its bodies
    for (int step = 0; step < 4 * count; ++step) {
      const int i = static_cast<int>(rnd() % count);
      const std::string key = "k" + std::to_string(rnd() % 20);
      switch (rnd() % 9) {
        case 0:
          carved[i].insert(key, CgseValue::from_int(step));
          heap[i].insert(key, CgseValue::from_int(step));
          break;
        case 1:
          carved[i].shift_remove(key);
          heap[i].shift_remove(key);
          break;
        case 2:
          carved[i].clear();
          heap[i].clear();
          break;
        case 3:
          copies.push_back(carved[i]);  // shares the carved body
          break;
        case 4:
          carved[i] = AttrMap();
          heap[i] = AttrMap();
          break;
        case 5: {
          AttrMap more;
          fill(more, nullptr, 3, step);
          AttrMap more2 = more;
          carved[i].extend(std::move(more));
          heap[i].extend(std::move(more2));
          break;
        }
        case 6: {
          // The carved body handed to another map whole.
          const int j = static_cast<int>(rnd() % count);
          AttrMap a = std::move(carved[i]), b = std::move(heap[i]);
          carved[j].extend(std::move(a));
          heap[j].extend(std::move(b));
          break;
        }
        case 7:
          if (CgseValue* v = carved[i].get_mut(key)) *v = CgseValue::from_int(-step);
          if (CgseValue* v = heap[i].get_mut(key)) *v = CgseValue::from_int(-step);
          break;
        default:
          if (!copies.empty()) copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(rnd() % copies.size()));
      }
      ASSERT_EQ(entries_of(carved[i]), entries_of(heap[i])) << seed << " " << step;
      ASSERT_EQ(carved[i].has_index(), heap[i].has_index()) << seed << " " << step;
    }
    for (int i = 0; i < count; ++i) ASSERT_EQ(entries_of(carved[i]), entries_of(heap[i])) << seed << " " << i;
    std::shuffle(carved.begin(), carved.end(), rnd);
    carved.clear();  // the copies keep the bodies they share
    for (const AttrMap& c : copies) {
      for (const auto& e : c) ASSERT_EQ(e.key().substr(0, 1), "k");
    }
  }
}

// Maps given their distinct entries at once (from an arena or the heap, over the index threshold,
// texts inline and on the heap, into a map that held a body or shared one) read as the same
// entries inserted one by one, and go through edits alike.
TEST(AttrMapArena, DistinctEntriesAtOnceReadAsInsertedOneByOne) {
  using qvx::runtime::detail::CompactText;
  std::mt19937 rnd(11);
  auto arena = std::make_unique<AttrBodyArena>();
  std::vector<AttrMap> given, inserted;
  for (int round = 0; round < 3000; ++round) {
    const std::size_t n = rnd() % 20;
    std::vector<CompactText> keys;
    std::vector<CgseValue> values, again;
    for (std::size_t i = 0; i < n; ++i) {
      // Distinct keys, some past the inline room of a text; values of every kind.
      const std::string key = (rnd() % 3 == 0 ? "a key longer than the inline room " : "k") + std::to_string(i);
      keys.emplace_back(key);
      switch (rnd() % 4) {
        case 0: values.push_back(CgseValue::from_float(rnd() / 7.0)); break;
        case 1: values.push_back(CgseValue::from_int(static_cast<std::int64_t>(rnd()))); break;
        case 2: values.push_back(CgseValue::from_bool(rnd() % 2 == 0)); break;
        default: values.push_back(CgseValue::from_string(std::string(rnd() % 40, 'v')));
      }
    }
    again = values;
    AttrMap g, h;
    if (rnd() % 4 == 0) g.insert("old", CgseValue::from_int(1));  // a body held before is let go
    AttrMap sharer = g;
    const std::size_t held = g.size();
    g.assign_distinct(keys.data(), values.data(), n, rnd() % 2 == 0 ? arena.get() : nullptr);
    for (std::size_t i = 0; i < n; ++i) h.insert(keys[i].view(), std::move(again[i]));
    ASSERT_EQ(g.size(), n);
    ASSERT_EQ(g.has_index(), h.has_index()) << n;
    ASSERT_TRUE(g == h || n == 0) << round;
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(g.entry(i).key(), h.entry(i).key());
      ASSERT_TRUE(g.entry(i).value() == h.entry(i).value()) << round << " " << i;
      ASSERT_TRUE(g.get(keys[i].view()) != nullptr);
    }
    ASSERT_EQ(sharer.size(), held);  // the earlier holder keeps its own entry
    if (held != 0) ASSERT_TRUE(sharer.get("old") != nullptr && g.get("old") == nullptr);
    given.push_back(std::move(g));
    inserted.push_back(std::move(h));
    if (round == 1500) arena.reset();  // bodies outlive their arena
  }
  for (std::size_t i = 0; i < given.size(); ++i) {
    const std::string key = "k" + std::to_string(rnd() % 20);
    given[i].insert(key, CgseValue::from_int(-1));
    inserted[i].insert(key, CgseValue::from_int(-1));
    given[i].shift_remove("k0");
    inserted[i].shift_remove("k0");
    ASSERT_EQ(given[i].size(), inserted[i].size());
    for (std::size_t j = 0; j < given[i].size(); ++j) ASSERT_EQ(given[i].entry(j).key(), inserted[i].entry(j).key());
    ASSERT_EQ(given[i].has_index(), inserted[i].has_index());
  }
}

TEST(AttrMapArena, ReserveOnlyForSmallEmptyMaps) {
  AttrBodyArena arena;
  AttrMap small, big, held;
  small.reserve_in(arena, 2);
  EXPECT_TRUE(small.empty());
  small.insert("a", CgseValue::from_int(0));
  ASSERT_FALSE(small.insert("a", CgseValue::from_int(1)) == std::nullopt);  // found, not appended
  ASSERT_EQ(small.size(), 1u);
  small.insert("b", CgseValue::from_int(2));
  small.insert("c", CgseValue::from_int(3));  // past its room: moves to the heap
  EXPECT_EQ(entries_of(small), (std::vector<std::pair<std::string, std::int64_t>>{{"a", 1}, {"b", 2}, {"c", 3}}));
  big.reserve_in(arena, AttrMap::kIndexThreshold);
  for (int i = 0; i < 16; ++i) big.insert("k" + std::to_string(i), CgseValue::from_int(i));
  EXPECT_TRUE(big.has_index());
  held.insert("x", CgseValue::from_int(9));
  held.reserve_in(arena, 3);  // a map holding a body keeps it
  EXPECT_EQ(entries_of(held), (std::vector<std::pair<std::string, std::int64_t>>{{"x", 9}}));
}

// Bodies of one block freed from several threads at once (copies of a store dropped in parallel).
TEST(AttrMapArena, BodiesOfOneBlockFreedFromManyThreads) {
  for (int round = 0; round < 20; ++round) {
    std::vector<AttrMap> maps(4000);
    {
      AttrBodyArena arena;
      for (std::size_t i = 0; i < maps.size(); ++i) fill(maps[i], &arena, 1, static_cast<int>(i));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&maps, t] {
        for (std::size_t i = static_cast<std::size_t>(t); i < maps.size(); i += 4) maps[i] = AttrMap();
      });
    for (auto& th : threads) th.join();
    for (const AttrMap& m : maps) ASSERT_TRUE(m.empty());
  }
}

}  // namespace
