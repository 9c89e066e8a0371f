// The integer-shape builders: lattices by name batches, caveman graphs and r-ary trees by index
// batches over a decimal node range, and the circular ladder as a framework generator.

#include "generators/native_builders.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "classes/graph_store_distinct_edges.hpp"
#include "runtime/error.hpp"

namespace qvx::gen {

namespace {

using qvx_classes::Graph;
using IndexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

std::string dec(std::uint64_t v) { return std::to_string(v); }

[[noreturn]] void size_overflow(std::uint64_t m, std::uint64_t n) {
  qvx::value_error("node count overflow for m=" + dec(m) + ", n=" + dec(n));
}

}  // namespace

std::string pair_name(std::uint64_t i, std::uint64_t j) {
  std::string s = "(";
  s += dec(i);
  s += ", ";
  s += dec(j);
  s += ')';
  return s;
}

Graph hexagonal_lattice_store(CompatibilityMode mode, std::uint64_t m, std::uint64_t n) {
  std::uint64_t rows = 0, cols = 0, count = 0;
  if (__builtin_mul_overflow(m, 2u, &rows) || __builtin_add_overflow(rows, 2u, &rows) ||
      __builtin_add_overflow(n, 1u, &cols) || __builtin_mul_overflow(rows, cols, &count))
    size_overflow(m, n);
  // The room a list of the names and of the column edges' name pairs would take is still asked
  // for, so a lattice beyond memory is refused as it always was.
  if (!runtime::items_fit(count, sizeof(std::string)))
    qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to hold the lattice nodes");
  if (!runtime::items_fit(cols * (rows - 1), sizeof(std::pair<std::string_view, std::string_view>)))
    qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to hold the lattice edges");
  return Graph::hexagonal_lattice(mode, m, n);
}

Graph triangular_lattice_store(CompatibilityMode mode, std::uint64_t m, std::uint64_t n) {
  const std::uint64_t half = n / 2 + n % 2;
  std::uint64_t rows = 0, cols = 0, count = 0;
  if (__builtin_add_overflow(m, 1u, &rows) || __builtin_add_overflow(half, 1u, &cols) ||
      __builtin_mul_overflow(rows, cols, &count))
    size_overflow(m, n);
  // At least every node but the m + 1 that an odd n removes, and the row edges that stay clear of
  // the last column.
  if (!runtime::graph_fits(count - rows, saturating_mul(rows, half == 0 ? 0 : half - 1)))
    qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to build the triangular lattice");
  // The four edge batches: the rows (i, j)-(i + 1, j), the columns (i, j)-(i, j + 1), the rising
  // diagonals from odd rows and the falling ones from even rows. The first batch with edges creates
  // every node, j outer and i inner, so (i, j) is the node of dense index j * cols + i; the batches
  // are distinct edges by construction and go in without the edge index.
  auto at = [cols](std::uint64_t i, std::uint64_t j) { return j * cols + i; };
  auto row_edges = [&](auto&& emit) {
    for (std::uint64_t j = 0; j <= m; ++j)
      for (std::uint64_t i = 0; i < half; ++i) emit(at(i, j), at(i + 1, j));
  };
  auto column_edges = [&](auto&& emit) {
    for (std::uint64_t j = 0; j < m; ++j)
      for (std::uint64_t i = 0; i <= half; ++i) emit(at(i, j), at(i, j + 1));
  };
  auto rising_edges = [&](auto&& emit) {
    for (std::uint64_t j = 1; j < m; j += 2)
      for (std::uint64_t i = 0; i < half; ++i) emit(at(i, j), at(i + 1, j + 1));
  };
  auto falling_edges = [&](auto&& emit) {
    for (std::uint64_t j = 0; j < m; j += 2)
      for (std::uint64_t i = 0; i < half; ++i) emit(at(i + 1, j), at(i, j + 1));
  };
  Graph g(mode);
  const std::uint64_t row_count = rows * half, column_count = m * cols;
  if (row_count == 0 && column_count == 0) return g;
  std::vector<std::string> names;
  reserve_or_memory_error(names, count, "the lattice nodes");
  for (std::uint64_t j = 0; j < rows; ++j)
    for (std::uint64_t i = 0; i < cols; ++i) names.push_back(pair_name(i, j));
  if (row_count != 0) {
    g.extend_new_named_distinct_edges(std::move(names), row_count, row_edges);
    if (column_count != 0) g.extend_distinct_index_edges(column_count, column_edges, false);
  } else {
    // No row edges (n = 0): the columns, one path, create the nodes.
    g.extend_new_named_distinct_edges(std::move(names), column_count, column_edges);
  }
  if (const std::uint64_t rising = (m / 2) * half; rising != 0) g.extend_distinct_index_edges(rising, rising_edges, false);
  if (const std::uint64_t falling = ((m + 1) / 2) * half; falling != 0)
    g.extend_distinct_index_edges(falling, falling_edges, false);
  if (n % 2 == 1)
    for (std::uint64_t j = 1; j <= m; j += 2) g.remove_node(pair_name(half, j));
  return g;
}

Graph caveman_store(CompatibilityMode mode, std::uint64_t l, std::uint64_t k) {
  std::uint64_t nodes = 0, edges = 0;
  if (__builtin_mul_overflow(l, k, &nodes)) qvx::value_error("node count overflow for l=" + dec(l) + ", k=" + dec(k));
  if (nodes > static_cast<std::uint64_t>(INT64_MAX)) qvx::value_error("node count " + dec(nodes) + " exceeds i64");
  if (k >= 2) {
    std::uint64_t kk = 0;
    if (__builtin_mul_overflow(k, k - 1, &kk)) qvx::value_error("edge count overflow for k=" + dec(k));
    if (__builtin_mul_overflow(l, kk / 2, &edges))
      qvx::value_error("edge count overflow for l=" + dec(l) + ", k=" + dec(k));
  }
  IndexPairs pairs;
  reserve_or_memory_error(pairs, edges, "the caveman edges");
  Graph g(mode);
  if (nodes > 0) g.extend_nodes_unrecorded(nodes);
  if (edges == 0) return g;
  for (std::uint64_t base = 0; base < nodes; base += k)
    for (std::uint64_t a = base; a < base + k; ++a)
      for (std::uint64_t b = a + 1; b < base + k; ++b) pairs.emplace_back(a, b);
  g.extend_index_edges_unrecorded(pairs);
  return g;
}

Graph full_rary_tree_store(CompatibilityMode mode, std::uint64_t r, std::uint64_t n) {
  constexpr std::uint64_t kHardenedLimit = 100000;
  if (mode == CompatibilityMode::hardened && n > kHardenedLimit)
    throw qvx_classes::FailClosed("full_rary_tree", "n=" + dec(n) + " exceeds max_allowed=" + dec(kHardenedLimit));
  if (n > static_cast<std::uint64_t>(INT64_MAX)) qvx::value_error("n " + dec(n) + " exceeds i64");
  IndexPairs pairs;
  const bool has_edges = r >= 1 && n >= 2;
  reserve_or_memory_error(pairs, has_edges ? n - 1 : 0, "the tree edges");
  Graph g(mode);
  if (n > 0) g.extend_nodes_unrecorded(n);
  if (!has_edges) return g;
  // Child numbers stay below n, so p * r + c cannot overflow before the walk stops.
  for (std::uint64_t p = 0, child = 1; child < n; ++p)
    for (std::uint64_t c = 0; c < r && child < n; ++c, ++child) pairs.emplace_back(p, child);
  g.extend_index_edges_unrecorded(pairs);
  return g;
}

GraphReport circular_ladder_graph_kernel(RuntimePolicy& policy, std::uint64_t n) {
  constexpr std::string_view kOp = "circular_ladder_graph";
  if (n <= 1) {
    const std::string why = "n must be at least 2 for circular_ladder_graph";
    generator_rationale(policy, kOp, DecisionAction::fail_closed, why, 0.95);
    throw qvx_classes::FailClosed(std::string(kOp), why);
  }
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, kOp, n, 50000, warnings);
  if (n > static_cast<std::uint64_t>(INT64_MAX) / 2)
    qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to build the circular ladder");
  IndexPairs pairs;
  reserve_or_memory_error(pairs, saturating_mul(n, 3) + 2, "the ladder edges");
  Graph g = integer_node_graph(policy.mode(), 2 * n);
  for (std::uint64_t i = 0; i + 1 < n; ++i) pairs.emplace_back(i, i + 1);
  for (std::uint64_t j = 0; j + 1 < n; ++j) pairs.emplace_back(n + j, n + j + 1);
  for (std::uint64_t k = 0; k < n; ++k) pairs.emplace_back(k, n + k);
  pairs.emplace_back(0, n - 1);
  pairs.emplace_back(n, 2 * n - 1);
  g.extend_index_edges_unrecorded(pairs);
  generator_rationale(policy, kOp, DecisionAction::allow, "generated circular ladder graph with n=" + dec(n), 0.03);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

}  // namespace qvx::gen
