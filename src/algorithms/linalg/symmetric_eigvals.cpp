#include <algorithm>
#include <cmath>

#include "algorithms/linalg/detail.hpp"
#include "algorithms/linalg/linalg.hpp"

namespace qvx::algo::linalg {

namespace {

constexpr int kMaxQlSteps = 50;

// row[k] -= f * e[k] + g * u[k] for k < len, two lanes at a time with the scalar roundings.
void rank_two_update(double* __restrict row, const double* __restrict e, const double* __restrict u, double f,
                     double g, std::size_t len) noexcept {
  using detail::Lanes;
  const Lanes ff = {f, f}, gg = {g, g};
  std::size_t k = 0;
  for (; k + 2 <= len; k += 2)
    detail::store_lanes(row + k,
                        detail::load_lanes(row + k) - (ff * detail::load_lanes(e + k) + gg * detail::load_lanes(u + k)));
  for (; k < len; ++k) row[k] -= f * e[k] + g * u[k];
}

// Householder reduction of the lower triangle to tridiagonal form: diagonal into d, the
// off-diagonal into e (e[i] couples i - 1 and i before the final shift).
void tridiagonalise(std::vector<double>& a, std::size_t n, std::vector<double>& d, std::vector<double>& e) {
  std::vector<double> u(n, 0.0);
  auto at = [&](std::size_t i, std::size_t k) -> double& { return a[i * n + k]; };
  for (std::size_t i = n - 1; i >= 2; --i) {
    const std::size_t l = i - 1;
    double scale = 0.0;
    for (std::size_t k = 0; k <= l; ++k) scale += std::fabs(at(i, k));
    double h = 0.0;
    if (scale == 0.0) {
      e[i] = at(i, l);
    } else {
      for (std::size_t k = 0; k <= l; ++k) at(i, k) = at(i, k) / scale;
      for (std::size_t k = 0; k <= l; ++k) h += at(i, k) * at(i, k);
      double f = at(i, l);
      double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
      e[i] = scale * g;
      h = h - f * g;
      at(i, l) = f - g;
      for (std::size_t k = 0; k <= l; ++k) u[k] = at(i, k);
      // G_j = sum_{k <= j} a[j][k] u[k], then + a[k][j] u[k] for k = j + 1 .. l in that order: the
      // second part walks the rows k and adds into every G_j below them, so each G_j takes its terms
      // in the same order as a walk down column j, with row reads instead of strided ones.
      for (std::size_t j = 0; j <= l; ++j) {
        double big_g = 0.0;
        const double* row = a.data() + j * n;
        for (std::size_t k = 0; k <= j; ++k) big_g += row[k] * u[k];
        e[j] = big_g;
      }
      for (std::size_t k = 1; k <= l; ++k) detail::add_scaled(e.data(), a.data() + k * n, u[k], k);
      double big_f = 0.0;
      for (std::size_t j = 0; j <= l; ++j) {
        e[j] = e[j] / h;
        big_f += e[j] * u[j];
      }
      const double hh = big_f / (h * 2.0);
      for (std::size_t j = 0; j <= l; ++j) {
        f = u[j];
        g = e[j] - hh * f;
        e[j] = g;
        rank_two_update(a.data() + j * n, e.data(), u.data(), f, g, j + 1);
      }
    }
    d[i] = h;
  }
}

// Implicit QL with shifts on the tridiagonal (d, e); false when an eigenvalue is not isolated
// within kMaxQlSteps.
bool ql_implicit(std::vector<double>& d, std::vector<double>& e, std::size_t n) {
  for (std::size_t l = 0; l < n; ++l) {
    int steps = 0;
    for (;;) {
      std::size_t m = l;
      for (; m < n - 1; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd) break;
      }
      if (m == l) break;
      if (steps == kMaxQlSteps) return false;
      ++steps;
      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = std::hypot(g, 1.0);
      const double signed_r = g >= 0.0 ? std::fabs(r) : -std::fabs(r);
      g = d[m] - d[l] + e[l] / (g + signed_r);
      double s = 1.0, c = 1.0, p = 0.0;
      bool restart = false;
      for (std::size_t i = m; i-- > l;) {
        const double f = s * e[i];
        const double b = c * e[i];
        r = std::hypot(f, g);
        e[i + 1] = r;
        if (r == 0.0) {
          d[i + 1] -= p;
          e[m] = 0.0;
          restart = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
      }
      if (restart) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<double>> symmetric_eigvals_kernel(std::span<const double> values, std::size_t n) {
  if (n == 0) return std::vector<double>{};
  if (!is_square_of(values.size(), n)) return std::nullopt;
  std::vector<double> a(values.begin(), values.end());
  std::vector<double> d(n, 0.0), e(n, 0.0);
  if (n >= 3) tridiagonalise(a, n, d, e);
  if (n >= 2) {
    e[1] = a[n];
    d[1] = 0.0;
  }
  e[0] = 0.0;
  for (std::size_t i = 0; i < n; ++i) d[i] = a[i * n + i];
  for (std::size_t i = 1; i < n; ++i) e[i - 1] = e[i];
  e[n - 1] = 0.0;
  if (!ql_implicit(d, e, n)) return std::nullopt;
  std::stable_sort(d.begin(), d.end(), [](double x, double y) { return x < y; });
  return d;
}

}  // namespace qvx::algo::linalg
