#pragma once
// The set operators' results as the frame adds them, computed from the two operands without the
// intermediate store: the result's nodes in order and its edges in the order a rebuild walks them
// (the intermediate store's canonical walk: by the earlier endpoint, then in insertion order), so
// that one batch build gives what the node-by-node, edge-by-edge rebuild of that store gave.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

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

}  // namespace qvx::algo
