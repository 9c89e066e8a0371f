#include "generators/geometric_pairs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvx::gen {

namespace {

std::int64_t cell_of(double v) noexcept {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (f < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

// Whether the box [lo[k], hi[k]] holds more than `limit` cells (ranges are never reversed).
bool box_exceeds(const std::vector<std::int64_t>& lo, const std::vector<std::int64_t>& hi, std::uint64_t limit) {
  std::uint64_t cells = 1;
  for (std::size_t k = 0; k < lo.size(); ++k) {
    // Unsigned, so that a range between the saturated bounds does not overflow; 0 is all 2^64 values.
    const std::uint64_t span = static_cast<std::uint64_t>(hi[k]) - static_cast<std::uint64_t>(lo[k]) + 1;
    if (span == 0 || cells > limit / span) return true;
    cells *= span;
  }
  return cells > limit;
}

}  // namespace

bool within_radius(const double* a, const double* b, std::size_t dim, double radius, double p) noexcept {
  if (p == std::numeric_limits<double>::infinity()) {
    double m = 0.0;
    for (std::size_t k = 0; k < dim; ++k) {
      const double d = std::fabs(a[k] - b[k]);
      if (d > m || std::isnan(d)) m = d;
    }
    return m <= radius;
  }
  double sum = 0.0;
  if (p == 2.0) {
    for (std::size_t k = 0; k < dim; ++k) {
      const double d = a[k] - b[k];
      sum += d * d;
    }
    return sum <= radius * radius;
  }
  for (std::size_t k = 0; k < dim; ++k) sum += std::pow(std::fabs(a[k] - b[k]), p);
  return sum <= std::pow(radius, p);
}

void geometric_pairs_grid_recurse(const std::vector<std::int64_t>& lo, const std::vector<std::int64_t>& hi,
                                  std::size_t depth, std::vector<std::int64_t>& scratch, const CellMap& cells,
                                  std::vector<std::size_t>& out) {
  if (depth == lo.size()) {
    auto it = cells.find(scratch);
    if (it != cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    return;
  }
  if (hi[depth] < lo[depth]) return;
  for (std::int64_t c = lo[depth];; ++c) {
    scratch.push_back(c);
    geometric_pairs_grid_recurse(lo, hi, depth + 1, scratch, cells, out);
    scratch.pop_back();
    if (c == hi[depth]) break;  // also stops at the largest value without overflowing
  }
}

std::vector<std::pair<std::size_t, std::size_t>> geometric_pairs(const PointSet& points, double radius, double p) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  const std::size_t n = points.size(), dim = points.dim;
  if (n < 2) return pairs;
  const double* xs = points.coords.data();
  const bool grid = std::isfinite(radius) && radius > 0.0 && p >= 1.0;
  if (!grid) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (within_radius(xs + i * dim, xs + j * dim, dim, radius, p)) pairs.emplace_back(i, j);
    return pairs;
  }
  CellMap cells;
  std::vector<std::int64_t> key(dim);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < dim; ++k) key[k] = cell_of(xs[i * dim + k] / radius);
    cells[key].push_back(i);
  }
  std::vector<std::int64_t> lo(dim), hi(dim), scratch;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < dim; ++k) {
      const double x = xs[i * dim + k];
      lo[k] = cell_of((x - radius) / radius);
      hi[k] = cell_of((x + radius) / radius);
    }
    // In many dimensions the box has about 3^d cells, far more than there are points: the later
    // points themselves are then the cheaper candidate list, and every point in radius is among them.
    // Boxes of up to 3^6 cells are always walked.
    if (box_exceeds(lo, hi, std::max<std::uint64_t>(n, 729))) {
      for (std::size_t j = i + 1; j < n; ++j)
        if (within_radius(xs + i * dim, xs + j * dim, dim, radius, p)) pairs.emplace_back(i, j);
      continue;
    }
    candidates.clear();
    geometric_pairs_grid_recurse(lo, hi, 0, scratch, cells, candidates);
    for (std::size_t j : candidates)
      if (j > i && within_radius(xs + i * dim, xs + j * dim, dim, radius, p)) pairs.emplace_back(i, j);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace qvx::gen
