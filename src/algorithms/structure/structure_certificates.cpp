/*
 * Depth-first two-colouring and counting tests that recognise bipartite, complete and complete
 * bipartite undirected graphs, with a marked intersection of two rows and a search of the edge
 * maps beside them. The two colourings read rows through one helper that checks the entries first,
 * so a neighbour can index the colour array directly. The complete shapes are settled by an edge
 * total and the node degrees, without looking up single pairs. The row intersection keeps its
 * marks between calls on a thread and relies on finding them all zero.
 */
#include "algorithms/structure/structure_certificates.hpp"

#include <algorithm>

#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Scans the whole row on each call, so `n` must be the size of the array the entries will index.
qvx_classes::RowSpan dense_row(const qvx_classes::Graph& g, std::uint64_t i, std::uint64_t n) {
  auto row = g.row_at_position(i);
  if (!row) qvx::internal_failure("index out of bounds");
  for (std::uint64_t w : *row)
    if (w >= n) qvx::internal_failure("index out of bounds");
  return *row;
}

}  // namespace

DiscoveryColouring bipartite_discovery_colouring(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  DiscoveryColouring out;
  out.colour.assign(n, -1);
  out.order.reserve(n);
  std::vector<std::uint64_t> stack;
  for (std::uint64_t j = 0; j < n; ++j) {
    // An isolated node stays at -1 here so that the last loop can place it after every component.
    if (out.colour[j] != -1 || dense_row(g, j, n).empty()) continue;
    out.colour[j] = 1;
    out.order.push_back(j);
    stack.push_back(j);
    while (!stack.empty()) {
      const std::uint64_t p = stack.back();
      stack.pop_back();
      const std::int8_t c = out.colour[p];
      for (std::uint64_t w : dense_row(g, p, n)) {
        if (out.colour[w] == -1) {
          out.colour[w] = static_cast<std::int8_t>(1 - c);
          out.order.push_back(w);
          stack.push_back(w);
        } else if (out.colour[w] == c) {
          // Only the order is cleared; `colour` keeps the part filled so far, so check `bipartite`
          // before reading it.
          out.bipartite = false;
          out.order.clear();
          return out;
        }
      }
    }
  }
  // No neighbour could have coloured these nodes, so each enters the order for the first time
  // here.
  for (std::uint64_t k = 0; k < n; ++k)
    if (dense_row(g, k, n).empty()) {
      out.colour[k] = 0;
      out.order.push_back(k);
    }
  return out;
}

bool is_complete_simple_structure(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return false;
  // n(n - 1)/2 without overflow: halve the even factor first.
  std::uint64_t pairs = 0;
  // For n = 6 this is 3 * 5 = 15, for n = 5 it is 5 * 2 = 10. A product beyond 64 bits cannot
  // equal any edge count, hence false.
  if (__builtin_mul_overflow(n % 2 == 0 ? n / 2 : n, n % 2 == 0 ? n - 1 : (n - 1) / 2, &pairs)) return false;
  if (g.edge_count() != pairs) return false;
  // The count alone is not enough: edges 0-1 and 0-2 with a loop at 2 also make 3 for n = 3, but
  // node 1 has degree 1, not 2.
  for (std::uint64_t d : g.dense_degrees())
    if (d + 1 != n) return false;
  return true;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> complete_bipartite_part_sizes(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  const std::uint64_t m = g.edge_count();
  if (m == 0 || n <= 1) return std::nullopt;
  std::vector<std::int8_t> colour(n, -1);
  std::vector<std::uint64_t> stack{0};
  colour[0] = 0;
  std::uint64_t reached = 1;
  while (!stack.empty()) {
    const std::uint64_t p = stack.back();
    stack.pop_back();
    const std::int8_t other = static_cast<std::int8_t>(1 - colour[p]);
    for (std::uint64_t w : dense_row(g, p, n)) {
      if (colour[w] == -1) {
        colour[w] = other;
        ++reached;
        stack.push_back(w);
      } else if (colour[w] != other) {
        return std::nullopt;  // an odd cycle or a self-loop
      }
    }
  }
  // Must come before the parts are counted: an unreached node still holds -1 and would be taken
  // into `b`.
  if (reached != n) return std::nullopt;
  std::uint64_t a = 0;
  for (std::int8_t c : colour) a += c == 0 ? 1 : 0;
  const std::uint64_t b = n - a;
  std::uint64_t product = 0;
  // Parts of a and b nodes allow at most a * b edges, so equality means every cross pair is
  // joined. A star with three leaves, its centre first, gives 1 * 3 = 3.
  if (b == 0 || __builtin_mul_overflow(a, b, &product) || product != m) return std::nullopt;
  const std::vector<std::uint64_t> degrees = g.dense_degrees();
  for (std::uint64_t i = 0; i < n; ++i)
    if (degrees[i] != (colour[i] == 0 ? b : a)) return std::nullopt;
  return std::pair{a, b};
}

std::vector<std::size_t> row_intersection_positions(qvx_classes::RowSpan scan, qvx_classes::RowSpan other,
                                                    std::uint64_t n,
                                                    std::uint64_t skip_a, std::uint64_t skip_b) {
  thread_local std::vector<std::uint8_t> marks;
  for (std::uint64_t w : scan)
    if (w >= n) qvx::internal_failure("index out of bounds");
  for (std::uint64_t w : other)
    if (w >= n) qvx::internal_failure("index out of bounds");
  if (marks.size() < n) marks.resize(n, 0);
  std::vector<std::size_t> out;
  out.reserve(std::min(scan.size(), other.size()));
  // Nothing below can throw while marks are set: `out` never outgrows its reserve.
  for (std::uint64_t w : other) marks[w] = 1;
  for (std::size_t p = 0; p < scan.size(); ++p) {
    const std::uint64_t w = scan[p];
    if (marks[w] != 0 && w != skip_a && w != skip_b) {
      out.push_back(p);
      marks[w] = 0;  // a row lists each neighbour once; this also keeps `out` within its reserve
    }
  }
  // Clearing through the same row also resets entries that were skipped or never matched, and
  // costs the row's length, not n.
  for (std::uint64_t w : other) marks[w] = 0;
  return out;
}

bool any_stored_edge_map_has(const qvx_classes::Graph& g, std::string_view key) {
  for (const auto& entry : g.edge_store())
    if (entry.second.get_index_of(key)) return true;
  return false;
}

}  // namespace qvx::algo
