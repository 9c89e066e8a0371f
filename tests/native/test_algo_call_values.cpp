// The small values the algorithm entry points hand their kernels: the forced execution arm and the
// one-entry weight map of PageRank on a multigraph.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "algorithms/centrality/pagerank_weight.hpp"
#include "algorithms/common/parallel_arm.hpp"

namespace {

using qvx::algo::ParallelArm;

TEST(ParallelArm, ExactCaseSensitiveNames) {
  static_assert(static_cast<int>(ParallelArm::Auto) == 0 && static_cast<int>(ParallelArm::PerSource) == 1 &&
                static_cast<int>(ParallelArm::Chunked) == 2);
  // Matching is on the whole text, with no trimming or case folding. The last entry passes its
  // length of 5 because a view built from the bare literal would stop at the NUL and equal "auto".
  const std::pair<std::string_view, std::optional<ParallelArm>> cases[] = {
      {"auto", ParallelArm::Auto},
      {"persource", ParallelArm::PerSource},
      {"chunked", ParallelArm::Chunked},
      {"Auto", std::nullopt},
      {"", std::nullopt},
      {"auto ", std::nullopt},
      {"per_source", std::nullopt},
      {"chunk", std::nullopt},
      {std::string_view("auto\0", 5), std::nullopt},
  };
  for (const auto& [text, arm] : cases) EXPECT_EQ(qvx::algo::parallel_arm_from_text(text), arm) << text;
}

TEST(PagerankWeight, OneFloatEntryUnderTheReservedKey) {
  EXPECT_EQ(qvx::algo::kPagerankWeightKey.size(), 23u);
  for (double w :
       {2.5, 0.0, -0.0, 1e-300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    auto map = qvx::algo::pagerank_weight_attr_map(w);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.entry(0).key(), "__qvx_pagerank_weight__");
    const auto* v = map.get(qvx::algo::kPagerankWeightKey);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->is_float());
    // Bits are compared because == would reject NaN against itself and accept 0.0 for -0.0. The
    // is_float check before it also covers whole values such as 0.0, which must not turn into
    // integers.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v->as_float()), std::bit_cast<std::uint64_t>(w));
  }
}

}  // namespace
