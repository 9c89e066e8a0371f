#pragma once
// Backend selection for the native readers and writers: a registry of backends ordered by priority,
// and a selection that applies the policy's decision rule to the call's risk and logs exactly one
// decision record, whatever the outcome.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/runtime_policy.hpp"

namespace qvx::runtime {

using FeatureSet = std::set<std::string, std::less<>>;

struct BackendDescriptor {
  std::string name;
  FeatureSet features;
  std::uint32_t priority = 0;          // larger is preferred
  std::array<bool, 2> available{};     // indexed by CompatibilityMode
};

// Sorted by priority, largest first, then by name in ascending byte order; equal keys keep insertion order.
using BackendRegistry = std::vector<BackendDescriptor>;

// Complexity: O(log n) comparisons plus the shift of the later entries.
void backend_registry_insert(BackendRegistry& registry, BackendDescriptor descriptor);

struct DispatchRequest {
  std::string operation;
  std::optional<std::string> requested_backend;
  FeatureSet required_features;
  double risk_probability = 0.0;
  bool unknown_incompatible_feature = false;
};

inline constexpr std::string_view kDispatchRationale = "deterministic backend priority selection";

struct DispatchSelection {
  std::string operation;
  std::string_view rationale = kDispatchRationale;
  std::string backend;
  CompatibilityMode mode = CompatibilityMode::strict;
  DecisionAction action = DecisionAction::allow;
};

struct DispatchError {
  enum class Kind : std::uint8_t { no_compatible_backend, failed_closed };
  Kind kind = Kind::no_compatible_backend;
  std::string operation;
  std::string reason;  // failed_closed only

  // "no compatible backend available for `op`" or "dispatch for `op` failed closed: reason".
  std::string text() const;
};

using DispatchOutcome = std::variant<DispatchSelection, DispatchError>;

// Complexity: O(backends × required features × log features).
DispatchOutcome select_backend(RuntimePolicy& policy, const BackendRegistry& registry, const DispatchRequest& request);

// Appends the "dispatch::<operation>" record with its three evidence terms after one posterior step.
void record_dispatch_decision(RuntimePolicy& policy, const DispatchRequest& request, DecisionAction action,
                              std::optional<std::string_view> selected_backend, std::string_view rationale);

}  // namespace qvx::runtime
