#pragma once
// The distinct values of a node column by bit pattern, each numbered by the place it was first met:
// open addressing on the pattern (values mostly repeat, so the table stays small and in cache).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::algo {

class DistinctBits {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();  // a node without a value
  DistinctBits() { slots_.assign(kStart, kEmpty); }
  // The first-met number of `bits`, given a new one if unseen.
  std::uint32_t number(std::uint64_t bits) {
    if (bits == last_bits_ && last_ != kEmpty) return last_;
    const std::size_t at = probe(bits);
    std::uint32_t id = slots_[at];
    if (id == kEmpty) {
      if (met_.size() == kEmpty - 1) qvx::internal_failure("value numbers fit 32 bits");
      id = static_cast<std::uint32_t>(met_.size());
      slots_[at] = id;
      met_.push_back(bits);
      if (met_.size() * 2 > slots_.size()) grow();  // the number stays; only its slot moves
    }
    last_bits_ = bits;
    last_ = id;
    return id;
  }
  const std::vector<std::uint64_t>& met() const noexcept { return met_; }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::size_t kStart = 256;
  std::size_t probe(std::uint64_t bits) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    // A value's pattern varies in its high bits (small integers have all low bits clear): mixed
    // down before the mask.
    std::uint64_t h = (bits ^ (bits >> 32)) * 0x9E3779B97F4A7C15ull;
    std::size_t at = static_cast<std::size_t>(h ^ (h >> 29)) & mask;
    while (slots_[at] != kEmpty && met_[slots_[at]] != bits) at = (at + 1) & mask;
    return at;
  }
  void grow() {
    slots_.assign(slots_.size() * 2, kEmpty);
    for (std::uint32_t id = 0; id < met_.size(); ++id) slots_[probe(met_[id])] = id;
  }
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint64_t> met_;
  std::uint64_t last_bits_ = 0;
  std::uint32_t last_ = kEmpty;
};

}  // namespace qvx::algo
