#pragma once
// Dispersion of the ties of an undirected simple store: for u and a neighbour v, the pairs of
// their common neighbours that are neither tied nor joined through another neighbour of u (v
// aside), normalised as pow(pairs + b, alpha) / (common + c), the power alone when common + c is
// 0.0. Pure native code, no Python object; run with the interpreter lock released, on the calling
// thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// One tie's value: the neighbour's dense index and the dispersion.
using DispersionTie = std::pair<std::uint32_t, double>;

// The value of one tie from its counted pairs and its common neighbours.
double dispersion_value(std::uint64_t pairs, std::uint64_t common, double alpha, double b, double c);

// For every node in node order, its ties in row order. The common neighbours are listed by
// ascending dense index. One node's neighbourhood at a time, as bit rows over its members (row
// walks for a node whose matrix would pass 2^22 words): nothing of n x n size, so a graph of many
// nodes and few edges costs what its edges cost. Complexity: O(n + m + sum over u (sum over N(u)
// of deg + deg(u)^2 / 64 + sum over ties of common^2 x deg(u) / 64)) time, O(n + m) memory plus
// one neighbourhood matrix of at most 32 MiB.
std::vector<std::vector<DispersionTie>> dispersion_full_kernel(const qvx_classes::Graph& g, double alpha, double b,
                                                               double c);

// The ties of `u` in row order, computed within u's neighbourhood (its common neighbours listed by
// position in u's row); none when u names no node. Equal to u's entry of the full form unless a
// neighbour of u has a self-loop. Complexity: O(sum of the neighbours' row lengths + deg(u)^3 x
// deg(u) / 64) time, O(deg(u)^2 / 64) memory (checked first, like the full form).
std::optional<std::vector<DispersionTie>> dispersion_node_kernel(const qvx_classes::Graph& g, std::string_view u,
                                                                 double alpha, double b, double c);

}  // namespace qvx::algo
