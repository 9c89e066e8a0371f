// AttrMap::copy_twice_into against the two copies it stands for (`a = m; b = a;`): seeded maps
// (no body, small, past the index threshold, carved from an arena, already shared), targets that
// held nothing, another map or the source's own body, then seeded writes, clears and drops through
// every holder in turn. Each holder must read as its twin built the former way after every step:
// a holder whose count were short would be written in place and show the write in another.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/attr_map.hpp"

namespace {

using qvx::runtime::AttrBodyArena;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

using Picture = std::vector<std::pair<std::string, std::string>>;

Picture picture(const AttrMap& m) {
  Picture out;
  for (const AttrMap::Entry& e : m) out.emplace_back(std::string(e.key()), std::string(e.value().as_string()));
  return out;
}

// Holders 0, 1, 2: the source and the two targets; 3 and 4: copies of the source taken before.
constexpr std::size_t kHolders = 5;

struct Side {
  AttrBodyArena arena;
  std::array<AttrMap, kHolders> maps;
};

// Builds the same starting state on a side from one seed; `twice` picks the call under test or
// the former two copies.
void start(Side& side, unsigned seed, bool twice) {
  std::mt19937 rng(seed);
  const int entries = std::array{0, 0, 1, 2, 5, 15, 16, 30}[rng() % 8];
  AttrMap& src = side.maps[0];
  if (entries > 0 && entries < 16 && rng() % 2) src.reserve_in(side.arena, static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) src.insert("k" + std::to_string(i), CgseValue::from_string("v" + std::to_string(i)));
  if (rng() % 3 == 0 && entries > 0) src.shift_remove("k0");
  const unsigned extra = rng() % 3;  // earlier holders of the source's body
  for (unsigned i = 0; i < extra; ++i) side.maps[3 + i] = src;
  // What the targets held before: nothing, a map of their own, or the source's body.
  for (AttrMap* target : {&side.maps[1], &side.maps[2]}) {
    switch (rng() % 3) {
      case 0:
        break;
      case 1:
        target->insert("own", CgseValue::from_string("own"));
        break;
      default:
        *target = src;
    }
  }
  if (twice) {
    src.copy_twice_into(side.maps[1], side.maps[2]);
  } else {
    side.maps[1] = src;
    side.maps[2] = side.maps[1];
  }
}

TEST(AttrMapTwinCopies, HoldersReadAsTheTwoCopiesThroughWritesAndDropsInAnyOrder) {
  for (unsigned seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE(seed);
    Side now, former;
    start(now, seed, true);
    start(former, seed, false);
    for (std::size_t h = 0; h < kHolders; ++h) ASSERT_EQ(picture(now.maps[h]), picture(former.maps[h])) << h;
    // The targets share the source's body exactly where the former copies do.
    EXPECT_EQ(now.maps[1].begin() == now.maps[0].begin(), former.maps[1].begin() == former.maps[0].begin());
    EXPECT_EQ(now.maps[2].begin() == now.maps[1].begin(), former.maps[2].begin() == former.maps[1].begin());
    std::mt19937 rng(seed * 7919 + 1);
    for (int step = 0; step < 24; ++step) {
      const std::size_t h = rng() % kHolders;
      const unsigned op = rng() % 6;
      const std::string key = "k" + std::to_string(rng() % 4), value = "w" + std::to_string(step);
      for (Side* side : {&now, &former}) {
        AttrMap& m = side->maps[h];
        switch (op) {
          case 0:
          case 1:
            m.insert(key, CgseValue::from_string(value));
            break;
          case 2:
            m.shift_remove(key);
            break;
          case 3:
            m.clear();
            break;
          case 4:
            m = AttrMap();  // the holder goes
            break;
          default:
            m = side->maps[(h + 1) % kHolders];  // takes another holder's body
        }
      }
      for (std::size_t g = 0; g < kHolders; ++g)
        ASSERT_EQ(picture(now.maps[g]), picture(former.maps[g])) << "step " << step << " holder " << g;
    }
  }
}

TEST(AttrMapTwinCopies, AMapWithoutABodyLeavesBothTargetsEmpty) {
  AttrMap empty, a, b;
  a.insert("x", CgseValue::from_string("y"));
  b = a;
  empty.copy_twice_into(a, b);
  EXPECT_FALSE(a.has_body());
  EXPECT_FALSE(b.has_body());
}

}  // namespace
