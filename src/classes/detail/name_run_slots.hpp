#pragma once
// The one loop both node tables build a fresh table from a run of names with: each name stored in
// its slot and hashed while its text is at hand, except the names "0", "1", ... that open the run,
// which join the identity prefix and are not hashed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "classes/detail/identity_prefix.hpp"
#include "classes/detail/slot_name_index.hpp"

namespace qvx_classes::detail {

// Appends the `count` names name_at(i) gives (a text that needs to live only until the next call)
// to the empty `slots`, slot i holding name i; hashes[j] gets the hash of slot prefix + j. Returns
// the prefix length. Complexity: O(count).
template <class NameAt>
std::uint64_t store_name_run(NameSlots& slots, std::size_t count, NameAt&& name_at, std::vector<std::uint64_t>& hashes) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = name_at(i);
    if (prefix == i && identity_prefix_slot(name, i + 1) == std::optional<std::uint64_t>(i)) {
      ++prefix;
    } else {
      if (hashes.capacity() == 0) hashes.reserve(count - i);
      hashes.push_back(SlotNameIndex::hash_of(name));
    }
    slots.emplace_back(name);
  }
  return prefix;
}

}  // namespace qvx_classes::detail
