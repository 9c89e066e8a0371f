#pragma once
// Kernels of the isomorphism family: the cheap pre-checks, the exact tests and the VF2++ mappings.
// Every kernel reads simple stores (a graph's own or its simple projection) by dense index. When a
// multigraph takes part, its store is passed beside its simple form and the searches match the
// number of parallel edges of every pair (a self-loop's keys on the diagonal), with degrees counting
// keys (a loop's keys twice undirected); two simple graphs match by adjacency alone.

#include <cstdint>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

// ---- pre-checks ----

// Per dense index: pairs of adjacent row entries b > a of its row's nodes a (a self-loop makes the
// node one of its own row entries). Complexity: O(sum over rows of the entries' row lengths).
std::vector<std::uint64_t> per_node_triangle_counts(const qvx_classes::Graph& g);
// Equal node counts, edge counts and sorted row lengths. Complexity: O(n log n).
bool fast_could_be_isomorphic_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2);
// The same and equal sorted triangle counts. Complexity: O(n log n + the triangle count's cost).
bool could_be_isomorphic_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2);

// The ascending total degrees of a graph object as it stands (every keyed edge of a multigraph,
// a self-loop counting twice). Complexity: O(n log n + m).
std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::Graph& g);
std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::DiGraph& g);
std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::MultiGraph& g);
std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::MultiDiGraph& g);

// ---- the search pictures ----

// One graph as the searches see it: sorted rows by dense index with each entry's edge count, the
// degree records, and an n x n lookup of the counts while it fits a fixed budget (sorted rows
// answer beyond it).
struct IsoSide {
  std::uint64_t n = 0;
  bool directed = false;
  std::vector<std::uint64_t> out_start, out_to, out_count;  // successors (the row when undirected)
  std::vector<std::uint64_t> in_start, in_to, in_count;     // predecessors, directed only
  std::vector<std::uint64_t> deg_in, deg_out;               // undirected: deg_out only
  std::vector<std::uint8_t> byte_cells;                     // counts of a simple graph, 0 or 1
  std::vector<std::uint32_t> wide_cells;                    // counts of a multigraph
  // The number of edges a -> b (a - b undirected). Complexity: O(1) with cells, else O(log row).
  std::uint64_t count(std::uint64_t a, std::uint64_t b) const;
};

// Cells of the lookup allowed per picture (bytes).
inline constexpr std::uint64_t kIsoCellBudgetBytes = std::uint64_t{64} << 20;

// `multi`, when given, is the multigraph `g` is the simple form of; `keyed` asks for key-counting
// degrees (set for both sides whenever either is a multigraph). MemoryError when even the rows do
// not fit. Complexity: O(n + m log m), plus O(n^2) for the cells within the budget.
IsoSide iso_side(const qvx_classes::Graph& g, const qvx_classes::MultiGraph* multi, bool keyed,
                 std::uint64_t cell_budget = kIsoCellBudgetBytes);
IsoSide iso_side(const qvx_classes::DiGraph& g, const qvx_classes::MultiDiGraph* multi, bool keyed,
                 std::uint64_t cell_budget = kIsoCellBudgetBytes);

// Whether the sorted degree records agree. Complexity: O(n log n).
bool iso_degrees_agree(const IsoSide& a, const IsoSide& b);

// ---- matchers ----

// Depth-first search on an explicit stack, order[d] mapped at depth d onto the G2 positions in
// ascending order that are free, of equal degree record and consistent with every node mapped
// before (compared through the mapped neighbours of the pair and their edge counts). Candidates
// come from the sorted row of a mapped neighbour's image when there is one (the same candidates in
// the same order). `each` gets every complete mapping (images by G1 position) and returns whether
// to go on. Complexity: exponential at worst.
template <class Each>
void iso_search(const IsoSide& a, const IsoSide& b, const std::vector<std::uint64_t>& order, Each&& each);

// The exact tests' matchers: whether a mapping exists, nodes taken by degree descending, then by
// position. Complexity: exponential at worst.
bool isomorphism_backtrack_undirected(const IsoSide& a, const IsoSide& b);
bool isomorphism_backtrack_directed(const IsoSide& a, const IsoSide& b);

// ---- exact tests and mappings ----

// Complexity: O(n log n + m log m) before the search; the search exponential at worst.
bool is_isomorphic_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2,
                          const qvx_classes::MultiGraph* m1 = nullptr, const qvx_classes::MultiGraph* m2 = nullptr);
bool is_isomorphic_directed_kernel(const qvx_classes::DiGraph& g1, const qvx_classes::DiGraph& g2,
                                   const qvx_classes::MultiDiGraph* m1 = nullptr,
                                   const qvx_classes::MultiDiGraph* m2 = nullptr);

// Every mapping (or the first), G1's nodes taken in node order, so the image vectors come in
// lexicographic order; n = 0 gives one empty mapping. Complexity: exponential at worst.
using IsoMapping = std::vector<std::uint64_t>;
std::vector<IsoMapping> vf2pp_mappings(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2, bool first_only,
                                       const qvx_classes::MultiGraph* m1 = nullptr,
                                       const qvx_classes::MultiGraph* m2 = nullptr);
std::vector<IsoMapping> vf2pp_mappings_directed(const qvx_classes::DiGraph& g1, const qvx_classes::DiGraph& g2,
                                                bool first_only, const qvx_classes::MultiDiGraph* m1 = nullptr,
                                                const qvx_classes::MultiDiGraph* m2 = nullptr);

}  // namespace qvx::algo

#include "algorithms/isomorphism/search.hpp"
