#pragma once
// The compressed-row picture of a directed store in dense indices, both directions, valid for the
// structural revision it was built at. Immutable once built and shared by reference, so kernels read
// it without locks even after the store has moved on.

#include <cstdint>
#include <span>
#include <vector>

#include "classes/node_table.hpp"
#include "classes/row_table.hpp"

namespace qvx_classes {

struct CsrSnapshot {
  std::vector<std::uint64_t> succ_offsets{0};
  std::vector<std::uint32_t> succ_targets;
  std::vector<std::uint64_t> pred_offsets{0};
  std::vector<std::uint32_t> pred_targets;
};

// The slice offsets[i] .. offsets[i + 1] of one side's targets; out-of-range bounds are an internal
// failure. Complexity: O(1).
std::span<const std::uint32_t> csr_row(const std::vector<std::uint64_t>& offsets,
                                       const std::vector<std::uint32_t>& targets, std::uint64_t i);

// A dense index as a 32-bit snapshot target. Saturating would silently merge rows, so an index the
// snapshot cannot hold is an internal failure.
std::uint32_t csr_target_index(std::uint64_t dense);

// Both sides from the slot rows, in two passes (sizes, then fill) with no per-edge allocation.
// Complexity: O(slots + row entries).
CsrSnapshot build_csr_snapshot(const NodeTable& nodes, const RowTable& succ, const RowTable& pred);

}  // namespace qvx_classes
