#pragma once
// The thirteen named ways a reference algorithm may break ties between equally good candidates.

#include <cstdint>
#include <string_view>

namespace qvx::runtime {

enum class TieBreakTag : std::uint8_t {
  LexMin = 0,
  LexMax = 1,
  InsertionOrder = 2,
  ReverseInsertionOrder = 3,
  WeightThenLex = 4,
  WeightThenInsertionOrder = 5,
  LexThenWeight = 6,
  DeterministicHash = 7,
  DegreeMinThenLex = 8,
  DegreeMaxThenLex = 9,
  DfsPreorder = 10,
  BfsLevelLex = 11,
  EdgeKeyLex = 12,
};

inline constexpr std::size_t kTieBreakTagCount = 13;

struct TieBreakPolicy {
  TieBreakTag tag = TieBreakTag::LexMin;
  std::uint64_t seed = 0;  // meaningful only for DeterministicHash

  static constexpr TieBreakPolicy of(TieBreakTag t) noexcept { return {t, 0}; }
  static constexpr TieBreakPolicy deterministic_hash(std::uint64_t s) noexcept {
    return {TieBreakTag::DeterministicHash, s};
  }

  // Seeds are compared only where they mean something.
  friend constexpr bool operator==(const TieBreakPolicy& a, const TieBreakPolicy& b) noexcept {
    return a.tag == b.tag && (a.tag != TieBreakTag::DeterministicHash || a.seed == b.seed);
  }
};

// "lex_min", "insertion_order", ...
std::string_view tie_break_id(TieBreakTag tag) noexcept;

// SipHash-1-3 under zero keys of the tag (and, for DeterministicHash, the seed), each as a 64-bit
// little-endian word; taken as signed, with -1 (the interpreter's error value) mapped to -2.
// Complexity: O(1).
std::int64_t tie_break_hash(const TieBreakPolicy& p) noexcept;

}  // namespace qvx::runtime
