#pragma once
// PageRank on a multigraph runs on a simple graph whose one edge per node pair carries the weight
// the entry point computed for that pair, under a key of its own that no user attribute collides with.

#include <string_view>

#include "runtime/attr_map.hpp"

namespace qvx::algo {

inline constexpr std::string_view kPagerankWeightKey = "__qvx_pagerank_weight__";

// An attribute map with exactly one entry: kPagerankWeightKey -> Float(w).
qvx::runtime::AttrMap pagerank_weight_attr_map(double w);

}  // namespace qvx::algo
