#pragma once
// How the weighted path searches read an edge's weight: a missing attribute weighs 1.0, booleans
// 1.0 / 0.0, numbers and numeric text their value; an infinite weight makes the edge unusable (the
// search treats it as absent). NaN, text that is no number, a nested map, and a negative value where
// the search cannot take one are refused with ValueError "edge (u, v) has an unusable weight: w".

#include <string_view>

#include "algorithms/paths/all_paths.hpp"
#include "runtime/attr_map.hpp"

namespace qvx::algo {

// The weight of one edge whose endpoints are named `u` and `v` (for the message); +infinity when
// unusable. Complexity: one attribute lookup, plus the parse of a text value.
double read_path_weight(const qvx::runtime::AttrMap* attrs, std::string_view name, std::string_view u,
                        std::string_view v, bool allow_negative);

// The reader over a store's edges by dense position, u to v (either order in the undirected store).
// The store must outlive the reader.
EdgeWeightFn path_weight_reader(const qvx_classes::Graph& g, std::string_view name, bool allow_negative);
EdgeWeightFn path_weight_reader(const qvx_classes::DiGraph& g, std::string_view name, bool allow_negative);

}  // namespace qvx::algo
