/*
 * Holds the fixed table of reference algorithms and answers lookups in it by enum value, by raw
 * number and by text id. The table is constant, so the returned references and span stay valid for
 * the whole run. Numbers from outside go through the index check first, and the enum it yields can
 * then index the table directly.
 */
#include "runtime/reference_algorithms.hpp"

namespace qvx::runtime {

namespace {

using A = ReferenceAlgorithm;
using T = TieBreakTag;

// Row i must describe the algorithm numbered i, because registry_entry indexes by enum value and
// never compares the algorithm field. Two swapped rows would still compile and hand out each
// other's policy and complexity tag.
constexpr RegistryEntry kRegistry[kReferenceAlgorithmCount] = {
    {A::Dijkstra, "dijkstra", "shortest_path", TieBreakPolicy::of(T::WeightThenInsertionOrder), "n_plus_m_log_n"},
    {A::BellmanFord, "bellman_ford", "shortest_path", TieBreakPolicy::of(T::InsertionOrder), "n_m"},
    {A::Bfs, "bfs", "traversal", TieBreakPolicy::of(T::InsertionOrder), "n_plus_m"},
    {A::Dfs, "dfs", "traversal", TieBreakPolicy::of(T::InsertionOrder), "n_plus_m"},
    {A::MaxWeightMatching, "max_weight_matching", "matching", TieBreakPolicy::of(T::WeightThenLex), "n_m_alpha"},
    {A::MinWeightMatching, "min_weight_matching", "matching", TieBreakPolicy::of(T::WeightThenLex), "n_m_alpha"},
    {A::ConnectedComponents, "connected_components", "connectivity", TieBreakPolicy::of(T::LexMin), "n_plus_m"},
    {A::StronglyConnectedComponents, "strongly_connected_components", "connectivity",
     TieBreakPolicy::of(T::InsertionOrder), "n_plus_m"},
    {A::Kruskal, "kruskal", "trees", TieBreakPolicy::of(T::WeightThenLex), "m_log_m"},
    {A::Prim, "prim", "trees", TieBreakPolicy::of(T::WeightThenLex), "m_log_n"},
    {A::EulerianCircuit, "eulerian_circuit", "euler", TieBreakPolicy::of(T::InsertionOrder), "m"},
    {A::TopologicalSort, "topological_sort", "dag", TieBreakPolicy::of(T::InsertionOrder), "n_plus_m"},
};

}  // namespace

std::span<const RegistryEntry, kReferenceAlgorithmCount> reference_registry() noexcept {
  return std::span<const RegistryEntry, kReferenceAlgorithmCount>(kRegistry);
}

// Precondition: `a` is a named enumerator, since the index is not checked here. Kruskal, numbered
// 8, reads the ninth row.
const RegistryEntry& registry_entry(ReferenceAlgorithm a) noexcept { return kRegistry[static_cast<std::size_t>(a)]; }

std::optional<ReferenceAlgorithm> reference_algorithm_from_index(std::uint8_t index) noexcept {
  if (index >= kReferenceAlgorithmCount) return std::nullopt;
  return static_cast<ReferenceAlgorithm>(index);
}

std::optional<ReferenceAlgorithm> reference_algorithm_by_id(std::string_view id) noexcept {
  // Returns the row's own enum value, so this lookup does not depend on row order; an empty id
  // matches no row.
  for (const RegistryEntry& e : kRegistry)
    if (e.id == id) return e.algorithm;
  return std::nullopt;
}

}  // namespace qvx::runtime
