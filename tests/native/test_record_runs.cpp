// A run of allow decisions appended at once agrees with the same decisions made one by one: the
// same live records (apart from the clock), retired count, capacity and posterior, whatever the
// ledger held before the run (kept records below and above the older half, earlier retentions,
// a capacity raised by retentions that found nothing to drop).

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
