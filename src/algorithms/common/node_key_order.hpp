#pragma once
// Node indices in node key order: the bytes of the names, unsigned, a proper prefix first. Every
// family that lists nodes "sorted by key" or ranks them canonically sorts through here.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Sorts `indices` (positions into `names`, each below names.size()) by their names. The names are
// radix-sorted by the eight bytes after the prefix all of them share; only names whose eight bytes
// tie are compared whole. Complexity: O(k) plus the comparisons within ties.
void sort_indices_by_name(const std::vector<std::string_view>& names, std::vector<std::uint64_t>& indices);

// Sorts dense indices of `nodes` by their names.
void sort_by_node_key(const qvx_classes::NodeTable& nodes, std::vector<std::uint64_t>& indices);
// All dense indices 0 .. n - 1 in node key order.
std::vector<std::uint64_t> dense_indices_by_node_key(const qvx_classes::NodeTable& nodes);

// Dense index -> position in node key order for the store as it is now: built on the first request
// of a revision and shared by every later reader of that revision (the store keeps it).
// Complexity: O(1) on a hit, as dense_indices_by_node_key otherwise.
std::shared_ptr<const std::vector<std::uint32_t>> node_key_ranks(const qvx_classes::Graph& g);
std::shared_ptr<const std::vector<std::uint32_t>> node_key_ranks(const qvx_classes::DiGraph& g);
std::shared_ptr<const std::vector<std::uint32_t>> node_key_ranks(const qvx_classes::MultiGraph& g);
std::shared_ptr<const std::vector<std::uint32_t>> node_key_ranks(const qvx_classes::MultiDiGraph& g);

}  // namespace qvx::algo
