/*
 * Checks how a policy turns an observed probability into an action, a log record and a running
 * posterior, and how the mode that selects its losses is found. Decisions, recoveries and
 * caller-chosen actions feed the same log and posterior, which the tests read back. The expected
 * numbers rest on two loss presets, one per mode, and on a mean over the observations. The mode
 * tests change process and thread settings that outlive a test, so they have to be put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "runtime/compat_mode.hpp"
#include "runtime/error.hpp"
#include "runtime/caller_decision.hpp"
#include "runtime/runtime_policy.hpp"

namespace {

using namespace qvx::runtime;
using A = DecisionAction;
using M = CompatibilityMode;

EvidenceTerms terms(std::size_t n) {
  EvidenceTerms v;
  for (std::size_t i = 0; i < n; ++i) v.push_back({RecordText::fixed("self_loop"), RecordText::fixed("false"), 0.0});
  return v;
}

// observation is the raw input; recorded is what the log must hold after clamping to 0..1, with
// NaN taken as 1.
struct DecisionCase {
  double observation;
  bool forced;
  A strict;
  A hardened;
  double recorded;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// For a probability p the losses are p times the first preset number for allow, the second number
// for full_validate and (1 - p) times the third for fail_closed. At 0.3 strict compares 30, 25 and
// 42 and validates; at 0.6 it compares 60, 25 and 24 and fails closed. The forced row fails closed
// although its recorded probability stays 0.
const DecisionCase kDecisionTable[] = {
    {0.0, false, A::allow, A::allow, 0.0},
    {0.08, false, A::allow, A::allow, 0.08},
    {0.22, false, A::allow, A::allow, 0.22},
    {0.25, false, A::allow, A::allow, 0.25},  // 25 <= 25 and 30 <= 30: ties go to allow
    {0.3, false, A::full_validate, A::full_validate, 0.3},
    {0.58, false, A::full_validate, A::fail_closed, 0.58},  // 25 <= 25.2 but 29.4 < 30
    {0.6, false, A::fail_closed, A::fail_closed, 0.6},
    {-3.0, false, A::allow, A::allow, 0.0},
    {5.0, false, A::fail_closed, A::fail_closed, 1.0},
    {kNaN, false, A::fail_closed, A::fail_closed, 1.0},
    {0.0, true, A::fail_closed, A::fail_closed, 0.0},
};

TEST(RuntimePolicy, DecisionTableInBothModes) {
  for (const DecisionCase& c : kDecisionTable) {
    for (M mode : {M::strict, M::hardened}) {
      // A new policy for each case and mode keeps the log at one record and makes the posterior
      // mean equal to that single observation.
      RuntimePolicy p(mode);
      const A got = p.record_decision(RecordText::fixed("add_edge"), c.observation, c.forced, terms(1));
      EXPECT_EQ(got, mode == M::strict ? c.strict : c.hardened)
          << "observation " << c.observation << " forced " << c.forced << " mode " << mode_text(mode);
      ASSERT_EQ(p.decision_log().records().size(), 1u);
      const DecisionRecord& r = p.decision_log().records().back();
      EXPECT_EQ(r.action, got);
      EXPECT_EQ(r.mode, mode);
      EXPECT_EQ(r.incompatibility_probability, c.recorded);
      EXPECT_EQ(r.operation.view(), "add_edge");
      EXPECT_EQ(r.rationale.view(), "argmin expected loss over {allow,full_validate,fail_closed}");
      EXPECT_EQ(p.posterior().incompatibility_probability, c.recorded);
    }
  }
}

TEST(RuntimePolicy, PresetsOfNew) {
  RuntimePolicy s(M::strict), h(M::hardened);
  EXPECT_EQ(s.loss_matrix(), (LossMatrix{100.0, 25.0, 60.0}));
  EXPECT_EQ(h.loss_matrix(), (LossMatrix{120.0, 30.0, 70.0}));
  EXPECT_TRUE(s.allowlist().empty());
  ASSERT_EQ(h.allowlist().size(), 12u);
  EXPECT_EQ(*h.allowlist().begin(), "CGSE-AMB-001");
  EXPECT_EQ(*h.allowlist().rbegin(), "bounded_diagnostic_enrichment");
  EXPECT_EQ(s.decision_log().retained_capacity(), 8192u);
  EXPECT_EQ(s.posterior(), RuntimePolicyPosterior{});
}

TEST(RuntimePolicy, PosteriorAfterFirstCallAndRunningMean) {
  RuntimePolicy p(M::strict);
  p.record_decision(RecordText::fixed("add_node"), 0.08, false, {});
  EXPECT_DOUBLE_EQ(p.posterior().incompatibility_probability, 0.08);
  EXPECT_DOUBLE_EQ(p.posterior().confidence, 0.46);  // (0.42 + 0.5) * 1 / 2
  EXPECT_EQ(p.posterior().observation_count, 1u);

  // The mean becomes (0.08 + 0.0) / 2 = 0.04, while the confidence uses this call's 0.0 and its
  // two terms: (0.5 + 0.5) * 2 / 3.
  p.record_decision(RecordText::fixed("add_edge"), 0.0, false, terms(2));
  EXPECT_DOUBLE_EQ(p.posterior().incompatibility_probability, 0.04);
  EXPECT_DOUBLE_EQ(p.posterior().confidence, 2.0 / 3.0);  // k = 2, depends on this call only
  EXPECT_EQ(p.posterior().observation_count, 2u);

  // NaN enters the mean as 1.0, giving 1.08 / 3 = 0.36. An empty evidence list counts as one term,
  // so the confidence is 1.0 * 1 / 2.
  p.record_decision(RecordText::fixed("add_edge"), kNaN, false, {});
  EXPECT_DOUBLE_EQ(p.posterior().incompatibility_probability, (2 * 0.04 + 1.0) / 3.0);
  EXPECT_DOUBLE_EQ(p.posterior().confidence, 0.5);
}

TEST(RuntimePolicy, RecordRecovery) {
  RuntimePolicy p(M::hardened);
  // A recovery takes no probability from the caller: it is logged as 0.7 with full_validate, and
  // the confidence follows as (0.2 + 0.5) * 1 / 2 = 0.35.
  p.record_recovery(RecordText::fixed("read_edgelist"), RecordText::owned("skipped malformed line"), {});
  EXPECT_DOUBLE_EQ(p.posterior().incompatibility_probability, 0.7);
  EXPECT_DOUBLE_EQ(p.posterior().confidence, 0.35);
  EXPECT_EQ(p.posterior().observation_count, 1u);
  ASSERT_EQ(p.decision_log().records().size(), 1u);
  const DecisionRecord& r = p.decision_log().records()[0];
  EXPECT_EQ(r.action, A::full_validate);
  EXPECT_EQ(r.incompatibility_probability, 0.7);
  EXPECT_EQ(r.rationale.view(), "skipped malformed line");
  EXPECT_EQ(r.mode, M::hardened);
}

// llr is the ratio expected on the single evidence term; in the cases below it depends on the
// action alone, -1 for allow and 2 for the others.
struct CallerActionCase {
  A action;
  double given;
  double recorded;
  double llr;
};

// The caller's action stands even where the losses would choose another one.
class RecordAction : public ::testing::TestWithParam<CallerActionCase> {};

TEST_P(RecordAction, KeepsTheCallersActionAndClampsTheProbability) {
  const CallerActionCase c = GetParam();
  RuntimePolicy p(M::strict);
  record_caller_decision(p, RecordText::fixed("path_graph"), c.action, c.given, "generated path graph with n=3",
                  RecordText::fixed("generator_rationale"));
  ASSERT_EQ(p.decision_log().records().size(), 1u);
  const DecisionRecord& r = p.decision_log().records()[0];
  EXPECT_EQ(r.operation.view(), "path_graph");
  EXPECT_EQ(r.action, c.action);
  EXPECT_EQ(r.incompatibility_probability, c.recorded);
  EXPECT_EQ(r.rationale.view(), "generated path graph with n=3");
  EXPECT_EQ(r.mode, M::strict);
  // The helper builds this term itself: its last argument becomes the signal, and the rationale
  // text is repeated as the observed value.
  ASSERT_EQ(r.evidence.size(), 1u);
  EXPECT_EQ(r.evidence[0].signal.view(), "generator_rationale");
  EXPECT_EQ(r.evidence[0].observed_value.view(), "generated path graph with n=3");
  EXPECT_EQ(r.evidence[0].log_likelihood_ratio, c.llr);
  EXPECT_EQ(p.posterior().incompatibility_probability, c.recorded);
  EXPECT_DOUBLE_EQ(p.posterior().confidence, (std::fabs(c.recorded - 0.5) + 0.5) * 0.5);
  EXPECT_EQ(p.posterior().observation_count, 1u);
}

// At 0.9 the strict losses are 90, 25 and 6, so the rule would fail closed, yet allow is kept.
INSTANTIATE_TEST_SUITE_P(Cases, RecordAction,
                         ::testing::Values(CallerActionCase{A::allow, 0.03, 0.03, -1.0},
                                           CallerActionCase{A::allow, 0.9, 0.9, -1.0},  // the rule would not allow
                                           CallerActionCase{A::full_validate, 1.5, 1.0, 2.0},
                                           CallerActionCase{A::fail_closed, -0.2, 0.0, 2.0},
                                           CallerActionCase{A::fail_closed, std::nan(""), 1.0, 2.0}));

TEST(RuntimePolicy, RecordActionAveragesThePosteriorAndKeepsRetention) {
  RuntimePolicy p(M::hardened);
  p.record_decision(RecordText::fixed("add_node"), 0.0, false, {});
  record_caller_decision(p, RecordText::fixed("read_edgelist"), A::full_validate, 0.7, "skipped", RecordText::fixed("message"));
  // Two different results meet at 0.35: the mean is (0.0 + 0.7) / 2, while the confidence uses the
  // latest 0.7 alone, (0.2 + 0.5) * 1 / 2.
  EXPECT_DOUBLE_EQ(p.posterior().incompatibility_probability, 0.35);
  EXPECT_DOUBLE_EQ(p.posterior().confidence, 0.35);
  EXPECT_EQ(p.posterior().observation_count, 2u);
  EXPECT_EQ(p.decision_log().records().size(), 2u);
}

TEST(RuntimePolicy, EvidenceMovedAndTimeStamped) {
  RuntimePolicy p(M::strict);
  EvidenceTerms ev = {{RecordText::fixed("self_loop"), RecordText::fixed("true"), 0.5},
                      {RecordText::owned("edge_attr_count"), RecordText::owned("3"), -1.0}};
  // Read before the call, so the record's stamp cannot be earlier unless the system clock is set
  // back in between.
  const unsigned __int128 before = wall_clock_unix_ms();
  p.record_decision(RecordText::fixed("add_edge"), 0.1, false, std::move(ev));
  const DecisionRecord& r = p.decision_log().records()[0];
  ASSERT_EQ(r.evidence.size(), 2u);
  EXPECT_EQ(r.evidence[0].signal.view(), "self_loop");
  EXPECT_FALSE(r.evidence[0].signal.is_owned());
  EXPECT_EQ(r.evidence[1].observed_value.view(), "3");
  EXPECT_GE(r.ts_unix_ms, before);
  EXPECT_GT(before, static_cast<unsigned __int128>(1600000000000ull));  // a wall clock, not a monotonic one
}

TEST(RuntimePolicy, CloneIsDeepAndIndependent) {
  RuntimePolicy p(M::hardened);
  p.record_decision(RecordText::fixed("add_edge"), 0.3, false, terms(1));
  p.record_recovery(RecordText::owned("op"), RecordText::owned("why"), terms(2));
  RuntimePolicy c = p.clone();
  // Equality has to be checked before the clone records more; afterwards the counts 2 and 3 show
  // that the logs grow separately.
  EXPECT_EQ(c, p);
  c.record_decision(RecordText::fixed("add_node"), 0.0, false, {});
  EXPECT_EQ(p.decision_log().records().size(), 2u);
  EXPECT_EQ(c.decision_log().records().size(), 3u);
  EXPECT_EQ(c.decision_log().records()[1].rationale.view(), "why");
}

TEST(CompatibilityModes, ProcessAndThreadSettings) {
  // The process setting is shared by the whole test binary, so this holds only while tests that
  // change it restore strict, as the last line here does.
  ASSERT_EQ(process_compatibility_mode(), M::strict);
  EXPECT_EQ(thread_compatibility_mode(), std::nullopt);
  set_process_compatibility_mode(M::hardened);
  EXPECT_EQ(effective_compatibility_mode(), M::hardened);
  set_thread_compatibility_mode(M::strict);
  EXPECT_EQ(effective_compatibility_mode(), M::strict);
  // Both variables start with values the thread must overwrite. They are captured by reference, so
  // they may be read only after the join.
  M other_thread_mode = M::strict;
  std::optional<M> other_override = M::strict;
  std::thread t([&] {
    other_override = thread_compatibility_mode();
    other_thread_mode = effective_compatibility_mode();
  });
  t.join();
  EXPECT_EQ(other_override, std::nullopt);
  EXPECT_EQ(other_thread_mode, M::hardened);
  EXPECT_EQ(RuntimePolicy(effective_compatibility_mode()).mode(), M::strict);
  // Left in place, the override would hide the process mode from later tests on this thread.
  set_thread_compatibility_mode(std::nullopt);
  EXPECT_EQ(effective_compatibility_mode(), M::hardened);
  set_process_compatibility_mode(M::strict);
}

TEST(CompatibilityModes, ParseTexts) {
  EXPECT_EQ(parse_compatibility_mode("strict"), M::strict);
  EXPECT_EQ(parse_compatibility_mode("hardened"), M::hardened);
  // An absent text falls back to the effective mode; a text that is present must match exactly,
  // with no trimming or case folding.
  EXPECT_EQ(parse_compatibility_mode(std::nullopt), effective_compatibility_mode());
  for (const char* bad : {"Strict", " strict", "HARDENED", ""}) {
    try {
      parse_compatibility_mode(std::string_view(bad));
      ADD_FAILURE() << bad;
    } catch (const qvx::Error& e) {
      EXPECT_EQ(e.kind(), qvx::ErrorKind::Value);
      EXPECT_EQ(e.message(), "invalid compatibility mode `" + std::string(bad) + "`, expected 'strict' or 'hardened'");
    }
  }
  try {
    parse_state_compatibility_mode("Strict");
    ADD_FAILURE();
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.message(), "unknown compatibility mode `Strict` in graph state");
  }
}

}  // namespace
