#pragma once
// The clockwise order of half-edges around every node of a planar embedding under construction.
// Half-edges live at the positions of an LrAdjacency: the half-edge (v, w) is the entry of w in v's
// row, so every cw/ccw step is an array read. The node-keyed calls find the entries by scanning v's
// row (tests and small uses); the kernel passes positions. Misuse is an internal failure.

#include <cstdint>
#include <optional>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"

namespace qvx::algo {

class RotationSystem {
 public:
  // An empty rotation at every node of `adjacency`, which must outlive the system.
  explicit RotationSystem(const LrAdjacency& adjacency);

  // The first half-edge (v, w): v must have none yet.
  void add_first_half_edge(std::uint64_t v, std::uint64_t w);
  // (v, w) placed just before the clockwise reference or just after the counter-clockwise one;
  // exactly one is given once v has half-edges, none for the first.
  void add_half_edge(std::uint64_t v, std::uint64_t w, std::optional<std::uint64_t> cw,
                     std::optional<std::uint64_t> ccw);

  // The same by adjacency positions (kLrNone for a reference not given).
  void add_first_half_edge_at(std::uint64_t v, std::uint64_t p);
  void add_half_edge_at(std::uint64_t v, std::uint64_t p, std::uint64_t cw_ref, std::uint64_t ccw_ref);

  std::uint64_t half_edge_count(std::uint64_t v) const { return count_[v]; }
  // The position of v's first half-edge; kLrNone while it has none.
  std::uint64_t first_position(std::uint64_t v) const { return first_[v]; }
  std::optional<std::uint64_t> first_neighbor(std::uint64_t v) const;
  // The targets that follow and precede w around v.
  std::uint64_t cw(std::uint64_t v, std::uint64_t w) const;
  std::uint64_t ccw(std::uint64_t v, std::uint64_t w) const;

  // v's neighbours clockwise from its first one, appended to `out`. Internal failure when the walk
  // does not close within v's half-edges. Complexity: O(deg v).
  void append_clockwise(std::uint64_t v, std::vector<std::uint64_t>& out) const;

 private:
  std::uint64_t position_of(std::uint64_t v, std::uint64_t w) const;
  std::uint64_t present_position_of(std::uint64_t v, std::uint64_t w) const;
  void check_reference(std::uint64_t v, std::uint64_t ref) const;

  const LrAdjacency* adj_;
  std::vector<LrId> cw_, ccw_, first_, count_;
  std::vector<std::uint8_t> present_;
};

}  // namespace qvx::algo
