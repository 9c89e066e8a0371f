#pragma once
// Voronoi cells by hop count: one breadth-first search started from every center at once over an
// undirected simple store; each node joins the cell of the center whose wave reached it first
// (among waves arriving together, the center listed first), and nodes no wave reaches form the
// unreachable cell. Weights are not read.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "classes/store_fwd.hpp"

namespace qvx::algo {

struct VoronoiCells {
  // The distinct centers (canonical keys) in the order of their first occurrence in the list, and
  // per center its members (dense indices, in node order). A center that is no node of the store
  // has an empty cell; a node listed as a center is in its own cell.
  std::vector<std::string> centers;
  std::vector<std::vector<std::uint64_t>> members;
  std::vector<std::uint64_t> unreachable;  // dense indices in node order
};

// `centers` in the caller's order, duplicates and names of no node included; a node listed twice
// is seeded at the later position (the cell is the same). Complexity: O(n + m + centers).
VoronoiCells voronoi_cells_kernel(const qvx_classes::Graph& g, std::span<const std::string> centers);

}  // namespace qvx::algo
