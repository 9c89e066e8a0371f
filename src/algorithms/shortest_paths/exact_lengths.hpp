#pragma once
// The exact integer lengths the weighted searches keep beside their float distances: a search
// carries the exact sum along integral paths and notes it (`note_exact_length`) for the few nodes
// whose float is not that integer (sums past 2^53); a length is read back with the note when there
// is one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "algorithms/shortest_paths/path_length.hpp"

namespace qvx::algo {

// Whether a length lowered over one edge stays integral: the node it is lowered from is integral
// (its exact sum `base`), the edge's weight is the integer `weight` (`edge_integral`), and the
// sum stays within 128 bits; then `sum` takes it.
inline bool carry_exact(bool from_integral, WeightTotal base, bool edge_integral, std::uint64_t weight,
                        WeightTotal& sum) noexcept {
  if (!from_integral || !edge_integral || weight > kWeightTotalMax - base) return false;
  sum = base + weight;
  return true;
}

// The length of the entry at `position`: its float, and while integral the exact integer (the
// note's, else the float's own value).
inline PathLength exact_length_at(std::span<const ExactSettledLength> notes, std::size_t position, double distance,
                                  bool integral) {
  PathLength out;
  out.value = distance;
  out.integral = integral;
  if (!integral) return out;
  const auto it = std::lower_bound(notes.begin(), notes.end(), position,
                                   [](const ExactSettledLength& x, std::size_t p) { return x.position < p; });
  if (it != notes.end() && it->position == position)
    out.exact = it->exact;
  else
    out.exact = static_cast<WeightTotal>(distance);
  return out;
}

}  // namespace qvx::algo
