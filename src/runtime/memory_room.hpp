#pragma once
// Room for a store before it is built: a size beyond the machine's memory is refused at once with a
// MemoryError, since reserving it would fail late, or succeed on paper and end the process when the
// pages are written.

#include <cstdint>
#include <string_view>

namespace qvx::runtime {

// The bytes of the memory the machine has, or the largest value when it cannot be told.
std::uint64_t machine_memory_bytes() noexcept;

// Whether `count` items of `item_bytes` each fit in the machine's memory (no overflow).
bool items_fit(std::uint64_t count, std::uint64_t item_bytes) noexcept;

// Whether a store of `nodes` nodes and `edges` edges can fit, counted at a bound below what any
// store spends (so a graph that fits is never refused).
bool graph_fits(std::uint64_t nodes, std::uint64_t edges) noexcept;

// MemoryError "not enough memory to build <what>" when a store of `nodes` nodes and `edges` edges
// cannot fit (graph_fits). Complexity: O(1).
void require_graph_room(std::uint64_t nodes, std::uint64_t edges, std::string_view what);

}  // namespace qvx::runtime
