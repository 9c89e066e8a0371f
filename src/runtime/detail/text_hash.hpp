#pragma once
// The one hash of key texts shared by the node name index, the node display map and the batch
// staging tables, so that a batch hashes each key once and hands the hash to all three.

#include <cstdint>
#include <functional>
#include <string_view>

namespace qvx::runtime::detail {

inline std::uint64_t text_hash(std::string_view s) noexcept {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(s));
}

}  // namespace qvx::runtime::detail
