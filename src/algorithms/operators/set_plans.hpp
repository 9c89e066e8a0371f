#pragma once
// The set operators' results as the frame adds them, computed from the two operands without the
// intermediate store: the result's nodes in order and its edges in the order a rebuild walks them
// (the intermediate store's canonical walk: by the earlier endpoint, then in insertion order), so
// that one batch build gives what the node-by-node, edge-by-edge rebuild of that store gave.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

enum class SetOperator : std::uint8_t { Union, Compose, Difference, Intersection, SymmetricDifference };

struct SetOperatorPlan {
  // The result's nodes in node order (views into the operands' node tables).
  std::vector<std::string_view> names;
  // Per result node: whether g holds it (its object is g's), else h's.
  std::vector<std::uint8_t> in_g;
  // Dense index pairs (earlier endpoint first) in the order the rebuild adds them, each with the
  // empty map the rebuild gives it: the store's fresh batch build takes the list as it is.
  using Edges = std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>>;
  Edges edges;
};

// None when an operand's rows and edge store disagree (the general path then rebuilds from the
// kernel's store). Edge membership is read from the other operand's rows, a mark per row entry, not
// probed in its edge index. Complexity: O(|V(g)| + |V(h)| + |E(g)| + |E(h)|) expected, one name
// look-up per node (none for two all-integer tables in their own slots).
std::optional<SetOperatorPlan> undirected_set_plan(SetOperator op, const qvx_classes::Graph& g,
                                                   const qvx_classes::Graph& h);

// The directed operators' results (as the directed kernels give them, node names as views): the
// nodes in order, whose object each shows, and the arcs by those positions in insertion order. Arc
// membership is read from the other operand's successor rows. None when an operand's rows and edge
// store disagree. Complexity: as undirected_set_plan.
struct DirectedSetPlan {
  std::vector<std::string_view> names;
  std::vector<std::uint8_t> in_g;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> arcs;
};
std::optional<DirectedSetPlan> directed_set_plan(SetOperator op, const qvx_classes::DiGraph& g,
                                                 const qvx_classes::DiGraph& h);

}  // namespace qvx::algo
