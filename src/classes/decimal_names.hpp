#pragma once
// Whether a node name is exactly the decimal text of a number (no sign, no leading zero).

#include <cstdint>
#include <string_view>

#include "classes/node_table.hpp"

namespace qvx_classes {

bool is_decimal_text_of(std::string_view name, std::uint64_t value) noexcept;

// Whether the live node at dense index i is named by a decimal text of i: one optional leading +,
// then digits only, leading zeros allowed ("7", "07", "+7" at 7; never "-0"). Lets membership tests
// answer for an integer without building its key. Complexity: O(name length), plus the rank tree
// on first use while the table has holes.
bool node_index_matches_int(const NodeTable& nodes, std::uint64_t i);

}  // namespace qvx_classes
