// The breadth-first predecessor-list search over any row view, and its two stopping rules.

#include "algorithms/traversal/predecessor_levels.hpp"

#include <limits>
#include <utility>

#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Runs one level-by-level search and packs the predecessors it finds into flat arrays. The public
// functions resolve the source, choose a row view for their store and supply a stopping rule; all
// of them end in the same search template. While searching, (position, predecessor) records pile
// up in the order they are met, and a counting sort then groups them by node. This constant marks
// a node without a discovery position, which no real position can equal.
constexpr std::uint64_t kUnseen = std::numeric_limits<std::uint64_t>::max();

// Levels one after another from `source` (< n) until the frontier is empty or stop(L, position)
// says so after level L (`position`: discovery position by dense index, kUnseen for unreached). A predecessor is
// recorded as (discovery position of the node, predecessor) and the records are bucketed by node at the end, so each
// node's list keeps the expansion order.
template <class Rows, class Stop>
PredecessorLevels search(const Rows& rows, std::uint64_t n, std::uint64_t source, Stop&& stop) {
  PredecessorLevels out;
  std::vector<std::uint64_t> position(n, kUnseen);  // discovery position by dense index
  std::vector<std::pair<std::size_t, std::uint64_t>> found;
  position[source] = 0;
  out.order.push_back(source);
  out.level.push_back(0);
  std::size_t begin = 0;
  // The order vector doubles as the queue: [begin, end) is the level being expanded, and nodes
  // appended behind end form the next one.
  for (std::uint64_t level = 1; begin < out.order.size(); ++level) {
    const std::size_t end = out.order.size();
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint64_t u = out.order[i];
      for (const auto entry : rows.row(u)) {
        const std::uint64_t v = entry;
        if (v >= n) qvx::internal_failure("adj_indices entries are valid node slots");
        if (position[v] == kUnseen) {
          position[v] = out.order.size();
          out.order.push_back(v);
          out.level.push_back(level);
          // The node that discovers v is recorded at once, which makes it the first in v's list.
          found.emplace_back(position[v], u);
        } else if (out.level[position[v]] == level &&
                   !(found.back().first == position[v] && found.back().second == u)) {
          // Reached when v was found earlier in this same level, so found is not empty when back()
          // is read. The condition drops a repeat of the record just added, as when a row lists v
          // twice running; it looks no further back.
          found.emplace_back(position[v], u);
        }
      }
    }
    begin = end;
    // Asked only after the whole level is expanded, so the lists of the nodes just found are
    // complete even when the search ends here.
    if (stop(level, position)) break;
  }
  // Bucket the records by discovery position (a counting sort keeps their order).
  out.pred_ends.assign(out.order.size(), 0);
  // Counts per node first, then running totals: counts 0, 1, 2 become ends 0, 1, 3, so the node at
  // position 2 owns preds[1] and preds[2].
  for (const auto& [p, u] : found) ++out.pred_ends[p];
  std::size_t total = 0;
  for (std::size_t& e : out.pred_ends) {
    total += e;
    e = total;
  }
  out.preds.resize(found.size());
  // Write cursor of each node, starting where the previous node's range ends; position 0 starts at
  // 0.
  std::vector<std::size_t> fill(out.order.size(), 0);
  for (std::size_t i = 1; i < out.order.size(); ++i) fill[i] = out.pred_ends[i - 1];
  for (const auto& [p, u] : found) out.preds[fill[p]++] = u;
  return out;
}

template <class Rows>
PredecessorLevels indexed(const Rows& rows, std::uint64_t n, std::optional<std::uint64_t> source,
                          std::optional<std::int64_t> cutoff) {
  if (!source) return {};
  // A cutoff of -1 becomes 2^64 - 1 here, a level the search does not reach.
  const std::uint64_t limit = cutoff ? static_cast<std::uint64_t>(*cutoff) : kUnseen;
  // With a cutoff of 2, the test 2 <= 1 fails after level 1 and 2 <= 2 stops the search after
  // level 2.
  return search(rows, n, *source, [&](std::uint64_t level, const auto&) { return cutoff && limit <= level; });
}

// Stops once the level holding `target` is complete.
template <class Rows>
PredecessorLevels until_target(const Rows& rows, std::uint64_t n, std::uint64_t source, std::uint64_t target) {
  // If target equals source, its position is set before the first level, so the search stops after
  // level 1.
  return search(rows, n, source,
                [&](std::uint64_t, const std::vector<std::uint64_t>& position) { return position[target] != kUnseen; });
}

}  // namespace

PredecessorLevels predecessor_levels_to(const qvx_classes::Graph& g, std::uint64_t source, std::uint64_t target) {
  return until_target(detail::IndexRows(g.node_table(), g.row_table()), g.node_count(), source, target);
}

PredecessorLevels predecessor_levels_to(const qvx_classes::DiGraph& g, std::uint64_t source, std::uint64_t target) {
  return detail::with_directed_rows(
      g, false, [&](const auto& rows) { return until_target(rows, g.node_count(), source, target); });
}

PredecessorLevels predecessor_lists(const qvx_classes::Graph& g, std::string_view source,
                                    std::optional<std::uint64_t> cutoff) {
  auto s = g.node_table().index_of(source);
  if (!s) return {};
  const detail::IndexRows rows(g.node_table(), g.row_table());
  // Handled apart because search expands level 1 before it first asks the stopping rule.
  if (cutoff && *cutoff == 0) {
    PredecessorLevels alone;  // the source, no level expanded
    alone.order.push_back(*s);
    alone.level.push_back(0);
    // One zero end gives the source an empty predecessor range, keeping pred_ends as long as
    // order.
    alone.pred_ends.push_back(0);
    return alone;
  }
  return search(rows, g.node_count(), *s, [&](std::uint64_t level, const auto&) { return cutoff && level >= *cutoff; });
}

PredecessorLevels predecessor_indexed_kernel(const qvx_classes::Graph& g, std::string_view source,
                                             std::optional<std::int64_t> cutoff) {
  return indexed(detail::IndexRows(g.node_table(), g.row_table()), g.node_count(), g.node_table().index_of(source),
                 cutoff);
}

PredecessorLevels predecessor_indexed_kernel(const qvx_classes::DiGraph& g, std::string_view source,
                                             std::optional<std::int64_t> cutoff) {
  return detail::with_directed_rows(g, false, [&](const auto& rows) {
    return indexed(rows, g.node_count(), g.node_table().index_of(source), cutoff);
  });
}

PredecessorLevels predecessor_indexed_kernel(const qvx_classes::MultiGraph& g, std::string_view source,
                                             std::optional<std::int64_t> cutoff) {
  auto s = g.node_index_of(source);
  if (!s) return {};
  const auto rows = g.int_adj_rows();
  return indexed(detail::VectorRows(*rows), rows->size(), s, cutoff);
}

PredecessorLevels predecessor_indexed_kernel(const qvx_classes::MultiDiGraph& g, std::string_view source,
                                             std::optional<std::int64_t> cutoff) {
  auto s = g.node_table().index_of(source);
  if (!s) return {};
  // Held in a local for the whole search, since the row view is built over its arrays.
  const auto snapshot = g.csr_snapshot();
  return indexed(detail::CsrRows(snapshot->succ_offsets, snapshot->succ_targets), g.node_count(), s, cutoff);
}

}  // namespace qvx::algo
