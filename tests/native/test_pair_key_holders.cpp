// The per-pair key holders against plain models over seeded operation sequences. KeySet: keys
// 0, 1, ... held as a run, left for the set form by any add or removal that breaks the run, and
// copies taken at random points (a copy is a value of its own). KeyedCell: copies share the map of
// a cell of many keys, and a change through any holder (merge, new key, removal, a map written
// through get_mut) shows in that holder only, whichever holders are dropped first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classes/multigraph_keys.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx_classes::KeyedCell;
using qvx_classes::KeySet;

std::vector<std::uint64_t> keys_of(const KeySet& s) {
  std::vector<std::uint64_t> out;
  s.for_each([&](std::uint64_t k) { out.push_back(k); });
  return out;
}

void expect_set(const KeySet& s, const std::vector<std::uint64_t>& model, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(keys_of(s), model);
  EXPECT_EQ(s.keys(), model);
  EXPECT_EQ(s.size(), model.size());
  if (s.is_inline()) EXPECT_EQ(model.size(), 1u);
  for (std::uint64_t k : {0, 1, 2, 3, 7, 40})
    EXPECT_EQ(s.contains(k), std::find(model.begin(), model.end(), k) != model.end()) << "key " << k;
  for (std::uint64_t k : model) EXPECT_TRUE(s.contains(k));
}

TEST(PairKeyHolders, KeySetRunsAndSetsMatchTheModel) {
  // Mostly the next key of a run (the keyless adds), sometimes a key off the run, a key past the
  // inline range, and removals of the last, the first and a middle key.
  const std::vector<std::uint64_t> odd = {5, 40, std::uint64_t{1} << 62, (std::uint64_t{1} << 63) + 3};
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed);
    const std::uint64_t first = rng() % 5 == 0 ? odd[rng() % odd.size()] : 0;
    std::vector<std::uint64_t> model = {first};
    KeySet s(first);
    std::vector<std::pair<KeySet, std::vector<std::uint64_t>>> copies;
    for (int step = 0; step < 40 && !model.empty(); ++step) {
      const std::uint64_t r = rng() % 10;
      if (r < 6) {
        std::uint64_t k = r < 5 ? *std::max_element(model.begin(), model.end()) + 1 : odd[rng() % odd.size()];
        if (std::find(model.begin(), model.end(), k) != model.end()) continue;
        s.add(k);
        model.push_back(k);
      } else if (model.size() > 1) {
        const std::size_t at = r == 6 ? model.size() - 1 : r == 7 ? 0 : rng() % model.size();
        const std::uint64_t k = model[at];
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_FALSE(s.remove(k));
        EXPECT_FALSE(s.remove(k)) << "a key already gone";
      }
      expect_set(s, model, "seed " + std::to_string(seed) + " step " + std::to_string(step));
      if (rng() % 6 == 0) copies.emplace_back(s, model);
      if (rng() % 9 == 0) {
        KeySet moved(std::move(s));
        s = std::move(moved);
      }
    }
    for (const auto& [c, m] : copies) expect_set(c, m, "copy of seed " + std::to_string(seed));
    // The last key goes: the set says it is empty.
    while (model.size() > 1) {
      s.remove(model.back());
      model.pop_back();
    }
    EXPECT_TRUE(s.remove(model[0]));
  }
}

TEST(PairKeyHolders, KeySetRunBoundaries) {
  KeySet s(0);
  s.add(1);
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s.keys(), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_FALSE(s.remove(1));  // back to the one key 0
  EXPECT_TRUE(s.is_inline());
  EXPECT_EQ(s.keys(), (std::vector<std::uint64_t>{0}));
  s.add(1);
  s.add(2);
  EXPECT_FALSE(s.remove(0));  // breaks the run at its start
  EXPECT_EQ(s.keys(), (std::vector<std::uint64_t>{1, 2}));
  s.add(0);  // 0 after 1, 2: not a run
  EXPECT_EQ(s.keys(), (std::vector<std::uint64_t>{1, 2, 0}));
  KeySet t(1);
  t.add(2);  // a first key other than 0 is never a run
  EXPECT_EQ(t.keys(), (std::vector<std::uint64_t>{1, 2}));
  KeySet u(0);
  u.add(2);
  u.add(1);
  EXPECT_EQ(u.keys(), (std::vector<std::uint64_t>{0, 2, 1}));
}

AttrMap weight(double w) {
  AttrMap a;
  a.insert("w", CgseValue::from_float(w));
  return a;
}

using CellModel = std::vector<std::pair<std::uint64_t, std::optional<double>>>;

CellModel picture(const KeyedCell& c) {
  CellModel out;
  c.for_each([&](std::uint64_t k, const AttrMap& m) {
    const CgseValue* v = m.get("w");
    out.emplace_back(k, v != nullptr ? std::optional<double>(v->as_float()) : std::nullopt);
  });
  return out;
}

TEST(PairKeyHolders, SharedCellsChangeOnlyThroughTheirOwnHolder) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed);
    // Holders of cells (some copies of others) with their models; a holder may be dropped.
    std::vector<std::unique_ptr<KeyedCell>> cells;
    std::vector<CellModel> models;
    cells.push_back(std::make_unique<KeyedCell>(0, weight(0.5)));
    models.push_back({{0, 0.5}});
    std::uint64_t next_key = 1;
    for (int step = 0; step < 60; ++step) {
      const std::size_t i = rng() % cells.size();
      if (!cells[i]) continue;
      KeyedCell& c = *cells[i];
      CellModel& m = models[i];
      const double w = static_cast<double>(rng() % 1000) / 4.0;
      switch (rng() % 7) {
        case 0:
        case 1: {  // a new key (parallel edges of their own weights)
          const std::uint64_t k = next_key++;
          EXPECT_TRUE(c.insert(k, weight(w)));
          m.emplace_back(k, w);
          break;
        }
        case 2: {  // a known key: its map merged
          const auto& [k, _] = m[rng() % m.size()];
          EXPECT_FALSE(c.insert(k, weight(w)));
          for (auto& e : m)
            if (e.first == k) e.second = w;
          break;
        }
        case 3: {  // written through get_mut
          const std::uint64_t k = m[rng() % m.size()].first;
          AttrMap* a = c.get_mut(k);
          ASSERT_NE(a, nullptr);
          a->insert("w", CgseValue::from_float(w));
          for (auto& e : m)
            if (e.first == k) e.second = w;
          EXPECT_EQ(c.get_mut(next_key + 5), nullptr);
          break;
        }
        case 4: {  // a removal, never of the last key (an emptied cell is its owner's to drop)
          if (m.size() < 2 || c.is_inline()) break;
          const std::size_t at = rng() % m.size();
          EXPECT_TRUE(c.remove(m[at].first));
          EXPECT_FALSE(c.remove(next_key + 5));
          m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        }
        case 5:  // a copy, by construction or by assignment over another holder
          if (rng() % 2 == 0 || cells.size() < 2) {
            cells.push_back(std::make_unique<KeyedCell>(c));
            models.push_back(m);
          } else {
            const std::size_t j = rng() % cells.size();
            if (!cells[j]) cells[j] = std::make_unique<KeyedCell>();
            *cells[j] = *cells[i];
            models[j] = models[i];
          }
          break;
        case 6:  // a holder dropped
          if (cells.size() > 1) {
            cells[i].reset();
            models[i].clear();
          }
          break;
      }
      for (std::size_t j = 0; j < cells.size(); ++j) {
        if (!cells[j]) continue;
        SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " holder " +
                     std::to_string(j));
        ASSERT_EQ(picture(*cells[j]), models[j]);
        EXPECT_EQ(cells[j]->size(), models[j].size());
        EXPECT_EQ(cells[j]->last_key(), models[j].back().first);
        bool up = true;
        for (std::size_t x = 0; x < models[j].size(); ++x) up = up && models[j][x].first == x;
        EXPECT_EQ(cells[j]->keys_count_up(), up);
      }
    }
  }
}

}  // namespace
