/*
 * Runs the in-place Floyd-Warshall kernel on small row-major tables and compares the cells
 * afterwards, covering unreachable rows, a negative cycle, NaN and size 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "algorithms/shortest_paths/floyd_warshall_dense.hpp"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FloydWarshallDense, RelaxesThroughPivotsAndSkipsUnreachableRows) {
  // a->b 1, b->c 2, a->c 10; c reaches nothing.
  std::vector<double> d{0, 1, 10, kInf, 0, 2, kInf, kInf, 0};
  qvx::algo::floyd_warshall_dense_inplace(d.data(), 3);
  EXPECT_EQ(d, (std::vector<double>{0, 1, 3, kInf, 0, 2, kInf, kInf, 0}));
}

TEST(FloydWarshallDense, NegativeCycleCompoundsWithThePivotRowCopiedPerPass) {
  std::vector<double> d{0, 1, -3, 0};
  qvx::algo::floyd_warshall_dense_inplace(d.data(), 2);
  // Pivot 0 lowers the last cell to -3 + 1 = -2. Pivot 1 then uses its row as copied, {-3, -2},
  // giving 1 - 3 = -2 and 1 - 2 = -1 above, and -2 - 3 = -5 and -2 - 2 = -4 below.
  EXPECT_EQ(d, (std::vector<double>{-2, -1, -5, -4}));
}

TEST(FloydWarshallDense, NanChangesNothingAndEmptyIsANoOp) {
  std::vector<double> d{0, std::nan(""), 1, 0};
  qvx::algo::floyd_warshall_dense_inplace(d.data(), 2);
  EXPECT_TRUE(std::isnan(d[1]));
  EXPECT_EQ(d[2], 1.0);
  qvx::algo::floyd_warshall_dense_inplace(nullptr, 0);
}

}  // namespace
