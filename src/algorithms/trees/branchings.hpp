#pragma once
// Optimum branchings and arborescences by Edmonds' method: the keyed branching kernel over named
// nodes, the Chu-Liu-Edmonds spanning arborescence of a directed store under an edge partition, the
// enumeration of spanning arborescences in weight order, and the branching plan over integer ids
// that the package's Python layer applies itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algorithms/common/kernel_output.hpp"
#include "algorithms/common/partition_queue.hpp"
#include "classes/store_fwd.hpp"

namespace qvx::algo {

// ---- the keyed branching kernel ----

struct BranchingEdge {
  std::string source;
  std::string target;
  std::uint64_t key = 0;  // unique among the edges; the result is made of keys
  double weight = 0.0;
  PartitionStatus partition = PartitionStatus::Open;
};

// The keys of a maximum-weight branching, ascending. Endpoints missing from `nodes` are added after
// them in edge order; merged nodes live in an id space of their own, so no input name can clash
// with one. Preconditions: unique keys, finite weights, no cycle of Included edges (a broken one
// stops with an internal failure). Complexity: O(contractions * (|V| + |E|)) time, O(|V| + |E|)
// memory besides each level's record of its circuit and the edges entering it.
std::vector<std::uint64_t> edmonds_branching_keys(const std::vector<std::string>& nodes,
                                                  const std::vector<BranchingEdge>& edges);

// ---- spanning arborescences ----

struct PairHash {
  std::size_t operator()(const std::pair<std::string, std::string>& p) const noexcept {
    const std::size_t a = std::hash<std::string>{}(p.first), b = std::hash<std::string>{}(p.second);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
// (source key, target key) -> Included or Excluded; an absent edge is Open.
using EdgePartitionMap = std::unordered_map<std::pair<std::string, std::string>, PartitionStatus, PairHash>;

struct SpanningArborescence {
  std::vector<std::tuple<std::string, std::string, double>> edges;  // by source key, then target key bytes
  double total = -0.0;
};

// The minimum (or maximum) spanning arborescence under `partition`, or none: no node, Included
// edges closing a cycle, two or more nodes and no edge, or no arborescence within the partition.
// Weights: a missing one counts 1.0; callers refuse unusable ones (read as 1.0 here) beforehand.
// Complexity: O(|V| * |E|).
std::optional<KernelOutput<SpanningArborescence>> spanning_arborescence_kernel(const qvx_classes::DiGraph& g,
                                                                               std::string_view weight,
                                                                               const EdgePartitionMap& partition,
                                                                               bool minimum);

struct EnumeratedArborescences {
  std::vector<std::string> names;  // the store's live nodes in node order
  // Each arborescence's edges as dense (source, target) pairs in the store's edge order.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> arborescences;
};

// At most `max_count` spanning arborescences, lightest first when `minimum` (else heaviest first),
// equal totals in the order the partition queue gives them. No node or one node: one without
// edges (none when `max_count` is 0). Pairs of `included` / `excluded` that are not edges are
// ignored; a pair in both is excluded. Empty: no arborescence at all (two or more nodes).
// Complexity: O(max_count * |V| * |V| * |E|).
EnumeratedArborescences enumerate_spanning_arborescences(
    const qvx_classes::DiGraph& g, std::string_view weight, bool minimum, std::uint64_t max_count,
    const std::vector<std::pair<std::string, std::string>>& included,
    const std::vector<std::pair<std::string, std::string>>& excluded);

// ---- the branching plan ----

struct PlanEdge {
  std::uint64_t source = 0;
  std::uint64_t target = 0;
  double weight = 0.0;
  PartitionStatus partition = PartitionStatus::Open;
};

struct UnwindStep {
  std::vector<std::uint64_t> circuit_keys;
  std::uint64_t removed_key = 0;
};

struct BranchingPlan {
  std::vector<std::uint64_t> branching_keys;  // the last level's branching, by entry stamp
  std::vector<UnwindStep> steps;              // last contraction first
};

enum class BranchingPlanError : std::uint8_t {
  NoIncomingCircuitEdge,
  MissingMinimumEdge,
  MergedIdOverflow,  // merged ids would pass 2^64 - 1
};

struct BranchingPlanResult {
  std::optional<BranchingPlan> plan;
  BranchingPlanError error = BranchingPlanError::NoIncomingCircuitEdge;  // when no plan
};

// Keys are input positions. Complexity: O(contractions * (|V| + |E|)).
BranchingPlanResult rodozezu_maximum_branching_plan_kernel(const std::vector<PlanEdge>& edges);

}  // namespace qvx::algo
