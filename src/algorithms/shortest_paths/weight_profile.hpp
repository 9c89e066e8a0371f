#pragma once
// The weight profile of one expanded-row verification: what the checked weights were like, folded
// one weight at a time, and the verdict drawn from it.

#include <cstdint>
#include <vector>

namespace qvx::runtime {
class CgseValue;
}

namespace qvx::algo {

__extension__ using WeightTotal = unsigned __int128;

inline constexpr WeightTotal kWeightTotalMax = ~WeightTotal{0};
// Integer sums up to 2^53 are exact in a double; above it the kernel's float sums may round.
inline constexpr WeightTotal kWeightTotalLimit = WeightTotal{1} << 53;

struct WeightProfile {
  bool negative = false;
  bool irregular = false;    // infinite or NaN, a type other than exactly bool, int or float, an int past 128 bits
  bool non_numeric = false;  // neither a number nor a truth value
  WeightTotal total = 0;     // 1 per boolean, |value| per integer, nothing per float; saturating

  void add_total(WeightTotal amount) noexcept {
    total = amount > kWeightTotalMax - total ? kWeightTotalMax : total + amount;
  }
};

// Folds a stored attribute value: a boolean counts 1, an integer its absolute value (negative noted),
// a float nothing (negative, infinite and NaN noted), a text or a nested map makes the profile
// non-numeric.
void fold_stored_weight(const qvx::runtime::CgseValue& value, WeightProfile& profile) noexcept;

// Whether the kernel's reading of these weights can be trusted: total at most 2^53, nothing
// irregular or non-numeric, and no negative weight unless the search allows them.
bool weight_profile_verified(const WeightProfile& profile, bool allow_negative) noexcept;

// Ascending and without duplicates: insertion sort for short traces (the usual case), else a sort.
// Complexity: O(k^2) for k <= 20, O(k log k) above.
void sort_unique_trace_indices(std::vector<std::uint64_t>& indices);

}  // namespace qvx::algo
