#pragma once
// Heuristic cliques of an undirected store: one clique grown greedily from the node of the longest
// row, and the partition into cliques by repeated Ramsey-style removal with the largest
// independent set met on the way. Every tie is broken by key byte order, so results do not depend
// on insertion order beyond what each kernel says.

#include <cstdint>
#include <vector>

#include "algorithms/cliques/cliques.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// The greedy clique as dense indices in ascending key byte order (empty without nodes): start at
// the longest row (the last such node), then take the candidate with the most candidate row
// entries (ties to the greatest key) and keep the candidates adjacent to it.
// Complexity: O(clique size * sum of the candidates' row lengths).
std::vector<std::uint64_t> max_clique_kernel(const qvx_classes::Graph& g);

struct CliqueRemoval {
  std::vector<std::uint64_t> independent;  // dense indices, ascending key byte order
  CliqueList cliques;                      // in removal order, each in ascending key byte order
};

// The passes share their work: a removal mends the recursion's chain of pivots near the removed
// nodes and re-answers only the levels it changed; recursion on an explicit stack, so its depth costs
// heap, not call stack. Complexity: O((n + m) log n) plus the recursions on the changed levels'
// neighbour sets (linear on paths, trees and cycles), done twice. Past 16 edges a node each pass
// reruns the recursion instead: O(passes * (n + m)).
CliqueRemoval clique_removal_kernel(const qvx_classes::Graph& g);

}  // namespace qvx::algo
