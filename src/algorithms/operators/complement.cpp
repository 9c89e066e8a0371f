// Non-edges of an undirected and of a directed store, by one flag byte per node.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/operators/operators.hpp"
#include "algorithms/traversal/detail.hpp"

namespace qvx::algo {

namespace {

// The number of pairs the list will hold, counted from the rows so the list is checked and
// reserved exactly once.
template <class Rows>
std::uint64_t non_edge_count(const Rows& rows, std::uint64_t n, bool directed) {
  std::uint64_t absent = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Self-loops are left out, because a node is not its own non-neighbour.
    std::uint64_t others = 0;
    for (const auto j : rows.row(i))
      if (j != i) ++others;
    absent += (n - 1) - others;
  }
  // An undirected non-edge is counted from both ends. On the path 0-1-2 the nodes lack 1, 0 and 1
  // neighbours, and 2 / 2 leaves the single pair (0, 2).
  return directed ? absent : absent / 2;
}

// Marks the neighbours of one node at a time and lists the unmarked nodes, giving pairs ordered by
// i and then j.
template <class Rows>
IndexPairs non_edges(const Rows& rows, std::uint64_t n, bool directed) {
  IndexPairs out;
  if (n < 2) return out;
  const std::uint64_t count = non_edge_count(rows, n, directed);
  // Checks the size before the memory is requested.
  check_dense_block_fits(count, 1, sizeof(IndexPairs::value_type), "the complement's pair list");
  out.reserve(count);
  std::vector<std::uint8_t> flag(n, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    for (const auto j : rows.row(i)) flag[j] = 1;
    // Starting at i + 1 lists an undirected pair once; arcs need both directions.
    for (std::uint64_t j = directed ? 0 : i + 1; j < n; ++j)
      if (j != i && flag[j] == 0) out.emplace_back(i, j);
    // Undoes just the flags set above, so the next node starts from zeros.
    for (const auto j : rows.row(i)) flag[j] = 0;
  }
  return out;
}

template <class Store>
std::vector<std::pair<std::string, std::string>> named(const Store& g, const IndexPairs& pairs) {
  const auto names = g.node_table().live_names();
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(pairs.size());
  for (const auto& [i, j] : pairs) out.emplace_back(std::string(names[i]), std::string(names[j]));
  return out;
}

}  // namespace

IndexPairs complement_kernel(const qvx_classes::Graph& g) {
  return non_edges(detail::IndexRows(g.node_table(), g.row_table()), g.node_table().live_count(), false);
}

// Successor rows decide, so directions are independent: two nodes with only the arc 0 to 1 give
// (1, 0).
IndexPairs complement_directed_kernel(const qvx_classes::DiGraph& g) {
  return non_edges(detail::IndexRows(g.node_table(), g.succ_rows()), g.node_table().live_count(), true);
}

std::vector<std::pair<std::string, std::string>> complement_name_pairs(const qvx_classes::Graph& g) {
  return named(g, complement_kernel(g));
}

std::vector<std::pair<std::string, std::string>> complement_name_pairs_directed(const qvx_classes::DiGraph& g) {
  return named(g, complement_directed_kernel(g));
}

}  // namespace qvx::algo
