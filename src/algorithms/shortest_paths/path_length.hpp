#pragma once
// A path length as the weighted searches report it: the float sum the search compared, and beside
// it, while every weight on the path is integral, the exact integer sum. A float sum of integer
// weights rounds past 2^53 (2^53 + 1 reads as 2^53); the exact sum lets the entry points return
// the right int, and tells the entries that return a float with an integral flag when the float is
// not the integer any more.

#include <cmath>
#include <cstdint>

#include "algorithms/shortest_paths/weight_profile.hpp"
#include "runtime/dijkstra_weight.hpp"

namespace qvx::algo {

struct PathLength {
  double value = 0.0;
  bool integral = true;  // every weight so far integral and the exact sum within 128 bits
  WeightTotal exact = 0;

  // Adds the exact part of one edge weight (the float part is the search's own distance).
  void add_exact(const qvx::runtime::DijkstraWeight& w) noexcept {
    if (!integral) return;
    if (!w.integral || w.exact > kWeightTotalMax - exact) {
      integral = false;  // a saturated sum is no integer length any more
      return;
    }
    exact += w.exact;
  }

  // Whether the float value is exactly the integer sum (false when not integral).
  bool float_is_exact() const noexcept {
    if (!integral) return false;
    if (!(value < 0x1p128) || value < 0.0) return false;
    return static_cast<WeightTotal>(value) == exact && static_cast<double>(exact) == value;
  }
};

}  // namespace qvx::algo
