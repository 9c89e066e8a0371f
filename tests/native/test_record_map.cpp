// The flat map of the keyed mirrors against std::unordered_map under a random mix of inserts,
// finds, erases (single and while iterating), reserves and clears.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "python/classes/common/record_map.hpp"

namespace {

struct Rec {
  std::uint64_t a, b, key;
  friend bool operator==(const Rec&, const Rec&) = default;
  friend bool operator<(const Rec& x, const Rec& y) {
    return std::tie(x.a, x.b, x.key) < std::tie(y.a, y.b, y.key);
  }
};
// A poor hash on purpose: long probe runs, shared 32-bit tags, wrap-around at the index's end.
struct CoarseHash {
  std::size_t operator()(const Rec& r) const noexcept { return (r.a * 7 + r.b) % 13 + (r.key % 3) * 0x100000000ULL; }
};
struct GoodHash {
  std::size_t operator()(const Rec& r) const noexcept {
    return (r.a * 0x9e3779b97f4a7c15ULL) ^ (r.b * 0xc2b2ae3d27d4eb4fULL) ^ (r.key * 0x165667b19e3779f9ULL);
  }
};

// Good, except for the records with b < 3, which crowd the cells about the second band's start and
// the index's end (their probe runs cross into the next band and wrap around).
struct BandEdgeHash {
  std::size_t operator()(const Rec& r) const noexcept {
    if (r.b >= 3) return GoodHash{}(r);
    return (r.a % 97) + (r.b == 0 ? (std::size_t{1} << 15) - 40 : std::size_t{0xffffffff} - 60);
  }
};

template <class Hash>
void run_against_model(unsigned seed) {
  using Map = qvx::python::FlatRecordMap<Rec, std::unique_ptr<int>, Hash>;
  Map m;
  std::map<Rec, int> model;
  std::mt19937 rng(seed);
  auto any_rec = [&] { return Rec{rng() % 9, rng() % 9, rng() % 4}; };
  for (int step = 0; step < 6000; ++step) {
    const unsigned op = rng() % 100;
    const Rec r = any_rec();
    if (op < 45) {
      const int v = static_cast<int>(rng() % 1000);
      auto [it, fresh] = m.try_emplace(r, std::make_unique<int>(v));
      EXPECT_EQ(fresh, model.count(r) == 0);
      if (fresh) model[r] = v;
      EXPECT_EQ(*it->second, model[r]);
    } else if (op < 55) {
      const int v = static_cast<int>(rng() % 1000);
      m.insert_or_assign(r, std::make_unique<int>(v));
      model[r] = v;
    } else if (op < 80) {
      auto it = m.find(r);
      if (model.count(r) == 0) {
        EXPECT_EQ(it, m.end());
      } else {
        ASSERT_NE(it, m.end());
        m.erase(it);
        model.erase(r);
      }
    } else if (op < 85) {
      // Erase while iterating: every entry met once, the doomed ones gone.
      const std::uint64_t doomed = rng() % 9;
      std::size_t met = 0;
      for (auto it = m.begin(); it != m.end();) {
        ++met;
        if (it->first.a == doomed || it->first.b == doomed)
          it = m.erase(it);
        else
          ++it;
      }
      EXPECT_EQ(met, model.size());
      std::erase_if(model, [&](const auto& e) { return e.first.a == doomed || e.first.b == doomed; });
    } else if (op < 88) {
      m.reserve(model.size() + rng() % 200);
    } else if (op == 88) {
      m.clear();
      model.clear();
    } else {
      auto it = m.find(r);
      if (model.count(r) == 0)
        EXPECT_EQ(it, m.end());
      else
        EXPECT_EQ(*it->second, model[r]);
    }
    ASSERT_EQ(m.size(), model.size());
  }
  std::map<Rec, int> seen;
  for (const auto& [r, v] : m) seen[r] = *v;
  EXPECT_EQ(seen, model);
  for (const auto& [r, v] : model) {
    auto it = m.find(r);
    ASSERT_NE(it, m.end());
    EXPECT_EQ(*it->second, v);
  }
}

TEST(FlatRecordMap, MatchesAModelUnderRandomEdits) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    run_against_model<CoarseHash>(seed);
    run_against_model<GoodHash>(seed);
  }
}

TEST(FlatRecordMap, MovedAndSwappedMapsKeepTheirEntries) {
  using Map = qvx::python::FlatRecordMap<Rec, int, GoodHash>;
  Map a, b;
  for (std::uint64_t i = 0; i < 100; ++i) a.try_emplace(Rec{i, i + 1, 0}, static_cast<int>(i));
  b.try_emplace(Rec{7, 7, 7}, -1);
  a.swap(b);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(b.size(), 100u);
  Map c(std::move(b));
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.find(Rec{3, 4, 0}), b.end());
  ASSERT_NE(c.find(Rec{3, 4, 0}), c.end());
  EXPECT_EQ(c.find(Rec{3, 4, 0})->second, 3);
  EXPECT_EQ(a.find(Rec{7, 7, 7})->second, -1);
}

// A bulk fill against what it was given: sizes below and past the banded fill (an index of more
// than 2^19 cells), a hash whose probe runs cross bands and wrap around the index's end, then edits
// on the filled map. Entries keep their given order; a repeated record is refused.
template <class Hash>
void bulk_fill_against_inserts(std::size_t n, unsigned seed) {
  using Map = qvx::python::FlatRecordMap<Rec, int, Hash>;
  std::mt19937_64 rng(seed);
  // Distinct by their first field; the others drawn.
  std::vector<std::pair<Rec, int>> entries;
  for (std::size_t i = 0; i < n; ++i) entries.emplace_back(Rec{i, rng() % 1000, rng() % 5}, static_cast<int>(i));
  Map filled;
  filled.assign_distinct(std::vector<std::pair<Rec, int>>(entries));
  ASSERT_EQ(filled.size(), n);
  std::size_t at = 0;
  for (const auto& [r, v] : filled) {
    ASSERT_EQ(r, entries[at].first) << at;
    ASSERT_EQ(v, entries[at].second) << at;
    ++at;
  }
  for (const auto& [r, v] : entries) {
    auto it = filled.find(r);
    ASSERT_NE(it, filled.end()) << "n " << n << " record " << v;
    ASSERT_EQ(it->second, v);
  }
  for (int miss = 0; miss < 200; ++miss) {
    const Rec r{rng() % (n + 3), 1000 + rng() % 50, rng() % 5};
    EXPECT_EQ(filled.find(r), filled.end());
  }
  // Erases and inserts after the fill find what the entries left and the new ones say.
  for (std::size_t i = 0; i < n; i += 3) {
    auto it = filled.find(entries[i].first);
    ASSERT_NE(it, filled.end());
    filled.erase(it);
  }
  std::map<Rec, int> added;
  for (int i = 0; i < 500; ++i) {
    const Rec r{n + rng() % 50, rng() % 3, 0};
    const bool fresh = filled.try_emplace(r, -i).second;
    EXPECT_EQ(fresh, added.emplace(r, -i).second);
  }
  ASSERT_EQ(filled.size(), n - (n + 2) / 3 + added.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto it = filled.find(entries[i].first);
    if (i % 3 == 0) {
      ASSERT_EQ(it, filled.end()) << i;
    } else {
      ASSERT_NE(it, filled.end()) << i;
      ASSERT_EQ(it->second, entries[i].second);
    }
  }
  for (const auto& [r, v] : added) {
    auto it = filled.find(r);
    ASSERT_NE(it, filled.end());
    EXPECT_EQ(it->second, v);
  }
}

TEST(FlatRecordMap, BulkFillFindsWhatInsertsFind) {
  for (std::size_t n : {std::size_t{1}, std::size_t{40}, std::size_t{16385}, std::size_t{40000},
                        std::size_t{262145}}) {
    bulk_fill_against_inserts<GoodHash>(n, static_cast<unsigned>(n));
    bulk_fill_against_inserts<BandEdgeHash>(n, static_cast<unsigned>(n) + 1);
    if (n <= 2000) bulk_fill_against_inserts<CoarseHash>(n, static_cast<unsigned>(n) + 2);
  }
}

TEST(FlatRecordMap, BulkFillRefusesARepeatedRecord) {
  using Map = qvx::python::FlatRecordMap<Rec, int, GoodHash>;
  for (std::size_t n : {std::size_t{10}, std::size_t{100000}}) {
    std::vector<std::pair<Rec, int>> entries;
    for (std::size_t i = 0; i < n; ++i) entries.emplace_back(Rec{i, i % 7, 0}, 0);
    entries.emplace_back(Rec{n / 2, (n / 2) % 7, 0}, 1);
    Map m;
    EXPECT_ANY_THROW(m.assign_distinct(std::move(entries))) << n;
  }
}

}  // namespace
