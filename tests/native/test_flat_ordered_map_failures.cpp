// A value whose construction fails leaves the flat ordered map as it was: no bucket may keep naming
// the position the failed entry would have taken, or later probes read past the entries.

#include <gtest/gtest.h>

#include <stdexcept>

#include "classes/detail/flat_ordered_map.hpp"

namespace {

using qvx_classes::detail::FlatOrderedMap;

// Every key in one probe run, so a stale bucket sits in the way of every later probe.
struct OneRunHash {
  std::size_t operator()(int) const noexcept { return 42; }
};

struct Picky {
  explicit Picky(int v) : value(v) {
    if (v < 0) throw std::runtime_error("refused");
  }
  int value;
};

TEST(FlatOrderedMapFailures, AFailedAppendLeavesNoBucketBehind) {
  FlatOrderedMap<int, Picky, OneRunHash> m;
  EXPECT_THROW(m.try_emplace(5, -1), std::runtime_error);
  EXPECT_EQ(m.size(), 0u);
  EXPECT_FALSE(m.contains(5));
  ASSERT_TRUE(m.try_emplace(6, 60).second);
  ASSERT_EQ(m.swap_erase(6), std::optional<std::size_t>(0));
  EXPECT_FALSE(m.contains(6));
  EXPECT_FALSE(m.contains(5));
  ASSERT_TRUE(m.try_emplace(5, 50).second);
  ASSERT_TRUE(m.try_emplace(7, 70).second);
  EXPECT_EQ(m.index_of(5), std::optional<std::size_t>(0));
  EXPECT_EQ(m.index_of(7), std::optional<std::size_t>(1));
  EXPECT_EQ(m.get(7)->value, 70);
}

}  // namespace
