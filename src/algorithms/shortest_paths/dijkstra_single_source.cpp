#include "algorithms/shortest_paths/dijkstra_single_source.hpp"

#include <algorithm>
#include <limits>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr double kTolerance = 1e-12;

template <class Rows>
std::optional<UnusableEdge> collect(const Rows& rows, std::uint64_t node, std::vector<WeightedRowEntry>& row) {
  row.clear();
  std::optional<UnusableEdge> refused;
  rows.row(node, [&](std::uint64_t v, const DijkstraWeight& w) {
    if (w.use == qvx::runtime::WeightUse::Unusable) {
      refused = UnusableEdge{node, v};
      return false;
    }
    if (w.use == qvx::runtime::WeightUse::Usable) row.push_back(WeightedRowEntry{v, w.value, w.exact, w.integral});
    return true;
  });
  return refused;
}

// A node's search state, one record per node: tentative distance, parent, and the flags.
struct SettleState {
  double dist = std::numeric_limits<double>::infinity();
  std::uint32_t parent = kNoSettledParent;
  bool integral = false;
  bool settled = false;
};

template <class Rows>
SingleSourceSettled settle_from(const Rows& rows, std::uint32_t s, double cutoff) {
  const std::uint64_t n = rows.node_count();
  if (n >= kNoSettledParent) qvx::internal_failure("node index must be valid");
  NodeStateMap<SettleState> state(n, SettleState{});
  NodeStateMap<WeightTotal> exact(n, WeightTotal{0});  // set only along integral chains
  state.reserve_sparse(1024);
  WeightedHeap heap;
  std::vector<WeightedRowEntry> row;
  std::uint64_t counter = 0;
  bool in_place = false;
  SingleSourceSettled out;
  out.source = s;

  state.set_record(s, SettleState{0.0, kNoSettledParent, true, false});
  heap.push({0.0, ++counter, s});
  while (auto top = heap.pop()) {
    const double d = top->distance;
    const std::uint32_t u = top->node;
    SettleState here = state.get(u);
    if (d > here.dist + kTolerance) continue;
    if (!here.settled) {
      here.settled = true;
      state.set_record(u, here);
      push_settled_entry(out, SettledEntry{d, u, here.parent, here.integral}, here.integral ? exact.get(u) : 0);
    }
    if (!visit_trace_push(u)) break;
    if (auto refused = collect(rows, u, row)) {
      out.unusable = refused;
      break;
    }
    if (!in_place && state.is_dense()) {
      rows.read_in_place();  // the search has touched enough of the graph to pay for positions
      in_place = true;
    }
    for (const WeightedRowEntry& e : row) {
      const double nd = e.weight + d;
      if (nd > cutoff) continue;
      const SettleState old = state.get(e.neighbor);
      if (!(nd < old.dist - kTolerance)) continue;
      const auto v = static_cast<std::uint32_t>(e.neighbor);
      bool whole = here.integral && e.integral;
      if (whole) {
        const WeightTotal base = exact.get(u);
        if (e.exact > kWeightTotalMax - base)
          whole = false;  // past 128 bits: no integer length any more
        else
          exact.set_total(v, base + e.exact);
      }
      state.set_record(v, SettleState{nd, u, whole, old.settled});
      heap.push({nd, ++counter, v});
    }
  }
  return out;
}

template <class Rows, class Nodes>
std::optional<SingleSourceSettled> run(const Rows& rows, const Nodes& nodes, std::string_view source, double cutoff,
                                       bool has_cutoff) {
  const auto s = nodes.index_of(source);
  if (!s) return std::nullopt;
  return settle_from(rows, static_cast<std::uint32_t>(*s),
                     has_cutoff ? cutoff : std::numeric_limits<double>::infinity());
}

}  // namespace

std::optional<UnusableEdge> collect_weighted_row(const qvx_classes::Graph& g, std::uint64_t node,
                                                 std::string_view weight, std::vector<WeightedRowEntry>& row) {
  return collect(GraphWeightRows(g, weight), node, row);
}

std::optional<UnusableEdge> collect_weighted_row_directed(const qvx_classes::DiGraph& g, std::uint64_t node,
                                                          std::string_view weight, std::vector<WeightedRowEntry>& row) {
  return collect(DiGraphWeightRows(g, weight), node, row);
}

std::optional<SingleSourceSettled> single_source_dijkstra_distances(const qvx_classes::Graph& g,
                                                                    std::string_view source, std::string_view weight,
                                                                    double cutoff, bool has_cutoff) {
  return run(GraphWeightRows(g, weight), g.node_table(), source, cutoff, has_cutoff);
}

std::optional<SingleSourceSettled> single_source_dijkstra_distances_directed(const qvx_classes::DiGraph& g,
                                                                             std::string_view source,
                                                                             std::string_view weight, double cutoff,
                                                                             bool has_cutoff) {
  return run(DiGraphWeightRows(g, weight), g.node_table(), source, cutoff, has_cutoff);
}

PathLength settled_length(const SingleSourceSettled& settled, std::size_t position) {
  const SettledEntry& e = settled.entries.at(position);
  PathLength out;
  out.value = e.distance;
  out.integral = e.integral;
  if (!e.integral) return out;
  const auto it = std::lower_bound(settled.exact.begin(), settled.exact.end(), position,
                                   [](const ExactSettledLength& x, std::size_t p) { return x.position < p; });
  if (it != settled.exact.end() && it->position == position)
    out.exact = it->exact;
  else
    out.exact = static_cast<WeightTotal>(e.distance);
  return out;
}

}  // namespace qvx::algo
