#pragma once
// Index pairs of points within a p-norm radius, in ascending (i, j) order: the order in which the
// geometric generators draw one random number per pair, so the pair set and order are exact.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qvx::gen {

// Points as rows of `dim` coordinates each (all finite, dim >= 1).
struct PointSet {
  std::size_t dim = 0;
  std::vector<double> coords;  // point i at [i * dim, (i + 1) * dim)
  std::size_t size() const noexcept { return dim == 0 ? 0 : coords.size() / dim; }
};

// p = +inf is the maximum norm; p == 2 compares squared sums with radius * radius; other p compare
// the sum of |dx|^p with radius^p. A NaN on either side never qualifies.
bool within_radius(const double* a, const double* b, std::size_t dim, double radius, double p) noexcept;

using CellMap = std::map<std::vector<std::int64_t>, std::vector<std::size_t>>;

// Appends the points of every cell of the box [lo[k], hi[k]] present in `cells`, in lexicographic
// cell order (dimension 0 outermost), each cell's points in stored order. `scratch` is restored.
void geometric_pairs_grid_recurse(const std::vector<std::int64_t>& lo, const std::vector<std::int64_t>& hi,
                                  std::size_t depth, std::vector<std::int64_t>& scratch, const CellMap& cells,
                                  std::vector<std::size_t>& out);

// All pairs i < j within the radius, ascending. A uniform grid narrows the candidates when the
// radius is finite and positive and p >= 1; every candidate is re-tested with the same predicate.
// A point whose neighbour box has more cells than there are points (and more than 3^6) takes every
// later point as a candidate instead, which only happens in many dimensions.
// Complexity: O(n^2 d) for the scan; with the grid O(n min(3^d, n) d + candidates * d + k log k).
std::vector<std::pair<std::size_t, std::size_t>> geometric_pairs(const PointSet& points, double radius, double p);

}  // namespace qvx::gen
