#pragma once
// The former minimum cycle basis core, the reference of the equality tests.

#include <cstdint>
#include <optional>
#include <vector>

#include "algorithms/cycles/cycles.hpp"

namespace mcb_reference {

qvx::algo::KernelOutput<qvx::algo::CycleList> reference_minimum_cycle_basis_core(
    std::uint64_t n, const std::vector<qvx::algo::WeightedDenseEdge>& edges,
    const std::optional<std::vector<std::uint64_t>>& chord_order);

}  // namespace mcb_reference
