#pragma once
// Dense linear algebra on row-major n x n buffers of 64-bit floats: element (r, c) at r * n + c.
// Our own unblocked routines: the order of every floating-point operation is part of the results
// (pivots, singular outcomes, bits), so no numerical library stands in for them.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qvx::algo::linalg {

// LU factorisation with partial pivoting, in place (Doolittle, whole-row exchanges). Entry i of the
// result is the row exchanged with row i at step i. The first strictly larger magnitude wins the
// pivot, so a NaN never does; none when a column's largest magnitude is exactly 0.0 (a is then
// partly factorised and unusable). Requires n >= 1 and a.size() == n * n.
// Complexity: O(n^3).
std::optional<std::vector<std::size_t>> lu_factor_in_place(std::span<double> a, std::size_t n);

// Overwrites the n x m block b with the solution of A X = B, from the factors and pivots of
// lu_factor_in_place. Complexity: O(n^2 m).
void lu_solve_in_place(std::span<const double> lu, std::span<const std::size_t> pivots, std::span<double> b,
                       std::size_t n, std::size_t m);

// The inverse by Gauss-Jordan elimination on the n x 2n augmented block; none when a pivot's
// magnitude is below 1e-15 (a NaN pivot is not). Complexity: O(n^3), an n x 2n block.
std::optional<std::vector<double>> gauss_jordan_inverse(std::span<const double> a, std::size_t n);

// The inverse through lu_factor_in_place / lu_solve_in_place (the matrix is consumed); none when the
// factorisation meets an exactly zero pivot column; empty for n = 0. Complexity: O(n^3).
std::optional<std::vector<double>> dense_inverse(std::vector<double> m, std::size_t n);

// a * b, skipping exact-zero entries of a (so a NaN of b stays out of a row with a zero multiplier).
// Complexity: O(n^3), O(n * nonzeros(a)) in fact.
std::vector<double> dense_matmul(std::span<const double> a, std::span<const double> b, std::size_t n);

// The n x n matrices matrix_exponential holds at once besides its input.
inline constexpr std::size_t kMatrixExponentialWorkingSet = 8;

// exp(a): scaling and squaring with the [13/13] Pade approximant (theta13 = 5.371920351148152), a
// Taylor series when the Pade denominator is singular. An index whose row and column are zero off
// the diagonal gets exp(a_ii) exactly and is left out of the approximant (a diagonal input is
// exact throughout). Never fails; refuses (MemoryError) a size whose working set the machine
// cannot hold. Complexity: O(n^3 (6 + squarings)).
std::vector<double> matrix_exponential(std::span<const double> a, std::size_t n);

// The ascending eigenvalues of the symmetric matrix that the lower triangle of `values` defines
// (Householder tridiagonalisation, implicit QL, at most 50 steps per eigenvalue, exact-equality
// convergence); empty for n = 0; none when values.size() != n * n or on no convergence.
// Complexity: O(n^3).
std::optional<std::vector<double>> symmetric_eigvals_kernel(std::span<const double> values, std::size_t n);

// Every eigenvalue (real, imaginary) of a general real matrix, by position (Householder
// Hessenberg reduction, then the Francis double-shift QR of HQR within 30 n sweeps); empty for
// n = 0; none for a length mismatch, a non-finite entry or an exhausted budget. Complexity: O(n^3).
std::optional<std::vector<std::pair<double, double>>> real_general_eigvals_kernel(std::span<const double> values,
                                                                                  std::size_t n);

// Whether values.size() is n * n (a product that overflows is no match).
bool is_square_of(std::size_t size, std::size_t n) noexcept;

}  // namespace qvx::algo::linalg
