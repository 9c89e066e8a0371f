/*
 * Chooses a backend for one operation by passing the request through successive gates: the
 * unknown-feature flag, a NaN risk, the policy's least-loss action, and last the search of the
 * registry. The registry is kept sorted on insertion, so the first backend that fits is the
 * preferred one. Each exit records its decision before returning, which updates the policy's
 * posterior and log, so even a refused request changes the policy.
 */
#include "runtime/backend_selection.hpp"

#include <algorithm>
#include <cmath>

namespace qvx::runtime {

namespace {

bool orders_before(const BackendDescriptor& a, const BackendDescriptor& b) noexcept {
  if (a.priority != b.priority) return a.priority > b.priority;
  return a.name < b.name;
}

// An empty requirement set is met by every backend.
bool supports_all(const BackendDescriptor& d, const FeatureSet& required) {
  return std::all_of(required.begin(), required.end(), [&](const std::string& f) { return d.features.count(f) != 0; });
}

// The mode's numeric value is the index, so a mode added beyond the two slots needs a larger
// array.
bool available_in(const BackendDescriptor& d, CompatibilityMode m) noexcept {
  return d.available[static_cast<std::size_t>(m)];
}

DispatchError failed_closed(const DispatchRequest& req, std::string reason) {
  return DispatchError{DispatchError::Kind::failed_closed, req.operation, std::move(reason)};
}

}  // namespace

std::string DispatchError::text() const {
  if (kind == Kind::no_compatible_backend) return "no compatible backend available for `" + operation + "`";
  return "dispatch for `" + operation + "` failed closed: " + reason;
}

void backend_registry_insert(BackendRegistry& registry, BackendDescriptor descriptor) {
  // The registry must already be sorted. upper_bound lands behind equal entries, which keeps their
  // insertion order: priority 5 "b" put into 10 "a", 5 "a", 1 "c" goes to index 2.
  auto at = std::upper_bound(registry.begin(), registry.end(), descriptor, orders_before);
  registry.insert(at, std::move(descriptor));
}

void record_dispatch_decision(RuntimePolicy& policy, const DispatchRequest& req, DecisionAction action,
                              std::optional<std::string_view> selected, std::string_view rationale) {
  const double r = req.risk_probability;
  // A NaN risk is recorded as the highest risk, 1.0, so that NaN reaches neither the posterior nor
  // the log.
  const double q = std::isnan(r) ? 1.0 : clamp_unit(r);
  EvidenceTerms evidence;
  evidence.push_back({RecordText::fixed("requested_backend"),
                      req.requested_backend ? RecordText::owned(*req.requested_backend) : RecordText::fixed("none"),
                      -1.0});
  evidence.push_back({RecordText::fixed("required_feature_count"),
                      RecordText::owned(std::to_string(req.required_features.size())), -0.5});
  evidence.push_back({RecordText::fixed("selected_backend"),
                      selected ? RecordText::owned(*selected) : RecordText::fixed("none"), selected ? -2.0 : 4.0});
  // This must come before the push below, which moves the evidence away.
  policy.posterior().observe(q, evidence.size());
  policy.decision_log().push(DecisionRecord{wall_clock_unix_ms(), RecordText::owned("dispatch::" + req.operation),
                                            policy.mode(), action, q, RecordText::owned(rationale),
                                            std::move(evidence)});
}

DispatchOutcome select_backend(RuntimePolicy& policy, const BackendRegistry& registry, const DispatchRequest& req) {
  constexpr auto fail_closed = DecisionAction::fail_closed;
  if (req.unknown_incompatible_feature) {
    record_dispatch_decision(policy, req, fail_closed, std::nullopt, "unknown_incompatible_feature");
    return failed_closed(req, "unknown incompatible feature in dispatch request");
  }
  // Checked before the loss decision, so that no NaN enters the comparison of actions.
  if (std::isnan(req.risk_probability)) {
    record_dispatch_decision(policy, req, fail_closed, std::nullopt, "risk_probability_nan");
    return failed_closed(req, "risk probability is NaN");
  }
  const DecisionAction action = least_loss_action(policy.loss_matrix(), clamp_unit(req.risk_probability));
  // Only fail_closed stops here; any other action goes on to the search and is handed to the
  // caller in the selection.
  if (action == fail_closed) {
    record_dispatch_decision(policy, req, fail_closed, std::nullopt, "risk_probability_too_high");
    return failed_closed(req, "risk probability exceeds allowed threshold");
  }
  const CompatibilityMode mode = policy.mode();
  auto fits = [&](const BackendDescriptor& d) {
    // A requested name narrows the search but waives nothing: that backend must still be available
    // in the mode and have every feature, and no other is tried in its place.
    return (!req.requested_backend || d.name == *req.requested_backend) && available_in(d, mode) &&
           supports_all(d, req.required_features);
  };
  auto found = std::find_if(registry.begin(), registry.end(), fits);
  if (found == registry.end()) {
    if (!req.requested_backend) {
      record_dispatch_decision(policy, req, action, std::nullopt, "no_compatible_backend");
      return DispatchError{DispatchError::Kind::no_compatible_backend, req.operation, {}};
    }
    // The same refusal covers a requested name that is not registered, is unavailable in this mode
    // or lacks a required feature.
    record_dispatch_decision(policy, req, action, std::nullopt, "requested_backend_unavailable");
    return failed_closed(req, "requested backend unavailable under current compatibility mode");
  }
  record_dispatch_decision(policy, req, action, found->name, "dispatch_selected");
  return DispatchSelection{req.operation, kDispatchRationale, found->name, mode, action};
}

}  // namespace qvx::runtime
