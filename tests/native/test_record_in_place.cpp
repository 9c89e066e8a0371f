// Decisions whose evidence is written into the ledger slot agree with decisions whose evidence is
// built aside and moved in: same records (apart from the clock), same posterior, same retention.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "runtime/runtime_policy.hpp"

namespace {

using namespace qvx::runtime;

// The evidence of decision i: 0 to 6 terms (past the inline four they spill), some texts owned.
void write_terms(EvidenceTerms& ev, std::uint32_t i) {
  const std::uint32_t n = i % 7;
  for (std::uint32_t k = 0; k < n; ++k) {
    RecordText value = (i + k) % 3 == 0 ? RecordText::owned(std::to_string(i * 31 + k)) : RecordText::fixed("true");
    ev.emplace_back(RecordText::fixed(k % 2 ? "left_autocreated" : "self_loop"), std::move(value), -0.25 * k);
  }
}

double observation_of(std::uint32_t i) {
  switch (i % 11) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return 1.7;  // clamped
    case 2: return 0.9;  // fail_closed
    case 3: return 0.5;  // full_validate
    default: return (i % 5) * 0.02;
  }
}

void expect_same_apart_from_clock(const DecisionRecord& a, const DecisionRecord& b) {
  EXPECT_EQ(a.operation, b.operation);
  EXPECT_EQ(a.mode, b.mode);
  EXPECT_EQ(a.action, b.action);
  EXPECT_EQ(a.rationale, b.rationale);
  EXPECT_EQ(a.evidence, b.evidence);
  if (std::isnan(a.incompatibility_probability))
    EXPECT_TRUE(std::isnan(b.incompatibility_probability));
  else
    EXPECT_EQ(a.incompatibility_probability, b.incompatibility_probability);
}

TEST(RecordInPlace, AgreesWithMovedEvidenceThroughRetentionsInBothModes) {
  for (CompatibilityMode mode : {CompatibilityMode::strict, CompatibilityMode::hardened}) {
    RuntimePolicy moved(mode), in_place(mode);
    // Enough records for several retentions, so slots holding dropped records (owned texts, spilled
    // terms) are taken over by new ones.
    constexpr std::uint32_t kCount = 3 * 8192 + 517;
    for (std::uint32_t i = 0; i < kCount; ++i) {
      const RecordText op = RecordText::fixed(i % 4 ? "add_edge" : "add_node");
      const double x = observation_of(i);
      const bool forced = i % 13 == 0;
      EvidenceTerms ev;
      write_terms(ev, i);
      const DecisionAction a = moved.record_decision(op, x, forced, std::move(ev));
      const DecisionAction b = in_place.record_decision_with(op, x, forced, [&](EvidenceTerms& e) {
        EXPECT_TRUE(e.empty());
        write_terms(e, i);
      });
      ASSERT_EQ(a, b) << i;
    }
    EXPECT_EQ(moved.posterior(), in_place.posterior());
    const LedgerRecords ra = moved.decision_log().records(), rb = in_place.decision_log().records();
    ASSERT_EQ(ra.size(), rb.size());
    EXPECT_EQ(moved.decision_log().retired_records(), in_place.decision_log().retired_records());
    EXPECT_EQ(moved.decision_log().retained_capacity(), in_place.decision_log().retained_capacity());
    for (std::size_t k = 0; k < ra.size(); ++k) expect_same_apart_from_clock(ra[k], rb[k]);
    EXPECT_GT(rb.back().ts_unix_ms, 0u);
  }
}

TEST(RecordInPlace, AFillThatThrowsRecordsNothing) {
  RuntimePolicy policy(CompatibilityMode::strict);
  for (std::uint32_t i = 0; i < 20; ++i) policy.record_decision_with(RecordText::fixed("add_node"), 0.0, false, [&](EvidenceTerms& e) { write_terms(e, i); });
  const RuntimePolicyPosterior before = policy.posterior();
  const EvidenceLedger copy = policy.decision_log();
  EXPECT_THROW(policy.record_decision_with(RecordText::fixed("add_edge"), 0.9, false,
                                           [](EvidenceTerms& e) {
                                             write_terms(e, 6);
                                             throw std::runtime_error("no room");
                                           }),
               std::runtime_error);
  EXPECT_EQ(policy.posterior(), before);
  EXPECT_EQ(policy.decision_log(), copy);
  // The slot the failed record began in serves the next one whole.
  policy.record_decision_with(RecordText::fixed("add_edge"), 0.9, false, [](EvidenceTerms& e) { write_terms(e, 1); });
  const LedgerRecords r = policy.decision_log().records();
  ASSERT_EQ(r.size(), 21u);
  EXPECT_EQ(r.back().action, DecisionAction::fail_closed);
  EvidenceTerms want;
  write_terms(want, 1);
  EXPECT_EQ(r.back().evidence, want);
}

}  // namespace
