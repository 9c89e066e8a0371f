// The depth-first cycle search over rows sorted into node order, so the cycle found depends on the
// order the nodes were added and not on the order of the rows.

#include <algorithm>

#include "algorithms/cycles/cycles.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Stands for the missing parent of a search root, so it ends the climb along parents and never
// equals a checked position.
constexpr std::uint64_t kNone = ~std::uint64_t{0};

// Iterative, so a long path costs no call stack: each stack entry holds a node and the index of
// its next unread neighbour in `sorted`. Colour 0 is unreached, 1 reached, and 2 finished, which
// is set in directed searches only.
template <class Rows>
std::optional<std::vector<std::uint64_t>> sorted_row_search(const Rows& rows, std::uint64_t n, bool directed) {
  if (n == 0) return std::nullopt;
  // One flat copy of every row, each sorted by position.
  std::vector<std::uint64_t> offsets(n + 1, 0);
  for (std::uint64_t v = 0; v < n; ++v) offsets[v + 1] = offsets[v] + rows.row(v).size();
  std::vector<std::uint32_t> sorted(offsets[n]);
  for (std::uint64_t v = 0; v < n; ++v) {
    const auto row = rows.row(v);
    auto* out = sorted.data() + offsets[v];
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (row[k] >= n) qvx::internal_failure("index out of bounds");
      out[k] = static_cast<std::uint32_t>(row[k]);
    }
    std::sort(out, out + row.size());
  }
  std::vector<std::uint8_t> colour(n, 0);
  std::vector<std::uint64_t> parent(n, kNone);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> stack;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (colour[r] != 0) continue;
    colour[r] = 1;
    stack.assign(1, {r, offsets[r]});
    while (!stack.empty()) {
      auto& [v, at] = stack.back();
      if (at == offsets[v + 1]) {
        // With edges 0 to 1, 0 to 2 and 2 to 1, node 1 is finished when 2 looks at it; left at
        // colour 1 it would pass for a node on the path. An undirected search needs no such mark,
        // as an edge joining a finished node to a later one would already have been followed from
        // the finished side.
        if (directed) colour[v] = 2;
        stack.pop_back();
        continue;
      }
      // `v` and `at` refer into the top stack entry, so the advance has to be stored before
      // `emplace_back`, which may move the entries.
      const std::uint64_t w = sorted[at++];
      const std::uint64_t from = v;
      // A self-loop is not caught here, since no node is its own parent.
      if (!directed && w == parent[from]) continue;
      if (colour[w] == 0) {
        colour[w] = 1;
        parent[w] = from;
        stack.emplace_back(w, offsets[w]);
      } else if (colour[w] == 1) {
        // Built backwards from the closing edge. On the path 0, 1, 2, 3 with an edge from 3 to 1
        // it grows as 1, 3, 2, 1 and is reversed to 1, 2, 3, 1. A self-loop is complete as w, w;
        // climbing from it would run to the root without meeting w.
        std::vector<std::uint64_t> walk{w, from};
        if (from != w) {
          for (std::uint64_t x = parent[from]; x != kNone; x = parent[x]) {
            walk.push_back(x);
            if (x == w) break;
          }
        }
        std::reverse(walk.begin(), walk.end());
        return walk;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> find_cycle_kernel(const qvx_classes::Graph& g) {
  return sorted_row_search(detail::IndexRows(g.node_table(), g.row_table()), g.node_table().live_count(), false);
}

std::optional<std::vector<std::uint64_t>> find_cycle_directed_kernel(const qvx_classes::DiGraph& g) {
  return sorted_row_search(detail::IndexRows(g.node_table(), g.succ_rows()), g.node_table().live_count(), true);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> first_parallel_pair(const qvx_classes::MultiGraph& g) {
  const auto& nodes = g.node_table();
  const std::vector<std::uint64_t> dense = g.slot_dense_map();
  for (const std::uint64_t s : nodes.order()) {
    if (s == qvx_classes::kNoSlot) continue;
    for (const auto& [b, keys] : g.adjacency()[s]) {
      if (b >= dense.size() || dense[b] == qvx_classes::kNoSlot) qvx::internal_failure("row references a live slot");
      // The strict comparison takes each pair from its earlier end and leaves out self-loops,
      // however many keys they hold.
      if (dense[b] > dense[s] && keys.size() >= 2) return std::pair{dense[s], dense[b]};
    }
  }
  return std::nullopt;
}

}  // namespace qvx::algo
