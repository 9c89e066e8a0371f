// The A* kernels over a Graph's adjacency rows and a DiGraph's successor rows.

#include "algorithms/shortest_paths/astar.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/dijkstra_scratch.hpp"
#include "algorithms/shortest_paths/dijkstra_search.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "algorithms/shortest_paths/quad_heap.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using detail::kNoNode;
using qvx::runtime::WeightUse;

class ZeroHeuristic final : public AstarHeuristic {
 public:
  double value(std::string_view) override { return 0.0; }
};

// A queue entry: `distance` is the priority (the heap's order key), `cost` the cost so far.
struct AstarQueueEntry {
  double distance;
  std::uint64_t counter;
  std::uint32_t node;
  std::uint32_t parent;  // kNoNode for the source's entry
  double cost;
};

// One node's state: its best cost and cached heuristic value once reached, whether it has been
// expanded, and the parent it was last expanded with.
struct AstarNodeState {
  double cost = 0.0;
  double heuristic = 0.0;
  std::uint32_t parent = kNoNode;
  bool present = false;
  bool closed = false;
};

using AstarQueue = BasicDistanceHeap<AstarQueueEntry>;

// The same without a heuristic: the priority is the cost itself (cost + 0.0 is the cost: no cost
// is -0.0), so an entry carries it once.
struct ZeroQueueEntry {
  double distance;
  std::uint64_t counter;
  std::uint32_t node;
  std::uint32_t parent;
};
static_assert(sizeof(ZeroQueueEntry) == 24);

// Its pops follow (cost, counter), a strict total order here (no cost is NaN: every weight read is
// finite and at least 0; counters are unique), so a four-way heap gives the binary heap's sequence.
using ZeroQueue = QuadDistanceHeap<ZeroQueueEntry>;

// A node's state without a heuristic, with the generation it was written in beside it, so that
// one read of one record tells both whether it is current and what it holds.
struct ZeroNodeState {
  double cost = 0.0;
  std::uint32_t parent = kNoNode;
  std::uint32_t stamp = 0;
  bool present = false;
  bool closed = false;
};
static_assert(sizeof(ZeroNodeState) == 24);

// The state of a search without a heuristic: the thread's scratch, reset by generation (such a
// search calls back into nothing, so no other search of the thread can start while it runs).
using AstarScratch = detail::StampedScratch<ZeroNodeState, ZeroQueue>;
thread_local AstarScratch tl_astar;

double entry_cost(const AstarQueueEntry& e) { return e.cost; }
double entry_cost(const ZeroQueueEntry& e) { return e.distance; }

// `kZero`: the heuristic is the zero heuristic, whose value is not asked for (then `State` is the
// thread's scratch and `Queue` a ZeroQueue). `state` is fresh (every node at its default) and
// `queue` empty.
template <bool kZero, class Rows, class State, class Queue>
PairOutcome astar_search(const Rows& rows, std::uint32_t s, std::uint32_t t, AstarHeuristic& heuristic, State& state,
                         Queue& queue) {
  const std::uint64_t n = rows.node_count();
  if constexpr (kZero) queue.push({0.0, 0, s, kNoNode});
  else queue.push({0.0, 0, s, kNoNode, 0.0});
  std::uint64_t counter = 1;
  bool in_place = false;
  // Rows are read in place once the search has reached as many nodes as a sparse state would hold.
  const std::uint64_t in_place_after = NodeStateMap<AstarNodeState>::threshold_for(n);
  std::uint64_t reached = 1;
  PairOutcome out;
  while (auto top = queue.pop()) {
    const std::uint32_t u = top->node;
    if (u == t) {
      PairPath path;
      path.nodes.push_back(t);
      for (std::uint32_t x = top->parent; x != kNoNode; x = state.get(x).parent) path.nodes.push_back(x);
      std::reverse(path.nodes.begin(), path.nodes.end());
      if (path.nodes.front() != s) qvx::internal_failure("parent links lead back to the source");
      path.length.value = entry_cost(*top);
      for (std::size_t i = 1; i < path.nodes.size(); ++i)
        path.length.add_exact(rows.pair_weight(path.nodes[i - 1], path.nodes[i]));
      out.path = std::move(path);
      return out;
    }
    auto here = state.get(u);
    if (here.closed) {
      if (here.parent == kNoNode) continue;                             // the source, reached again
      if (here.present && entry_cost(*top) > here.cost) continue;  // stale
    }
    here.closed = true;
    here.parent = top->parent;
    state.set_record(u, here);
    if (!visit_trace_push(u)) return PairOutcome{};
    if constexpr (kZero) {
      // The records the row walk reads sit at scattered places: asked for together first; and
      // the row of the node likely expanded next.
      rows.each_pictured_neighbor(u, [&](std::uint32_t v) { qvx::runtime::detail::prefetch_line(&state.records[v]); });
      if (!queue.empty()) rows.prefetch_row(queue.entries()[0].node);
    }
    const double cost = entry_cost(*top);
    const bool read = rows.row(u, [&](std::uint64_t v64, const qvx::runtime::DijkstraWeight& w) {
      if (w.use == WeightUse::Blocked) return true;
      if (w.use == WeightUse::Unusable) {
        out.unusable = UnusableEdge{u, v64};
        return false;
      }
      const auto v = static_cast<std::uint32_t>(v64);
      const double c = w.value + cost;
      auto next = state.get(v);
      if constexpr (kZero) {
        if (next.present) {
          if (c >= next.cost) return true;
        } else {
          ++reached;
        }
        next.present = true;
        next.cost = c;
        state.set_record(v, next);
        queue.push({c, counter++, v, u});
      } else {
        double h = 0.0;
        if (next.present) {
          if (c >= next.cost) return true;
          h = next.heuristic;
        } else {
          ++reached;
          h = heuristic.value(rows.name(v));
        }
        next.present = true;
        next.cost = c;
        next.heuristic = h;
        state.set_record(v, next);
        queue.push({c + h, counter++, v, u, c});
      }
      return true;
    });
    if (!read) return out;
    if (!in_place && reached > in_place_after) {
      rows.read_in_place();  // the search has touched enough of the graph to pay for positions
      in_place = true;
    }
  }
  return out;
}

// A search on a store's rows: over the thread's scratch without a heuristic, else over a state
// of its own (the heuristic may run another search on this thread).
template <class Rows, class Index>
PairOutcome astar_on(const Rows& rows, const Index& index_of, std::string_view source, std::string_view target,
                     AstarHeuristic& heuristic) {
  const auto ends = detail::endpoints(index_of, source, target);
  if (!ends) return PairOutcome{};
  const std::uint64_t n = rows.node_count();
  if (n >= kNoNode) qvx::internal_failure("node index must be valid");
  if (&heuristic == &zero_heuristic()) {
    tl_astar.prepare(n);
    return astar_search<true>(rows, ends->first, ends->second, heuristic, tl_astar, tl_astar.heap);
  }
  NodeStateMap<AstarNodeState> state(n, AstarNodeState{});
  AstarQueue queue;
  return astar_search<false>(rows, ends->first, ends->second, heuristic, state, queue);
}

}  // namespace

AstarHeuristic& zero_heuristic() noexcept {
  static ZeroHeuristic zero;
  return zero;
}

PairOutcome astar_kernel(const qvx_classes::Graph& g, std::string_view source, std::string_view target,
                         std::string_view weight, AstarHeuristic& heuristic) {
  const auto index_of = [&g](std::string_view k) { return g.node_table().index_of(k); };
  return astar_on(GraphWeightRows(g, weight), index_of, source, target, heuristic);
}

PairOutcome astar_kernel_directed(const qvx_classes::DiGraph& g, std::string_view source, std::string_view target,
                                  std::string_view weight, AstarHeuristic& heuristic) {
  const auto index_of = [&g](std::string_view k) { return g.node_table().index_of(k); };
  return astar_on(DiGraphWeightRows(g, weight), index_of, source, target, heuristic);
}

}  // namespace qvx::algo
