#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/evidence_ledger.hpp"

namespace {

using namespace qvx::runtime;

// The retention rule written plainly over a vector: at capacity, the older half's `allow` records go
// (the rest keep their order); when none go the capacity doubles, else it becomes twice what is
// left, at least the default.
struct ModelLedger {
  std::vector<DecisionRecord> records;
  std::uint64_t retired = 0;
  std::uint64_t capacity = EvidenceLedger::kDefaultCapacity;

  void push(DecisionRecord r) {
    if (records.size() >= capacity) {
      const std::size_t half = records.size() / 2;
      std::vector<DecisionRecord> next;
      for (std::size_t i = 0; i < records.size(); ++i)
        if (i >= half || records[i].action != DecisionAction::allow) next.push_back(records[i]);
      const std::size_t removed = records.size() - next.size();
      if (removed == 0) {
        capacity *= 2;
      } else {
        records = std::move(next);
        retired += removed;
        capacity = std::max<std::uint64_t>(EvidenceLedger::kDefaultCapacity, 2 * records.size());
      }
    }
    records.push_back(std::move(r));
  }
};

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
