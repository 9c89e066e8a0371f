/*
 * Checks the search for index pairs of points that lie within a radius under a p-norm. Small
 * hand-worked inputs pin the distance rule itself, including odd radii and exponents. Larger
 * random sets are compared with all_pairs, a plain double loop that judges by the library's own
 * within_radius, so that comparison is about which pairs are found and in what order. The walk
 * over grid cells is also driven directly, on a map filled by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "generators/geometric_pairs.hpp"

namespace {

using qvx::gen::geometric_pairs;
using qvx::gen::PointSet;

// Coordinates lie flat, point after point, so point i starts at i * dim.
PointSet points2(std::initializer_list<std::pair<double, double>> pts) {
  PointSet s;
  s.dim = 2;
  for (auto [x, y] : pts) {
    s.coords.push_back(x);
    s.coords.push_back(y);
  }
  return s;
}

// Lists i ascending and then j > i. The tests compare whole vectors, so geometric_pairs has to
// return this order too.
std::vector<std::pair<std::size_t, std::size_t>> all_pairs(const PointSet& s, double r, double p) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i = 0; i < s.size(); ++i)
    for (std::size_t j = i + 1; j < s.size(); ++j)
      if (qvx::gen::within_radius(&s.coords[i * s.dim], &s.coords[j * s.dim], s.dim, r, p)) out.emplace_back(i, j);
  return out;
}

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
const double kInf = std::numeric_limits<double>::infinity();

TEST(GeometricPairs, BoundaryCases) {
  EXPECT_EQ(geometric_pairs(points2({{0, 0}, {1, 0}}), 1.0, 1.0), (Pairs{{0, 1}}));    // equal to the radius
  EXPECT_EQ(geometric_pairs(points2({{0, 0}, {1, 1}}), 1.0, kInf), (Pairs{{0, 1}}));   // maximum norm
  // The same points as above, but their Euclidean distance is about 1.414, beyond the radius.
  EXPECT_EQ(geometric_pairs(points2({{0, 0}, {1, 1}}), 1.0, 2.0), (Pairs{}));
  EXPECT_EQ(geometric_pairs(points2({{0, 0}, {0, 0}, {1, 0}}), 0.0, 2.0), (Pairs{{0, 1}}));  // radius 0: identical
  // A negative radius squares to a positive threshold for p = 2, and admits nothing for p = 1.
  EXPECT_EQ(geometric_pairs(points2({{0, 0}, {0.5, 0}}), -1.0, 2.0), (Pairs{{0, 1}}));
  EXPECT_EQ(geometric_pairs(points2({{0, 0}, {0.5, 0}}), -1.0, 1.0), (Pairs{}));
  EXPECT_EQ(geometric_pairs(points2({{0, 0}, {0.25, 0.25}}), 1.0, 0.5), (Pairs{{0, 1}}));  // (0.5+0.5) <= 1
  EXPECT_EQ(geometric_pairs(points2({{0, 0}}), 1.0, 2.0), (Pairs{}));
  // Comparisons with NaN are false, so a NaN radius admits no pair.
  EXPECT_EQ(geometric_pairs(points2({{0, 0}, {1, 0}}), std::nan(""), 2.0), (Pairs{}));
}

TEST(GeometricPairs, GridMatchesTheScanIncludingCellBoundaries) {
  std::mt19937_64 rng(7);
  // A third has no exact double, so multiples of it can round to either side of a cell border.
  const double radii[] = {0.1, 0.25, 1.0 / 3.0, 0.7};
  const double ps[] = {1.0, 1.5, 2.0, 3.0, kInf};
  for (double r : radii) {
    for (double p : ps) {
      for (std::size_t dim : {1u, 2u, 3u}) {
        PointSet s;
        s.dim = dim;
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::uniform_int_distribution<int> grid(-6, 6);
        for (int i = 0; i < 150; ++i)
          for (std::size_t k = 0; k < dim; ++k)
            // Half the coordinates sit on multiples of the radius, where cells meet.
            s.coords.push_back(i % 2 ? u(rng) : grid(rng) * r);
        ASSERT_EQ(geometric_pairs(s, r, p), all_pairs(s, r, p)) << "r=" << r << " p=" << p << " dim=" << dim;
      }
    }
  }
}

TEST(GeometricPairs, RecurseVisitsCellsInLexicographicOrder) {
  qvx::gen::CellMap cells;
  cells[{0, 1}] = {4};
  cells[{0, 0}] = {2, 3};
  cells[{1, 0}] = {1};
  std::vector<std::int64_t> scratch;
  std::vector<std::size_t> out;
  // Both corners are inclusive. The walk goes {0, 0}, {0, 1}, {1, 0}, {1, 1}; the last has no
  // entry in the map and adds nothing. scratch must come back empty, as the later calls reuse it.
  qvx::gen::geometric_pairs_grid_recurse({0, 0}, {1, 1}, 0, scratch, cells, out);
  EXPECT_EQ(out, (std::vector<std::size_t>{2, 3, 4, 1}));
  EXPECT_TRUE(scratch.empty());
  out.clear();
  // The upper bound is the largest int64 value, so the walk has to stop after visiting it:
  // stepping once more would overflow.
  const auto top = std::numeric_limits<std::int64_t>::max();
  cells[{top}] = {9};
  qvx::gen::geometric_pairs_grid_recurse({top - 1}, {top}, 0, scratch, cells, out);
  EXPECT_EQ(out, (std::vector<std::size_t>{9}));
  out.clear();
  // A lower corner above the upper one is an empty range.
  qvx::gen::geometric_pairs_grid_recurse({1}, {0}, 0, scratch, cells, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
