#pragma once
// The single-pair searches of the length and reachability entries: hop counts and paths between
// two nodes, one kernel per store shape. Nodes come in as canonical keys; a key that is not a node
// answers "no path" (false). Pure native code, run with the interpreter lock released.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// Hop count over a Graph's adjacency rows by a one-sided queue search; the target is recognised
// when it leaves the queue. Counters: nodes discovered (source included), row entries scanned,
// largest queue length (1, 0, 0 for source equal to target). Algorithm "bfs_shortest_path_length".
// Complexity: O(|V| + |E|), a word per node.
KernelOutput<std::optional<std::uint64_t>> bfs_shortest_path_length(const qvx_classes::Graph& g,
                                                                    std::string_view source,
                                                                    std::string_view target);

// One shortest path (keys, source first) over a DiGraph's successor rows; the target is recognised
// when it is discovered. A direct edge from a source whose row holds at least 3 entries answers at
// once. Algorithm "bfs_shortest_path_directed", counters 0.
// Complexity: O(|V| + |E|); per-node state hashed while the search touches few nodes.
KernelOutput<std::optional<std::vector<std::string>>> bfs_shortest_path_directed(const qvx_classes::DiGraph& g,
                                                                                 std::string_view source,
                                                                                 std::string_view target);

// Whether target is reachable from source along edge directions: successor rows from the source,
// predecessor rows from the target, the smaller fringe grown first. Algorithm
// "bfs_has_path_directed", counters 0. Complexity: O(|V| + |E|), two bytes per node.
KernelOutput<bool> bfs_has_path_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                         std::string_view target);

// Hop count over a MultiGraph's neighbour rows (each neighbour once) by the two-ended search.
// Complexity: O(|V| + |E|).
std::optional<std::uint64_t> multigraph_bidirectional_bfs_path_length(const qvx_classes::MultiGraph& g,
                                                                      std::string_view source,
                                                                      std::string_view target);

// Hop count over a MultiDiGraph's successor rows (parallel edges once) by a one-sided queue
// search; the target is recognised when it is discovered. Complexity: O(|V| + |E|).
std::optional<std::uint64_t> multidigraph_bfs_path_length(const qvx_classes::MultiDiGraph& g,
                                                          std::string_view source, std::string_view target);

}  // namespace qvx::algo
