// The interpreter's summation rule for ints and floats.

#include "runtime/mixed_sum.hpp"

#include <climits>
#include <cmath>

namespace qvx::runtime {

namespace {

__int128 magnitude(__int128 v) noexcept { return v < 0 ? -v : v; }

bool fits_long(__int128 v) noexcept { return v >= LONG_MIN && v <= LONG_MAX; }

bool compensates(SumRule rule) noexcept {
  return rule == SumRule::CompensatedFloats || rule == SumRule::CompensatedAll;
}

}  // namespace

SumRule sum_rule_for_version(std::uint32_t hex_version) noexcept {
  const std::uint32_t major = hex_version >> 24, minor = (hex_version >> 16) & 0xFFU;
  if (major != 3) return SumRule::Unknown;
  if (minor <= 11) return SumRule::Plain;
  if (minor <= 13) return SumRule::CompensatedFloats;
  return SumRule::CompensatedAll;
}

const char* sum_rule_name(SumRule rule) noexcept {
  switch (rule) {
    case SumRule::Plain:
      return "plain";
    case SumRule::CompensatedFloats:
      return "compensated-floats";
    case SumRule::CompensatedAll:
      return "compensated-all";
    case SumRule::Unknown:
      break;
  }
  return "unknown";
}

void MixedSum::compensated_step(double x) noexcept {
  const double t = f_ + x;
  if (std::fabs(f_) >= std::fabs(x))
    c_ += (f_ - t) + x;
  else
    c_ += (x - t) + f_;
  f_ = t;
}

bool MixedSum::add_int(__int128 v) noexcept {
  switch (mode_) {
    case Mode::IntFast:
      // sum() keeps its int total in a C long while it can; once it cannot, it leaves its fast
      // loops for good.
      if (fits_long(v) && fits_long(total_ + v)) {
        total_ += v;
        return true;
      }
      mode_ = Mode::IntBig;
      [[fallthrough]];
    case Mode::IntBig:
      if (__builtin_add_overflow(total_, v, &total_)) return refuse();
      return true;
    case Mode::FloatFast:
    case Mode::FloatPlain:
      // Added plainly in the generic loop and in the float loop before 3.14.
      if (magnitude(v) > kExactDoubleIntLimit) return refuse();
      if (mode_ == Mode::FloatFast && rule_ == SumRule::CompensatedAll) {
        compensated_step(static_cast<double>(static_cast<std::int64_t>(v)));
        return true;
      }
      f_ += static_cast<double>(static_cast<std::int64_t>(v));
      return true;
    case Mode::Refused:
      break;
  }
  return false;
}

bool MixedSum::add_float(double x) noexcept {
  switch (mode_) {
    case Mode::IntFast:
    case Mode::IntBig:
      if (rule_ == SumRule::Unknown || magnitude(total_) > kExactDoubleIntLimit) return refuse();
      // The first float: the int total converted, one plain addition, no compensation yet.
      f_ = static_cast<double>(static_cast<std::int64_t>(total_)) + x;
      c_ = 0.0;
      mode_ = mode_ == Mode::IntFast ? Mode::FloatFast : Mode::FloatPlain;
      return true;
    case Mode::FloatFast:
      if (compensates(rule_)) {
        compensated_step(x);
        return true;
      }
      f_ += x;
      return true;
    case Mode::FloatPlain:
      f_ += x;
      return true;
    case Mode::Refused:
      break;
  }
  return false;
}

SumValue MixedSum::result() const noexcept {
  switch (mode_) {
    case Mode::FloatFast:
      // A zero compensation keeps the total's sign; a non-finite one (after an infinite or NaN
      // total) is left out rather than turn the total into a NaN.
      if (compensates(rule_) && c_ != 0.0 && std::isfinite(c_)) return SumValue::of_float(f_ + c_);
      return SumValue::of_float(f_);
    case Mode::FloatPlain:
      return SumValue::of_float(f_);
    default:
      return SumValue::of_int(total_);
  }
}

std::optional<SumValue> python_add(const SumValue& a, const SumValue& b) noexcept {
  if (!a.is_float && !b.is_float) {
    __int128 t;
    if (__builtin_add_overflow(a.i, b.i, &t)) return std::nullopt;
    return SumValue::of_int(t);
  }
  if (!a.is_float && magnitude(a.i) > kExactDoubleIntLimit) return std::nullopt;
  if (!b.is_float && magnitude(b.i) > kExactDoubleIntLimit) return std::nullopt;
  const double x = a.is_float ? a.f : static_cast<double>(static_cast<std::int64_t>(a.i));
  const double y = b.is_float ? b.f : static_cast<double>(static_cast<std::int64_t>(b.i));
  return SumValue::of_float(x + y);
}

double int128_to_double_nearest(__int128 v) noexcept {
  if (v >= INT64_MIN && v <= INT64_MAX) return static_cast<double>(static_cast<std::int64_t>(v));
  const bool negative = v < 0;
  const unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  const std::uint64_t hi = static_cast<std::uint64_t>(u >> 64), lo = static_cast<std::uint64_t>(u);
  const int bits = hi != 0 ? 128 - __builtin_clzll(hi) : 64 - __builtin_clzll(lo);  // |v| >= 2^63: bits >= 64
  const int shift = bits - 53;
  unsigned __int128 mantissa = u >> shift;
  const unsigned __int128 rest = u & ((static_cast<unsigned __int128>(1) << shift) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  if (rest > half || (rest == half && (mantissa & 1U) != 0)) ++mantissa;  // a carry to 2^53 scales exactly
  const double d = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(mantissa)), shift);
  return negative ? -d : d;
}

}  // namespace qvx::runtime
