#pragma once
// How many edges a pair of dense indices of a store stands for, where the store is the
// one-edge-per-pair view of a multigraph (for a directed store, the ordered pair). Kernels that take
// one count parallel edges apart (degrees, walks, tie strengths); absent, each pair is one edge.

#include <cstdint>
#include <functional>

namespace qvx::algo {

using PairCount = std::function<std::uint64_t(std::uint64_t a, std::uint64_t b)>;

}  // namespace qvx::algo
