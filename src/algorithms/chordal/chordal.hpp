#pragma once
// Chordal graphs and asteroidal triples of an undirected simple store: the chordality test, the
// maximal cliques and treewidth of a chordal graph (by maximum cardinality search), and the first
// asteroidal triple in node order. Kernels read rows by dense index in place and answer by dense
// index; the entry points show the nodes.

#include <array>
#include <cstdint>
#include <optional>

#include "algorithms/cliques/cliques.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// True when every cycle of four or more nodes has a chord; self-loops are ignored.
// Complexity: O((n + m) log n + sum over nodes v of |L(v)| * (|L(v)| + the L sizes of L(v)'s
// members)), L(v) being v's neighbours numbered before it.
bool is_chordal_kernel(const qvx_classes::Graph& g);

// The maximal cliques of a chordal graph, component by component (components in node order of
// their first node), each clique's members in key byte order; nothing when a candidate clique is
// not a clique. Self-loops are not looked at (the entry point refuses them first). Runs the
// connected-component search, which records its witness when the thread collects witnesses.
// Complexity: O((n + m) log n) for the search, plus for each step's candidate K the sum over its
// members of (|K| + their earlier-numbered neighbours).
std::optional<CliqueList> chordal_graph_cliques_kernel(const qvx_classes::Graph& g);

// The treewidth of a chordal graph (largest clique of earlier-numbered neighbours, less one);
// nothing when the graph is empty, has a self-loop or is not chordal.
// Complexity: as is_chordal_kernel.
std::optional<std::uint64_t> chordal_graph_treewidth_kernel(const qvx_classes::Graph& g);

// The lexicographically smallest asteroidal triple by dense index, or nothing. The 8 n^2 bytes of
// the label table are checked against the machine's memory first (MemoryError).
// Complexity: O(n (n + m)) for the labels, O(n^3) for the scan at worst.
std::optional<std::array<std::uint64_t, 3>> find_asteroidal_triple_kernel(const qvx_classes::Graph& g);
bool is_at_free_kernel(const qvx_classes::Graph& g);

}  // namespace qvx::algo
