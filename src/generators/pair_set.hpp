#pragma once
// A hash set of node pairs (lo, hi), asked only for membership: its iteration order is never read.

#include <cstdint>
#include <unordered_set>
#include <utility>

namespace qvx::gen {

struct NodePairHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& e) const noexcept {
    std::uint64_t h = e.first * 0x9E3779B97F4A7C15ull ^ e.second;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

using NodePairSet = std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, NodePairHash>;

inline std::pair<std::uint64_t, std::uint64_t> ordered_pair(std::uint64_t a, std::uint64_t b) noexcept {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

}  // namespace qvx::gen
