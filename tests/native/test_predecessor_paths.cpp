// The predecessor-path enumeration on hand-made predecessor lists: the order of the paths, cycles
// among the lists, and each path exactly once when the source itself has predecessors.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "algorithms/paths/predecessor_paths.hpp"

namespace {

using qvx::algo::IndexPath;
using Lists = std::vector<std::vector<std::uint64_t>>;

std::vector<IndexPath> run(const Lists& lists, std::uint64_t s, std::uint64_t t) {
  const auto preds = [&](std::uint64_t x) { return std::span<const std::uint64_t>(lists[x]); };
  return qvx::algo::enumerate_predecessor_paths(preds, lists.size(), s, t);
}

struct Case {
  const char* what;
  Lists lists;  // by node: s = 0, t = 1, then a, b, ...
  std::vector<IndexPath> expected;
};

TEST(PredecessorPaths, Cases) {
  constexpr std::uint64_t s = 0, t = 1, a = 2, b = 3, c = 4, d = 5, m = 6;
  const Case cases[] = {
      {"diamond", {{}, {a, b}, {s}, {s}}, {{s, a, t}, {s, b, t}}},
      {"diamond, lists swapped", {{}, {b, a}, {s}, {s}}, {{s, b, t}, {s, a, t}}},
      {"two diamonds vary the deepest choice first",
       {{}, {c, d}, {s}, {s}, {m}, {m}, {a, b}},
       {{s, a, m, c, t}, {s, b, m, c, t}, {s, a, m, d, t}, {s, b, m, d, t}}},
      {"source with a predecessor: once", {{a}, {a}, {s}}, {{s, a, t}}},
      {"source with two predecessors: once each", {{a, b}, {a, b}, {s}, {s}}, {{s, a, t}, {s, b, t}}},
      {"an entry on the path is skipped", {{}, {a}, {t, s}}, {{s, a, t}}},
      {"a cycle among the lists is never followed", {{}, {a}, {b, s}, {a}}, {{s, a, t}}},
      {"target without predecessors", {{}, {}, {s}}, {}},
      {"source not reached", {{}, {a}, {b}, {a}}, {}},
  };
  for (const Case& k : cases) EXPECT_EQ(run(k.lists, s, t), k.expected) << k.what;
}

TEST(PredecessorPaths, LongChainNeedsNoRecursion) {
  constexpr std::uint64_t n = 200000;
  Lists lists(n);
  for (std::uint64_t i = 1; i < n; ++i) lists[i] = {i - 1};
  const auto paths = run(lists, 0, n - 1);
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].size(), n);
  EXPECT_EQ(paths[0].front(), 0u);
  EXPECT_EQ(paths[0].back(), n - 1);
}

TEST(PredecessorPaths, ChainOfDiamondsDoublesPerDiamond) {
  // node 0 the source; diamond k joins hub 3k to hub 3k + 3 through 3k + 1 and 3k + 2
  constexpr std::uint64_t k = 10, n = 3 * k + 1;
  Lists lists(n);
  for (std::uint64_t i = 0; i < k; ++i) {
    lists[3 * i + 1] = {3 * i};
    lists[3 * i + 2] = {3 * i};
    lists[3 * i + 3] = {3 * i + 1, 3 * i + 2};
  }
  const auto paths = run(lists, 0, n - 1);
  EXPECT_EQ(paths.size(), 1u << k);
  EXPECT_EQ(std::set<IndexPath>(paths.begin(), paths.end()).size(), paths.size());
}

}  // namespace
