#pragma once
// The exact integer weighted size of a keyed store: every keyed edge once, a stored int adding its
// value and a missing weight 1. Shared by the multigraph stores, whose edge stores map a slot pair
// to its keyed cell.

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/attr_map.hpp"

namespace qvx_classes {

// None at the first weight that is not a stored int (a bool is not one) or on a 128-bit overflow.
// Complexity: O(edges).
template <class EdgeStore>
std::optional<__int128> keyed_weighted_size_int(const EdgeStore& edges, std::string_view attr) {
  __int128 sum = 0;
  bool ok = true;
  for (const auto& entry : edges) {
    entry.second.for_each([&](std::uint64_t, const qvx::runtime::AttrMap& m) {
      if (!ok) return;
      const qvx::runtime::CgseValue* w = m.get(attr);
      if (w && !w->is_int()) {
        ok = false;
        return;
      }
      const __int128 add = w ? w->as_int() : 1;
      if (__builtin_add_overflow(sum, add, &sum)) ok = false;
    });
    if (!ok) return std::nullopt;
  }
  return sum;
}

}  // namespace qvx_classes
