#pragma once
// The value column of the compressed-row exports: signed 64-bit integers while every stored sum is
// an exact integer, turned into doubles once (never back) when a value needs it. Parallel edges are
// summed in int64 while every addend is an exact integer, so an integral sum is exact up to 2^63;
// a sum that overflows int64 is kept as the double sum and turns the column into doubles.

#include <cstdint>
#include <optional>
#include <vector>

namespace qvx::algo {

class CsrValues {
 public:
  bool is_float() const noexcept { return float_; }
  std::size_t size() const noexcept { return float_ ? floats_.size() : ints_.size(); }
  void reserve(std::size_t n) { float_ ? floats_.reserve(n) : ints_.reserve(n); }
  // Each integer becomes its nearest double, order kept. Complexity: O(size).
  void into_float();
  // A double: kept as an integer while the column is Int and it is one exactly, else as a double.
  void push(double w);
  void push_int(std::int64_t v);
  const std::vector<std::int64_t>& ints() const noexcept { return ints_; }
  const std::vector<double>& floats() const noexcept { return floats_; }

 private:
  bool float_ = false;
  std::vector<std::int64_t> ints_;
  std::vector<double> floats_;
};

// The sum of one run of parallel weights: the double sum in the order given, and beside it the
// exact int64 sum while every addend is an exact integer and nothing overflowed.
struct CsrSum {
  double real = 0.0;
  std::int64_t exact = 0;
  bool all_exact = true;
  bool overflowed = false;
  explicit CsrSum(double w, std::optional<std::int64_t> i) { add_first(w, i); }
  void add(double w, std::optional<std::int64_t> i);

 private:
  void add_first(double w, std::optional<std::int64_t> i);
};

// Appends a run's sum: the exact integer while there is one (as a double in a Float column), the
// double sum otherwise; an overflowed integer sum makes the column Float.
void push_sum(CsrValues& values, const CsrSum& sum);

// The exact int64 a double stands for, when it is integral and in range.
std::optional<std::int64_t> exact_int64(double w) noexcept;

}  // namespace qvx::algo
