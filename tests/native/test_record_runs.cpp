// A run of allow decisions appended at once agrees with the same decisions made one by one: the
// same live records (apart from the clock), retired count, capacity and posterior, whatever the
// ledger held before the run (kept records below and above the older half, earlier retentions,
// a capacity raised by retentions that found nothing to drop).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/runtime_policy.hpp"

namespace {

using namespace qvx::runtime;

// The evidence of record i of a run: the count of terms varies, some values are the record's own.
void run_terms(std::size_t i, EvidenceTerms& ev) noexcept {
  ev.emplace_back(RecordText::fixed("node_preexisting"), RecordText::fixed(i % 5 == 0 ? "true" : "false"), -3.0);
  ev.emplace_back(RecordText::fixed("attrs_count"), RecordText::fixed(i % 3 == 0 ? "2" : "0"), -1.0);
}

void expect_same_ledgers(const RuntimePolicy& a, const RuntimePolicy& b) {
  EXPECT_EQ(a.posterior(), b.posterior());
  EXPECT_EQ(a.decision_log().retired_records(), b.decision_log().retired_records());
  EXPECT_EQ(a.decision_log().retained_capacity(), b.decision_log().retained_capacity());
  const LedgerRecords ra = a.decision_log().records(), rb = b.decision_log().records();
  ASSERT_EQ(ra.size(), rb.size());
  for (std::size_t k = 0; k < ra.size(); ++k) {
    EXPECT_EQ(ra[k].operation, rb[k].operation) << k;
    EXPECT_EQ(ra[k].action, rb[k].action) << k;
    EXPECT_EQ(ra[k].mode, rb[k].mode) << k;
    EXPECT_EQ(ra[k].rationale, rb[k].rationale) << k;
    EXPECT_EQ(ra[k].evidence, rb[k].evidence) << k;
    EXPECT_EQ(ra[k].incompatibility_probability, rb[k].incompatibility_probability) << k;
    EXPECT_GT(rb[k].ts_unix_ms, 0u) << k;
  }
}

// A ledger's history before the run: `before` decisions, a share of them not `allow` (kept by
// retention), with owned texts in some so that slots the run reuses held them.
void fill_history(RuntimePolicy& p, std::size_t before, unsigned kept_percent, std::uint32_t seed) {
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < before; ++i) {
    const bool kept = rng() % 100 < kept_percent;
    EvidenceTerms ev;
    ev.emplace_back(RecordText::fixed("seen"), RecordText::owned(std::to_string(i)), 0.5);
    p.record_decision(RecordText::fixed("history"), kept ? 0.9 : 0.0, false, std::move(ev));
  }
}

struct RunCase {
  std::size_t before;
  unsigned kept_percent;
  std::size_t run;
};

class RecordRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(RecordRun, AgreesWithDecisionsOneByOne) {
  const RunCase c = GetParam();
  RuntimePolicy one_by_one(CompatibilityMode::strict);
  fill_history(one_by_one, c.before, c.kept_percent, static_cast<std::uint32_t>(c.before * 7 + c.run));
  RuntimePolicy as_run = one_by_one.clone();
  for (std::size_t i = 0; i < c.run; ++i)
    one_by_one.record_decision_with(RecordText::fixed("add_node"), 0.0, false, [&](EvidenceTerms& ev) { run_terms(i, ev); });
  as_run.record_decision_run(c.run, "add_node", 0.0, 2, [](std::size_t i, EvidenceTerms& ev) noexcept { run_terms(i, ev); });
  expect_same_ledgers(one_by_one, as_run);
  // The ledger goes on as the other one does.
  for (std::size_t i = 0; i < 9000; ++i) {
    const double x = i % 7 == 0 ? 0.9 : 0.0;
    one_by_one.record_decision_with(RecordText::fixed("after"), x, false, [&](EvidenceTerms& ev) { run_terms(i, ev); });
    as_run.record_decision_with(RecordText::fixed("after"), x, false, [&](EvidenceTerms& ev) { run_terms(i, ev); });
  }
  expect_same_ledgers(one_by_one, as_run);
}

INSTANTIATE_TEST_SUITE_P(
    Histories, RecordRun,
    ::testing::Values(RunCase{0, 0, 0}, RunCase{0, 0, 1}, RunCase{0, 0, 8191}, RunCase{0, 0, 8192}, RunCase{0, 0, 8193},
                      RunCase{0, 0, 100000}, RunCase{5000, 0, 3191}, RunCase{5000, 0, 3193}, RunCase{5000, 30, 20000},
                      RunCase{8191, 60, 50000}, RunCase{30000, 10, 12345},
                      // Every record kept: retentions drop nothing and raise the capacity instead.
                      RunCase{8192, 100, 40000}, RunCase{20000, 100, 70001}, RunCase{12000, 95, 9000}));

TEST(RecordRunDecisions, ARunThatIsNotAllowIsMadeRecordByRecord) {
  // An observation whose decision is not `allow`: every record is kept.
  RuntimePolicy one_by_one(CompatibilityMode::strict);
  RuntimePolicy as_run = one_by_one.clone();
  for (std::size_t i = 0; i < 20000; ++i)
    one_by_one.record_decision_with(RecordText::fixed("add_node"), 0.95, false, [&](EvidenceTerms& ev) { run_terms(i, ev); });
  as_run.record_decision_run(20000, "add_node", 0.95, 2, [](std::size_t i, EvidenceTerms& ev) noexcept { run_terms(i, ev); });
  expect_same_ledgers(one_by_one, as_run);
  EXPECT_NE(as_run.decision_log().records().back().action, DecisionAction::allow);
}

// Posteriors compared bit for bit: a mean of -0 and one of +0 are equal doubles but differ.
void expect_same_bits(const RuntimePolicyPosterior& want, const RuntimePolicyPosterior& got, const std::string& what) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(want.incompatibility_probability),
            std::bit_cast<std::uint64_t>(got.incompatibility_probability))
      << what << ": " << want.incompatibility_probability << " vs " << got.incompatibility_probability;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(want.confidence), std::bit_cast<std::uint64_t>(got.confidence)) << what;
  EXPECT_EQ(want.observation_count, got.observation_count) << what;
}

RuntimePolicyPosterior folded_one_by_one(RuntimePolicyPosterior post, double p, std::size_t terms, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) post.observe(p, terms);
  return post;
}

struct FoldCase {
  std::uint64_t count;
  double mean;
  double p;
  std::uint64_t n;
};

constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

// The fixed points and the states beside them: signed zeros both ways, a first fold, a mean that
// only approaches p, a count that wraps to zero during the run (the mean then restarts at p).
const FoldCase kFoldCases[] = {
    {0, 0.0, 0.0, 0},         {0, 0.7, 0.0, 1},          {0, 0.7, 0.0, 5000},       {3, 0.0, 0.0, 5000},
    {3, -0.0, -0.0, 5000},    {3, -0.0, 0.0, 5000},      {3, 0.0, -0.0, 5000},      {0, 0.0, -0.0, 5000},
    {1, 1.0, 1.0, 5000},      {0, 0.3, 1.0, 5000},       {7, 0.3, 0.0, 5000},       {7, 0.08, 0.08, 5000},
    {7, 0.5, 0.5, 5000},      {kMaxCount - 2, 0.0, -0.0, 6}, {kMaxCount - 2, 1.0, 1.0, 6}, {kMaxCount, 0.0, 0.0, 3},
    {std::uint64_t{1} << 60, 1.0, 1.0, 5000}, {std::uint64_t{1} << 60, 0.0, 0.0, 5000},
};

TEST(PosteriorRunFold, SameBitsAsFoldsOneByOne) {
  for (const FoldCase& c : kFoldCases) {
    for (std::size_t terms : {0u, 1u, 4u}) {
      RuntimePolicyPosterior start;
      start.observation_count = c.count;
      start.incompatibility_probability = c.mean;
      start.confidence = 0.123;
      RuntimePolicyPosterior run = start;
      run.observe_run(c.p, terms, c.n);
      expect_same_bits(folded_one_by_one(start, c.p, terms, c.n), run,
                       "count " + std::to_string(c.count) + " mean " + std::to_string(c.mean) + " p " +
                           std::to_string(c.p) + " n " + std::to_string(c.n));
    }
  }
}

TEST(PosteriorRunFold, SeededStatesAgreeWithFoldsOneByOne) {
  std::mt19937_64 rng(138);
  const double ps[] = {0.0, -0.0, 1.0, 0.08, 0.22, 0.5};
  for (int round = 0; round < 400; ++round) {
    RuntimePolicyPosterior start;
    const unsigned shape = static_cast<unsigned>(rng() % 4);
    start.observation_count = shape == 0 ? 0 : shape == 3 ? kMaxCount - rng() % 8 : rng() % 50;
    const double p = ps[rng() % 6];
    const double means[] = {0.0, -0.0, 1.0, p, std::ldexp(static_cast<double>(rng() % 1000), -10)};
    start.incompatibility_probability = means[rng() % 5];
    start.confidence = 0.5;
    const std::uint64_t n = rng() % 700;
    const std::size_t terms = static_cast<std::size_t>(rng() % 5);
    // A run in pieces, as the caught failure of a run folds the part it made.
    RuntimePolicyPosterior run = start;
    const std::uint64_t cut = n == 0 ? 0 : rng() % n;
    run.observe_run(p, terms, cut);
    run.observe_run(p, terms, n - cut);
    expect_same_bits(folded_one_by_one(start, p, terms, n), run, "round " + std::to_string(round));
  }
}

// Long runs away from a fixed point, the mean changing now and then: every run length from 0 to a
// few blocks past the look-ahead, from means at p, beside p and far from it (NaN and signed zeros
// too), counts from 0 up to the wrap, and a run of 10^6 as a build's records make it.
TEST(PosteriorRunFold, RunsOfEveryLengthAgreeWithFoldsOneByOne) {
  const double ps[] = {0.08, 0.22, 0.5, 0.7, 0.3, 1e-300, 0.0, -0.0, std::nan("")};
  const double means[] = {0.08, 0.22, 0.0, -0.0, 1.0, 0.080000000000000002, 0.9, std::nan("")};
  const std::uint64_t counts[] = {0, 1, 2, 9, 1000, std::uint64_t{1} << 53, kMaxCount - 40, kMaxCount - 7, kMaxCount};
  for (double p : ps)
    for (double mean : means)
      for (std::uint64_t count : counts)
        for (std::uint64_t n = 0; n <= 45; ++n) {
          RuntimePolicyPosterior start;
          start.observation_count = count;
          start.incompatibility_probability = mean;
          RuntimePolicyPosterior run = start;
          run.observe_run(p, 4, n);
          expect_same_bits(folded_one_by_one(start, p, 4, n), run,
                           "p " + std::to_string(p) + " mean " + std::to_string(mean) + " count " +
                               std::to_string(count) + " n " + std::to_string(n));
        }
  std::mt19937_64 rng(152);
  for (int round = 0; round < 60; ++round) {
    RuntimePolicyPosterior start;
    start.observation_count = rng() % 3 == 0 ? 0 : rng() % 100000;
    start.incompatibility_probability = std::ldexp(static_cast<double>(rng() % 4096), -12);
    const double p = ps[rng() % 5];
    const std::uint64_t n = round < 2 ? 1000000 : rng() % 30000;
    RuntimePolicyPosterior run = start;
    run.observe_run(p, 4, n);
    expect_same_bits(folded_one_by_one(start, p, 4, n), run, "seeded round " + std::to_string(round));
  }
}

// A policy whose records are all allow decisions of 0 keeps a mean of 0: its runs take the fold at
// once, and still agree with decisions one by one.
TEST(RecordRunDecisions, RunsAtTheZeroFixedPointAgreeWithDecisionsOneByOne) {
  for (std::size_t run : {1u, 2u, 5000u, 100000u}) {
    RuntimePolicy one_by_one(CompatibilityMode::strict);
    one_by_one.record_decision(RecordText::fixed("history"), -0.0, false, {});
    RuntimePolicy as_run = one_by_one.clone();
    for (std::size_t i = 0; i < run; ++i)
      one_by_one.record_decision_with(RecordText::fixed("add_edge"), 0.0, false, [&](EvidenceTerms& ev) { run_terms(i, ev); });
    as_run.record_decision_run(run, "add_edge", 0.0, 2, [](std::size_t i, EvidenceTerms& ev) noexcept { run_terms(i, ev); });
    expect_same_ledgers(one_by_one, as_run);
    expect_same_bits(one_by_one.posterior(), as_run.posterior(), "run " + std::to_string(run));
  }
}

// The stamps of a run: none before the run began or after it ended, none behind the one before,
// and none left over from the dropped record whose slot a run record took.
TEST(RecordRunClock, StampsLieWithinTheRunInOrder) {
  for (std::size_t before : {0u, 100u, 8000u, 20000u}) {
    for (std::size_t run : {1u, 1023u, 1025u, 8191u, 50000u}) {
      EvidenceLedger log;
      for (std::size_t i = 0; i < before; ++i)
        log.emplace_filled(1, RecordText::fixed("old"), CompatibilityMode::strict,
                           i % 9 == 0 ? DecisionAction::full_validate : DecisionAction::allow, 0.3,
                           RecordText::fixed("r"), [](EvidenceTerms&) {});
      std::size_t pushed = 0;
      const unsigned __int128 t0 = wall_clock_unix_ms();
      log.emplace_allow_run(run, "add_node", CompatibilityMode::strict, 0.0, "r",
                            [](std::size_t i, EvidenceTerms& ev) noexcept { run_terms(i, ev); }, pushed);
      const unsigned __int128 t1 = wall_clock_unix_ms();
      ASSERT_EQ(pushed, run);
      const LedgerRecords recs = log.records();
      unsigned __int128 last = 0;
      std::size_t seen = 0;
      for (std::size_t k = 0; k < recs.size(); ++k) {
        if (recs[k].operation.view() != "add_node") continue;
        ++seen;
        EXPECT_GE(recs[k].ts_unix_ms, t0) << before << " " << run << " " << k;
        EXPECT_LE(recs[k].ts_unix_ms, t1) << before << " " << run << " " << k;
        EXPECT_GE(recs[k].ts_unix_ms, last) << before << " " << run << " " << k;
        last = recs[k].ts_unix_ms;
      }
      EXPECT_GT(seen, 0u);
      EXPECT_LE(seen, run);
    }
  }
}

}  // namespace
