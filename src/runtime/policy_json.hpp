#pragma once
// The serialised runtime policy: the compact JSON text that travels under "runtime_policy" in the
// pickled state of every graph class. Reading accepts each struct as an object (keys in any order,
// unknown keys skipped) or as an array of its values in field order.

#include <string>
#include <string_view>

#include "runtime/runtime_policy.hpp"

namespace qvx::runtime {

inline constexpr std::string_view kSerializeFailed = "failed to serialize runtime policy: ";
inline constexpr std::string_view kDeserializeFailed = "failed to deserialize runtime policy: ";

// Complexity: O(size of the text).
std::string runtime_policy_to_json(const RuntimePolicy& policy);

// Restores a policy exactly as stored (no range checks: pickles are trusted input). A fault raises
// ValueError "failed to deserialize runtime policy: " + the reader's description with its position.
// Complexity: O(size of the text).
RuntimePolicy runtime_policy_from_json(std::string_view text);

// ValueError "runtime policy mode `A` does not match graph mode `B`" when the modes differ.
void check_policy_mode(const RuntimePolicy& policy, CompatibilityMode graph_mode);

}  // namespace qvx::runtime
