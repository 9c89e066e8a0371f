#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "runtime/evidence_ledger.hpp"
#include "runtime/record_text.hpp"
#include "refusing_allocator.hpp"

namespace {

using namespace qvx::runtime;

// While a Refused lives, every plain allocation of this thread fails: the records a ledger was told
// to make room for must then still go in.
using qvx_test::Refused;

DecisionRecord rec(DecisionAction a, std::uint64_t tag) {
  DecisionRecord r;
  r.action = a;
  r.ts_unix_ms = tag;
  r.operation = RecordText::fixed("extend_edges_unrecorded");
  r.evidence.push_back({RecordText::fixed("batch_edge_count"), RecordText::fixed("7"), -1.0});
  return r;
}

// Ledgers restored with their records exactly filling the ring (the next record grows it), at,
// below and past small capacities, with none, some or all of the older half kept: after reserve(k)
// the next k records go in with every allocation refused, and leave the ledger equal to one that
// took them without the reservation (records, retired count, capacity), through the records after.
TEST(EvidenceLedgerReserve, TheRecordsReservedGoInWithoutAllocatingAndAsWithout) {
  std::mt19937_64 rng(11);
  int grew = 0;
  for (int round = 0; round < 400; ++round) {
    const std::uint64_t capacity = 8 + rng() % 40;
    const std::size_t count = static_cast<std::size_t>(rng() % (capacity + 3));
    const int kept_mode = static_cast<int>(rng() % 3);  // none, some, all kept
    std::vector<DecisionRecord> stored;
    for (std::size_t i = 0; i < count; ++i) {
      const bool kept = kept_mode == 2 || (kept_mode == 1 && rng() % 3 == 0);
      stored.push_back(rec(kept ? DecisionAction::full_validate : DecisionAction::allow, i));
    }
    const std::size_t k = 1 + static_cast<std::size_t>(rng() % 3);
    std::vector<DecisionRecord> next;
    for (std::size_t i = 0; i < k + 20; ++i)
      next.push_back(rec(rng() % 4 == 0 ? DecisionAction::fail_closed : DecisionAction::allow, 1000 + i));
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(count) + " records, capacity " +
                 std::to_string(capacity) + ", reserve " + std::to_string(k));

    EvidenceLedger reserved(stored, 3, capacity);
    EvidenceLedger plain(stored, 3, capacity);
    reserved.reserve(k);
    {
      Refused refused;
      for (std::size_t i = 0; i < k; ++i) ASSERT_NO_THROW(reserved.push(next[i]));
    }
    for (std::size_t i = 0; i < k; ++i) plain.push(next[i]);
    ASSERT_EQ(reserved, plain);
    for (std::size_t i = k; i < next.size(); ++i) {
      reserved.push(next[i]);
      plain.push(next[i]);
    }
    ASSERT_EQ(reserved, plain);

    // The ring was full: without the reservation the first record needs an allocation.
    EvidenceLedger unreserved(stored, 3, capacity);
    bool threw = false;
    {
      Refused refused;
      try {
        unreserved.push(next[0]);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (threw) ++grew;
  }
  EXPECT_GT(grew, 100);  // the refusal bites: the rounds test something
}

// A reservation that cannot be had throws before any change.
TEST(EvidenceLedgerReserve, AReservationRefusedLeavesTheLedgerAsItWas) {
  std::vector<DecisionRecord> stored;
  for (std::uint64_t i = 0; i < 40; ++i) stored.push_back(rec(i % 5 ? DecisionAction::allow : DecisionAction::fail_closed, i));
  EvidenceLedger l(stored, 0, 64);
  {
    Refused refused;
    EXPECT_THROW(l.reserve(2), std::bad_alloc);
  }
  EXPECT_EQ(l, EvidenceLedger(stored, 0, 64));
  l.push(rec(DecisionAction::allow, 99));
  EXPECT_EQ(l.records().size(), 41u);
}

// A text whose room is made ahead takes any shorter text without allocating; other texts refuse.
TEST(RecordTextRoom, AnOwnedRoomTakesShorterTextsInPlace) {
  RecordText room = RecordText::owned_room(20);
  EXPECT_TRUE(room.is_owned());
  {
    Refused refused;
    EXPECT_TRUE(room.overwrite("18446744073709551615"));
  }
  EXPECT_EQ(room.view(), "18446744073709551615");
  EXPECT_TRUE(room.overwrite("4096"));
  EXPECT_EQ(room.view(), "4096");
  EXPECT_FALSE(room.overwrite("123456"));  // longer than the text now is
  EXPECT_EQ(room.view(), "4096");
  RecordText fixed = RecordText::fixed("abc");
  EXPECT_FALSE(fixed.overwrite("x"));
  EXPECT_EQ(fixed.view(), "abc");
  RecordText copy = room;  // a copy owns its own text
  EXPECT_TRUE(copy.overwrite("12"));
  EXPECT_EQ(room.view(), "4096");
}

}  // namespace
