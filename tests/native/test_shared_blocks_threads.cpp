// Edge stores of keyed cells shared between a graph and its copies, written and dropped from
// several threads at once: each thread holds its own map alone (as a graph borrowed exclusively
// does), every map shares one block of entries with the others, and the cells in it share their
// maps of keyed edges. Writes on one map never show in another, readers of the untouched source
// see it whole throughout, and every map and cell is let go once.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "classes/detail/flat_ordered_map.hpp"
#include "classes/multigraph_keys.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx_classes::KeyedCell;
using Store = qvx_classes::detail::FlatOrderedMap<std::uint64_t, KeyedCell>;
// Per pair: (key, weight) in order, as a store's model.
using Model = std::vector<std::vector<std::pair<std::uint64_t, std::optional<double>>>>;

AttrMap weight(double w) {
  AttrMap a;
  a.insert("w", CgseValue::from_float(w));
  return a;
}

Model picture(const Store& s) {
  Model out;
  for (const auto& [pair, cell] : s) {
    auto& row = out.emplace_back();
    cell.for_each([&](std::uint64_t k, const AttrMap& m) {
      const CgseValue* v = m.get("w");
      row.emplace_back(k, v != nullptr ? std::optional<double>(v->as_float()) : std::nullopt);
    });
  }
  return out;
}

// Pairs of one edge (inline cells) and of several parallel edges of different weights.
Store source_store(std::size_t pairs) {
  Store s;
  for (std::uint64_t p = 0; p < pairs; ++p) {
    KeyedCell cell(0, weight(static_cast<double>(p)));
    for (std::uint64_t k = 1; k < p % 5; ++k) cell.insert(k, weight(-static_cast<double>(p * 10 + k)));
    s.try_emplace(p, std::move(cell));
  }
  return s;
}

// One thread's edits of its own store: writes through a cell's keyed map, new keys, removals,
// whole cells moved and removed, with a copy of its own taken now and then (whose picture must not
// move under later edits).
void edit_own(Store& mine, Model& model, std::uint64_t seed, std::atomic<int>& failures) {
  std::mt19937_64 rng(seed);
  std::optional<std::pair<Store, Model>> kept;
  for (int step = 0; step < 400; ++step) {
    if (model.empty()) break;
    const std::size_t at = rng() % model.size();
    const std::uint64_t pair = mine.at_position(at).first;
    const double w = static_cast<double>(rng() % 1000) + 0.5;
    switch (rng() % 6) {
      case 0:
      case 1: {
        const std::size_t i = rng() % model[at].size();
        KeyedCell* cell = mine.get_mut(pair);
        AttrMap* a = cell->get_mut(model[at][i].first);
        if (a == nullptr) {
          failures.fetch_add(1);
          return;
        }
        a->insert("w", CgseValue::from_float(w));
        model[at][i].second = w;
        break;
      }
      case 2: {
        const std::uint64_t k = model[at].back().first + 1;
        mine.value_at_position(at).insert(k, weight(w));
        model[at].emplace_back(k, w);
        break;
      }
      case 3:
        if (model[at].size() > 1 && !mine.at_position(at).second.is_inline()) {
          const std::size_t i = rng() % model[at].size();
          mine.get_mut(pair)->remove(model[at][i].first);
          model[at].erase(model[at].begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 4:
        mine.swap_erase(pair);
        model[at] = std::move(model.back());
        model.pop_back();
        break;
      default:
        if (kept && picture(kept->first) != kept->second) failures.fetch_add(1);
        kept.emplace(mine, model);
        break;
    }
  }
  if (picture(mine) != model) failures.fetch_add(1);
  if (kept && picture(kept->first) != kept->second) failures.fetch_add(1);
}

TEST(SharedBlocksThreads, CopiesWrittenAndDroppedFromSeveralThreadsStayApart) {
  constexpr int kThreads = 6;
  for (std::uint64_t round = 0; round < 20; ++round) {
    const Store source = source_store(200 + round * 37);
    const Model want = picture(source);
    std::vector<Store> copies(kThreads, source);  // one block of entries, one map per cell, held by all
    std::vector<Model> models(kThreads, want);
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    // Readers of the source as a shared borrow sees it: lookups, pictures and copies of it, taken
    // and dropped while the writers unshare.
    for (int r = 0; r < 2; ++r) {
      threads.emplace_back([&] {
        while (!done.load()) {
          Store copy(source);
          if (picture(copy) != want || picture(source) != want) failures.fetch_add(1);
          for (std::uint64_t p = 0; p < 20; ++p)
            if (source.get(p) == nullptr) failures.fetch_add(1);
        }
      });
    }
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&, t] {
        edit_own(copies[t], models[t], round * 100 + static_cast<std::uint64_t>(t), failures);
        if (t % 2) copies[t] = Store();  // half the copies dropped while others still write
      });
    }
    for (auto& w : writers) w.join();
    done.store(true);
    for (auto& r : threads) r.join();
    EXPECT_EQ(failures.load(), 0) << "round " << round;
    EXPECT_EQ(picture(source), want) << "round " << round;
    for (int t = 0; t < kThreads; t += 2) EXPECT_EQ(picture(copies[t]), models[t]) << "round " << round;
  }
}

// A store moved into one it shares its block with, assigned to itself and cleared while shared:
// the other holders keep their entries.
TEST(SharedBlocksThreads, MovesSelfAssignmentsAndClearsOfSharedStores) {
  Store a = source_store(50);
  const Model want = picture(a);
  Store b(a);
  Store c(a);
  b = std::move(c);  // both name the block already
  EXPECT_TRUE(b.shares_entries_with(a));
  EXPECT_TRUE(c.empty());
  Store& alias = b;
  b = alias;  // self-assignment
  EXPECT_EQ(picture(b), want);
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(picture(a), want);
  c = a;
  c.get_mut(3)->insert(9, weight(1.25));
  EXPECT_EQ(picture(a), want);
  EXPECT_NE(picture(c), want);
  a = std::move(c);  // a's own block goes; c's entries are a's now
  EXPECT_NE(picture(a), want);
  EXPECT_EQ(a.get(3)->size(), want[3].size() + 1);
}

}  // namespace
