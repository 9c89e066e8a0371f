#pragma once
// The identity prefix of the node tables: slots 0, 1, ... holding their own decimal texts "0",
// "1", ... are left out of the name index, so a graph of the integers 0 ... n-1 hashes no name. A
// name of the prefix is found by parsing it to its slot number.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qvx_classes::detail {

// The slot a name would hold in an identity prefix of `prefix` slots: "0", or digits without a
// leading zero, naming a number below `prefix`. Whether that slot is live is the table's question.
inline std::optional<std::uint64_t> identity_prefix_slot(std::string_view name, std::uint64_t prefix) noexcept {
  if (prefix == 0 || name.empty() || name.size() > 19 || name[0] < '0' || name[0] > '9') return std::nullopt;
  if (name[0] == '0' && name.size() > 1) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v >= prefix) return std::nullopt;
  return v;
}

}  // namespace qvx_classes::detail
