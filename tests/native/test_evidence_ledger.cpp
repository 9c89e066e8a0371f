/*
 * Fills evidence ledgers to their capacity and checks what the next push removes. A push that
 * finds the ledger full looks at the older half only, drops the `allow` records there and then
 * appends the new one. Records are tagged through their time stamps, so front, back and indexed
 * reads show which survived. The last tests cover restored counters and draining.
 */
#include <gtest/gtest.h>

#include <limits>

#include "runtime/evidence_ledger.hpp"

namespace {

using namespace qvx::runtime;

DecisionRecord rec(DecisionAction a, unsigned tag = 0) {
  DecisionRecord r;
  r.action = a;
  r.ts_unix_ms = tag;
  r.operation = RecordText::fixed("add_edge");
  return r;
}

// A ledger of n records with `action_at(i)` at position i (time stamp i, to follow records around).
template <class F>
EvidenceLedger filled(std::size_t n, F action_at) {
  EvidenceLedger l;
  for (std::size_t i = 0; i < n; ++i) l.push(rec(action_at(i), static_cast<unsigned>(i)));
  return l;
}

TEST(EvidenceLedger, AllAllowRetiresTheOlderHalf) {
  EvidenceLedger l = filled(8192, [](std::size_t) { return DecisionAction::allow; });
  EXPECT_EQ(l.records().size(), 8192u);
  EXPECT_EQ(l.retired_records(), 0u);
  l.push(rec(DecisionAction::allow, 99999));
  // An assertion, since the indexed reads below need these records: 8192 - 4096 + 1 = 4097.
  ASSERT_EQ(l.records().size(), 4097u);
  EXPECT_EQ(l.retired_records(), 4096u);
  EXPECT_EQ(l.retained_capacity(), 8192u);
  EXPECT_EQ(l.records().front().ts_unix_ms, 4096u);
  EXPECT_EQ(l.records()[4095].ts_unix_ms, 8191u);
  EXPECT_EQ(l.records().back().ts_unix_ms, 99999u);
  // It then swings between 4097 and 8192 records.
  for (int i = 0; i < 4095; ++i) l.push(rec(DecisionAction::allow));
  EXPECT_EQ(l.records().size(), 8192u);
  // The ledger is full again (4097 + 4095 = 8192), so this push retires another 4096 and the count
  // reaches 8192.
  l.push(rec(DecisionAction::allow));
  EXPECT_EQ(l.records().size(), 4097u);
  EXPECT_EQ(l.retired_records(), 8192u);
}

TEST(EvidenceLedger, OlderHalfWithoutAllowDoublesCapacity) {
  // The newer half is all `allow`, yet none of it may go: with nothing removable in the older
  // half, the capacity grows instead.
  EvidenceLedger l = filled(8192, [](std::size_t i) { return i < 4096 ? DecisionAction::fail_closed : DecisionAction::allow; });
  l.push(rec(DecisionAction::allow));
  EXPECT_EQ(l.records().size(), 8193u);
  EXPECT_EQ(l.retained_capacity(), 16384u);
  EXPECT_EQ(l.retired_records(), 0u);
}

TEST(EvidenceLedger, OnlyAllowRecordsOfTheOlderHalfGo) {
  EvidenceLedger l = filled(8192, [](std::size_t i) {
    if (i == 10 || i == 20 || i >= 4096) return DecisionAction::allow;
    return i % 2 ? DecisionAction::full_validate : DecisionAction::fail_closed;
  });
  l.push(rec(DecisionAction::allow, 77777));
  ASSERT_EQ(l.records().size(), 8191u);  // 8190 kept plus the new one
  EXPECT_EQ(l.retired_records(), 2u);
  // After a removal the new capacity is twice the records kept, 2 * 8190, not twice the old
  // capacity.
  EXPECT_EQ(l.retained_capacity(), 16380u);
  // Order kept: positions 0..9, 11..19, 21.. in sequence, the newer half untouched.
  EXPECT_EQ(l.records()[9].ts_unix_ms, 9u);
  EXPECT_EQ(l.records()[10].ts_unix_ms, 11u);
  EXPECT_EQ(l.records()[19].ts_unix_ms, 21u);
  EXPECT_EQ(l.records()[8189].ts_unix_ms, 8191u);
  EXPECT_EQ(l.records().back().ts_unix_ms, 77777u);
}

TEST(EvidenceLedger, RetiredCountSaturates) {
  const auto max = std::numeric_limits<std::uint64_t>::max();
  std::vector<DecisionRecord> recs(4, rec(DecisionAction::allow));
  // Restored full, with the count already at its maximum: the next push drops two of four records,
  // and a plain addition would wrap to 1.
  EvidenceLedger l(std::move(recs), max, 4);
  l.push(rec(DecisionAction::allow));
  EXPECT_EQ(l.retired_records(), max);
  EXPECT_EQ(l.records().size(), 3u);
  // Twice the two records kept would be 4; the capacity comes out at 8192 instead.
  EXPECT_EQ(l.retained_capacity(), 8192u);
}

TEST(EvidenceLedger, ZeroCapacityStaysZeroUntilSomethingIsRemoved) {
  EvidenceLedger l({}, 0, 0);
  l.push(rec(DecisionAction::fail_closed));
  l.push(rec(DecisionAction::fail_closed));
  // Growth by doubling leaves zero at zero, and records still go in.
  EXPECT_EQ(l.retained_capacity(), 0u);
  EXPECT_EQ(l.records().size(), 2u);
  l.push(rec(DecisionAction::allow));
  l.push(rec(DecisionAction::allow));  // n = 3, h = 1: position 0 is fail_closed, nothing goes
  EXPECT_EQ(l.retained_capacity(), 0u);
}

TEST(EvidenceLedger, DrainKeepsCounters) {
  // The 8193rd push triggers one retention, so the retired count is nonzero before the drain.
  EvidenceLedger l = filled(8193, [](std::size_t) { return DecisionAction::allow; });
  const auto retired = l.retired_records();
  const auto cap = l.retained_capacity();
  std::vector<DecisionRecord> out = l.drain();
  EXPECT_EQ(out.size(), 4097u);
  EXPECT_EQ(out.front().ts_unix_ms, 4096u);
  EXPECT_TRUE(l.records().empty());
  EXPECT_EQ(l.retired_records(), retired);
  EXPECT_EQ(l.retained_capacity(), cap);
}

}  // namespace
