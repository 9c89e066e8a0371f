#pragma once
// The reference algorithms of the witness scheme and their registry (version one): family,
// canonical tie-break policy and dominant complexity term of each. Fixed data.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/tie_break_policy.hpp"

namespace qvx::runtime {

enum class ReferenceAlgorithm : std::uint8_t {
  Dijkstra = 0,
  BellmanFord = 1,
  Bfs = 2,
  Dfs = 3,
  MaxWeightMatching = 4,
  MinWeightMatching = 5,
  ConnectedComponents = 6,
  StronglyConnectedComponents = 7,
  Kruskal = 8,
  Prim = 9,
  EulerianCircuit = 10,
  TopologicalSort = 11,
};

inline constexpr std::size_t kReferenceAlgorithmCount = 12;

struct RegistryEntry {
  ReferenceAlgorithm algorithm;
  std::string_view id;
  std::string_view family;
  TieBreakPolicy policy;
  std::string_view dominant_complexity;  // the complexity tag its witnesses carry
};

// All entries, in reference-algorithm number order.
std::span<const RegistryEntry, kReferenceAlgorithmCount> reference_registry() noexcept;

const RegistryEntry& registry_entry(ReferenceAlgorithm a) noexcept;
// The entry of a number 0..11; nullopt for any other.
std::optional<ReferenceAlgorithm> reference_algorithm_from_index(std::uint8_t index) noexcept;
// Byte-for-byte match against the identifier texts (case-sensitive, no trimming).
// Complexity: O(1) (twelve comparisons).
std::optional<ReferenceAlgorithm> reference_algorithm_by_id(std::string_view id) noexcept;

inline std::string_view complexity_tag(ReferenceAlgorithm a) noexcept { return registry_entry(a).dominant_complexity; }
inline TieBreakPolicy canonical_policy(ReferenceAlgorithm a) noexcept { return registry_entry(a).policy; }

}  // namespace qvx::runtime
