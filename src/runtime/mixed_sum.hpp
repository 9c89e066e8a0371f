#pragma once
// MixedSum: the interpreter's built-in sum() over exact ints and floats, started from the int 0, so
// that a native total equals sum(...) of the same terms in value (to the last bit) and in type.
//
// The interpreter's sum keeps an int total in a C long while the terms are ints that keep it in
// range; the first float term turns the total into a float, which later terms join in a float loop;
// an int total that leaves the long range (or a term beyond it) sends sum() to its generic loop,
// where every further addition is a plain `+`. What differs by version is the float loop:
//   - up to 3.11 every float term is added plainly (one rounding);
//   - 3.12 and 3.13 add float terms by Neumaier's compensated step and add the compensation at the
//     end (unless it is zero or not finite), while int terms are still added plainly;
//   - from 3.14 int terms joining a float total take the compensated step as well.
// Int terms are exact on every version, so a rule that is not known answers integer sums only.
//
// The native totals are 128-bit; a sum refuses (and stays refused) where its value could differ
// from the interpreter's: a 128-bit overflow, an int of magnitude above 2^53 meeting a float, or a
// float term under an unknown rule.

#include <cstdint>
#include <optional>

namespace qvx::runtime {

enum class SumRule : std::uint8_t {
  Plain,              // float terms added with one rounding each (3.11 and before)
  CompensatedFloats,  // float terms by the compensated step, int terms plainly (3.12, 3.13)
  CompensatedAll,     // float and int terms of a float total by the compensated step (3.14 on)
  Unknown,            // integer sums only
};

// The rule of the interpreter whose version is `hex_version` (the PY_VERSION_HEX layout).
SumRule sum_rule_for_version(std::uint32_t hex_version) noexcept;
const char* sum_rule_name(SumRule rule) noexcept;

inline constexpr __int128 kExactDoubleIntLimit = __int128{1} << 53;

// A term or a total: an exact integer or a float.
struct SumValue {
  bool is_float = false;
  __int128 i = 0;
  double f = 0.0;
  static SumValue of_int(__int128 v) noexcept { return SumValue{false, v, 0.0}; }
  static SumValue of_float(double x) noexcept { return SumValue{true, 0, x}; }
};

class MixedSum {
 public:
  explicit MixedSum(SumRule rule) noexcept : rule_(rule) {}

  // Each returns false once the sum has refused; a refused sum ignores further terms.
  bool add_int(__int128 v) noexcept;
  bool add_float(double x) noexcept;
  bool add(const SumValue& v) noexcept { return v.is_float ? add_float(v.f) : add_int(v.i); }

  bool ok() const noexcept { return mode_ != Mode::Refused; }
  bool is_float() const noexcept { return mode_ == Mode::FloatFast || mode_ == Mode::FloatPlain; }
  // The total sum() returns; requires ok().
  SumValue result() const noexcept;

 private:
  enum class Mode : std::uint8_t { IntFast, IntBig, FloatFast, FloatPlain, Refused };
  void compensated_step(double x) noexcept;
  bool refuse() noexcept {
    mode_ = Mode::Refused;
    return false;
  }

  SumRule rule_;
  Mode mode_ = Mode::IntFast;
  __int128 total_ = 0;  // int modes
  double f_ = 0.0;      // float modes
  double c_ = 0.0;      // the compensation of the compensated float loop
};

// The interpreter's `a + b` of two ints or floats (how a self-loop's second term joins its node's
// total); none on a 128-bit overflow or where an int of magnitude above 2^53 meets a float.
std::optional<SumValue> python_add(const SumValue& a, const SumValue& b) noexcept;

// The double nearest to v, ties to even: the interpreter's float(v), and (2v) / 2.
double int128_to_double_nearest(__int128 v) noexcept;

}  // namespace qvx::runtime
