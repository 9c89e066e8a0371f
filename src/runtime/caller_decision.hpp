#pragma once
// A decision its caller has already taken (a generator's rationale, a reader's step), logged without
// the decision rule: the caller's action and probability, one evidence term, the posterior step.

#include <string_view>

#include "runtime/runtime_policy.hpp"

namespace qvx::runtime {

// The probability clamped to [0, 1] (NaN as 1); the text is both the rationale and the observed
// value of the one evidence term (signal, text, -1.0 for allow, else 2.0), appended with
// EvidenceLedger::push. The posterior takes it as one observation backed by one term.
void record_caller_decision(RuntimePolicy& policy, RecordText operation, DecisionAction action, double probability,
                            std::string_view text, RecordText signal);

}  // namespace qvx::runtime
