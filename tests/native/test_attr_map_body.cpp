// The one-block body of AttrMap: values that own heap memory survive the moves of growth and of
// order-keeping removal, copies keep their own entries across the other side's growth, and a map
// of one entry stays one small allocation.
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <vector>

#include "runtime/attr_map.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;

// Texts longer than the inline capacity, so each key and value owns a heap block.
std::string long_text(int i) { return "a text long enough to live on the heap #" + std::to_string(i); }

AttrMap nested(int i) {
  AttrMap inner;
  inner.insert(long_text(i), CgseValue::from_string(long_text(-i)));
  return inner;
}

void fill(AttrMap& m, int from, int to) {
  for (int i = from; i < to; ++i) {
    if (i % 2 == 0) {
      m.insert(long_text(i), CgseValue::from_string(long_text(i + 1000)));
    } else {
      m.insert(long_text(i), CgseValue::from_map(nested(i)));
    }
  }
}

void expect_entries(const AttrMap& m, const std::vector<int>& ids) {
  ASSERT_EQ(m.size(), ids.size());
  for (std::size_t pos = 0; pos < ids.size(); ++pos) {
    const int i = ids[pos];
    EXPECT_EQ(m.entry(pos).key(), long_text(i));
    const CgseValue* v = m.get(long_text(i));
    ASSERT_NE(v, nullptr) << i;
    if (i % 2 == 0) {
      EXPECT_EQ(v->as_string(), long_text(i + 1000));
    } else {
      ASSERT_TRUE(v->is_map());
      EXPECT_TRUE(*v == CgseValue::from_map(nested(i)));
    }
    EXPECT_EQ(m.get_index_of(long_text(i)), pos);
  }
}

std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i < to; ++i) out.push_back(i);
  return out;
}

TEST(AttrMapBody, OwnedValuesSurviveGrowthAcrossTheIndexThreshold) {
  for (int n : {1, 2, 5, 15, 16, 17, 40}) {
    AttrMap m;
    fill(m, 0, n);
    expect_entries(m, range(0, n));
    EXPECT_EQ(m.has_index(), static_cast<std::size_t>(n) >= AttrMap::kIndexThreshold) << n;
  }
}

TEST(AttrMapBody, ShiftRemovalMovesOwnedValuesDown) {
  struct Case {
    int size;
    int removed;
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{3, 2}, Case{16, 5}, Case{20, 19}}) {
    AttrMap m;
    fill(m, 0, c.size);
    auto out = m.shift_remove(long_text(c.removed));
    ASSERT_TRUE(out.has_value());
    std::vector<int> left = range(0, c.size);
    left.erase(left.begin() + c.removed);
    expect_entries(m, left);
    EXPECT_EQ(m.has_index(), left.size() >= AttrMap::kIndexThreshold) << c.size;
    fill(m, c.size, c.size + 3);  // room freed by the removal is reused
    left.insert(left.end(), {c.size, c.size + 1, c.size + 2});
    expect_entries(m, left);
  }
}

TEST(AttrMapBody, CopyKeepsItsEntriesWhileTheOriginalGrowsAndClears) {
  AttrMap a;
  fill(a, 0, 3);
  AttrMap b(a);
  fill(a, 3, 30);
  expect_entries(b, range(0, 3));
  expect_entries(a, range(0, 30));
  AttrMap c(a);
  a.clear();
  EXPECT_EQ(a.size(), 0u);
  expect_entries(c, range(0, 30));
  fill(a, 0, 2);
  expect_entries(a, range(0, 2));
}

TEST(AttrMapBody, ExtendTakesOwnedValuesOverIntoEmptyAndFullMaps) {
  AttrMap src;
  fill(src, 0, 20);
  AttrMap empty_target;
  empty_target.extend(AttrMap(src));
  expect_entries(empty_target, range(0, 20));
  expect_entries(src, range(0, 20));
  AttrMap full;
  fill(full, 15, 25);
  full.extend(std::move(src));
  std::vector<int> order = range(15, 25);
  for (int i = 0; i < 15; ++i) order.push_back(i);
  expect_entries(full, order);
}

#ifdef __GLIBC__
TEST(AttrMapBody, OneEntryMapIsOneSmallAllocation) {
  constexpr int kMaps = 20000;
  std::vector<AttrMap> maps(kMaps);
  const struct mallinfo2 before = mallinfo2();
  for (AttrMap& m : maps) m.insert("weight", CgseValue::from_float(0.5));
  const struct mallinfo2 after = mallinfo2();
  const double per_map = static_cast<double>((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd)) / kMaps;
  // A 24-byte header and one 32-byte entry: one 64-byte heap chunk. Chunk sizes step by 16 bytes, and
  // a heap that earlier tests left fragmented hands a few maps a slightly larger free chunk whole, so
  // the mean may sit a little above 64; a larger header or a second allocation would show as 80 or more.
  EXPECT_LT(per_map, 72.0);
  for (const AttrMap& m : maps) ASSERT_EQ(m.get("weight")->as_float(), 0.5);
}
#endif

}  // namespace
