#pragma once
// The Floyd-Warshall relaxation over a caller's dense n x n row-major distance block, in place.
// The pivot row is copied once per pass, so each row update reads two contiguous rows and writes one.

#include <cstdint>

namespace qvx::algo {

// For each pivot k and row i with D[i][k] below +inf, D[i][c] takes D[i][k] + D[k][c] when strictly
// smaller; a NaN on either side changes nothing. Negative cycles are not detected.
// Complexity: O(n^3) time, O(n) extra space.
void floyd_warshall_dense_inplace(double* d, std::uint64_t n);

}  // namespace qvx::algo
