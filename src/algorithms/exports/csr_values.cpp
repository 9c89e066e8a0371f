/*
 * Builds a column of edge weights that stays int64 until a value does not fit. Each run of
 * parallel weights is gathered in a CsrSum, which carries a double sum beside an exact one, and
 * push_sum then appends whichever still holds.
 */
#include "algorithms/exports/csr_values.hpp"

#include <cmath>

namespace qvx::algo {

std::optional<std::int64_t> exact_int64(double w) noexcept {
  constexpr double kTwo63 = 9223372036854775808.0;
  // The upper bound is exclusive because 2^63 itself does not fit int64, while -2^63 does.
  if (!std::isfinite(w) || w != std::trunc(w) || w < -kTwo63 || w >= kTwo63) return std::nullopt;
  return static_cast<std::int64_t>(w);
}

void CsrValues::into_float() {
  if (float_) return;
  floats_.reserve(ints_.capacity());
  for (const std::int64_t v : ints_) floats_.push_back(static_cast<double>(v));
  ints_ = {};
  float_ = true;
}

void CsrValues::push(double w) {
  if (!float_) {
    if (const auto i = exact_int64(w)) {
      ints_.push_back(*i);
      return;
    }
    into_float();
  }
  floats_.push_back(w);
}

void CsrValues::push_int(std::int64_t v) {
  if (float_)
    floats_.push_back(static_cast<double>(v));
  else
    ints_.push_back(v);
}

void CsrSum::add_first(double w, std::optional<std::int64_t> i) {
  real = w;
  if (i)
    exact = *i;
  else
    all_exact = false;
}

void CsrSum::add(double w, std::optional<std::int64_t> i) {
  real += w;
  if (!all_exact) return;
  if (!i) {
    all_exact = false;
    return;
  }
  std::int64_t next = 0;
  if (__builtin_add_overflow(exact, *i, &next)) {
    all_exact = false;
    overflowed = true;
    return;
  }
  exact = next;
}

void push_sum(CsrValues& values, const CsrSum& sum) {
  if (sum.all_exact) {
    values.push_int(sum.exact);
    return;
  }
  // The column is switched first because push would otherwise store an integral double sum as an
  // integer again.
  if (sum.overflowed) values.into_float();
  values.push(sum.real);
}

}  // namespace qvx::algo
