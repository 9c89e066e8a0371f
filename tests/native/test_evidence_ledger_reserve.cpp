#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "runtime/evidence_ledger.hpp"
#include "runtime/record_text.hpp"
#include "runtime/runtime_policy.hpp"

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


// Static texts the run tests' fills borrow, so that writing a record allocates nothing.
const std::vector<std::string>& tags() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 64; ++i) v.push_back("t" + std::to_string(i));
    return v;
  }();
  return t;
}

void fill_tag(std::size_t i, EvidenceTerms& ev) noexcept {
  ev.emplace_back(RecordText::fixed("run_index"), RecordText::fixed(tags()[i % tags().size()]), -1.0);
}

// Allow records pushed, allocations refused, until one needs an allocation (at most `cap` of them):
// what the ring's free room and the ledger's state allow, compared between two ledgers.
std::size_t pushes_without_allocation(EvidenceLedger& l, std::size_t cap) {
  Refused refused;
  std::size_t i = 0;
  try {
    for (; i < cap; ++i) l.push(rec(DecisionAction::allow, 5000 + i));
  } catch (const std::bad_alloc&) {
  }
  return i;
}

// Ledgers restored with their records filling the ring or not, at small capacities, with none, some
// or all of their records kept and the ring started past its first slot: after reserve_allow_run(n)
// a run of n records goes in with every allocation refused, the number returned is the run's
// records live at its end, and the ledger equals one that took the run without the reservation
// (records, retired count, capacity, and the room its ring has left).
TEST(EvidenceLedgerReserve, ARunReservedGoesInWithoutAllocatingAndAsWithout) {
  tags();  // made before any allocation is refused
  std::mt19937_64 rng(23);
  int grew = 0, retained = 0;
  for (int round = 0; round < 600; ++round) {
    const std::uint64_t capacity = 8 + rng() % 60;
    const std::size_t count = static_cast<std::size_t>(rng() % (capacity + 3));
    const int kept_mode = static_cast<int>(rng() % 4);  // none, some, most, all kept
    std::vector<DecisionRecord> stored;
    for (std::size_t i = 0; i < count; ++i) {
      const bool kept = kept_mode == 3 || (kept_mode == 1 && rng() % 4 == 0) || (kept_mode == 2 && rng() % 4 != 0);
      stored.push_back(rec(kept ? DecisionAction::full_validate : DecisionAction::allow, i));
    }
    const std::size_t lead = static_cast<std::size_t>(rng() % 3 == 0 ? rng() % (2 * capacity) : 0);
    const std::size_t n = 1 + static_cast<std::size_t>(rng() % (rng() % 2 ? 40 : 6 * capacity));
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(count) + " records, capacity " +
                 std::to_string(capacity) + ", " + std::to_string(lead) + " pushed ahead, run of " + std::to_string(n));
    auto start = [&] {
      EvidenceLedger l(stored, 3, capacity);
      for (std::size_t i = 0; i < lead; ++i) l.push(rec(i % 5 == 0 ? DecisionAction::fail_closed : DecisionAction::allow, 100 + i));
      return l;
    };
    EvidenceLedger reserved = start(), plain = start();
    const std::uint64_t retired0 = reserved.retired_records();
    const std::size_t live = reserved.reserve_allow_run(n);
    std::size_t pushed = 0;
    bool ran = true;
    {
      Refused refused;
      try {
        reserved.emplace_allow_run(n, "run", CompatibilityMode::strict, 0.08, "why", fill_tag, pushed);
      } catch (const std::bad_alloc&) {
        ran = false;
      }
    }
    ASSERT_TRUE(ran);
    ASSERT_EQ(pushed, n);
    std::size_t plain_pushed = 0;
    plain.emplace_allow_run(n, "run", CompatibilityMode::strict, 0.08, "why", fill_tag, plain_pushed);
    // Clocks aside: the runs stamp their records when written.
    auto unclocked = [](const EvidenceLedger& l) {
      std::vector<DecisionRecord> v = l.records().to_vector();
      for (auto& r : v) r.ts_unix_ms = 0;
      return v;
    };
    ASSERT_EQ(unclocked(reserved), unclocked(plain));
    ASSERT_EQ(reserved.retired_records(), plain.retired_records());
    ASSERT_EQ(reserved.retained_capacity(), plain.retained_capacity());
    std::size_t run_live = 0;
    for (const DecisionRecord& r : reserved.records()) run_live += r.operation.view() == "run";
    ASSERT_EQ(live, run_live);
    if (reserved.retired_records() != retired0) ++retained;
    ASSERT_EQ(pushes_without_allocation(reserved, 4 * capacity), pushes_without_allocation(plain, 4 * capacity));

    // Without the reservation some runs need an allocation part-way.
    EvidenceLedger unreserved = start();
    std::size_t short_pushed = 0;
    bool threw = false;
    {
      Refused refused;
      try {
        unreserved.emplace_allow_run(n, "run", CompatibilityMode::strict, 0.08, "why", fill_tag, short_pushed);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (threw) ++grew;
  }
  // The refusal bites and retention runs inside the runs: the rounds test something.
  EXPECT_GT(grew, 150);
  EXPECT_GT(retained, 150);
}

// A run's reservation that cannot be had throws before any change.
TEST(EvidenceLedgerReserve, ARunReservationRefusedLeavesTheLedgerAsItWas) {
  std::vector<DecisionRecord> stored;
  for (std::uint64_t i = 0; i < 40; ++i) stored.push_back(rec(i % 5 ? DecisionAction::allow : DecisionAction::fail_closed, i));
  EvidenceLedger l(stored, 0, 64);
  {
    Refused refused;
    EXPECT_THROW(l.reserve_allow_run(30), std::bad_alloc);
    EXPECT_EQ(l.reserve_allow_run(0), 0u);
  }
  EXPECT_EQ(l, EvidenceLedger(stored, 0, 64));
  EXPECT_EQ(l.reserve_allow_run(30), 30u);
}

// A run of mixed observations writes the records and folds the posterior as the decisions one by
// one do, and after the ledger's reservation it allocates nothing.
TEST(EvidenceLedgerReserve, AMixedRunRecordsAsTheDecisionsOneByOne) {
  tags();  // made before any allocation is refused
  std::mt19937_64 rng(5);
  for (int round = 0; round < 200; ++round) {
    const std::size_t lead = static_cast<std::size_t>(rng() % 9000), n = 1 + static_cast<std::size_t>(rng() % 3000);
    std::vector<double> p(n);
    const int mode = static_cast<int>(rng() % 3);  // one observation, long stretches, alternating
    for (std::size_t i = 0; i < n; ++i)
      p[i] = mode == 0 ? 0.08 : mode == 1 ? ((i / 97) % 2 ? 0.22 : 0.08) : (rng() % 2 ? 0.22 : 0.08);
    SCOPED_TRACE("round " + std::to_string(round));
    RuntimePolicy run(CompatibilityMode::strict), each(CompatibilityMode::strict);
    for (std::size_t i = 0; i < lead; ++i)
      for (RuntimePolicy* q : {&run, &each})
        q->record_decision_with(RecordText::fixed("lead"), 0.0, false, [&](EvidenceTerms& ev) { fill_tag(i, ev); });
    ASSERT_TRUE(run.allows(0.08) && run.allows(0.22));
    run.decision_log().reserve_allow_run(n);
    {
      Refused refused;
      run.record_allow_run_of(n, "add_edge", [&](std::size_t i) noexcept { return p[i]; }, 1, fill_tag);
    }
    for (std::size_t i = 0; i < n; ++i)
      each.record_decision_with(RecordText::fixed("add_edge"), p[i], false, [&](EvidenceTerms& ev) { fill_tag(i, ev); });
    auto unclocked = [](const RuntimePolicy& q) {
      std::vector<DecisionRecord> v = q.decision_log().records().to_vector();
      for (auto& r : v) r.ts_unix_ms = 0;
      return v;
    };
    ASSERT_EQ(unclocked(run), unclocked(each));
    ASSERT_EQ(run.decision_log().retired_records(), each.decision_log().retired_records());
    ASSERT_EQ(run.posterior(), each.posterior());
  }
}

// Two runs in a row written as one (nodes' records, then edges' of mixed observations) against the
// same decisions one by one, over restored ledgers of small capacities with none, some or all of
// their records kept, a lead pushed ahead, and runs whose second part drops all, some or none of the
// first: the same records (clocks aside), retired count, capacity and posterior; after the
// reservation of both runs they go in with every allocation refused.
TEST(EvidenceLedgerReserve, TwoRunsAsOneRecordAsTheDecisionsOneByOne) {
  tags();  // made before any allocation is refused
  std::mt19937_64 rng(31);
  int first_dropped = 0, first_partly_kept = 0;
  const auto node_fill = [](std::size_t i, EvidenceTerms& ev) noexcept {
    ev.emplace_back(RecordText::fixed("node_preexisting"), RecordText::fixed("false"), -1.0);
    fill_tag(i, ev);
  };
  for (int round = 0; round < 600; ++round) {
    const std::uint64_t capacity = 8 + rng() % 60;
    const std::size_t count = static_cast<std::size_t>(rng() % (capacity + 3));
    const int kept_mode = static_cast<int>(rng() % 4);  // none, some, most, all kept
    std::vector<DecisionRecord> stored;
    for (std::size_t i = 0; i < count; ++i) {
      const bool kept = kept_mode == 3 || (kept_mode == 1 && rng() % 4 == 0) || (kept_mode == 2 && rng() % 4 != 0);
      stored.push_back(rec(kept ? DecisionAction::full_validate : DecisionAction::allow, i));
    }
    const std::size_t pushed_ahead = static_cast<std::size_t>(rng() % 3 == 0 ? rng() % (2 * capacity) : 0);
    const std::size_t a = 1 + static_cast<std::size_t>(rng() % (rng() % 2 ? 10 : 4 * capacity));
    const std::size_t n = 1 + static_cast<std::size_t>(rng() % (rng() % 2 ? 10 : 6 * capacity));
    std::vector<double> p(n);
    const int mode = static_cast<int>(rng() % 3);  // one observation, stretches, alternating
    for (std::size_t i = 0; i < n; ++i)
      p[i] = mode == 0 ? 0.08 : mode == 1 ? ((i / 7) % 2 ? 0.22 : 0.08) : (rng() % 2 ? 0.22 : 0.08);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(count) + " records, capacity " +
                 std::to_string(capacity) + ", runs of " + std::to_string(a) + " and " + std::to_string(n));
    const RuntimePolicy base(CompatibilityMode::strict);
    auto start = [&] {
      RuntimePolicy q(base.mode(), base.allowlist(), EvidenceLedger(stored, 3, capacity), base.posterior(),
                      base.loss_matrix());
      for (std::size_t i = 0; i < pushed_ahead; ++i)
        q.decision_log().push(rec(i % 5 == 0 ? DecisionAction::fail_closed : DecisionAction::allow, 100 + i));
      return q;
    };
    RuntimePolicy joint = start(), each = start();
    ASSERT_TRUE(joint.allows(0.0) && joint.allows(0.08) && joint.allows(0.22));
    joint.decision_log().reserve_allow_run(a + n);
    {
      Refused refused;
      joint.record_allow_runs_of(a, "add_node", 0.0, 2, node_fill, n, "add_edge",
                                 [&](std::size_t i) noexcept { return p[i]; }, 1, fill_tag);
    }
    for (std::size_t i = 0; i < a; ++i)
      each.record_decision_with(RecordText::fixed("add_node"), 0.0, false, [&](EvidenceTerms& ev) { node_fill(i, ev); });
    for (std::size_t i = 0; i < n; ++i)
      each.record_decision_with(RecordText::fixed("add_edge"), p[i], false, [&](EvidenceTerms& ev) { fill_tag(i, ev); });
    auto unclocked = [](const RuntimePolicy& q) {
      std::vector<DecisionRecord> v = q.decision_log().records().to_vector();
      for (auto& r : v) r.ts_unix_ms = 0;
      return v;
    };
    const std::vector<DecisionRecord> got = unclocked(joint);
    ASSERT_EQ(got, unclocked(each));
    ASSERT_EQ(joint.decision_log().retired_records(), each.decision_log().retired_records());
    ASSERT_EQ(joint.decision_log().retained_capacity(), each.decision_log().retained_capacity());
    ASSERT_EQ(joint.posterior(), each.posterior());
    std::size_t nodes_live = 0;
    for (const DecisionRecord& r : got) nodes_live += r.operation.view() == "add_node";
    first_dropped += nodes_live == 0;
    first_partly_kept += nodes_live > 0 && nodes_live < a;
  }
  // The rounds reach both shapes: the second run drops the whole first one, or part of it.
  EXPECT_GT(first_dropped, 25);
  EXPECT_GT(first_partly_kept, 50);
}

}  // namespace
