#pragma once
// The one walk that reads a store's forward rows (adjacency rows; successor rows of a directed
// store) into compressed rows over dense indices, for the pictures of every multi-source kernel.

#include <cstdint>
#include <limits>
#include <vector>

#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::detail {

// Row u of the n rows is targets[offsets[u] .. offsets[u + 1]), rows in dense order, entries in row
// order; `offsets` gets n + 1 values from 0. An entry at or past n is a corrupt store, and so are
// more entries than `Offset` holds. Complexity: O(n + entries).
template <class Offset, class Rows>
void walk_forward_rows(const Rows& rows, std::uint64_t n, std::vector<Offset>& offsets,
                       std::vector<std::uint32_t>& targets) {
  if (n >= std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("node count beyond 32-bit indices");
  offsets.clear();
  targets.clear();
  offsets.reserve(n + 1);
  offsets.push_back(0);
  for (std::uint64_t u = 0; u < n; ++u) {
    for (const auto entry : rows.row(u)) {
      const std::uint64_t v = entry;
      if (v >= n) qvx::internal_failure("index out of bounds");
      targets.push_back(static_cast<std::uint32_t>(v));
    }
    if (targets.size() > std::numeric_limits<Offset>::max()) qvx::internal_failure("row entries beyond the offsets");
    offsets.push_back(static_cast<Offset>(targets.size()));
  }
}

template <class Offset>
void walk_forward_rows(const qvx_classes::Graph& g, std::vector<Offset>& offsets, std::vector<std::uint32_t>& targets) {
  targets.reserve(2 * g.edge_count());
  walk_forward_rows(IndexRows(g.node_table(), g.row_table()), g.node_table().live_count(), offsets, targets);
}

template <class Offset>
void walk_forward_rows(const qvx_classes::DiGraph& g, std::vector<Offset>& offsets,
                       std::vector<std::uint32_t>& targets) {
  const std::uint64_t n = g.node_table().live_count();
  targets.reserve(g.edge_count());
  with_directed_rows(g, false, [&](const auto& rows) { walk_forward_rows(rows, n, offsets, targets); });
}

}  // namespace qvx::algo::detail
