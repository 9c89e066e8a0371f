/*
 * Folds single attribute values into a WeightProfile and then draws a yes-or-no verdict from the
 * accumulated flags and total. Folding only ever raises flags or grows the total, so the order of
 * the weights has no effect, and the verdict is meant to be read once the last one is in. The
 * index helper is independent of the profile.
 */
#include "algorithms/shortest_paths/weight_profile.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/attr_value.hpp"

namespace qvx::algo {

void fold_stored_weight(const qvx::runtime::CgseValue& value, WeightProfile& profile) noexcept {
  using qvx::runtime::CgseKind;
  switch (value.kind()) {
    case CgseKind::Bool:
      profile.add_total(1);
      return;
    case CgseKind::Int: {
      // In unsigned arithmetic ~u + 1 negates modulo 2^64: -5 gives 5, and -2^63 gives 2^63, which
      // a signed negation could not represent.
      std::int64_t i = value.as_int();
      if (i < 0) profile.negative = true;
      // Through unsigned arithmetic so that the most negative value keeps its magnitude.
      std::uint64_t magnitude = i < 0 ? ~static_cast<std::uint64_t>(i) + 1 : static_cast<std::uint64_t>(i);
      profile.add_total(magnitude);
      return;
    }
    case CgseKind::Float: {
      double f = value.as_float();
      if (f < 0.0) profile.negative = true;
      if (!std::isfinite(f)) profile.irregular = true;
      return;
    }
    case CgseKind::String:
    case CgseKind::Map:
      profile.non_numeric = true;
      return;
  }
}

bool weight_profile_verified(const WeightProfile& profile, bool allow_negative) noexcept {
  if (profile.total > kWeightTotalLimit) return false;
  if (profile.irregular || profile.non_numeric) return false;
  return allow_negative || !profile.negative;
}

void sort_unique_trace_indices(std::vector<std::uint64_t>& indices) {
  // Shifting stops at an equal element, so duplicates end up adjacent, as std::unique needs in
  // either branch.
  if (indices.size() <= 20) {
    for (std::size_t i = 1; i < indices.size(); ++i) {
      std::uint64_t x = indices[i];
      std::size_t j = i;
      for (; j > 0 && indices[j - 1] > x; --j) indices[j] = indices[j - 1];
      indices[j] = x;
    }
  } else {
    std::sort(indices.begin(), indices.end());
  }
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

}  // namespace qvx::algo
