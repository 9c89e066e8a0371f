#pragma once
// Graph operators: the set operators over two undirected stores, the line graph, the tensor and
// cartesian products, the complement's non-edges and the full join. Every result store is made
// around a copy of the first operand's policy and filled nodes first, edges second, through the
// stores' batch inserts (one record per batch). Kernels read the stores in place and never touch
// Python objects: names are canonical keys.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_map.hpp"

namespace qvx::algo {

// ---- node filters ----

// Walks X's live names in node order, yielding those Y holds (Present) or lacks (Absent), each
// with a copy of X's attribute map for it.
class NodeFilter {
 public:
  enum class Keep : std::uint8_t { Present, Absent };
  NodeFilter(const qvx_classes::Graph& x, const qvx_classes::Graph& y, Keep keep);
  // Complexity: O(1) expected per live name of X passed over.
  std::optional<std::pair<std::string, qvx::runtime::AttrMap>> next();

 private:
  const qvx_classes::Graph& x_;
  const qvx_classes::Graph& y_;
  std::vector<std::string_view> names_;
  std::vector<std::uint64_t> slots_;
  std::size_t at_ = 0;
  Keep keep_;
};

NodeFilter nodes_absent_from(const qvx_classes::Graph& x, const qvx_classes::Graph& y);
NodeFilter nodes_present_in(const qvx_classes::Graph& x, const qvx_classes::Graph& y);

// ---- set operators (node and edge orders as the frame lists them) ----

// Complexity of each: O(|V(g)| + |V(h)| + |E(g)| + |E(h)|) expected, plus the attribute copies.
qvx_classes::Graph union_kernel(const qvx_classes::Graph& g, const qvx_classes::Graph& h);
qvx_classes::Graph compose_kernel(const qvx_classes::Graph& g, const qvx_classes::Graph& h);
qvx_classes::Graph difference_kernel(const qvx_classes::Graph& g, const qvx_classes::Graph& h);
qvx_classes::Graph intersection_kernel(const qvx_classes::Graph& g, const qvx_classes::Graph& h);
qvx_classes::Graph symmetric_difference_kernel(const qvx_classes::Graph& g, const qvx_classes::Graph& h);

// The directed twins, on arcs: the same node orders, the arcs in each operand's source-major order,
// an arc of one operand counting as the other's when the other has the arc in the same direction.
// The result names its nodes (g's first where a table says so) and its arcs by positions in that
// list; attributes are not carried. Complexity: as the undirected kernels, without the copies.
struct DirectedSetResult {
  std::vector<std::string> names;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> arcs;
};
DirectedSetResult union_directed(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h);
DirectedSetResult compose_directed(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h);
DirectedSetResult difference_directed(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h);
DirectedSetResult intersection_directed(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h);
DirectedSetResult symmetric_difference_directed(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h);

// ---- pair-node results: line graphs and products ----

// The text each node contributes to the name of a pair node, by dense index. Empty: the node's
// canonical key. A caller that shows pair nodes as tuples passes the texts that make the pair name
// the canonical key of the tuple.
using MemberTexts = std::span<const std::string>;

// "(" + a + ", " + b + ")".
std::string pair_node_name(std::string_view a, std::string_view b);

// A result whose nodes are pairs: members[k] is the (first, second) dense pair that named node k
// first. Two positions whose names coincide (member texts holding ", ") share one node.
template <class Store>
struct PairResult {
  Store store;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> members;
};

// One node per edge (endpoints ordered by the bytes of their keys), adjacent where edges share an
// endpoint; edges in the order of the pairwise scan (i, then j > i), found through each node's
// incident edges. Complexity: O(n + m + result edges).
PairResult<qvx_classes::Graph> line_graph_kernel(const qvx_classes::Graph& g, MemberTexts texts = {});
// One node per arc (tail, head), an arc from (u, v) to every (v, w), in the order (f, then k).
// Complexity: O(n + m + result arcs).
PairResult<qvx_classes::DiGraph> line_graph_directed(const qvx_classes::DiGraph& g, MemberTexts texts = {});

// V(g) x V(h) in g-major order. The edge lists are checked against the machine's memory before they
// are reserved (MemoryError). Complexity: O(nG nH + |E(g)| |E(h)|) (tensor),
// O(nG nH + nG |E(h)| + nH |E(g)|) (cartesian).
PairResult<qvx_classes::Graph> tensor_product_kernel(const qvx_classes::Graph& g, const qvx_classes::Graph& h,
                                                     MemberTexts g_texts = {}, MemberTexts h_texts = {});
PairResult<qvx_classes::DiGraph> tensor_product_directed(const qvx_classes::DiGraph& g, const qvx_classes::DiGraph& h,
                                                         MemberTexts g_texts = {}, MemberTexts h_texts = {});
PairResult<qvx_classes::Graph> cartesian_product_kernel(const qvx_classes::Graph& g, const qvx_classes::Graph& h,
                                                        MemberTexts g_texts = {}, MemberTexts h_texts = {});
PairResult<qvx_classes::DiGraph> cartesian_product_directed(const qvx_classes::DiGraph& g,
                                                            const qvx_classes::DiGraph& h, MemberTexts g_texts = {},
                                                            MemberTexts h_texts = {});

// ---- complement ----

using IndexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The non-adjacent pairs (i, j), i < j, row-major; never a self-loop. The list is checked against
// the machine's memory before it is reserved (MemoryError). Complexity: O(n^2 + m).
IndexPairs complement_kernel(const qvx_classes::Graph& g);
// The ordered pairs (i, j), i != j, without an arc i -> j, row-major. Complexity: O(n^2 + m).
IndexPairs complement_directed_kernel(const qvx_classes::DiGraph& g);
// The same lists by canonical keys. Complexity: O(n^2 + m) plus the key copies.
std::vector<std::pair<std::string, std::string>> complement_name_pairs(const qvx_classes::Graph& g);
std::vector<std::pair<std::string, std::string>> complement_name_pairs_directed(const qvx_classes::DiGraph& g);

// ---- full join ----

// g1's nodes, then g2's new ones; g1's edges, g2's edges (attributes copied, g2's merged over an
// edge both have), then every (a of g1, b of g2) with an empty map; a shared key is one node, its
// joining pair a self-loop. Complexity: O(|V1| + |V2| + |E1| + |E2| + |V1| |V2|).
qvx_classes::Graph full_join_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2);

}  // namespace qvx::algo
