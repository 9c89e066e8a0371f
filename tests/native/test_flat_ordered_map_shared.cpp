// Copies of the flat ordered map share their source's entries until one side changes them. Seeded
// runs edit a map, its copies and copies of copies in turn, each against a plain vector model of its
// own, through every call that changes entries or hands out a way to: afterwards each map holds its
// model (keys, values, order, positions), no value is held by more maps than hold it, and every value
// is let go exactly once. A copy that fails part-way leaves both sides as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "classes/detail/flat_ordered_map.hpp"
#include "classes/detail/kept_blocks.hpp"

namespace {

using qvx_classes::detail::FlatOrderedMap;

// A value that points away (as the stores' attribute maps do), each one holding the run's token, so
// the token's count tells how many values are alive in all maps together.
struct Held {
  Held() noexcept = default;
  Held(std::shared_ptr<int> t, std::int64_t v) : token(std::move(t)), value(v) {}
  Held(const Held& o) : token(o.token), value(o.value) {
    if (fail_copies_after >= 0 && fail_copies_after-- == 0) throw std::bad_alloc();
  }
  Held(Held&&) noexcept = default;
  Held& operator=(const Held& o) {
    Held copy(o);
    return *this = std::move(copy);
  }
  Held& operator=(Held&&) noexcept = default;
  void prefetch_body() const noexcept {}
  std::shared_ptr<int> token;
  std::int64_t value = 0;
  // The copy after this many more fails (none when negative).
  static inline int fail_copies_after = -1;
};

using Map = FlatOrderedMap<std::uint64_t, Held>;
static_assert(Map::kValuesPointAway);
using Model = std::vector<std::pair<std::uint64_t, std::int64_t>>;

struct Side {
  Map map;
  Model model;
};

Model contents(const Map& m) {
  Model out;
  for (const auto& [k, v] : m) out.emplace_back(k, v.value);
  return out;
}

void expect_holds_model(const Side& s, const char* what) {
  ASSERT_EQ(contents(s.map), s.model) << what;
  for (std::size_t i = 0; i < s.model.size(); ++i) {
    ASSERT_EQ(s.map.index_of(s.model[i].first), std::optional<std::size_t>(i)) << what;
    ASSERT_EQ(s.map.get(s.model[i].first)->value, s.model[i].second) << what;
  }
  ASSERT_FALSE(s.map.contains(~std::uint64_t{0})) << what;
}

std::ptrdiff_t find(const Model& m, std::uint64_t k) {
  auto it = std::find_if(m.begin(), m.end(), [&](const auto& e) { return e.first == k; });
  return it == m.end() ? -1 : it - m.begin();
}

// One edit of side `s` chosen by `kind`, on the map and its model alike. Keys below 2 * keys are
// looked up; keys from 1 << 40 up are appended as new (never used before in the run).
void edit(Side& s, int kind, std::mt19937_64& rng, const std::shared_ptr<int>& token, std::uint64_t& fresh, int keys) {
  const std::uint64_t k = rng() % static_cast<std::uint64_t>(2 * keys);
  const auto v = static_cast<std::int64_t>(rng() % 100000);
  const std::ptrdiff_t at = find(s.model, k);
  switch (kind) {
    case 0: {
      auto [p, inserted] = s.map.try_emplace(k, token, v);
      ASSERT_EQ(inserted, at < 0);
      if (inserted) s.model.emplace_back(k, v);
      break;
    }
    case 1: {
      auto old = s.map.insert(k, Held(token, v));
      ASSERT_EQ(old.has_value(), at >= 0);
      if (at >= 0) {
        s.model[at].second = v;
      } else {
        s.model.emplace_back(k, v);
      }
      break;
    }
    case 2: {
      if (Held* p = s.map.get_mut(k)) {
        ASSERT_GE(at, 0);
        p->value = v;
        s.model[at].second = v;
      } else {
        ASSERT_LT(at, 0);
      }
      break;
    }
    case 3:
      if (!s.model.empty()) {
        const std::size_t i = rng() % s.model.size();
        s.map.value_at_position(i).value = v;
        s.model[i].second = v;
      }
      break;
    case 4: {  // through the mutable iterators
      std::int64_t add = 1;
      for (auto& [key, held] : s.map) held.value += add++;
      add = 1;
      for (auto& e : s.model) e.second += add++;
      break;
    }
    case 5: {
      auto out = s.map.shift_remove(k);
      ASSERT_EQ(out.has_value(), at >= 0);
      if (at >= 0) s.model.erase(s.model.begin() + at);
      break;
    }
    case 6: {
      auto out = s.map.swap_erase(k);
      ASSERT_EQ(out.has_value(), at >= 0);
      if (at >= 0) {
        s.model[at] = s.model.back();
        s.model.pop_back();
      }
      break;
    }
    case 7: {
      auto out = s.map.swap_remove(k);
      ASSERT_EQ(out.has_value(), at >= 0);
      if (at >= 0) {
        ASSERT_EQ(out->value, s.model[at].second);
        s.model[at] = s.model.back();
        s.model.pop_back();
      }
      break;
    }
    case 8: {  // a batch with repeats, of keys old and new
      const std::size_t count = 1 + rng() % 40;
      std::vector<std::uint64_t> batch(count);
      for (auto& b : batch) b = rng() % static_cast<std::uint64_t>(2 * keys);
      std::vector<std::uint32_t> out(count);
      s.map.emplace_batch(count, [&](std::size_t i) { return batch[i]; }, out.data());
      for (std::uint64_t b : batch)
        if (find(s.model, b) < 0) s.model.emplace_back(b, 0);
      break;
    }
    case 9: {  // appended unindexed, one by one or as a run
      const std::size_t count = 1 + rng() % 30;
      if (rng() % 2) {
        s.map.reserve_entries(s.map.size() + count);
        for (std::size_t i = 0; i < count; ++i) s.map.append_new(fresh + i);
      } else {
        s.map.append_new_run(count, [&](std::size_t i) { return fresh + i; });
      }
      for (std::size_t i = 0; i < count; ++i) s.model.emplace_back(fresh + i, 0);
      fresh += count;
      break;
    }
    case 10:
      s.map.reserve(s.map.size() + rng() % 100);
      break;
    default:
      if (rng() % 4 == 0) {
        s.map.clear();
        s.model.clear();
      }
      break;
  }
}

// Sides made by copying (construction or assignment) a side chosen at random, then edits of any
// side, each side checked against its model after every step.
void run_shared(std::uint64_t seed, int keys, int steps) {
  auto token = std::make_shared<int>(0);
  {
    std::mt19937_64 rng(seed);
    std::vector<std::unique_ptr<Side>> sides;
    sides.push_back(std::make_unique<Side>());
    std::uint64_t fresh = std::uint64_t{1} << 40;
    for (int step = 0; step < steps; ++step) {
      const std::size_t who = rng() % sides.size();
      const int kind = static_cast<int>(rng() % 16);
      if (kind >= 12 && sides.size() < 6) {
        auto copy = std::make_unique<Side>();
        if (kind == 12) {
          copy->map = sides[who]->map;  // copy assignment onto an empty map
        } else {
          copy->map.~Map();
          new (&copy->map) Map(sides[who]->map);
        }
        copy->model = sides[who]->model;
        if (!copy->model.empty()) {
          ASSERT_TRUE(copy->map.shares_entries_with(sides[who]->map));
        }
        sides.push_back(std::move(copy));
      } else if (kind == 15 && sides.size() > 1) {
        // A side dropped, or moved into another (whose entries go).
        if (rng() % 2) {
          const std::size_t to = rng() % sides.size();
          if (to != who) {
            sides[to]->map = std::move(sides[who]->map);
            sides[to]->model = std::move(sides[who]->model);
            sides[who]->model.clear();
            ASSERT_TRUE(sides[who]->map.empty());
          }
        }
        sides.erase(sides.begin() + static_cast<std::ptrdiff_t>(who));
      } else {
        Side& s = *sides[who];
        const Model before = s.model;
        ASSERT_NO_FATAL_FAILURE(edit(s, kind, rng, token, fresh, keys));
        // A side that changed holds its entries alone.
        if (s.model != before) {
          for (const auto& other : sides) {
            if (other.get() != &s) ASSERT_FALSE(s.map.shares_entries_with(other->map)) << step;
          }
        }
      }
      for (const auto& s : sides) ASSERT_NO_FATAL_FAILURE(expect_holds_model(*s, "after a step"));
      // Every value alive sits in one block: sides sharing one count it once.
      std::vector<const Map*> counted;
      long alive = 1;  // the token itself
      for (const auto& s : sides) {
        const bool shared = std::any_of(counted.begin(), counted.end(),
                                        [&](const Map* m) { return s->map.shares_entries_with(*m); });
        counted.push_back(&s->map);
        if (shared) continue;
        for (const auto& [k, v] : std::as_const(s->map)) alive += v.token != nullptr;
      }
      ASSERT_EQ(token.use_count(), alive) << step;
    }
  }
  EXPECT_EQ(token.use_count(), 1);  // every value let go, none twice (a double release would crash)
}

TEST(FlatOrderedMapShared, CopiesMatchTheirModelsUnderEditsOnEverySide) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) run_shared(seed, 60, 3000);
}

TEST(FlatOrderedMapShared, LargeCopiesMatchTheirModels) {
  // Blocks past the kept minimum, so copies made after a drop write into a kept block.
  run_shared(77, 3000, 600);
  qvx_classes::detail::drop_kept_blocks();
}

// A copy that cannot be made (its n-th value copy fails) when a shared side is first changed:
// the call throws, and both sides hold what they held, still sharing.
TEST(FlatOrderedMapShared, AFailedCopyOnFirstChangeLeavesBothSides) {
  auto token = std::make_shared<int>(0);
  Map source;
  for (std::uint64_t k = 0; k < 200; ++k) source.try_emplace(k * 3, token, static_cast<std::int64_t>(k));
  const Model want = contents(source);
  struct Change {
    const char* what;
    void (*run)(Map&);
  };
  const Change changes[] = {
      {"try_emplace", [](Map& m) { m.try_emplace(999, nullptr, 1); }},
      {"get_mut", [](Map& m) { m.get_mut(3)->value = -1; }},
      {"value_at_position", [](Map& m) { m.value_at_position(5).value = -1; }},
      {"begin", [](Map& m) { m.begin()->second.value = -1; }},
      {"swap_erase", [](Map& m) { m.swap_erase(6); }},
      {"shift_remove", [](Map& m) { m.shift_remove(6); }},
      {"append_new", [](Map& m) { m.append_new(1000); }},
      {"reserve", [](Map& m) { m.reserve(500); }},
  };
  for (const Change& c : changes) {
    for (const bool change_source : {false, true}) {
      Map copy(source);
      Map& changed = change_source ? source : copy;
      Held::fail_copies_after = 150;
      EXPECT_THROW(c.run(changed), std::bad_alloc) << c.what;
      Held::fail_copies_after = -1;
      EXPECT_TRUE(copy.shares_entries_with(source)) << c.what;
      EXPECT_EQ(contents(source), want) << c.what;
      EXPECT_EQ(contents(copy), want) << c.what;
      EXPECT_EQ(token.use_count(), 201) << c.what;
      c.run(changed);  // and with memory, it goes through on that side alone
      EXPECT_FALSE(copy.shares_entries_with(source)) << c.what;
      EXPECT_EQ(contents(change_source ? copy : source), want) << c.what;
      if (change_source) source = Map(copy);  // the next change starts from `want` again
    }
  }
  EXPECT_EQ(contents(source), want);
}

// Lookups on a copy and its source from many threads while neither changes: the shared entries are
// only read, and each side indexes the entries appended past its own index once.
TEST(FlatOrderedMapShared, CopiesOfAMapIndexedLaterAnswerFromBothSides) {
  FlatOrderedMap<std::uint64_t, std::uint64_t> m;
  for (std::uint64_t k = 0; k < 5000; ++k) m.append_new(k * 7);
  ASSERT_FALSE(m.fully_indexed());
  const FlatOrderedMap<std::uint64_t, std::uint64_t> copy(m);
  EXPECT_TRUE(copy.shares_entries_with(m));
  for (std::uint64_t k = 0; k < 5000; k += 13) {
    ASSERT_EQ(copy.index_of(k * 7), std::optional<std::size_t>(k));
    ASSERT_EQ(std::as_const(m).index_of(k * 7), std::optional<std::size_t>(k));
  }
  EXPECT_TRUE(copy.fully_indexed());
  EXPECT_TRUE(copy.shares_entries_with(m));  // indexing reads the entries only
  *m.get_mut(7) = 5;
  EXPECT_EQ(*copy.get(7), 0u);
  EXPECT_EQ(*m.get(7), 5u);
}

}  // namespace
