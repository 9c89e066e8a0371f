#pragma once
// Graph serials: process-wide numbers that tell graph states apart for caches that outlive a call.
// Drawn from one counter that only grows, so no two states (nor one state before and after its
// contents were replaced) ever share a serial while the process lives.

#include <cstdint>

namespace qvx::runtime {

// The next serial; the first is 1. Safe from any thread.
std::uint64_t next_graph_serial() noexcept;

}  // namespace qvx::runtime
