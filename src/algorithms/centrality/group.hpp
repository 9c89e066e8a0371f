#pragma once
// Centralities of a group of nodes as a whole: group degree (undirected, in and out), group
// closeness and group betweenness. The group is a list of canonical keys in the caller's order,
// repeats and keys that name no node included; such keys count where stated and are never
// members. Pure native code, no Python object; run with the interpreter lock released, on the
// calling thread.

#include <cstdint>
#include <span>
#include <string>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The distinct non-members adjacent to some member (adjacency rows; predecessor rows for the
// in-form, successor rows for the out-form), divided by n - k, k the list's length; 0.0 when
// k >= n. Complexity: O(n + k + the members' row entries).
double group_degree_centrality_kernel(const qvx_classes::Graph& g, std::span<const std::string> group);
double group_in_degree_centrality_kernel(const qvx_classes::DiGraph& g, std::span<const std::string> group);
double group_out_degree_centrality_kernel(const qvx_classes::DiGraph& g, std::span<const std::string> group);

// (n - e) / D, e the distinct keys of the list and D the sum of the hop distances from the group
// to the non-members it reaches; 0.0 for an empty list or graph, when e >= n, or when D = 0.
// Complexity: O(n + m + k) (one multi-source search).
double group_closeness_centrality_kernel(const qvx_classes::Graph& g, std::span<const std::string> group);

// Over every ordered pair (s, t) of distinct non-members, t reached from s: the share of the
// shortest s-t paths with a member inside, summed and multiplied by 1 / ((n - c)(n - c - 1)), c
// the distinct members; 0.0 when n < 2 or c + 1 >= n. Path counts are floats: exact below 2^53,
// and they do not wrap where an integer would. Complexity: O((n - c)(n + m)).
double group_betweenness_centrality_kernel(const qvx_classes::Graph& g, std::span<const std::string> group);

}  // namespace qvx::algo
