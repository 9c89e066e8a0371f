/*
 * Logs a decision already taken elsewhere as one record with a single evidence term, then feeds
 * its probability to the policy's posterior.
 */
#include "runtime/caller_decision.hpp"

#include <cmath>
#include <utility>

namespace qvx::runtime {

void record_caller_decision(RuntimePolicy& policy, RecordText operation, DecisionAction action, double probability,
                            std::string_view text, RecordText signal) {
  const double p = std::isnan(probability) ? 1.0 : clamp_unit(probability);
  const double llr = action == DecisionAction::allow ? -1.0 : 2.0;
  EvidenceTerms evidence{EvidenceTerm{std::move(signal), RecordText::owned(text), llr}};
  policy.decision_log().push(DecisionRecord{wall_clock_unix_ms(), std::move(operation), policy.mode(), action, p,
                                            RecordText::owned(text), std::move(evidence)});
  // Takes the clamped p, so the posterior sees the same number that the record holds.
  policy.posterior().observe(p, 1);
}

}  // namespace qvx::runtime
