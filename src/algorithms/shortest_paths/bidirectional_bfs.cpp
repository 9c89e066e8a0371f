// The two-ended breadth-first search between two nodes.

#include "algorithms/shortest_paths/bidirectional_bfs.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/dijkstra_search.hpp"
#include "algorithms/shortest_paths/unweighted_paths.hpp"
#include "algorithms/traversal/detail.hpp"
#include "algorithms/traversal/directed_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using detail::endpoints;

constexpr std::uint64_t kNone = ~std::uint64_t{0};

// One side: the nodes it reached (a byte each), the node each was first reached from (the root
// has none) and its current level.
struct Side {
  // The root is marked reached but gets no link, which is what ends a walk along the links. The
  // root must be below n; two_ended checks this before it builds a side.
  Side(std::uint64_t n, std::uint64_t root) : reached(n, 0), link(n, kNone), fringe{root} { reached[root] = 1; }
  std::vector<std::uint8_t> reached;
  NodeStateMap<std::uint64_t> link;
  std::vector<std::uint64_t> fringe;
};

struct Meeting {
  std::uint64_t meet;
  std::uint64_t joiner;  // the node whose row found the meeting node
  bool backward;         // found by the target's side
};

// Expands one whole level of `side`; answers the first meeting with `other`, if any.
template <class Rows>
std::optional<Meeting> expand_level(const Rows& rows, std::uint64_t n, Side& side, const Side& other, bool backward) {
  std::vector<std::uint64_t> level;
  // The swap empties the fringe for the next level and keeps the nodes pushed below out of the
  // range being iterated.
  level.swap(side.fringe);
  for (const std::uint64_t v : level) {
    for (const auto entry : rows.row(v)) {
      const std::uint64_t w = entry;
      if (w >= n) qvx::internal_failure("index out of bounds");
      // The link is written before the meeting test, so the meeting node has a link on this side
      // too and both halves of the path can be walked from it.
      if (!side.reached[w]) {
        side.reached[w] = 1;
        side.link.set_u64(w, v);
        side.fringe.push_back(w);
      }
      // The first contact is enough for a shortest path. It lies in the other side's newest level:
      // had it been in an older one, expanding that level would already have reached v and ended
      // the search. Every contact in this level therefore gives the same length.
      if (other.reached[w]) return Meeting{w, v, backward};
    }
  }
  return std::nullopt;
}

template <class Forward, class Reverse>
BidirectionalPath two_ended(const Forward& fwd, const Reverse& rev, std::uint64_t n, std::uint64_t s,
                            std::uint64_t t) {
  if (s >= n || t >= n) qvx::internal_failure("index out of bounds");
  // Meetings are tested on neighbours only, so equal roots would go unnoticed at the start; they
  // are answered here as one step without a parent.
  if (s == t) return std::vector<BidirectionalPathStep>{{false, 0, s, false}};
  Side f(n, s), b(n, t);
  std::optional<Meeting> m;
  while (!m) {
    // A side with an empty fringe has reached all it can without touching the other, so no path
    // exists.
    if (f.fringe.empty() || b.fringe.empty()) return std::nullopt;
    m = f.fringe.size() <= b.fringe.size() ? expand_level(fwd, n, f, b, false) : expand_level(rev, n, b, f, true);
  }
  std::vector<std::uint64_t> half;
  // Source half: the links lead from the meeting node back to s, so the list is reversed into path
  // order.
  for (std::uint64_t x = m->meet; x != kNone; x = f.link.get(x)) half.push_back(x);
  if (half.back() != s) return std::nullopt;
  std::reverse(half.begin(), half.end());
  std::vector<BidirectionalPathStep> steps;
  steps.reserve(half.size());
  for (const std::uint64_t x : half) {
    // The meeting node is tested before s because it can be s itself, when the target's side
    // reaches the source. It then needs the joiner as its parent, not the parentless root step.
    if (x == m->meet) steps.push_back({true, m->joiner, x, m->backward});
    else if (x == s) steps.push_back({false, 0, x, false});
    else steps.push_back({true, f.link.get(x), x, false});
  }
  // Target half, starting after the meeting node, which already has its step. These links point
  // towards t, so each parent is the next node on the path and t has none. For a, b, c, d meeting
  // at c from b, the loop adds only d, without a parent.
  for (std::uint64_t x = b.link.get(m->meet); x != kNone;) {
    const std::uint64_t next = b.link.get(x);
    steps.push_back({next != kNone, next == kNone ? 0 : next, x, true});
    x = next;
  }
  return steps;
}

// The lambda holds a reference, so the node table must outlive it.
auto table_index(const qvx_classes::NodeTable& nodes) {
  return [&nodes](std::string_view k) { return nodes.index_of(k); };
}

// No path passes through as no result. Only the names are kept; the parent and direction of each
// step are dropped.
std::optional<std::vector<std::string>> named(const qvx_classes::NodeTable& nodes, const BidirectionalPath& steps) {
  if (!steps) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(steps->size());
  for (const BidirectionalPathStep& step : *steps) {
    auto name = nodes.name_at(step.node);
    if (!name) qvx::internal_failure("search reached a node the table lacks");
    out.emplace_back(*name);
  }
  return out;
}

}  // namespace

BidirectionalPath bidirectional_shortest_path_kernel(const qvx_classes::Graph& g, std::string_view source,
                                                     std::string_view target) {
  const auto& nodes = g.node_table();
  const auto ends = endpoints(table_index(nodes), source, target);
  if (!ends) return std::nullopt;
  // Undirected adjacency reads the same from both ends, so one view serves both sides.
  const detail::IndexRows rows(nodes, g.row_table());
  return two_ended(rows, rows, nodes.live_count(), ends->first, ends->second);
}

BidirectionalPath bidirectional_shortest_path_kernel_directed(const qvx_classes::DiGraph& g,
                                                              std::string_view source, std::string_view target) {
  const auto& nodes = g.node_table();
  const auto ends = endpoints(table_index(nodes), source, target);
  if (!ends) return std::nullopt;
  const std::uint64_t n = nodes.live_count();
  // The search runs inside both callbacks, while both row views are at hand: successor rows for
  // the source's side, predecessor rows for the target's.
  return detail::with_directed_rows(g, false, [&](const auto& fwd) {
    return detail::with_directed_rows(
        g, true, [&](const auto& rev) { return two_ended(fwd, rev, n, ends->first, ends->second); });
  });
}

BidirectionalPath bidirectional_shortest_path_multigraph(const qvx_classes::MultiGraph& g, std::string_view source,
                                                         std::string_view target) {
  const auto ends = endpoints([&g](std::string_view k) { return g.node_index_of(k); }, source, target);
  if (!ends) return std::nullopt;
  const auto rows = g.int_adj_rows();
  const detail::VectorRows view(*rows);
  // The node bound comes from the rows themselves, so an index that passes the check in two_ended
  // has a row.
  return two_ended(view, view, rows->size(), ends->first, ends->second);
}

BidirectionalPath bidirectional_shortest_path_multidigraph(const qvx_classes::MultiDiGraph& g,
                                                           std::string_view source, std::string_view target) {
  const auto ends = endpoints(table_index(g.node_table()), source, target);
  if (!ends) return std::nullopt;
  // Both directions are read from one snapshot, so the two sides search the same graph.
  const auto snapshot = g.csr_snapshot();
  const detail::CsrRows fwd(snapshot->succ_offsets, snapshot->succ_targets);
  const detail::CsrRows rev(snapshot->pred_offsets, snapshot->pred_targets);
  return two_ended(fwd, rev, g.node_count(), ends->first, ends->second);
}

std::optional<std::vector<std::string>> bidirectional_bfs_path(const qvx_classes::Graph& g, std::string_view source,
                                                               std::string_view target) {
  return named(g.node_table(), bidirectional_shortest_path_kernel(g, source, target));
}

std::optional<std::vector<std::string>> bidirectional_bfs_path_directed(const qvx_classes::DiGraph& g,
                                                                        std::string_view source,
                                                                        std::string_view target) {
  return named(g.node_table(), bidirectional_shortest_path_kernel_directed(g, source, target));
}

}  // namespace qvx::algo
