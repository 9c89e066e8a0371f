#pragma once
// One edge per node pair for kernels of the simple classes that must still answer for a multigraph:
// the parallel edges of a pair folded into the one kept edge by the rule the kernel's definition
// asks for. A sum keeps the first parallel edge's map with the weight set to the sum of every
// parallel edge's weight; a minimum or a maximum keeps the chosen parallel edge's own map and
// reports its key, so results that carry edge data show the edge that was chosen. Nodes, edges and
// rows come in the orders of the first-edge collapses (projections.hpp), so a multigraph without
// parallel edges folds to exactly its collapse.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx_classes {

using AttrMap = qvx::runtime::AttrMap;

class MultiGraph;
class MultiDiGraph;

enum class ParallelFold : std::uint8_t { Sum, Min, Max };

// One parallel edge's weight as the kernel reading the folded store would read it; none for a value
// that kernel cannot use. A pair holding such an edge keeps that edge's map (the first such one)
// whatever the rule, so the kernel refuses it as it refuses it on a simple graph.
using ParallelWeightRead = std::function<std::optional<double>(const AttrMap* attrs)>;

struct ParallelFoldSpec {
  ParallelFold fold = ParallelFold::Sum;
  // The attribute read, and the one a sum is written to.
  std::string_view weight;
  ParallelWeightRead read;
  // A NaN reading leaves its edge out of the pair's choice (the pair keeps the first such edge's map
  // when every edge of it reads NaN).
  bool skip_nan = false;
};

// The parallel edge a folded pair stands for: its endpoints as the multigraph stores them (names
// into the source store) and its key; for a sum, the pair's first edge.
struct ParallelPick {
  std::string_view u;
  std::string_view v;
  std::uint64_t key = 0;
  const AttrMap* attrs = nullptr;  // its stored map in the source store
};

template <class Store>
struct FoldedStore {
  Store store;
  // By edge position of `store`.
  std::vector<ParallelPick> picks;
};

// The attribute a count fold writes: a name no caller's edge carries (it starts with a NUL).
inline constexpr std::string_view kParallelCountAttr{"\0qvx.parallel-count", 20};

// A sum of the parallel edges of a pair counted 1 each, written under kParallelCountAttr: what
// unweighted counts read as their weight to count parallel edges apart.
ParallelFoldSpec parallel_count_fold();
// A sum (or choice) of the weights `read` gives, under `weight`.
ParallelFoldSpec weight_fold(ParallelFold fold, std::string_view weight, ParallelWeightRead read);

// Complexity (each): O(nodes + keyed edges + attributes + row entries).
FoldedStore<Graph> fold_multigraph(const MultiGraph& g, const ParallelFoldSpec& spec);
// Ordered pairs: (u, v) and (v, u) stay apart.
FoldedStore<DiGraph> fold_multidigraph(const MultiDiGraph& g, const ParallelFoldSpec& spec);

// Whether some node pair holds more than one edge (an ordered pair for the MultiDiGraph).
// Complexity: O(nodes + keyed edges).
bool has_parallel_edges(const MultiGraph& g);
bool has_parallel_edges(const MultiDiGraph& g);

// The row lengths of a count fold's store (parallel_count_fold) with each entry counting the edges
// it stands for, by dense index: the degrees of the multigraph by the simple store's row rule (a
// self-loop once). Complexity: O(n + row entries) expected.
std::vector<std::uint64_t> counted_row_degrees(const Graph& folded);

// Each node's edge ends with parallel edges apart (a self-loop adds 2), by position in node order
// (the dense index of the projections). Complexity: O(nodes + keyed edges) expected.
std::vector<std::uint64_t> multigraph_degrees(const MultiGraph& g);
// Each node's out-degree and in-degree with parallel arcs apart, by position in node order.
struct DirectedDegrees {
  std::vector<std::uint64_t> out;
  std::vector<std::uint64_t> in;
};
DirectedDegrees multidigraph_degrees(const MultiDiGraph& g);
// The sum over every keyed edge of the product of its ends' degrees (multigraph_degrees), in 128-bit
// integers, as a float. Complexity: O(nodes + keyed edges) expected.
double multigraph_s_metric(const MultiGraph& g);

}  // namespace qvx_classes
