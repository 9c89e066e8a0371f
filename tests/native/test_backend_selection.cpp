/*
 * Checks how a backend is picked for a dispatch request and what the policy writes down about it.
 * Backends go into a registry kept in order of preference, and a selection takes a policy, that
 * registry and a request, then returns either the chosen backend or an error. Each selection also
 * adds a record to the policy's decision log, whether it succeeds or not, so the tests read both
 * the outcome and the newest record. The policy carries its log from call to call, which makes the
 * order of selections on one policy matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/backend_selection.hpp"

namespace {

using namespace qvx::runtime;

// Supports both compatibility modes unless told otherwise, so a test names the flags only when the
// mode is what should rule a backend out.
BackendDescriptor backend(std::string name, std::uint32_t priority, FeatureSet features, bool strict = true,
                          bool hardened = true) {
  return BackendDescriptor{std::move(name), std::move(features), priority, {strict, hardened}};
}

// The operation stays the same whatever features are passed, which is why every expected message
// names `write_adjlist`.
DispatchRequest request(double risk, FeatureSet features = {"write_adjlist"}) {
  DispatchRequest r;
  r.operation = "write_adjlist";
  r.required_features = std::move(features);
  r.risk_probability = risk;
  return r;
}

// Higher priority comes first and equal priorities go by name, whatever the order of insertion:
// "ab" goes in last but one and still ends up before "b".
TEST(BackendRegistry, OrderedByPriorityThenName) {
  BackendRegistry reg;
  backend_registry_insert(reg, backend("b", 100, {}));
  backend_registry_insert(reg, backend("a", 100, {}));
  backend_registry_insert(reg, backend("z", 200, {}));
  backend_registry_insert(reg, backend("ab", 100, {}));
  backend_registry_insert(reg, backend("a", 100, {"x"}));  // equal keys: after the existing one
  ASSERT_EQ(reg.size(), 5u);
  EXPECT_EQ(reg[0].name, "z");
  EXPECT_EQ(reg[1].name, "a");
  // The two entries named "a" differ only in their features, so the empty set proves that the
  // earlier one stayed in front.
  EXPECT_TRUE(reg[1].features.empty());
  EXPECT_EQ(reg[2].name, "a");
  EXPECT_EQ(reg[3].name, "ab");
  EXPECT_EQ(reg[4].name, "b");
}

struct RiskCase {
  double risk;
  DecisionAction recorded;
  // The probability after clamping to 0..1: a risk of -0.5 is recorded as 0.0 and 7.0 as 1.0. NaN
  // is recorded as 1.0, the worst case.
  double recorded_probability;
  const char* rationale;
  const char* error;  // nullptr: a selection
};

// Runs the same request at different risks against one backend that can serve it, so only the risk
// can change the outcome.
TEST(SelectBackend, RiskDecidesUnderStrict) {
  const RiskCase cases[] = {
      {0.03, DecisionAction::allow, 0.03, "dispatch_selected", nullptr},
      {0.3, DecisionAction::full_validate, 0.3, "dispatch_selected", nullptr},
      {-0.5, DecisionAction::allow, 0.0, "dispatch_selected", nullptr},
      {0.9, DecisionAction::fail_closed, 0.9, "risk_probability_too_high",
       "dispatch for `write_adjlist` failed closed: risk probability exceeds allowed threshold"},
      {7.0, DecisionAction::fail_closed, 1.0, "risk_probability_too_high",
       "dispatch for `write_adjlist` failed closed: risk probability exceeds allowed threshold"},
      {std::numeric_limits<double>::quiet_NaN(), DecisionAction::fail_closed, 1.0, "risk_probability_nan",
       "dispatch for `write_adjlist` failed closed: risk probability is NaN"},
  };
  BackendRegistry reg;
  backend_registry_insert(reg, backend("native_edgelist", 100, {"write_adjlist", "read_gml"}));
  for (const RiskCase& c : cases) {
    // A fresh policy per case keeps the log at one record and the posterior at one observation.
    RuntimePolicy p(CompatibilityMode::strict);
    DispatchOutcome out = select_backend(p, reg, request(c.risk));
    ASSERT_EQ(p.decision_log().records().size(), 1u) << c.risk;
    const DecisionRecord& r = p.decision_log().records()[0];
    EXPECT_EQ(r.action, c.recorded) << c.risk;
    EXPECT_EQ(r.incompatibility_probability, c.recorded_probability);
    EXPECT_EQ(r.rationale.view(), c.rationale);
    EXPECT_EQ(r.operation.view(), "dispatch::write_adjlist");
    EXPECT_EQ(p.posterior().observation_count, 1u);
    // Confidence grows with the distance of the recorded probability from one half. For 0.03 that
    // is (0.47 + 0.5) * 0.75 = 0.7275, and for 0.9 it is (0.4 + 0.5) * 0.75 = 0.675.
    EXPECT_DOUBLE_EQ(p.posterior().confidence, (std::fabs(c.recorded_probability - 0.5) + 0.5) * 0.75);
    if (c.error) {
      ASSERT_TRUE(std::holds_alternative<DispatchError>(out));
      EXPECT_EQ(std::get<DispatchError>(out).text(), c.error);
    } else {
      ASSERT_TRUE(std::holds_alternative<DispatchSelection>(out));
      const auto& s = std::get<DispatchSelection>(out);
      EXPECT_EQ(s.backend, "native_edgelist");
      EXPECT_EQ(s.action, c.recorded);
      EXPECT_EQ(s.rationale, "deterministic backend priority selection");
      // The evidence has a fixed order, and the checks below go by position. The "none" in the
      // first item stands for a request that names no backend.
      ASSERT_EQ(r.evidence.size(), 3u);
      EXPECT_EQ(r.evidence[0].signal.view(), "requested_backend");
      EXPECT_EQ(r.evidence[0].observed_value.view(), "none");
      EXPECT_EQ(r.evidence[0].log_likelihood_ratio, -1.0);
      EXPECT_EQ(r.evidence[1].signal.view(), "required_feature_count");
      EXPECT_EQ(r.evidence[1].observed_value.view(), "1");
      EXPECT_EQ(r.evidence[1].log_likelihood_ratio, -0.5);
      EXPECT_EQ(r.evidence[2].signal.view(), "selected_backend");
      EXPECT_EQ(r.evidence[2].observed_value.view(), "native_edgelist");
      EXPECT_EQ(r.evidence[2].log_likelihood_ratio, -2.0);
    }
  }
}

TEST(SelectBackend, ChoiceAndRefusals) {
  BackendRegistry reg;
  backend_registry_insert(reg, backend("low", 100, {"f"}));
  backend_registry_insert(reg, backend("high", 200, {"f"}));
  backend_registry_insert(reg, backend("strict_only", 300, {"g"}, true, false));
  RuntimePolicy strict(CompatibilityMode::strict), hardened(CompatibilityMode::hardened);

  EXPECT_EQ(std::get<DispatchSelection>(select_backend(strict, reg, request(0.0, {"f"}))).backend, "high");
  // An empty feature set is met by every backend, so priority alone decides and 300 wins.
  EXPECT_EQ(std::get<DispatchSelection>(select_backend(strict, reg, request(0.0, {}))).backend, "strict_only");
  // The same request under hardened drops the backend of priority 300, which supports strict only,
  // and the next one at 200 is taken.
  EXPECT_EQ(std::get<DispatchSelection>(select_backend(hardened, reg, request(0.0, {}))).backend, "high");

  DispatchRequest named = request(0.0, {});
  named.requested_backend = "strict_only";
  // Naming a backend is binding: "high" could serve this request under hardened, yet the selection
  // fails instead of falling back to it.
  const auto refused = std::get<DispatchError>(select_backend(hardened, reg, named));
  EXPECT_EQ(refused.text(),
            "dispatch for `write_adjlist` failed closed: requested backend unavailable under current compatibility mode");
  EXPECT_EQ(hardened.decision_log().records().back().rationale.view(), "requested_backend_unavailable");
  EXPECT_EQ(hardened.decision_log().records().back().evidence[0].observed_value.view(), "strict_only");
  EXPECT_EQ(hardened.decision_log().records().back().evidence[2].log_likelihood_ratio, 4.0);

  // One backend has to offer all the required features; having "f" alone is not enough.
  const auto none = std::get<DispatchError>(select_backend(strict, reg, request(0.0, {"f", "missing"})));
  EXPECT_EQ(none.text(), "no compatible backend available for `write_adjlist`");
  EXPECT_EQ(strict.decision_log().records().back().rationale.view(), "no_compatible_backend");
  // The risk was acceptable, so the recorded action is allow although no backend was found. Only
  // the rationale and the returned error tell of the failure.
  EXPECT_EQ(strict.decision_log().records().back().action, DecisionAction::allow);

  DispatchRequest unknown = request(0.0, {"f"});
  // The flag alone refuses the request, even though "f" is on offer and the risk is zero.
  unknown.unknown_incompatible_feature = true;
  EXPECT_EQ(std::get<DispatchError>(select_backend(strict, reg, unknown)).text(),
            "dispatch for `write_adjlist` failed closed: unknown incompatible feature in dispatch request");
  EXPECT_EQ(strict.decision_log().records().back().rationale.view(), "unknown_incompatible_feature");
  EXPECT_EQ(strict.decision_log().records().size(), 4u);  // one record per selection, whatever the outcome
}

}  // namespace
