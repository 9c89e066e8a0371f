#pragma once
// One decision of a runtime policy (or one step of a reader or writer) with its evidence.

#include "runtime/compat_mode.hpp"
#include "runtime/evidence_terms.hpp"
#include "runtime/record_text.hpp"

namespace qvx::runtime {

struct DecisionRecord {
  unsigned __int128 ts_unix_ms = 0;  // wall-clock milliseconds since the epoch, 0 before it
  RecordText operation;
  CompatibilityMode mode = CompatibilityMode::strict;
  DecisionAction action = DecisionAction::allow;
  double incompatibility_probability = 0.0;  // the clamped observation of this decision
  RecordText rationale;
  EvidenceTerms evidence;

  friend bool operator==(const DecisionRecord&, const DecisionRecord&) = default;
};

// Wall-clock milliseconds since 1970-01-01 UTC, truncated; 0 for a clock before the epoch.
unsigned __int128 wall_clock_unix_ms() noexcept;

}  // namespace qvx::runtime
