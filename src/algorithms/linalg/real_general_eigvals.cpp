/*
 * Finds the eigenvalues of a real matrix without its eigenvectors. The kernel copies the input,
 * reduces the copy by similarity reflections when n is at least 3, and takes a norm that hqr uses
 * as a fallback scale. hqr then works upwards from the bottom right corner, splitting off one or
 * two eigenvalues whenever a subdiagonal entry becomes negligible. Both steps overwrite the same
 * matrix, so the reduction must come first.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "algorithms/linalg/linalg.hpp"

namespace qvx::algo::linalg {

namespace {

constexpr double kEps = 2.220446049250313e-16;  // 2^-52

struct Hessenberg {
  std::vector<double> h;
  std::size_t n;
  double& operator()(std::size_t i, std::size_t j) noexcept { return h[i * n + j]; }
};

// Orthogonal reduction to upper Hessenberg form; entries below the subdiagonal keep stale values
// that are never read as data.
void reduce_to_hessenberg(Hessenberg& H) {
  const std::size_t n = H.n;
  std::vector<double> ort(n, 0.0);
  for (std::size_t m = 1; m + 1 < n; ++m) {
    double scale = 0.0;
    for (std::size_t i = m; i < n; ++i) scale += std::fabs(H(i, m - 1));
    // The column is already zero from row m down, and dividing by scale would give NaN.
    if (scale == 0.0) continue;
    double h = 0.0;
    for (std::size_t i = n; i-- > m;) {
      ort[i] = H(i, m - 1) / scale;
      h += ort[i] * ort[i];
    }
    // g takes the sign opposite to ort[m], so the subtraction below adds magnitudes and cannot
    // cancel. Leaving scale aside, a column (3, 4) gives h = 25, g = -5, the vector (8, 4) and h =
    // 40, half its squared length.
    const double g = ort[m] >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
    h = h - ort[m] * g;
    ort[m] = ort[m] - g;
    for (std::size_t j = m; j < n; ++j) {
      double f = 0.0;
      for (std::size_t i = n; i-- > m;) f += ort[i] * H(i, j);
      f = f / h;
      for (std::size_t i = m; i < n; ++i) H(i, j) -= f * ort[i];
    }
    // Applying the same reflection from the right makes this a similarity transform, which keeps
    // the eigenvalues.
    for (std::size_t i = 0; i < n; ++i) {
      double f = 0.0;
      for (std::size_t j = n; j-- > m;) f += ort[j] * H(i, j);
      f = f / h;
      for (std::size_t j = m; j < n; ++j) H(i, j) -= f * ort[j];
    }
    ort[m] = scale * ort[m];
    H(m, m - 1) = scale * g;
  }
}

// HQR: Francis double-shift QR on the Hessenberg matrix, eigenvalues into wr, wi by position.
bool hqr(Hessenberg& H, double norm, std::vector<double>& wr, std::vector<double>& wi) {
  using Index = std::int64_t;
  const auto n = static_cast<Index>(H.n);
  auto at = [&](Index i, Index j) -> double& { return H(static_cast<std::size_t>(i), static_cast<std::size_t>(j)); };
  std::size_t budget = 0;
  if (__builtin_mul_overflow(H.n, std::size_t{30}, &budget)) budget = std::numeric_limits<std::size_t>::max();
  double t = 0.0, p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, z = 0.0;
  Index nn = n - 1;
  int its = 0;
  while (nn >= 0) {
    Index l = nn;
    // Rows l to nn become the active block: l stops at the lowest negligible subdiagonal entry, or
    // at 0 when there is none.
    for (; l >= 1; --l) {
      s = std::fabs(at(l - 1, l - 1)) + std::fabs(at(l, l));
      if (s == 0.0) s = norm;
      if (std::fabs(at(l, l - 1)) <= s * kEps) break;
    }
    x = at(nn, nn);
    if (l == nn) {
      wr[nn] = x + t;
      wi[nn] = 0.0;
      --nn;
      its = 0;
      continue;
    }
    y = at(nn - 1, nn - 1);
    w = at(nn, nn - 1) * at(nn - 1, nn);
    if (l == nn - 1) {
      p = (y - x) * 0.5;
      q = p * p + w;
      z = std::sqrt(std::fabs(q));
      x = x + t;
      if (q >= 0.0) {
        // The root offset of larger magnitude is formed without cancellation, and the other
        // follows from the product -w. For rows (2, 1) and (1, 2), p = 0 and w = 1 give 2 + 1 = 3
        // and 2 - 1 / 1 = 1.
        z = p < 0.0 ? p - z : p + z;
        wr[nn - 1] = x + z;
        wr[nn] = z != 0.0 ? x - w / z : x + z;
        wi[nn - 1] = 0.0;
        wi[nn] = 0.0;
      } else {
        wr[nn - 1] = x + p;
        wr[nn] = x + p;
        wi[nn - 1] = z;
        wi[nn] = -z;
      }
      nn -= 2;
      its = 0;
      continue;
    }
    if (budget == 0) return false;
    if (its == 10 || its == 20) {
      // After 10 or 20 sweeps without a split the diagonal is shifted by x; t accumulates these
      // shifts and is added back when an eigenvalue is stored.
      t = t + x;
      for (Index i = 0; i <= nn; ++i) at(i, i) -= x;
      s = std::fabs(at(nn, nn - 1)) + std::fabs(at(nn - 1, nn - 2));
      x = 0.75 * s;
      y = x;
      w = -0.4375 * s * s;
    }
    // Scans upwards for a row where the sweep can start: the coupling to the row above must be so
    // small that adding it leaves tst1 unchanged in rounding. Otherwise the sweep starts at l.
    Index m = nn - 2;
    for (; m >= l; --m) {
      z = at(m, m);
      r = x - z;
      s = y - z;
      if (at(m + 1, m) == 0.0) {
        if (m == l) break;
        continue;
      }
      p = (r * s - w) / at(m + 1, m) + at(m, m + 1);
      q = at(m + 1, m + 1) - z - r - s;
      r = at(m + 2, m + 1);
      s = std::fabs(p) + std::fabs(q) + std::fabs(r);
      if (s == 0.0) {
        if (m == l) break;
        continue;
      }
      p = p / s;
      q = q / s;
      r = r / s;
      if (m == l) break;
      const double tst1 = std::fabs(p) * (std::fabs(at(m - 1, m - 1)) + std::fabs(z) + std::fabs(at(m + 1, m + 1)));
      if (tst1 + std::fabs(at(m, m - 1)) * (std::fabs(q) + std::fabs(r)) == tst1) break;
    }
    // The sweep reads and fills these places as its bulge moves down, so stale values must be
    // cleared first.
    for (Index i = m + 2; i <= nn; ++i) {
      at(i, i - 2) = 0.0;
      if (i != m + 2) at(i, i - 3) = 0.0;
    }
    --budget;
    ++its;
    for (Index k = m; k <= nn - 1; ++k) {
      const bool notlast = k != nn - 1;
      if (k == m) {
        z = at(m, m);
        r = x - z;
        s = y - z;
        p = (r * s - w) / at(m + 1, m) + at(m, m + 1);
        q = at(m + 1, m + 1) - z - r - s;
        r = at(m + 2, m + 1);
      } else {
        p = at(k, k - 1);
        q = at(k + 1, k - 1);
        r = notlast ? at(k + 2, k - 1) : 0.0;
      }
      const double xs = std::fabs(p) + std::fabs(q) + std::fabs(r);
      if (xs == 0.0) continue;
      p = p / xs;
      q = q / xs;
      r = r / xs;
      s = std::sqrt(p * p + q * q + r * r);
      if (p < 0.0) s = -s;
      if (k != m)
        at(k, k - 1) = -s * xs;
      else if (l != m)
        at(k, k - 1) = -at(k, k - 1);
      if (s * s == 0.0 || p + s == 0.0) continue;
      p = p + s;
      const double X = p / s, Y = q / s, Z = r / s;
      q = q / p;
      r = r / p;
      for (Index j = k; j <= nn; ++j) {
        double P = at(k, j) + q * at(k + 1, j);
        if (notlast) {
          P = P + r * at(k + 2, j);
          at(k + 2, j) -= P * Z;
        }
        at(k + 1, j) -= P * Y;
        at(k, j) -= P * X;
      }
      // Only rows l to k + 3 matter here: lower rows have no entries in these columns, and rows
      // above l do not affect this block's eigenvalues.
      const Index last = std::min(nn, k + 3);
      for (Index i = l; i <= last; ++i) {
        double P = X * at(i, k) + Y * at(i, k + 1);
        if (notlast) {
          P = P + Z * at(i, k + 2);
          at(i, k + 2) -= P * r;
        }
        at(i, k + 1) -= P * q;
        at(i, k) -= P;
      }
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::pair<double, double>>> real_general_eigvals_kernel(std::span<const double> values,
                                                                                  std::size_t n) {
  if (n == 0) return std::vector<std::pair<double, double>>{};
  if (!is_square_of(values.size(), n)) return std::nullopt;
  for (double v : values)
    if (!std::isfinite(v)) return std::nullopt;
  Hessenberg H{std::vector<double>(values.begin(), values.end()), n};
  if (n >= 3) reduce_to_hessenberg(H);
  double norm = 0.0;
  // Each row starts at its subdiagonal, which leaves out the stale entries below it.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i == 0 ? 0 : i - 1; j < n; ++j) norm += std::fabs(H(i, j));
  std::vector<std::pair<double, double>> out(n);
  if (norm == 0.0) {
    for (std::size_t i = 0; i < n; ++i) out[i] = {H(i, i), 0.0};
    return out;
  }
  std::vector<double> wr(n, 0.0), wi(n, 0.0);
  if (!hqr(H, norm, wr, wi)) return std::nullopt;
  for (std::size_t i = 0; i < n; ++i) out[i] = {wr[i], wi[i]};
  return out;
}

}  // namespace qvx::algo::linalg
