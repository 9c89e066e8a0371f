// The model of the interpreter's set table. The Python tests compare it with sets the running
// interpreter builds; these pin the probing rules on layouts worked out by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "runtime/cpython_set_order.hpp"
#include "runtime/error.hpp"

namespace {

using qvx::runtime::cpython_set_mask_after;
using qvx::runtime::cpython_set_slots;
using qvx::runtime::cpython_set_slots_after_difference;
using qvx::runtime::CpythonSetTable;
using qvx::runtime::kNoSetSlot;
using Hashes = std::vector<std::uint64_t>;
using Slots = std::vector<std::size_t>;

TEST(CpythonSetOrder, MaskAfterAdditions) {
  for (std::uint64_t k = 0; k <= 4; ++k) EXPECT_EQ(cpython_set_mask_after(k), 7u) << k;
  EXPECT_EQ(cpython_set_mask_after(5), 31u);   // 5 of 8 slots: grown to hold 20
  EXPECT_EQ(cpython_set_mask_after(18), 31u);  // 18 of 32 is still below three fifths
  EXPECT_EQ(cpython_set_mask_after(19), 127u);
  EXPECT_EQ(cpython_set_mask_after(20), 127u);
  // Past 50000 keys the table only doubles: 78643 keys of 131072 slots ask for 157286, and the next
  // step is 524288 slots where quadrupling would have given 1048576.
  EXPECT_EQ(cpython_set_mask_after(78642), 131071u);
  EXPECT_EQ(cpython_set_mask_after(78643), 262143u);
  EXPECT_EQ(cpython_set_mask_after(157286), 524287u);
}

TEST(CpythonSetOrder, TableSizedOnceForTheDictsKeys) {
  EXPECT_EQ(CpythonSetTable::from_dict(Hashes{1, 2, 3, 4}).mask(), 7u);
  for (std::size_t c = 5; c <= 7; ++c) EXPECT_EQ(CpythonSetTable::from_dict(Hashes(c, 0)).mask(), 15u) << c;
  EXPECT_EQ(CpythonSetTable::from_dict(Hashes(8, 0)).mask(), 31u);
}

TEST(CpythonSetOrder, ProbingOfASmallTable) {
  // 9 takes its home slot 1; 1 and then 17 find it taken, and near the end of the table the
  // linear run is empty, so the perturbed jump sends 1 to 6 and 17 to 6 and then 7.
  EXPECT_EQ(cpython_set_slots(Hashes{9, 1, 17}), (Slots{1, 6, 7}));
  // In a larger table the linear run takes the next free slots first.
  EXPECT_EQ(cpython_set_slots(Hashes{1, 17, 33, 49, 65}), (Slots{1, 2, 3, 4, 5}));
}

TEST(CpythonSetOrder, PerturbShiftsTheWholeUnsignedHash) {
  // hash(-2) as the table sees it: every high bit set. Its home 6 is taken, and while the shifted
  // hash still ends in ones each jump lands on 6 again; only after thirteen logical shifts has it
  // run out, and the jumps reach 7 (taken by 14) and then 4.
  const std::uint64_t minus_two = ~std::uint64_t{1};
  EXPECT_EQ(cpython_set_slots(Hashes{6, 14, minus_two}), (Slots{6, 7, 4}));
}

TEST(CpythonSetOrder, DifferenceKeepsSlotsUntilDummiesTakeAQuarter) {
  // One dummy in 8 slots stays; the other keys keep their slots.
  EXPECT_EQ(cpython_set_slots_after_difference(Hashes{9, 1, 100}, std::vector<std::size_t>{2}),
            (Slots{1, 6, kNoSetSlot}));
  // Two dummies in 8 slots are more than a quarter: the two keys left move, in slot order, to a
  // table of 16 where 9 and 1 both sit at home, so 1 now comes first.
  EXPECT_EQ(cpython_set_slots_after_difference(Hashes{9, 1, 100, 200}, std::vector<std::size_t>{2, 3}),
            (Slots{9, 1, kNoSetSlot, kNoSetSlot}));
  // Two dummies in 16 slots stay.
  EXPECT_EQ(cpython_set_slots_after_difference(Hashes{9, 1, 2, 3, 4}, std::vector<std::size_t>{2, 3}),
            (Slots{9, 1, kNoSetSlot, kNoSetSlot, 4}));
}

TEST(CpythonSetOrder, DiscardingAnAbsentKeyIsAnInternalFailure) {
  CpythonSetTable t = CpythonSetTable::from_dict(Hashes{1, 2});
  t.discard(0);
  EXPECT_THROW(t.discard(0), qvx::Error);
  EXPECT_THROW(t.discard(5), qvx::Error);
}

TEST(CpythonSetOrder, RandomTablesHoldEveryKeyInItsOwnSlot) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::size_t c = rng() % 200;
    Hashes hashes(c);
    // Few distinct low bits: long collision chains.
    for (auto& h : hashes) h = (rng() % 4 == 0) ? rng() : (rng() % 8) * (std::uint64_t{1} << (rng() % 40));
    CpythonSetTable t = CpythonSetTable::from_dict(hashes);
    std::set<std::size_t> seen;
    for (std::size_t id = 0; id < c; ++id) {
      ASSERT_LE(t.slot_of(id), t.mask());
      EXPECT_TRUE(seen.insert(t.slot_of(id)).second);
    }
    std::vector<std::size_t> order = t.iteration_order();
    ASSERT_EQ(order.size(), c);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(),
                               [&](std::size_t a, std::size_t b) { return t.slot_of(a) < t.slot_of(b); }));
  }
}

// Keys by id in iteration order, as the hashes that were added.
Hashes added_order(const CpythonSetTable& t, const Hashes& added) {
  Hashes out;
  for (std::size_t id : t.iteration_order()) out.push_back(added[id]);
  return out;
}

TEST(CpythonSetOrder, AdditionsProbeAndGrowInSlotOrder) {
  const Hashes added{9, 2, 17, 3, 4};
  CpythonSetTable t;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(t.add(added[i]), i);
  // 9 takes slot 1 before 2 takes slot 2; 17 finds slot 1 taken and jumps to (5 * 1 + 1) & 7.
  EXPECT_EQ(t.mask(), 7u);
  EXPECT_EQ(added_order(t, added), (Hashes{9, 2, 3, 17}));
  EXPECT_EQ(t.slot_of(2), 6u);
  t.add(added[4]);  // five of eight: grown to 32 slots, where every key sits at its own hash
  EXPECT_EQ(t.mask(), 31u);
  EXPECT_EQ(added_order(t, added), (Hashes{2, 3, 4, 9, 17}));
  t.clear();
  EXPECT_EQ(t.mask(), 7u);
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.add(9), 0u);
  EXPECT_EQ(t.slot_of(0), 1u);
}

}  // namespace
