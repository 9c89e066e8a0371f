// The Fiedler vector by Lanczos iteration with full reorthogonalisation against the centred
// Laplacian, then classical Jacobi on the small tridiagonal matrix and a Ritz vector checked by its
// residual. Every failed check declines, handing the graph to the exact path.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "algorithms/algebraic/algebraic.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo::algebraic {

namespace {

using Vec = std::vector<double>;

double dot(std::span<const double> a, std::span<const double> b) noexcept {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

double norm(std::span<const double> v) noexcept { return std::sqrt(dot(v, v)); }

// Projects out the constant vector, the direction the Laplacian sends to zero. The span must not
// be empty.
void remove_mean(std::span<double> v) noexcept {
  double s = 0.0;
  for (double x : v) s += x;
  const double mean = s / static_cast<double>(v.size());
  for (double& x : v) x = x - mean;
}

// Rejects NaN and infinity as well as norms so small that dividing by them would blow rounding
// noise up to a unit vector.
bool usable_norm(double v) noexcept { return std::isfinite(v) && v > 0x1p-52; }

// Rows filled in edge-list order; none at the first self-loop.
std::optional<NeighbourRows> neighbour_rows(std::size_t n, const std::vector<qvx_classes::DensePair>& edges) {
  NeighbourRows rows;
  rows.offsets.assign(n + 1, 0);
  for (const auto& e : edges) {
    if (e.u == e.v) return std::nullopt;
    // Degrees are counted one slot late so that the running sum turns them into row starts: edges
    // 0-1 and 1-2 give [0, 1, 2, 1], then [0, 1, 3, 4].
    ++rows.offsets[e.u + 1];
    ++rows.offsets[e.v + 1];
  }
  for (std::size_t i = 0; i < n; ++i) rows.offsets[i + 1] += rows.offsets[i];
  rows.targets.resize(rows.offsets[n]);
  // A write cursor for each row, kept apart so that the offsets stay intact.
  std::vector<std::size_t> fill(rows.offsets.begin(), rows.offsets.end() - 1);
  for (const auto& e : edges) {
    rows.targets[fill[e.u]++] = e.v;
    rows.targets[fill[e.v]++] = e.u;
  }
  return rows;
}

// Whether two nodes have the same set of neighbours.
bool has_twins(const NeighbourRows& rows) {
  // Sorting each row makes equal sets equal lists, and sorting the lists brings equal ones
  // together. On the path 0-1-2 the ends both hold {1} and match; two isolated nodes match as
  // well. Adjacent nodes cannot match, since each lists the other but not itself.
  std::vector<std::vector<std::size_t>> sets(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto r = rows.row(i);
    sets[i].assign(r.begin(), r.end());
    std::sort(sets[i].begin(), sets[i].end());
  }
  std::sort(sets.begin(), sets.end());
  return std::adjacent_find(sets.begin(), sets.end()) != sets.end();
}

// Classical Jacobi on the symmetric m x m matrix t, rotations accumulated into v (identity on entry).
void jacobi(Vec& t, Vec& v, std::size_t m) {
  auto T = [&](std::size_t i, std::size_t j) -> double& { return t[i * m + j]; };
  auto V = [&](std::size_t i, std::size_t j) -> double& { return v[i * m + j]; };
  // Each round zeroes the largest entry above the diagonal, leaving eigenvalues on the diagonal of
  // t and eigenvectors in the columns of v. m must be at least 2, as T(0, 1) is read first.
  // Reaching the limit returns without a signal, so the caller's residual check has to judge the
  // result.
  const std::size_t limit = 20 * m * m;
  for (std::size_t rotation = 0; rotation < limit; ++rotation) {
    std::size_t p = 0, q = 1;
    double largest = std::fabs(T(0, 1));
    for (std::size_t i = 0; i < m; ++i)
      for (std::size_t j = i + 1; j < m; ++j)
        if (std::fabs(T(i, j)) > largest) {
          largest = std::fabs(T(i, j));
          p = i;
          q = j;
        }
    if (largest < 1e-13) return;
    const double theta = (T(q, q) - T(p, p)) / (T(p, q) + T(p, q));
    // Takes the smaller of the two rotation angles that zero T(p, q). For [2, 1; 1, 2] theta is 0,
    // tn is 1, and the diagonal becomes 1 and 3.
    const double tn = theta == 0.0 ? 1.0 : std::copysign(1.0, theta) / (std::sqrt(theta * theta + 1.0) + std::fabs(theta));
    const double c = 1.0 / std::sqrt(tn * tn + 1.0);
    const double s = tn * c;
    for (std::size_t r = 0; r < m; ++r) {
      if (r == p || r == q) continue;
      const double rp = T(r, p), rq = T(r, q);
      T(r, p) = T(p, r) = c * rp - s * rq;
      T(r, q) = T(q, r) = s * rp + c * rq;
    }
    const double a = T(p, p), b = T(q, q), e = T(p, q);
    const double d = e * ((s + s) * c);
    T(p, p) = (a * (c * c) - d) + b * (s * s);
    T(q, q) = ((s * s) * a + d) + (c * c) * b;
    T(p, q) = T(q, p) = 0.0;
    for (std::size_t r = 0; r < m; ++r) {
      const double vp = V(r, p), vq = V(r, q);
      V(r, p) = c * vp - s * vq;
      V(r, q) = s * vp + c * vq;
    }
  }
}

// The IEEE total order as an unsigned key.
std::uint64_t total_order_key(double x) noexcept {
  // Flipping negatives and setting the top bit of the rest makes unsigned order follow numeric
  // order, with -0.0 below +0.0 and NaNs at the ends, so the sort's comparison stays consistent
  // whatever the values.
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

}  // namespace

std::optional<std::vector<double>> fiedler_vector_lanczos_kernel(const qvx_classes::Graph& g, std::uint64_t max_iter,
                                                                 double tolerance) {
  const std::size_t n = g.node_count();
  if (n < 4 || g.edge_count() == 0) return std::nullopt;
  const std::optional<NeighbourRows> rows = neighbour_rows(n, g.dense_edge_pairs());
  if (!rows || has_twins(*rows)) return std::nullopt;
  Vec degree(n);
  for (std::size_t i = 0; i < n; ++i) degree[i] = static_cast<double>(rows->row(i).size());

  Vec start(n);
  for (std::size_t i = 0; i < n; ++i)
    start[i] = degree[i] + static_cast<double>((17 + 37 * static_cast<std::uint64_t>(i)) % n) / static_cast<double>(n);
  remove_mean(start);
  double start_norm = norm(start);
  // The start can centre to almost nothing: with n = 37 every fraction is 17/37, so a regular
  // graph gives a constant vector. Alternating signs then replace it.
  if (!usable_norm(start_norm)) {
    for (std::size_t i = 0; i < n; ++i) start[i] = i % 2 == 0 ? 1.0 : -1.0;
    remove_mean(start);
    start_norm = norm(start);
    if (!usable_norm(start_norm)) return std::nullopt;
  }
  for (double& x : start) x = x / start_norm;

  // At least two basis vectors are allowed, because the gap test below needs a second Ritz value.
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, std::max<std::uint64_t>(2, max_iter)));
  std::vector<Vec> basis;
  Vec alphas, betas;
  Vec q = std::move(start);
  Vec w(n);
  for (std::size_t j = 0;; ++j) {
    laplacian_apply_centered(n, degree, *rows, q, w);
    if (j > 0 && betas[j - 1] != 0.0) {
      const Vec& prev = basis[j - 1];
      for (std::size_t i = 0; i < n; ++i) w[i] = w[i] - betas[j - 1] * prev[i];
    }
    const double alpha = dot(q, w);
    for (std::size_t i = 0; i < n; ++i) w[i] = w[i] - alpha * q[i];
    // Rounding erodes the orthogonality that the three-term recurrence assumes, and lost
    // orthogonality lets copies of a Ritz value appear. basis does not yet hold q, whose share was
    // removed just above.
    for (const Vec& b : basis) {
      const double c = dot(b, w);
      if (c != 0.0)
        for (std::size_t i = 0; i < n; ++i) w[i] = w[i] - c * b[i];
    }
    remove_mean(w);
    const double beta = norm(w);
    basis.push_back(q);
    alphas.push_back(alpha);
    // A tiny beta means the basis already spans an invariant subspace, and dividing by it would
    // only amplify noise. Leaving before the push keeps betas one shorter than alphas, as the
    // tridiagonal matrix needs.
    if (beta < tolerance || basis.size() == k) break;
    betas.push_back(beta);
    for (std::size_t i = 0; i < n; ++i) q[i] = w[i] / beta;
  }

  const std::size_t m = alphas.size();
  if (m < 2) return std::nullopt;
  Vec t(m * m, 0.0), v(m * m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    t[i * m + i] = alphas[i];
    v[i * m + i] = 1.0;
  }
  for (std::size_t i = 0; i + 1 < m; ++i) t[i * m + i + 1] = t[(i + 1) * m + i] = betas[i];
  jacobi(t, v, m);

  Vec ritz(m);
  for (std::size_t i = 0; i < m; ++i) ritz[i] = t[i * m + i];
  std::vector<std::size_t> order(m);
  for (std::size_t i = 0; i < m; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return total_order_key(ritz[a]) < total_order_key(ritz[b]); });
  const std::size_t i1 = order[0];
  const double lambda1 = ritz[i1];
  // With the mean removed, the constant vector's zero eigenvalue should not appear, so a smallest
  // value that is not positive declines.
  if (!std::isfinite(lambda1) || !(lambda1 > 0.0)) return std::nullopt;
  FiniteValueCursor cursor{order, 0, 1};
  const std::optional<double> lambda2 = next_finite_value(cursor, ritz);
  if (!lambda2) return std::nullopt;
  // Nearly equal eigenvalues leave the vector's direction poorly determined. With lambda2 = 5 the
  // gap must exceed 5e-7.
  if (*lambda2 - lambda1 <= std::fmax(std::fabs(*lambda2), 1.0) * 1e-7) return std::nullopt;

  Vec y(n, 0.0);
  for (std::size_t j = 0; j < m; ++j) {
    const double coefficient = v[j * m + i1];
    for (std::size_t i = 0; i < n; ++i) y[i] = y[i] + coefficient * basis[j][i];
  }
  remove_mean(y);
  if (!normalize_in_place(y)) return std::nullopt;
  // An eigenvector is fixed only up to sign; making the largest entry positive settles it.
  const std::size_t top = *index_of_max_magnitude(y, 0);
  if (y[top] < 0.0)
    for (double& x : y) x = -x;

  laplacian_apply_centered(n, degree, *rows, y, w);
  for (std::size_t i = 0; i < n; ++i) w[i] = w[i] - lambda1 * y[i];
  const double threshold = std::fmax(std::fmax(lambda1, 1.0) * std::sqrt(tolerance), 1e-5);
  // Written as a negated comparison so that a NaN residual declines too. With tolerance 1e-8 and
  // lambda1 = 0.5 the threshold is 1e-4.
  if (!(norm(w) <= threshold)) return std::nullopt;
  return y;
}

}  // namespace qvx::algo::algebraic
