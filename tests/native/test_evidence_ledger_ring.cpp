#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ledger_retention_model.hpp"
#include "runtime/evidence_ledger.hpp"

namespace {

using namespace qvx::runtime;

using ModelLedger = qvx_test::ModelLedger;

DecisionRecord rec(DecisionAction a, std::uint64_t tag, bool owned_text) {
  DecisionRecord r;
  r.action = a;
  r.ts_unix_ms = tag;
  r.operation = owned_text ? RecordText::owned("op#" + std::to_string(tag)) : RecordText::fixed("add_edge");
  r.evidence.push_back({RecordText::fixed("self_loop"), RecordText::fixed("false"), -0.5});
  if (owned_text) r.evidence.push_back({RecordText::owned("sig"), RecordText::owned(std::to_string(tag)), 1.0});
  return r;
}

void expect_same(const EvidenceLedger& l, const ModelLedger& m) {
  ASSERT_EQ(l.records().size(), m.records.size());
  EXPECT_EQ(l.retired_records(), m.retired);
  EXPECT_EQ(l.retained_capacity(), m.capacity);
  EXPECT_TRUE(std::equal(l.records().begin(), l.records().end(), m.records.begin(), m.records.end()));
}

struct Pattern {
  const char* name;
  double kept_share;  // chance that a record is not `allow`
  double burst_share;  // chance that a run of 3000 records that are not `allow` starts
};

TEST(EvidenceLedgerRing, AgreesWithThePlainRuleThroughManyRetentions) {
  const std::vector<Pattern> patterns = {
      {"all allow", 0.0, 0.0},
      {"a few kept", 0.01, 0.0},
      {"half kept", 0.5, 0.0},
      {"bursts that double the capacity", 0.02, 0.0004},
  };
  for (const Pattern& p : patterns) {
    SCOPED_TRACE(p.name);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    EvidenceLedger l;
    ModelLedger m;
    int burst = 0;
    for (std::uint64_t i = 0; i < 60000; ++i) {
      if (burst == 0 && u(rng) < p.burst_share) burst = 3000;
      const bool kept = burst > 0 || u(rng) < p.kept_share;
      if (burst > 0) --burst;
      const DecisionAction a = !kept ? DecisionAction::allow
                                     : (i % 2 ? DecisionAction::full_validate : DecisionAction::fail_closed);
      const bool owned = i % 13 == 0;
      l.push(rec(a, i, owned));
      m.push(rec(a, i, owned));
      if (i % 9973 == 0) {
        ASSERT_NO_FATAL_FAILURE(expect_same(l, m));
        // A copy and a moved-to ledger hold the same records and counters, and keep agreeing.
        EvidenceLedger copy(l);
        EXPECT_EQ(copy, l);
        EvidenceLedger moved(std::move(copy));
        EXPECT_EQ(moved, l);
        for (std::uint64_t k = 0; k < 5000; ++k) moved.push(rec(DecisionAction::allow, 1'000'000 + k, false));
        ModelLedger mm = m;
        for (std::uint64_t k = 0; k < 5000; ++k) mm.push(rec(DecisionAction::allow, 1'000'000 + k, false));
        ASSERT_NO_FATAL_FAILURE(expect_same(moved, mm));
      }
    }
    ASSERT_NO_FATAL_FAILURE(expect_same(l, m));
    const std::vector<DecisionRecord> out = l.drain();
    EXPECT_EQ(out, m.records);
    EXPECT_TRUE(l.records().empty());
    // A drained ledger fills again from its first slot.
    ModelLedger after{{}, m.retired, m.capacity};
    for (std::uint64_t k = 0; k < 20000; ++k) {
      l.push(rec(k % 5 ? DecisionAction::allow : DecisionAction::full_validate, k, false));
      after.push(rec(k % 5 ? DecisionAction::allow : DecisionAction::full_validate, k, false));
    }
    ASSERT_NO_FATAL_FAILURE(expect_same(l, after));
  }
}

TEST(EvidenceLedgerRing, ARestoredLedgerKnowsWhichOfItsRecordsStay) {
  // Restored records that are not `allow` survive retention as those pushed do.
  std::vector<DecisionRecord> stored;
  ModelLedger m{{}, 5, 64};
  for (std::uint64_t i = 0; i < 64; ++i) {
    const DecisionAction a = i % 3 == 0 ? DecisionAction::fail_closed : DecisionAction::allow;
    stored.push_back(rec(a, i, i % 4 == 0));
    m.records.push_back(rec(a, i, i % 4 == 0));
  }
  EvidenceLedger l(std::move(stored), 5, 64);
  for (std::uint64_t i = 0; i < 40000; ++i) {
    l.push(rec(DecisionAction::allow, 100 + i, false));
    m.push(rec(DecisionAction::allow, 100 + i, false));
  }
  expect_same(l, m);
  EXPECT_EQ(l.records().front().action, DecisionAction::fail_closed);
}

// A copy made with room for the records to come holds what a plain copy holds, and keeps agreeing
// with the plain rule through the records that follow, whether the room is exact, too small, far
// past the capacity or none, and whether those records come one by one or as runs.
TEST(EvidenceLedgerRing, ACopyWithRoomAgreesWithAPlainCopyThroughTheRecordsAfter) {
  struct Case {
    const char* name;
    std::uint64_t before;  // records in the source
    std::uint64_t kept_every;  // every k-th source record is not `allow` (0: none)
    std::size_t room;
    std::size_t after;  // allow records made after the copy
    bool as_run;
  };
  const std::vector<Case> cases = {
      {"empty source, tiny room", 0, 0, 3, 3, true},
      {"empty source, room within the first slots", 0, 0, 16, 40, false},
      {"small, exact room", 20, 0, 30, 30, true},
      {"small, room too small", 20, 7, 5, 300, true},
      {"small, no room", 20, 7, 0, 300, false},
      {"near the capacity, room past it", 8000, 0, 200000, 200000, true},
      {"near the capacity with kept records", 8000, 3, 20000, 20000, true},
      {"after retentions, one by one", 30000, 11, 12000, 12000, false},
      {"kept records that raised the capacity", 20000, 1, 50000, 50000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EvidenceLedger src;
    ModelLedger m;
    for (std::uint64_t i = 0; i < c.before; ++i) {
      const DecisionAction a =
          c.kept_every != 0 && i % c.kept_every == 0 ? DecisionAction::full_validate : DecisionAction::allow;
      src.push(rec(a, i, i % 17 == 0));
      m.push(rec(a, i, i % 17 == 0));
    }
    EvidenceLedger roomy(src, c.room);
    EXPECT_EQ(roomy, EvidenceLedger(src));
    ASSERT_NO_FATAL_FAILURE(expect_same(roomy, m));
    if (c.as_run) {
      std::size_t pushed = 0;
      roomy.emplace_allow_run(c.after, "add_edge", CompatibilityMode::strict, 0.08, "run", [](std::size_t i, EvidenceTerms& ev) {
        ev.push_back({RecordText::fixed("i"), RecordText::owned(std::to_string(i)), 0.5});
      }, pushed);
      EXPECT_EQ(pushed, c.after);
    } else {
      for (std::size_t i = 0; i < c.after; ++i) roomy.push(rec(DecisionAction::allow, 500000 + i, false));
    }
    for (std::size_t i = 0; i < c.after; ++i) {
      if (c.as_run) {
        DecisionRecord r;
        r.operation = RecordText::fixed("add_edge");
        r.incompatibility_probability = 0.08;
        r.rationale = RecordText::fixed("run");
        r.evidence.push_back({RecordText::fixed("i"), RecordText::owned(std::to_string(i)), 0.5});
        m.push(std::move(r));
      } else {
        m.push(rec(DecisionAction::allow, 500000 + i, false));
      }
    }
    // The run stamps its records with the clock: compare them without it.
    std::vector<DecisionRecord> got = roomy.records().to_vector();
    for (auto& r : got) if (c.as_run && r.ts_unix_ms > 1'000'000) r.ts_unix_ms = 0;
    ASSERT_EQ(got.size(), m.records.size());
    EXPECT_EQ(roomy.retired_records(), m.retired);
    EXPECT_EQ(roomy.retained_capacity(), m.capacity);
    EXPECT_TRUE(got == m.records);
  }
}

}  // namespace

namespace {

std::vector<DecisionRecord> unclocked(const EvidenceLedger& l) {
  std::vector<DecisionRecord> v = l.records().to_vector();
  for (auto& r : v) r.ts_unix_ms = 0;
  return v;
}

// Appends `n` allow records split into pieces, each a run or pushes one by one (`how` picks).
void append_allow(EvidenceLedger& l, std::size_t n, std::uint64_t how) {
  std::size_t done = 0;
  int piece = 0;
  while (done < n) {
    const std::size_t left = n - done;
    const std::size_t take = (how >> (2 * piece)) % 3 == 0 || piece == 3 ? left : 1 + (how >> (8 + piece)) % left;
    if ((how >> (16 + piece)) % 2 == 0) {
      std::size_t pushed = 0;
      l.emplace_allow_run(take, "add_node", CompatibilityMode::strict, 0.0, "run",
                          [done](std::size_t i, EvidenceTerms& ev) noexcept {
                            ev.push_back({RecordText::fixed("i"), RecordText::owned(std::to_string(done + i)), 0.5});
                          }, pushed);
    } else {
      for (std::size_t i = 0; i < take; ++i) {
        DecisionRecord r;
        r.operation = RecordText::fixed("add_node");
        r.rationale = RecordText::fixed("run");
        r.evidence.push_back({RecordText::fixed("i"), RecordText::owned(std::to_string(done + i)), 0.5});
        l.push(std::move(r));
      }
    }
    done += take;
    ++piece;
  }
}

}  // namespace

// A copy made ahead of a run of allow records, with that run appended (as one run, several, or
// pushes one by one), equals a plain copy with the same records appended, through the records
// after (kept ones among them): over sources with none, some or all of their records kept, rings
// that wrap, capacities raised by kept records, and runs too short to drop anything or far past
// the capacity. Many of the copies differ from a plain copy before the run: the copy skipped
// records.
TEST(EvidenceLedgerRing, ACopyAheadOfARunAgreesWithAPlainCopyOnceTheRunIsIn) {
  std::mt19937_64 rng(41);
  int skipped = 0, kept_survived = 0;
  for (int round = 0; round < 800; ++round) {
    const bool large = round % 50 == 0;
    const std::uint64_t capacity = large ? EvidenceLedger::kDefaultCapacity : 8 + rng() % 70;
    const std::size_t count = static_cast<std::size_t>(large ? 6000 + rng() % 2000 : rng() % (capacity + 3));
    const int kept_mode = static_cast<int>(rng() % 4);  // none, some, most, all kept
    std::vector<DecisionRecord> stored;
    for (std::size_t i = 0; i < count; ++i) {
      const bool kept = kept_mode == 3 || (kept_mode == 1 && rng() % 5 == 0) || (kept_mode == 2 && rng() % 4 != 0);
      stored.push_back(rec(kept ? DecisionAction::full_validate : DecisionAction::allow, i, i % 7 == 0));
    }
    const std::size_t lead = static_cast<std::size_t>(rng() % 2 ? rng() % (3 * capacity) : 0);
    EvidenceLedger src(stored, 9, capacity);
    for (std::size_t i = 0; i < lead; ++i)
      src.push(rec(i % 6 == 0 ? DecisionAction::fail_closed : DecisionAction::allow, 100 + i, i % 5 == 0));
    const std::size_t n = large ? 20000 + static_cast<std::size_t>(rng() % 20000)
                                : static_cast<std::size_t>(rng() % (rng() % 2 ? 12 : 8 * capacity));
    const std::uint64_t how = rng();
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(count) + " records, capacity " +
                 std::to_string(capacity) + ", " + std::to_string(lead) + " pushed, run of " + std::to_string(n));
    EvidenceLedger ahead = EvidenceLedger::copy_before_allow_run(src, n);
    EvidenceLedger plain(src);
    ASSERT_EQ(ahead.retired_records(), plain.retired_records());
    ASSERT_EQ(ahead.records().size(), plain.records().size());
    if (!(ahead == plain)) ++skipped;
    append_allow(ahead, n, how);
    append_allow(plain, n, how);
    ASSERT_EQ(unclocked(ahead), unclocked(plain));
    ASSERT_EQ(ahead.retired_records(), plain.retired_records());
    ASSERT_EQ(ahead.retained_capacity(), plain.retained_capacity());
    for (const DecisionRecord& r : ahead.records()) kept_survived += r.action != DecisionAction::allow && r.ts_unix_ms < 100000;
    for (std::size_t i = 0; i < 3 * capacity; ++i) {
      const DecisionAction a = i % 4 == 0 ? DecisionAction::full_validate : DecisionAction::allow;
      ahead.push(rec(a, 900000 + i, false));
      plain.push(rec(a, 900000 + i, false));
    }
    ASSERT_EQ(unclocked(ahead), unclocked(plain));
    ASSERT_EQ(ahead.retired_records(), plain.retired_records());
    ASSERT_EQ(ahead.retained_capacity(), plain.retained_capacity());
  }
  EXPECT_GT(skipped, 200);
  EXPECT_GT(kept_survived, 1000);
}
