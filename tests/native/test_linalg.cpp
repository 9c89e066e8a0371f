// The dense routines: LU pivots and solves, the two inverses and their singular outcomes, the
// matrix exponential against closed forms and its own series, and both eigenvalue solvers against
// a plain Jacobi sweep and known spectra.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "algorithms/linalg/detail.hpp"
#include "algorithms/linalg/linalg.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo::linalg;
using Vec = std::vector<double>;
using Pivots = std::vector<std::size_t>;
// A quiet NaN compares false with everything, itself included. Several tests use that to prove
// which entries a routine reads or how its comparisons are written.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Multiplies the row-major n by n matrix a by the n by m block b. Unlike dense_matmul it skips no
// zero, so a NaN in b always reaches the result. The solve tests use it to multiply a solution
// back and compare with the right-hand side.
Vec product(const Vec& a, const Vec& b, std::size_t n, std::size_t m) {
  Vec c(n * m, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t j = 0; j < m; ++j) c[i * m + j] += a[i * n + k] * b[k * m + j];
  return c;
}

Vec identity(std::size_t n) {
  Vec x(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) x[i * n + i] = 1.0;
  return x;
}

// Cells are drawn in row order from the caller's generator, so every earlier draw on that
// generator shifts the matrix. Adding, removing or reordering calls in a test changes all of its
// later inputs.
Vec random_matrix(std::mt19937& rng, std::size_t n, double diagonal_boost) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Vec a(n * n);
  for (double& v : a) v = u(rng);
  for (std::size_t i = 0; i < n; ++i) a[i * n + i] += diagonal_boost;
  return a;
}

// The size check has to be an ASSERT, because the loop indexes both vectors. It leaves only this
// helper, so the calling test carries on after a mismatch. A tolerance of 0.0 demands equal values
// but still accepts -0.0 for 0.0, and a NaN on either side fails.
void expect_near_all(const Vec& got, const Vec& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "at " << i;
}

struct LuCase {
  const char* name;
  Vec a;
  std::size_t n;
  // Entry i is the row exchanged with row i at step i, so this is a sequence of swaps and not a
  // final permutation. An empty optional means the matrix was found singular.
  std::optional<Pivots> pivots;
};

class LuPivots : public ::testing::TestWithParam<LuCase> {};

TEST_P(LuPivots, RecordsTheExchangesOrSingularity) {
  const LuCase& c = GetParam();
  // The factorization overwrites its input and the parameter is const, so it works on a copy.
  Vec a = c.a;
  EXPECT_EQ(lu_factor_in_place(a, c.n), c.pivots);
}

// A later row wins only with a strictly larger magnitude, which settles both ties and NaN: 5 > NaN
// and NaN > 1 are both false, so the current row stays. In later_larger_wins, 3 beats 1 and -2, so
// row 2 comes up; the remaining column then holds 2/3 and -1/3, and row 1 stays, giving 2, 1, 2.
// In zero_after_elimination, row {2, 4} moves up and leaves 2 - 4 * 0.5 = 0, which is singular.
INSTANTIATE_TEST_SUITE_P(
    Cases, LuPivots,
    ::testing::Values(LuCase{"one", {2.0}, 1, Pivots{0}}, LuCase{"swap", {0, 1, 1, 0}, 2, Pivots{1, 1}},
                      LuCase{"tie_keeps_earlier_row", {1, 2, -1, 3}, 2, Pivots{0, 1}},
                      LuCase{"zero_column", {0, 1, 0, 1}, 2, std::nullopt},
                      LuCase{"tiny_pivot_accepted", {1e-300}, 1, Pivots{0}},
                      LuCase{"nan_candidate_never_wins", {1, 2, kNaN, 3}, 2, Pivots{0, 1}},
                      LuCase{"nan_diagonal_is_kept", {kNaN, 1, 5, 1}, 2, Pivots{0, 1}},
                      LuCase{"later_larger_wins", {1, 0, 0, -2, 0, 1, 3, 1, 1}, 3, Pivots{2, 1, 2}},
                      LuCase{"zero_after_elimination", {1, 2, 2, 4}, 2, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lu, OneByOneSolvesAndInverts) {
  Vec a{2.0};
  const auto p = lu_factor_in_place(a, 1);
  ASSERT_TRUE(p);
  Vec b{1.0};
  // The arguments are the factors, the recorded exchanges, the right-hand sides, the order n and
  // the number of right-hand side columns. The solution replaces the right-hand sides.
  lu_solve_in_place(a, *p, b, 1, 1);
  EXPECT_EQ(b, Vec{0.5});
  EXPECT_EQ(gauss_jordan_inverse(Vec{2.0}, 1), Vec{0.5});
}

// The zero in the top left forces a row exchange, so an inverse that lost track of its exchanges
// would come out as the identity. Only zeros and ones take part, which is why exact equality
// holds.
TEST(Lu, ThePermutationIsItsOwnInverse) {
  const Vec a{0, 1, 1, 0};
  EXPECT_EQ(dense_inverse(a, 2), a);
  EXPECT_EQ(gauss_jordan_inverse(a, 2), a);
}

// The two eliminations disagree about what counts as singular: LU accepts a pivot of 1e-16, while
// Gauss-Jordan returns no value for it. Replacing one by the other therefore changes which inputs
// are refused.
TEST(Lu, TinyPivotIsSolvedByLuButSingularForGaussJordan) {
  Vec a{1e-16};
  const auto p = lu_factor_in_place(a, 1);
  ASSERT_TRUE(p);
  Vec b{1.0};
  lu_solve_in_place(a, *p, b, 1, 1);
  EXPECT_DOUBLE_EQ(b[0], 1e16);
  EXPECT_FALSE(gauss_jordan_inverse(Vec{1e-16}, 1));
  EXPECT_FALSE(gauss_jordan_inverse(Vec{0, 1, 0, 1}, 2));
}

TEST(Lu, DenseInverseOfScalarsAndTheZeroMatrix) {
  EXPECT_EQ(dense_inverse(Vec{4.0}, 1), Vec{0.25});
  EXPECT_FALSE(dense_inverse(Vec{0, 0, 0, 0}, 2));
  // Order zero is a success holding an empty matrix, which differs from the empty optional that
  // reports singularity.
  EXPECT_EQ(dense_inverse(Vec{}, 0), Vec{});
}

// Multipliers are products with the pivot's reciprocal, which rounds differently from a division
// for some entries: the stored factor shows which one was formed.
TEST(Lu, MultiplierIsEntryTimesReciprocal) {
  const double p = 10.0, q = 1.0 / p, x = 3.0;
  // Guards the choice of numbers: 3 * 0.1 gives 0.30000000000000004 while 3 / 10 gives 0.3. If the
  // two agreed, the comparison below could not tell the methods apart.
  ASSERT_NE(x * q, x / p);
  // The 10 is already the larger entry of its column, so no exchange happens and a[2] ends up
  // holding the multiplier.
  Vec a{p, 0.0, x, 1.0};
  ASSERT_TRUE(lu_factor_in_place(a, 2));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a[2]), std::bit_cast<std::uint64_t>(x * q));
}

TEST(Lu, BlockOfRightHandSidesIsSolvedInOneCall) {
  std::mt19937 rng(7);
  for (std::size_t n : {2u, 5u, 12u}) {
    const Vec a = random_matrix(rng, n, 0.0);
    Vec lu = a;
    const auto p = lu_factor_in_place(lu, n);
    ASSERT_TRUE(p);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Three right-hand sides stored as n rows of three, so each column is a separate system.
    Vec rhs(n * 3);
    for (double& v : rhs) v = u(rng);
    Vec x = rhs;
    lu_solve_in_place(lu, *p, x, n, 3);
    expect_near_all(product(a, x, n, 3), rhs, 1e-9);
    const auto inv = dense_inverse(a, n);
    ASSERT_TRUE(inv);
    expect_near_all(product(a, *inv, n, n), identity(n), 1e-9);
    // Both inverses come from the same matrix by different eliminations, so agreement here checks
    // each against the other.
    const auto gj = gauss_jordan_inverse(a, n);
    ASSERT_TRUE(gj);
    expect_near_all(*gj, *inv, 1e-9);
  }
}

TEST(DenseMatmul, SkipsZeroMultipliersSoNaNStaysOut) {
  // Row 0 of a is {0, 1}: the zero would multiply the NaN row of b and turn the sums into NaN, so
  // its term has to be skipped. What remains is 1 * {2, 3}.
  const Vec a{0.0, 1.0, 0.0, 0.0};
  const Vec b{kNaN, kNaN, 2.0, 3.0};
  const Vec c = dense_matmul(a, b, 2);
  EXPECT_EQ(c, (Vec{2.0, 3.0, 0.0, 0.0}));
  // The skip applies to a zero in the left factor only. A NaN there is not equal to zero, so it is
  // multiplied in and NaN * 0 stays NaN.
  EXPECT_TRUE(std::isnan(dense_matmul(Vec{kNaN, 0, 0, 0}, Vec{0, 0, 0, 0}, 2)[0]));
}

TEST(MatrixExponential, ClosedForms) {
  EXPECT_EQ(matrix_exponential(Vec{}, 0), Vec{});
  expect_near_all(matrix_exponential(Vec(9, 0.0), 3), identity(3), 0.0);
  EXPECT_NEAR(matrix_exponential(Vec{1.0}, 1)[0], std::exp(1.0), 1e-15);
  // The 1-norm 10 is above theta13: scaled by 2^-1 and squared back.
  EXPECT_NEAR(matrix_exponential(Vec{10.0}, 1)[0] / std::exp(10.0), 1.0, 1e-13);
  const Vec e = matrix_exponential(Vec{0, 1, 1, 0}, 2);
  expect_near_all(e, {std::cosh(1.0), std::sinh(1.0), std::sinh(1.0), std::cosh(1.0)}, 1e-15);
  // The square of this matrix is zero, so the series ends after I + A, which is {1, 1, 0, 1}.
  expect_near_all(matrix_exponential(Vec{0, 1, 0, 0}, 2), {1, 1, 0, 1}, 1e-15);
  const Vec big = matrix_exponential(Vec{0, 30, 30, 0}, 2);
  // cosh(30) is about 5e12, so the check is on the ratio; a small absolute tolerance would ask for
  // more digits than a double holds.
  EXPECT_NEAR(big[0] / std::cosh(30.0), 1.0, 1e-12);
}

TEST(MatrixExponential, BlockDiagonalStaysExactlyBlockDiagonal) {
  // Two blocks {0, 1} and {2, 3}.
  Vec a(16, 0.0);
  a[0 * 4 + 1] = a[1 * 4 + 0] = 1.0;
  a[2 * 4 + 3] = a[3 * 4 + 2] = 2.0;
  a[2 * 4 + 2] = 1.0;
  const Vec e = matrix_exponential(a, 4);
  // Covers both off-diagonal quadrants. The comparison is exact because any arithmetic that mixed
  // the blocks could leave a small residue that a tolerance would hide.
  for (std::size_t i : {0u, 1u})
    for (std::size_t j : {2u, 3u}) {
      EXPECT_EQ(e[i * 4 + j], 0.0);
      EXPECT_EQ(e[j * 4 + i], 0.0);
    }
}

TEST(MatrixExponential, DiagonalInputIsExact) {
  EXPECT_EQ(matrix_exponential(Vec(9, 0.0), 3), identity(3));
  // Each diagonal entry must equal std::exp of the input entry to the last bit, and the zeros must
  // stay exact, so no rounding from a matrix approximation may show.
  const Vec d{0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, -2.5};
  EXPECT_EQ(matrix_exponential(d, 3), (Vec{1.0, 0.0, 0.0, 0.0, std::exp(1.0), 0.0, 0.0, 0.0, std::exp(-2.5)}));
  EXPECT_EQ(matrix_exponential(Vec{0.0}, 1), Vec{1.0});
}

TEST(MatrixExponential, AnUncoupledIndexIsExactAndLeavesTheRestAsItsOwnExponential) {
  // Index 1 has no off-diagonal entry; {0, 2} form the coupled rest.
  const Vec a{0.5, 0.0, 1.0, 0.0, 0.0, 0.0, 2.0, 0.0, -1.0};
  // Index 1 has a zero diagonal, so its own entry is exp(0) = 1. The other four cells must equal
  // the 2 by 2 exponential bit for bit, so the uncoupled index may not influence how the rest is
  // computed.
  const Vec e = matrix_exponential(a, 3);
  const Vec rest = matrix_exponential(Vec{0.5, 1.0, 2.0, -1.0}, 2);
  EXPECT_EQ(e, (Vec{rest[0], 0.0, rest[1], 0.0, 1.0, 0.0, rest[2], 0.0, rest[3]}));
  // An entry in one direction only couples the index as well.
  const Vec one_way = matrix_exponential(Vec{0, 1, 0, 0}, 2);
  // Treating either index as uncoupled here would lose the off-diagonal 1.
  expect_near_all(one_way, {1, 1, 0, 1}, 1e-15);
}

TEST(MatrixExponential, TaylorSeriesAgreesWithPade) {
  std::mt19937 rng(3);
  expect_near_all(detail::exponential_taylor(Vec(4, 0.0), 2), identity(2), 0.0);
  for (std::size_t n : {1u, 4u, 9u}) {
    Vec a = random_matrix(rng, n, 0.0);
    for (double& v : a) v *= 3.0;
    const Vec pade = matrix_exponential(a, n);
    const Vec series = detail::exponential_taylor(a, n);
    // Entries of the exponential can be large, so the tolerance is scaled by the largest magnitude
    // in the result.
    double scale = 0.0;
    for (double v : pade) scale = std::max(scale, std::fabs(v));
    expect_near_all(series, pade, 1e-11 * scale);
  }
}

TEST(MatrixExponential, RefusesAWorkingSetBeyondMemory) {
  const std::size_t n = std::size_t{1} << 31;  // 2^62 cells
  try {
    // The span is null and empty, so the refusal has to come before any cell is read. At 8 bytes a
    // cell the matrix would take 2^65 bytes, more than a 64-bit size can express, so the size
    // check must not rely on a wrapped byte count.
    matrix_exponential(std::span<const double>(static_cast<const double*>(nullptr), 0), n);
    FAIL() << "no refusal";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

// Eigenvalues of a symmetric matrix by cyclic Jacobi rotations, sorted.
Vec jacobi_eigenvalues(Vec a, std::size_t n) {
  // Each rotation zeroes one off-diagonal pair but can refill others, so sweeps repeat until the
  // sum of squares above the diagonal falls below 1e-30, or a hundred have run. The matrix is
  // taken by value because it is destroyed on the way.
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) off += a[p * n + q] * a[p * n + q];
    if (off < 1e-30) break;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        // An entry that is already zero needs no rotation, and it would be the divisor in theta.
        if (a[p * n + q] == 0.0) continue;
        const double theta = (a[q * n + q] - a[p * n + p]) / (2 * a[p * n + q]);
        // t is the tangent of the smaller of the two angles that zero the entry, so its magnitude
        // is at most 1. For {2, 1, 1, 2}, theta is 0 and t is 1, and the diagonal becomes 2 - 1 =
        // 1 and 2 + 1 = 3. Zero must count as positive here, or there would be no rotation at all.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        // Columns p and q are rotated first, then rows p and q, which together form a similarity
        // transform and so keep the eigenvalues. Both old values are saved before either is
        // overwritten.
        for (std::size_t k = 0; k < n; ++k) {
          const double akp = a[k * n + p], akq = a[k * n + q];
          a[k * n + p] = c * akp - s * akq;
          a[k * n + q] = s * akp + c * akq;
        }
        for (std::size_t k = 0; k < n; ++k) {
          const double apk = a[p * n + k], aqk = a[q * n + k];
          a[p * n + k] = c * apk - s * aqk;
          a[q * n + k] = s * apk + c * aqk;
        }
      }
  }
  Vec d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = a[i * n + i];
  std::sort(d.begin(), d.end());
  return d;
}

TEST(SymmetricEigvals, SmallCases) {
  EXPECT_EQ(symmetric_eigvals_kernel(Vec{}, 0), Vec{});
  EXPECT_EQ(symmetric_eigvals_kernel(Vec{5.0}, 1), Vec{5.0});
  // For order one the entry is handed back as it is, even a NaN, whereas a NaN in the lower
  // triangle of a larger matrix is refused.
  EXPECT_TRUE(std::isnan((*symmetric_eigvals_kernel(Vec{kNaN}, 1))[0]));
  EXPECT_FALSE(symmetric_eigvals_kernel(Vec{1, 2, 3}, 2));
  EXPECT_FALSE(symmetric_eigvals_kernel(Vec{2, 0, kNaN, 2}, 2));
  // With a 64-bit size, 2^32 squared wraps to 0, so the length check has to detect the overflow
  // and not just compare the product with the span's size.
  EXPECT_FALSE(symmetric_eigvals_kernel(Vec{1, 2, 3, 4}, std::size_t{1} << 32));  // n * n overflows
  const auto two = symmetric_eigvals_kernel(Vec{2, 1, 1, 2}, 2);
  ASSERT_TRUE(two);
  expect_near_all(*two, {1.0, 3.0}, 1e-15);
  // The 99 lies above the diagonal and is ignored, so the result is the same as for {2, 1, 1, 2}.
  EXPECT_EQ(symmetric_eigvals_kernel(Vec{2, 99, 1, 2}, 2), two);
  EXPECT_EQ(symmetric_eigvals_kernel(Vec{3, 0, 0, 0, -1, 0, 0, 0, 2}, 3), (Vec{-1, 2, 3}));
}

TEST(SymmetricEigvals, OnlyTheLowerTriangleIsRead) {
  std::mt19937 rng(11);
  for (std::size_t n : {3u, 6u, 10u}) {
    Vec a = random_matrix(rng, n, 0.0);
    Vec lower = a;
    // Every cell above the diagonal becomes NaN, so a single read of one would spoil or refuse the
    // second result.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) lower[i * n + j] = kNaN;
    EXPECT_EQ(symmetric_eigvals_kernel(a, n), symmetric_eigvals_kernel(lower, n));
  }
}

TEST(SymmetricEigvals, AgreesWithJacobiOnRandomMatrices) {
  std::mt19937 rng(5);
  for (std::size_t n : {3u, 4u, 7u, 16u, 33u}) {
    Vec a = random_matrix(rng, n, 0.0);
    // Mirrors the lower triangle upwards, because the Jacobi reference reads both halves while the
    // solver under test reads only the lower one.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j) a[j * n + i] = a[i * n + j];
    const auto got = symmetric_eigvals_kernel(a, n);
    ASSERT_TRUE(got) << n;
    expect_near_all(*got, jacobi_eigenvalues(a, n), 1e-10);
  }
}

using Pairs = std::vector<std::pair<double, double>>;

TEST(RealGeneralEigvals, SmallCases) {
  EXPECT_EQ(real_general_eigvals_kernel(Vec{}, 0), Pairs{});
  EXPECT_EQ(real_general_eigvals_kernel(Vec{7.0}, 1), (Pairs{{7.0, 0.0}}));
  EXPECT_EQ(real_general_eigvals_kernel(Vec{0.0}, 1), (Pairs{{0.0, 0.0}}));
  // Pairs are (real, imaginary). A quarter turn has eigenvalues i and -i, and the one with the
  // positive imaginary part comes first.
  EXPECT_EQ(real_general_eigvals_kernel(Vec{0, 1, -1, 0}, 2), (Pairs{{0.0, 1.0}, {0.0, -1.0}}));
  EXPECT_FALSE(real_general_eigvals_kernel(Vec{1, 2, 3}, 2));
  for (double bad : {kNaN, std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(real_general_eigvals_kernel(Vec{1, bad, 0, 1}, 2));
  const auto p = real_general_eigvals_kernel(Vec{1, 2, 3, 4}, 2);
  ASSERT_TRUE(p);
  // The trace is 5 and the determinant is -2, so the eigenvalues solve x^2 - 5x - 2 = 0: 2.5 minus
  // and plus sqrt(33) / 2, about -0.372 and 5.372.
  const double root = std::sqrt(33.0) / 2;
  EXPECT_NEAR((*p)[0].first, 2.5 - root, 1e-14);
  EXPECT_NEAR((*p)[1].first, 2.5 + root, 1e-14);
  EXPECT_EQ((*p)[0].second, 0.0);
}

TEST(RealGeneralEigvals, UpperTriangularGivesItsDiagonal) {
  const auto p = real_general_eigvals_kernel(Vec{1, 5, 7, 0, 2, 9, 0, 0, 3}, 3);
  ASSERT_TRUE(p);
  Vec re;
  for (const auto& [r, i] : *p) {
    EXPECT_EQ(i, 0.0);
    re.push_back(r);
  }
  // Sorting keeps the test independent of the order in which the solver reports the eigenvalues.
  std::sort(re.begin(), re.end());
  expect_near_all(re, {1, 2, 3}, 1e-14);
}

// The companion matrix of prod (x - root): its eigenvalues are the roots, complex pairs included.
TEST(RealGeneralEigvals, CompanionMatrixGivesItsRoots) {
  using C = std::complex<double>;
  const std::vector<C> roots{{1, 0}, {-2, 0}, {0.5, 1.5}, {0.5, -1.5}, {3, 0}, {-1, 2}, {-1, -2}};
  std::vector<C> poly{C(1, 0)};
  for (const C& r : roots) {
    // Multiplies the polynomial by (x - r), highest power first: x * poly keeps each index, and -r
    // * poly moves one to the right. Roots 1 and -2 take {1} to {1, -1} and then to {1, 1, -2},
    // which is x^2 + x - 2.
    std::vector<C> next(poly.size() + 1, C(0, 0));
    for (std::size_t i = 0; i < poly.size(); ++i) {
      next[i] += poly[i];
      next[i + 1] -= r * poly[i];
    }
    poly = next;
  }
  const std::size_t n = roots.size();
  Vec a(n * n, 0.0);
  // The first row holds the negated coefficients after the leading 1, and ones sit below the
  // diagonal. The complex roots are listed in conjugate pairs, so the coefficients are real and
  // dropping the imaginary part loses only rounding.
  for (std::size_t j = 0; j < n; ++j) a[j] = -poly[j + 1].real();
  for (std::size_t i = 1; i < n; ++i) a[i * n + i - 1] = 1.0;
  const auto got = real_general_eigvals_kernel(a, n);
  ASSERT_TRUE(got);
  for (const C& r : roots) {
    // Each root is matched to its nearest computed eigenvalue, since no order across the spectrum
    // is assumed. The start value only has to exceed any real distance.
    double best = 1e300;
    for (const auto& [re, im] : *got) best = std::min(best, std::abs(C(re, im) - r));
    EXPECT_LT(best, 1e-8) << r;
  }
  for (std::size_t i = 0; i < n; ++i)
    if ((*got)[i].second > 0) {
      // Conjugates must be neighbours with the positive imaginary part first, and their parts must
      // match exactly. The bound is asserted before the next pair is read.
      ASSERT_LT(i + 1, n);
      EXPECT_EQ((*got)[i + 1].first, (*got)[i].first);
      EXPECT_EQ((*got)[i + 1].second, -(*got)[i].second);
    }
}

TEST(RealGeneralEigvals, SymmetricMatricesAgreeWithTheSymmetricSolver) {
  std::mt19937 rng(13);
  for (std::size_t n : {3u, 8u, 20u}) {
    Vec a = random_matrix(rng, n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j) a[j * n + i] = a[i * n + j];
    const auto got = real_general_eigvals_kernel(a, n);
    ASSERT_TRUE(got);
    Vec re;
    for (const auto& [r, i] : *got) {
      // A symmetric matrix has only real eigenvalues, so whatever imaginary part appears can only
      // be rounding.
      EXPECT_NEAR(i, 0.0, 1e-12);
      re.push_back(r);
    }
    std::sort(re.begin(), re.end());
    expect_near_all(re, *symmetric_eigvals_kernel(a, n), 1e-9);
  }
}

}  // namespace

namespace {

// The plain i-k-j product with the zero skip, one term at a time.
Vec plain_product(const Vec& a, const Vec& b, std::size_t n) {
  Vec c(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < n; ++k) {
      if (a[i * n + k] == 0.0) continue;
      // Terms are added in rising k. Floating-point addition is not associative, so a different
      // order or grouping could change the last bits that the comparison below looks at.
      for (std::size_t j = 0; j < n; ++j) c[i * n + j] = c[i * n + j] + a[i * n + k] * b[k * n + j];
    }
  return c;
}

// Compares representations and not values: 0.0 and -0.0 differ here, while identical NaN patterns
// match. The sizes are compared first so that memcmp stays within both buffers.
bool same_bits(const Vec& x, const Vec& y) {
  return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
}

// The tiled, two-lane product and row updates keep the order of every sum: bit for bit the plain loop,
// at sizes on and off the tile and lane widths.
TEST(DenseMatmul, TiledProductHasThePlainLoopsBits) {
  std::mt19937 rng(21);
  std::bernoulli_distribution sparse(0.3);
  for (std::size_t n : {1u, 3u, 5u, 64u, 65u, 130u, 513u, 600u}) {
    Vec a = random_matrix(rng, n, 0.0), b = random_matrix(rng, n, 0.0);
    for (double& v : a)
      if (!sparse(rng)) v = 0.0;
    EXPECT_TRUE(same_bits(dense_matmul(a, b, n), plain_product(a, b, n))) << n;
  }
}

// The LU and Gauss-Jordan eliminations, written out one scalar at a time.
Vec plain_lu(Vec a, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t best = i;
    double mag = std::fabs(a[i * n + i]);
    // The strict comparison keeps the earlier row on a tie, as the pivot cases above require.
    // There is no check for a zero pivot, so the input must be nonsingular; the test asserts that
    // the real factorization succeeded first.
    for (std::size_t r = i + 1; r < n; ++r)
      if (std::fabs(a[r * n + i]) > mag) mag = std::fabs(a[(best = r) * n + i]);
    // Whole rows are exchanged, including the multipliers already stored left of column i, so they
    // stay with the row they belong to.
    for (std::size_t c = 0; c < n; ++c) std::swap(a[i * n + c], a[best * n + c]);
    const double q = 1.0 / a[i * n + i];
    for (std::size_t r = i + 1; r < n; ++r) {
      const double l = a[r * n + i] * q;
      a[r * n + i] = l;
      if (l != 0.0)
        for (std::size_t k = i + 1; k < n; ++k) a[r * n + k] = a[r * n + k] - a[i * n + k] * l;
    }
  }
  return a;
}

Vec plain_gauss_jordan(const Vec& a, std::size_t n) {
  // Each row holds the matrix on the left and the identity on the right. Reducing the left half to
  // the identity turns the right half into the inverse.
  const std::size_t w = 2 * n;
  Vec x(n * w, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) x[i * w + j] = a[i * n + j];
    x[i * w + n + i] = 1.0;
  }
  for (std::size_t v = 0; v < n; ++v) {
    std::size_t best = v;
    double mag = std::fabs(x[v * w + v]);
    for (std::size_t r = v + 1; r < n; ++r)
      if (std::fabs(x[r * w + v]) > mag) mag = std::fabs(x[(best = r) * w + v]);
    for (std::size_t c = 0; c < w; ++c) std::swap(x[v * w + c], x[best * w + c]);
    // The pivot is copied because the loop below overwrites it when c reaches v. The row is
    // divided by it, not multiplied by a reciprocal as in plain_lu, and the two can round
    // differently.
    const double p = x[v * w + v];
    for (std::size_t c = 0; c < w; ++c) x[v * w + c] = x[v * w + c] / p;
    for (std::size_t k = 0; k < n; ++k) {
      if (k == v) continue;
      // The factor is saved for the same reason: its own cell is cleared during the update, and
      // later columns still need it.
      const double f = x[k * w + v];
      for (std::size_t c = 0; c < w; ++c) x[k * w + c] = x[k * w + c] - x[v * w + c] * f;
    }
  }
  Vec inv(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) inv[i * n + j] = x[i * w + n + j];
  return inv;
}

TEST(Lu, EliminationsHaveThePlainLoopsBits) {
  std::mt19937 rng(23);
  for (std::size_t n : {2u, 5u, 9u, 40u}) {
    const Vec a = random_matrix(rng, n, 0.0);
    Vec lu = a;
    ASSERT_TRUE(lu_factor_in_place(lu, n));
    EXPECT_TRUE(same_bits(lu, plain_lu(a, n))) << n;
    EXPECT_TRUE(same_bits(*gauss_jordan_inverse(a, n), plain_gauss_jordan(a, n))) << n;
  }
}

}  // namespace

namespace {

// FNV-1a over the bits of the eigenvalues of random symmetric matrices: the restructured reduction
// must keep every rounding of the plain loops, whose bits these are.
std::uint64_t eigenvalue_bits_hash(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Vec a = random_matrix(rng, n, 0.0);
  // The random matrix is not symmetric, but the solver reads only the lower triangle, so it stands
  // for the symmetric matrix with that half.
  const auto d = symmetric_eigvals_kernel(a, n);
  std::uint64_t h = 1469598103934665603ull;
  for (double v : *d) {
    // A whole 64-bit value is mixed in at each step. Multiplying by an odd constant loses no
    // information, so one flipped bit in one eigenvalue always changes the result, and the order
    // of the eigenvalues counts as well.
    h ^= std::bit_cast<std::uint64_t>(v);
    h *= 1099511628211ull;
  }
  return h;
}

TEST(SymmetricEigvals, BitsOfThePlainOrder) {
  const std::uint64_t got[] = {eigenvalue_bits_hash(3, 1), eigenvalue_bits_hash(7, 2), eigenvalue_bits_hash(16, 3),
                               eigenvalue_bits_hash(41, 4), eigenvalue_bits_hash(130, 5)};
  // These constants fix every rounding of the solver, so a regrouped sum or a fused multiply-add
  // can change them. They also depend on the numbers uniform_real_distribution draws, whose
  // algorithm the C++ standard leaves to the library.
  const std::uint64_t want[] = {0x96ad6c3f8579bb2eull, 0x71d60440a30aaff6ull, 0x98e7ee52b51b383cull,
                                0x297eafd1bf5e4fc9ull, 0xd7eb664da34fcf4dull};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(got[i], want[i]) << i;
}

}  // namespace
