/*
 * Maps tie-break tags to their text ids and hashes policies consistently with their equality,
 * through a fixed byte layout.
 */
#include "runtime/tie_break_policy.hpp"

#include <cstring>

#include "runtime/siphash.hpp"

namespace qvx::runtime {

namespace {

// Indexed by tag value, so the order must follow the enum.
constexpr std::string_view kIds[kTieBreakTagCount] = {
    "lex_min",
    "lex_max",
    "insertion_order",
    "reverse_insertion_order",
    "weight_then_lex",
    "weight_then_insertion_order",
    "lex_then_weight",
    "deterministic_hash",
    "degree_min_then_lex",
    "degree_max_then_lex",
    "dfs_preorder",
    "bfs_level_lex",
    "edge_key_lex",
};

void put_le64(unsigned char* p, std::uint64_t v) noexcept {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::string_view tie_break_id(TieBreakTag tag) noexcept { return kIds[static_cast<std::size_t>(tag)]; }

std::int64_t tie_break_hash(const TieBreakPolicy& p) noexcept {
  unsigned char buf[16];
  std::size_t len = 8;
  put_le64(buf, static_cast<std::uint64_t>(p.tag));
  // The seed enters the hash only where equality compares it; otherwise two equal policies with
  // different leftover seeds would hash differently.
  if (p.tag == TieBreakTag::DeterministicHash) {
    put_le64(buf + 8, p.seed);
    len = 16;
  }
  const std::uint64_t h = siphash13(0, 0, buf, len);
  std::int64_t s;
  // Copies the bits unchanged into the signed type.
  std::memcpy(&s, &h, sizeof s);
  return s == -1 ? -2 : s;
}

}  // namespace qvx::runtime
