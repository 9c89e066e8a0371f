// The spare ring a ledger of the default capacity leaves at its end, taken by the next ledger that
// needs a ring of that size: every ledger made from it holds what it would hold from fresh memory
// (records, order, retired count, capacity), whatever records the ring held before; only a ring of
// the default size is kept, one at most; a refused allocation still refuses where no spare is kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "refusing_allocator.hpp"
#include "runtime/evidence_ledger.hpp"

namespace {

using namespace qvx::runtime;

constexpr std::size_t kRing = static_cast<std::size_t>(EvidenceLedger::kDefaultCapacity);

DecisionRecord rec(DecisionAction a, std::uint64_t tag, bool owned) {
  DecisionRecord r;
  r.action = a;
  r.ts_unix_ms = tag;
  r.operation = owned ? RecordText::owned("op#" + std::to_string(tag)) : RecordText::fixed("add_edge");
  r.evidence.push_back({RecordText::fixed("self_loop"), RecordText::fixed("false"), -0.5});
  return r;
}

// A ledger whose ring has the default size and whose slots hold records that own their texts and
// spilled evidence lists (some of them dropped, past the live ones), ended so that its ring is the
// spare: a spare as dirty as one can be.
void park_dirty_ring(std::uint64_t tag) {
  EvidenceLedger::release_spare_ring();
  EvidenceLedger d(EvidenceLedger(), kRing);
  for (std::size_t i = 0; i < kRing + 50 + tag % 1000; ++i) {
    DecisionRecord r = rec(i % 3 ? DecisionAction::allow : DecisionAction::full_validate, 7'000'000 + tag + i, i % 4 == 0);
    if (i % 8 == 0) {
      for (int k = 0; k < 5; ++k)
        r.evidence.push_back({RecordText::fixed("dirty"), RecordText::owned(std::to_string(i)), 9.0});
      r.rationale = RecordText::owned("stale rationale");
    }
    d.push(std::move(r));
  }
}

struct State {
  std::vector<DecisionRecord> records;  // clock stamps of runs zeroed
  std::uint64_t retired, capacity;
  friend bool operator==(const State&, const State&) = default;
};

State state_of(const EvidenceLedger& l) {
  State s{l.records().to_vector(), l.retired_records(), l.retained_capacity()};
  for (auto& r : s.records)
    if (r.ts_unix_ms > 100'000'000) r.ts_unix_ms = 0;
  return s;
}

void run_of(EvidenceLedger& l, std::size_t n, std::string_view op) {
  std::size_t pushed = 0;
  l.emplace_allow_run(n, op, CompatibilityMode::strict, 0.08, "run", [](std::size_t i, EvidenceTerms& ev) noexcept {
    ev.push_back({RecordText::fixed("i"), RecordText::owned(std::to_string(i)), 0.5});
  }, pushed);
}

// One seeded round of the ways a ring of the default size is made: a copy with room, a copy ahead
// of a run (then the run), a ledger growing record by record past its capacity, a reservation and a
// reserved run, each from a source whose ring wrapped, raised its capacity or holds kept records.
// Before each step the spare is either dropped (the fresh-memory path) or a dirty ring; the states
// of every ledger made, in order. `taken` counts the steps that took the spare.
std::vector<State> round_states(std::uint64_t seed, bool spare, int& taken) {
  std::mt19937_64 rng(seed);
  const auto before_step = [&] {
    if (spare)
      park_dirty_ring(seed);
    else
      EvidenceLedger::release_spare_ring();
  };
  const auto after_step = [&] {
    if (spare && !EvidenceLedger::release_spare_ring()) ++taken;
  };
  const int kept_mode = static_cast<int>(rng() % 4);
  const std::size_t count = static_cast<std::size_t>(rng() % 9000);
  std::vector<DecisionRecord> stored;
  for (std::size_t i = 0; i < count; ++i) {
    const bool kept = (kept_mode == 1 && rng() % 50 == 0) || (kept_mode == 2 && rng() % 3 == 0) ||
                      (kept_mode == 3 && i < 3000);
    stored.push_back(rec(kept ? DecisionAction::full_validate : DecisionAction::allow, i, i % 7 == 0));
  }
  EvidenceLedger src(std::move(stored), 5, EvidenceLedger::kDefaultCapacity);
  const std::size_t lead = static_cast<std::size_t>(rng() % 2 ? rng() % (3 * kRing) : 0);
  for (std::size_t i = 0; i < lead; ++i)
    src.push(rec(i % 97 == 0 ? DecisionAction::fail_closed : DecisionAction::allow, 100'000 + i, i % 5 == 0));

  std::vector<State> out;
  {
    before_step();
    EvidenceLedger roomy(src, static_cast<std::size_t>(rng() % (2 * kRing)));
    after_step();
    out.push_back(state_of(roomy));
    run_of(roomy, static_cast<std::size_t>(rng() % (3 * kRing)), "add_edge");
    out.push_back(state_of(roomy));
  }
  {
    const std::size_t n = static_cast<std::size_t>(rng() % (5 * kRing));
    before_step();
    EvidenceLedger ahead = EvidenceLedger::copy_before_allow_run(src, n);
    after_step();
    run_of(ahead, n, "add_node");
    out.push_back(state_of(ahead));
    for (std::size_t i = 0; i < kRing / 3; ++i) ahead.push(rec(DecisionAction::allow, 200'000 + i, i % 3 == 0));
    out.push_back(state_of(ahead));
  }
  {
    // From the first slots, doubling up to the default size, then retention by retention.
    before_step();
    EvidenceLedger grown;
    const std::size_t pushes = kRing / 2 + static_cast<std::size_t>(rng() % (2 * kRing));
    for (std::size_t i = 0; i < pushes; ++i)
      grown.push(rec(i % 211 == 0 ? DecisionAction::full_validate : DecisionAction::allow, 300'000 + i, i % 11 == 0));
    after_step();
    out.push_back(state_of(grown));
  }
  {
    EvidenceLedger copy(src);
    before_step();
    copy.reserve(static_cast<std::size_t>(rng() % kRing));
    const std::size_t run = static_cast<std::size_t>(rng() % (3 * kRing));
    copy.reserve_allow_run(run);
    after_step();
    for (std::size_t i = 0; i < 3; ++i) copy.push(rec(DecisionAction::fail_closed, 400'000 + i, true));
    run_of(copy, run, "add_edges_from");
    out.push_back(state_of(copy));
  }
  out.push_back(state_of(src));
  return out;
}

// Seeded rounds: the ledgers made from a dirty spare equal those made from fresh memory.
TEST(EvidenceLedgerSpare, LedgersFromTheSpareEqualThoseFromFreshMemory) {
  int taken = 0, unused = 0;
  for (std::uint64_t seed = 0; seed < 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<State> fresh = round_states(seed, false, unused);  // counts nothing
    const std::vector<State> reused = round_states(seed, true, taken);
    ASSERT_EQ(fresh.size(), reused.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      ASSERT_EQ(fresh[i].records.size(), reused[i].records.size()) << "ledger " << i;
      EXPECT_EQ(fresh[i].retired, reused[i].retired) << "ledger " << i;
      EXPECT_EQ(fresh[i].capacity, reused[i].capacity) << "ledger " << i;
      EXPECT_TRUE(fresh[i].records == reused[i].records) << "ledger " << i;
    }
  }
  EvidenceLedger::release_spare_ring();
  EXPECT_GT(taken, 100);  // the steps that need a ring of the default size take the spare
}

// The spare is what lets a ring of the default size come without an allocation, and only that.
TEST(EvidenceLedgerSpare, OnlyARingOfTheDefaultSizeIsKeptAndOneAtMost) {
  std::vector<DecisionRecord> stored;
  for (std::uint64_t i = 0; i < 100; ++i) stored.push_back(rec(DecisionAction::allow, i, false));
  const EvidenceLedger src(stored, 0, EvidenceLedger::kDefaultCapacity);
  EvidenceLedger::release_spare_ring();
  // No spare: the ring's allocation is refused.
  {
    qvx_test::Refused refused;
    EXPECT_THROW(EvidenceLedger(src, kRing), std::bad_alloc);
  }
  { EvidenceLedger a(src, kRing), b(src, kRing); }  // two rings end: one is kept
  {
    qvx_test::Refused refused;
    EvidenceLedger from_spare(src, kRing);
    EXPECT_EQ(from_spare, src);
    EXPECT_THROW(EvidenceLedger(src, kRing), std::bad_alloc);  // the spare is taken
  }  // from_spare's ring is kept again as it ends
  EXPECT_TRUE(EvidenceLedger::release_spare_ring());
  EXPECT_FALSE(EvidenceLedger::release_spare_ring());
  // Rings of other sizes are freed: a small one, one of half the size, one grown past the default.
  struct Case {
    const char* name;
    std::size_t room;
    std::uint64_t capacity;
  };
  for (const Case& c : {Case{"small", 10, EvidenceLedger::kDefaultCapacity}, Case{"half", kRing / 2 - 100, EvidenceLedger::kDefaultCapacity},
                        Case{"grown capacity", 3 * kRing, 4 * EvidenceLedger::kDefaultCapacity}}) {
    SCOPED_TRACE(c.name);
    { EvidenceLedger l(EvidenceLedger(stored, 0, c.capacity), c.room); }
    EXPECT_FALSE(EvidenceLedger::release_spare_ring());
  }
  // A spare is not taken for a ring of another size.
  { EvidenceLedger a(src, kRing); }
  {
    qvx_test::Refused refused;
    EXPECT_THROW(EvidenceLedger(src, kRing / 2), std::bad_alloc);
  }
  EXPECT_TRUE(EvidenceLedger::release_spare_ring());
}

// Sweeps the allocations of a copy ahead of a run and of a growth across the default size, with
// and without a spare: each attempt either runs short, leaving its source as it was, or gives the
// ledger a fresh-memory attempt gives.
TEST(EvidenceLedgerSpare, RefusedAllocationsWithAndWithoutASpare) {
  std::vector<DecisionRecord> stored;
  for (std::uint64_t i = 0; i < 7000; ++i)
    stored.push_back(rec(i % 9 == 0 ? DecisionAction::full_validate : DecisionAction::allow, i, i % 13 == 0));
  const EvidenceLedger src(stored, 2, EvidenceLedger::kDefaultCapacity);
  const std::size_t n = 3 * kRing + 17;
  EvidenceLedger::release_spare_ring();
  State want_ahead, want_grown;
  {
    EvidenceLedger a = EvidenceLedger::copy_before_allow_run(src, n);
    run_of(a, n, "add_node");
    want_ahead = state_of(a);
    EvidenceLedger g(src);
    for (std::size_t i = 0; i < 2 * kRing; ++i) g.push(rec(DecisionAction::allow, 900'000 + i, false));
    want_grown = state_of(g);
  }
  int short_copies[2] = {0, 0};
  for (const bool spare : {false, true}) {
    SCOPED_TRACE(spare ? "with a spare" : "without");
    int& short_runs = short_copies[spare];
    qvx_test::sweep_budgets("copy ahead of a run", [&](std::int64_t budget, bool& done) {
      if (spare) park_dirty_ring(static_cast<std::uint64_t>(budget)); else EvidenceLedger::release_spare_ring();
      EvidenceLedger got;
      const bool ran_short = qvx_test::runs_short(budget, [&] {
        got = EvidenceLedger::copy_before_allow_run(src, n);
      });
      EXPECT_EQ(src, EvidenceLedger(stored, 2, EvidenceLedger::kDefaultCapacity));
      if (ran_short) return void(++short_runs);
      run_of(got, n, "add_node");
      EXPECT_TRUE(state_of(got) == want_ahead);
      done = true;
    });
    // Growth record by record: a push that runs short leaves the records pushed before it.
    qvx_test::sweep_budgets("growth", [&](std::int64_t budget, bool& done) {
      if (spare) park_dirty_ring(static_cast<std::uint64_t>(budget)); else EvidenceLedger::release_spare_ring();
      EvidenceLedger g(src);
      std::size_t i = 0;
      const bool ran_short = qvx_test::runs_short(budget, [&] {
        for (; i < 2 * kRing; ++i) g.push(rec(DecisionAction::allow, 900'000 + i, false));
      });
      for (; i < 2 * kRing; ++i) g.push(rec(DecisionAction::allow, 900'000 + i, false));
      EXPECT_TRUE(state_of(g) == want_grown);
      done = !ran_short;
    });
  }
  // With a spare, the copy's ring is the one allocation fewer.
  EXPECT_GT(short_copies[0], 1);
  EXPECT_EQ(short_copies[1], short_copies[0] - 1);
  EvidenceLedger::release_spare_ring();
}

// Threads making and ending ledgers of the default size at once (the spare passed between them)
// each get the ledgers a single thread gets.
TEST(EvidenceLedgerSpare, ThreadsSharingTheSpareGetTheirOwnRecords) {
  std::vector<DecisionRecord> stored;
  for (std::uint64_t i = 0; i < 6000; ++i)
    stored.push_back(rec(i % 31 == 0 ? DecisionAction::fail_closed : DecisionAction::allow, i, i % 3 == 0));
  const EvidenceLedger src(stored, 1, EvidenceLedger::kDefaultCapacity);
  const auto work = [&src](std::size_t t, int i) {
    const std::size_t n = kRing + 1000 * t + static_cast<std::size_t>(i) * 37;
    EvidenceLedger a = EvidenceLedger::copy_before_allow_run(src, n);
    run_of(a, n, t % 2 ? "add_node" : "add_edge");
    EvidenceLedger b(a, kRing);
    for (std::size_t k = 0; k < 100; ++k) b.push(rec(DecisionAction::allow, 500'000 + t * 1000 + k, true));
    return std::vector<State>{state_of(a), state_of(b)};
  };
  constexpr std::size_t kThreads = 6;
  constexpr int kRounds = 40;
  EvidenceLedger::release_spare_ring();
  std::vector<std::vector<std::vector<State>>> want(kThreads);
  for (std::size_t t = 0; t < kThreads; ++t)
    for (int i = 0; i < kRounds; ++i) want[t].push_back(work(t, i));
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i)
        if (!(work(t, i) == want[t][static_cast<std::size_t>(i)])) ++wrong[t];
    });
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  // Ledgers of a few records made and ended as fast as they go: the spare changes hands all the time.
  const EvidenceLedger few(std::vector<DecisionRecord>(stored.begin(), stored.begin() + 3), 1,
                           EvidenceLedger::kDefaultCapacity);
  threads.clear();
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4000; ++i) {
        EvidenceLedger l(few, kRing);
        l.push(rec(DecisionAction::allow, t * 100000 + static_cast<std::uint64_t>(i), false));
        if (l.records().size() != 4 || l.records()[0] != few.records()[0] ||
            l.records()[3].ts_unix_ms != t * 100000 + static_cast<std::uint64_t>(i))
          ++wrong[t];
      }
    });
  for (auto& th : threads) th.join();
  for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EvidenceLedger::release_spare_ring();
}

}  // namespace
