// The compact edge store of the simple stores: 32-bit slot pairs with their attribute maps in
// insertion order, against a plain vector model under random inserts and both removal modes, and
// its refusal of slots past the node tables' limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "classes/edge_attr_store.hpp"
#include "classes/node_table.hpp"
#include "runtime/error.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx_classes::EdgeAttrStore;
using qvx_classes::kMaxStoredSlot;
using qvx_classes::SlotPair;

// Runs the store and a plain vector of keys and tags through the same operations and compares
// them. Each attribute map is reduced to one integer tag, so a swapped or overwritten map shows up
// as a wrong number. The random test keeps both sides in step and compares the whole contents at
// intervals. The other tests write the expected contents out by hand.
AttrMap tagged(std::int64_t tag) {
  AttrMap m;
  m.insert("tag", CgseValue::from_int(tag));
  return m;
}

std::int64_t tag_of(const AttrMap& m) { return m.get("tag")->as_int(); }

// The size check comes first because it keeps model[pos] in range. A failed ASSERT leaves only
// this helper, so the calling test runs on.
void expect_matches(const EdgeAttrStore& store, const std::vector<std::pair<SlotPair, std::int64_t>>& model) {
  ASSERT_EQ(store.size(), model.size());
  std::size_t pos = 0;
  for (const auto& [key, attrs] : store) {
    ASSERT_EQ(key, model[pos].first) << pos;
    ASSERT_EQ(tag_of(attrs), model[pos].second) << pos;
    ASSERT_EQ(store.key_at_position(pos), key);
    ASSERT_EQ(store.index_of(key), pos);
    ++pos;
  }
}

TEST(EdgeAttrStore, AgreesWithAVectorModelUnderInsertsAndBothRemovals) {
  EdgeAttrStore store;
  std::vector<std::pair<SlotPair, std::int64_t>> model;
  // The lambda below yields 80 slot values, hence 6400 possible keys, so 20000 steps meet present
  // and absent keys alike.
  std::mt19937_64 rng(7);
  // Slots from both ends of the 32-bit range, so truncation or sign mistakes would collide keys.
  auto slot = [&] { return rng() % 2 ? rng() % 40 : kMaxStoredSlot - rng() % 40; };
  for (int step = 0; step < 20000; ++step) {
    const SlotPair key{slot(), slot()};
    auto found = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == key; });
    const int op = static_cast<int>(rng() % 4);
    if (op < 2) {
      auto [attrs, inserted] = store.try_emplace(key, tagged(step));
      ASSERT_EQ(inserted, found == model.end());
      if (inserted) model.emplace_back(key, step);
      // After an insert the emplace_back may have moved the vector, so found is read only when the
      // key was already there and the model is untouched.
      ASSERT_EQ(tag_of(*attrs), inserted ? step : found->second);
    } else if (op == 2) {
      auto pos = store.swap_erase(key);
      ASSERT_EQ(pos.has_value(), found != model.end());
      if (pos) {
        // The last entry fills the hole: removing B from A, B, C, D leaves A, D, C.
        ASSERT_EQ(*pos, static_cast<std::size_t>(found - model.begin()));
        *found = model.back();
        model.pop_back();
      }
    } else {
      auto out = store.shift_remove(key);
      ASSERT_EQ(out.has_value(), found != model.end());
      if (out) {
        ASSERT_EQ(tag_of(*out), found->second);
        // Here the order is kept: removing B from A, B, C, D leaves A, C, D.
        model.erase(found);
      }
    }
    if (step % 1000 == 0) expect_matches(store, model);
  }
  expect_matches(store, model);
}

TEST(EdgeAttrStore, InsertReplacesInPlaceAndReturnsTheOldMap) {
  EdgeAttrStore store;
  EXPECT_FALSE(store.insert({3, 1}, tagged(1)).has_value());
  EXPECT_FALSE(store.insert({0, 2}, tagged(2)).has_value());
  auto old = store.insert({3, 1}, tagged(3));
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(tag_of(*old), 1);
  // The replaced key keeps position 0 and only its tag changes from 1 to 3.
  expect_matches(store, {{{3, 1}, 3}, {{0, 2}, 2}});
}

TEST(EdgeAttrStore, SlotsPastTheLimitAreRefusedAndNameNoEdge) {
  EdgeAttrStore store;
  store.try_emplace({kMaxStoredSlot, 0}, tagged(1));
  // The first two keys exceed the limit by one, at one end each. The third has the same low 32
  // bits as the key stored above.
  const std::vector<SlotPair> past = {{kMaxStoredSlot + 1, 0},
                                      {0, kMaxStoredSlot + 1},
                                      {kMaxStoredSlot + (std::uint64_t{1} << 32), 0},
                                      {qvx_classes::kNoSlot, qvx_classes::kNoSlot}};
  for (const SlotPair& key : past) {
    try {
      store.try_emplace(key, tagged(2));
      ADD_FAILURE() << "stored a slot past the limit";
    } catch (const qvx::Error& e) {
      EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
    }
    // A key that truncates to a stored one must not find it.
    EXPECT_FALSE(store.contains(key));
    EXPECT_EQ(store.get(key), nullptr);
    EXPECT_FALSE(store.swap_erase(key).has_value());
    EXPECT_FALSE(store.shift_remove(key).has_value());
  }
  // No refused call may leave an entry behind or disturb the stored one.
  expect_matches(store, {{{kMaxStoredSlot, 0}, 1}});
}

}  // namespace
