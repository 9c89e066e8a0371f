#include "runtime/tie_break_policy.hpp"

#include <cstring>

#include "runtime/siphash.hpp"

namespace qvx::runtime {

namespace {

struct TagText {
  std::string_view id;
  std::string_view doc;
};

constexpr TagText kTags[kTieBreakTagCount] = {
    {"lex_min", "Lexicographically smallest node/edge label wins."},
    {"lex_max", "Lexicographically largest node/edge label wins."},
    {"insertion_order", "First-inserted candidate wins (adjacency-list order)."},
    {"reverse_insertion_order", "Last-inserted candidate wins (reverse adjacency-list order)."},
    {"weight_then_lex", "Primary: weight ascending; secondary: lex-min label."},
    {"weight_then_insertion_order", "Primary: weight ascending; secondary: insertion order (FIFO)."},
    {"lex_then_weight", "Primary: lex-min label; secondary: weight ascending."},
    {"deterministic_hash", "Deterministic hash of (seed, label)."},
    {"degree_min_then_lex", "Minimum-degree node wins; ties broken by lex-min label."},
    {"degree_max_then_lex", "Maximum-degree node wins; ties broken by lex-min label."},
    {"dfs_preorder", "DFS pre-order traversal order."},
    {"bfs_level_lex", "BFS level order, within-level lex-min."},
    {"edge_key_lex", "Edge key lex-min (for multigraph algorithms)."},
};

void put_le64(unsigned char* p, std::uint64_t v) noexcept {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::string_view tie_break_id(TieBreakTag tag) noexcept { return kTags[static_cast<std::size_t>(tag)].id; }

std::string_view tie_break_doc(TieBreakTag tag) noexcept { return kTags[static_cast<std::size_t>(tag)].doc; }

std::int64_t tie_break_hash(const TieBreakPolicy& p) noexcept {
  unsigned char buf[16];
  std::size_t len = 8;
  put_le64(buf, static_cast<std::uint64_t>(p.tag));
  if (p.tag == TieBreakTag::DeterministicHash) {
    put_le64(buf + 8, p.seed);
    len = 16;
  }
  const std::uint64_t h = siphash13(0, 0, buf, len);
  std::int64_t s;
  std::memcpy(&s, &h, sizeof s);
  return s == -1 ? -2 : s;
}

}  // namespace qvx::runtime
