// AttrMap::has_reserved_key answers from a mark in the body's header: seeded runs of every way a
// key goes in or out (inserts, merges from shared and own maps, removals, clears, copies written on
// both sides, bulk assignment, arena bodies, growth past the index threshold) compare it after
// each step with a scan of the entries.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/attr_map.hpp"
#include "runtime/detail/compact_text.hpp"

namespace {

using qvx::runtime::AttrBodyArena;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

bool scan(const AttrMap& m) {
  for (const auto& e : m)
    if (e.key().starts_with("__qvx_incompatible")) return true;
  return false;
}

// Mostly plain keys; some reserved (short and past the inline text room); some near misses.
std::string key_of(std::mt19937& rnd) {
  static const char* const kKeys[] = {"w",
                                      "weight",
                                      "__qvx_incompatible",
                                      "__qvx_incompatible_x",
                                      "__qvx_incompatible_with_a_long_name",
                                      "__qvx_incompatibl",
                                      "_qvx_incompatible",
                                      "x__qvx_incompatible"};
  const unsigned pick = rnd() % 24;
  if (pick < 8) return kKeys[pick];
  return "k" + std::to_string(pick);
}

// Plus keys of their own, so that maps grow past the index threshold.
std::string any_key(std::mt19937& rnd) {
  return rnd() % 4 == 0 ? "many" + std::to_string(rnd() % 40) : key_of(rnd);
}

TEST(AttrMapReservedKey, FollowsTheEntriesThroughEveryChange) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 rnd(seed);
    AttrBodyArena arena;
    std::vector<AttrMap> maps(4);
    for (int step = 0; step < 120; ++step) {
      AttrMap& m = maps[rnd() % maps.size()];
      const AttrMap& other = maps[rnd() % maps.size()];
      switch (rnd() % 9) {
        case 0:
        case 1:
          m.insert(any_key(rnd), CgseValue::from_int(step));
          break;
        case 2:
          m.shift_remove(key_of(rnd));
          break;
        case 3: {
          AttrMap copy = other;  // a shared body merged in
          m.extend(std::move(copy));
          break;
        }
        case 4: {
          AttrMap own;  // a body of its own taken over or moved in
          own.insert(key_of(rnd), CgseValue::from_int(1));
          if (rnd() % 2) own.insert(key_of(rnd), CgseValue::from_int(2));
          m.extend(std::move(own));
          break;
        }
        case 5:
          if (rnd() % 4 == 0) m.clear();
          else m = other;  // then written on either side below
          break;
        case 6: {
          std::vector<qvx::runtime::detail::CompactText> keys;
          std::vector<CgseValue> values;
          const std::size_t n = rnd() % 4;
          for (std::size_t i = 0; i < n; ++i) {
            const std::string k = key_of(rnd) + "_" + std::to_string(i);  // distinct
            keys.emplace_back(k);
            values.push_back(CgseValue::from_int(static_cast<std::int64_t>(i)));
          }
          m.assign_distinct(keys.data(), values.data(), n, rnd() % 2 ? &arena : nullptr);
          break;
        }
        case 7:
          if (!m.has_body()) m.reserve_in(arena, 1 + rnd() % 3);
          m.insert(key_of(rnd), CgseValue::from_int(step));
          break;
        case 8:
          if (CgseValue* v = m.get_mut(key_of(rnd))) *v = CgseValue::from_int(-step);
          break;
      }
      for (std::size_t i = 0; i < maps.size(); ++i)
        ASSERT_EQ(maps[i].has_reserved_key(), scan(maps[i])) << "seed " << seed << " step " << step << " map " << i;
    }
  }
}

TEST(AttrMapReservedKey, PrefixNotWholeKeyAndCase) {
  const struct {
    const char* key;
    bool reserved;
  } cases[] = {{"__qvx_incompatible", true},   {"__qvx_incompatible_", true}, {"__qvx_incompatiblex", true},
               {"__qvx_incompatibl", false},   {"__QVX_incompatible", false}, {" __qvx_incompatible", false},
               {"w__qvx_incompatible", false}, {"", false}};
  for (const auto& c : cases) {
    AttrMap m;
    m.insert("w", CgseValue::from_int(1));
    m.insert(c.key, CgseValue::from_int(2));
    EXPECT_EQ(m.has_reserved_key(), c.reserved) << c.key;
    m.shift_remove(c.key);
    EXPECT_FALSE(m.has_reserved_key()) << c.key;
  }
}

}  // namespace
