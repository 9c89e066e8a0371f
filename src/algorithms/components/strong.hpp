#pragma once
// Strong connectivity kernels of the directed stores: Tarjan's low-link search (name-sorted, with
// its witness), the search in completion order with its reach-all shortcut, Kosaraju's two passes,
// attracting components, the condensation picture and semiconnectedness. Every search keeps its own
// frame stack over flat per-node arrays, so deep graphs never exhaust the thread's stack; names are
// read only for finished components, for sorting and for the witness.
// Complexity: O(n + m) for each search unless said otherwise.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/components/components.hpp"
#include "classes/store_fwd.hpp"

namespace qvx_classes {
struct CsrSnapshot;
}

namespace qvx::algo {

// ---- Tarjan, name-sorted ----
// Components as canonical keys, each sorted by key bytes, the lists sorted among themselves. With
// the thread's witness flag on, every tree edge (v, w) is fed as w's framed key then v's, and one
// "strongly_connected_components" witness is emitted (the empty store too).
// Complexity: O(n + m) for the search, plus O(n log n) key comparisons for the sort.
Components<std::string> tarjan_strongly_connected_components(const qvx_classes::DiGraph& g);
// The same order as dense indices.
Components<std::uint64_t> tarjan_component_indices(const qvx_classes::DiGraph& g);
// The same search and witness; only the number of components. Complexity: O(n + m), no sort.
std::uint64_t count_strongly_connected_components(const qvx_classes::DiGraph& g);

// ---- search in completion order ----
// Whether a stack search from dense index 0 reaches all n nodes over successor rows (`direction` 0)
// or predecessor rows (1). n must be at least 1.
bool reaches_all_nodes(const qvx_classes::DiGraph& g, std::uint64_t n, int direction);
bool multidigraph_reaches_all_nodes(const qvx_classes::CsrSnapshot& s, std::uint64_t n, int direction);
// Components in completion order, each its root first, then the members in the order popped; a
// strongly connected store gives one component in dense order. No witness.
Components<std::uint64_t> preorder_strongly_connected_components(const qvx_classes::DiGraph& g);
Components<std::uint64_t> multidigraph_preorder_strongly_connected_components(const qvx_classes::MultiDiGraph& g);
// Whether the first component completed from dense index 0 holds every node (no shortcut); false
// for an empty graph.
bool multidigraph_is_strongly_connected(const qvx_classes::MultiDiGraph& g);

// ---- Kosaraju ----
// First pass over predecessor rows, second over successor rows; components in the order found,
// members in the order reached. No witness.
Components<std::uint64_t> kosaraju_strongly_connected_components_kernel(const qvx_classes::DiGraph& g);
std::uint64_t multidigraph_count_strongly_connected_components(const qvx_classes::CsrSnapshot& s, std::uint64_t n);

// ---- attracting components ----
// The components of the name-sorted list that no edge leaves, in that order.
Components<std::uint64_t> attracting_components_kernel(const qvx_classes::DiGraph& g);
// Runs the Tarjan search with its witness and counts the components no edge leaves.
std::uint64_t number_attracting_components_kernel(const qvx_classes::DiGraph& g);
// Whether the named nodes (repeats allowed) are exactly one attracting component: closed under
// successors and strongly connected. False for an empty list and for any name that is no node.
bool is_attracting_component_kernel(const qvx_classes::DiGraph& g, std::span<const std::string> names);

// ---- condensation ----
struct CondensedPicture {
  Components<std::uint64_t> components;                        // as given, numbered by position
  std::vector<std::pair<std::uint64_t, std::uint64_t>> edges;  // component pairs, first-seen order
};
// The edges between components over the successor rows of n nodes (u in dense order, each row in
// order), each pair once, none inside a component. Complexity: O(n + m) expected (one hash probe
// per edge between components).
std::vector<std::pair<std::uint64_t, std::uint64_t>> condensation_edges(const qvx_classes::DiGraph& g,
                                                                        const Components<std::uint64_t>& comps);
std::vector<std::pair<std::uint64_t, std::uint64_t>> multidigraph_condensation_edges(
    const qvx_classes::CsrSnapshot& s, std::uint64_t n, const Components<std::uint64_t>& comps);
// Components from the name-sorted search (with its witness) and the edges between them.
CondensedPicture condensation_kernel(const qvx_classes::DiGraph& g);

// ---- semiconnectedness ----
// True for an empty store (no search, no witness); otherwise whether the components in topological
// order are each joined to the next. Complexity: O(n + m), no hashing and no sort.
bool is_semiconnected_kernel(const qvx_classes::DiGraph& g);

}  // namespace qvx::algo
