#pragma once
// Two distinct positions of a population of m >= 2 items, drawn as the interpreter's
// `random.Random.sample(population, 2)` draws them: while the population is no larger than a small
// set (21 items for k = 2) it picks from a list, moving the last item into the first pick's place;
// from 22 items on it redraws until the second pick differs from the first.

#include <cstdint>
#include <utility>

#include "runtime/python_random.hpp"

namespace qvx::algo::detail {

inline constexpr std::uint64_t kSamplePoolLimit = 21;

// Complexity: O(1) expected draws.
inline std::pair<std::uint64_t, std::uint64_t> sample_two_positions(runtime::PythonRandom& rng, std::uint64_t m) {
  const std::uint64_t j0 = rng.randbelow(m);
  if (m <= kSamplePoolLimit) {
    const std::uint64_t j1 = rng.randbelow(m - 1);
    return {j0, j1 == j0 ? m - 1 : j1};
  }
  std::uint64_t j1 = rng.randbelow(m);
  while (j1 == j0) j1 = rng.randbelow(m);
  return {j0, j1};
}

}  // namespace qvx::algo::detail
