// The two-ended Dijkstra search over the simple stores and the MultiGraph's own rows.

#include "algorithms/shortest_paths/bidirectional_dijkstra.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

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

using Kind = BidirectionalPathOutcome::Kind;
using detail::endpoints;
using detail::kNoNode;
using qvx::runtime::WeightUse;

// One node's state on one side: its best tentative distance (once seen), its final distance (once
// popped) and the node it was last relaxed from (kNoNode for the side's root).
struct SideState {
  double seen = std::numeric_limits<double>::infinity();
  double final_dist = 0.0;
  std::uint32_t pred = kNoNode;
  bool has_seen = false;
  bool is_final = false;
};

// The same with the generation it was written in (the simple stores' scratch).
struct StampedSideState {
  double seen = std::numeric_limits<double>::infinity();
  double final_dist = 0.0;
  std::uint32_t pred = kNoNode;
  std::uint32_t stamp = 0;
  bool has_seen = false;
  bool is_final = false;
};

BidirectionalPathOutcome outcome(Kind kind) {
  BidirectionalPathOutcome out;
  out.kind = kind;
  return out;
}

BidirectionalPathOutcome single_node(std::uint32_t s) {
  BidirectionalPathOutcome out = outcome(Kind::Found);
  out.pair.path = PairPath{{s}, PathLength{}};
  return out;
}

// `fwd` walks the source's side, `bwd` the target's; `bwd_reversed`: bwd's rows run against edge
// directions, so an unusable edge it reads is named from the neighbour to the expanded node.
// `side` holds each side's per-node state (fresh: every node at its default) and `fringe` its heap
// (empty).
template <class Fwd, class Bwd, class SideMap, class Heap>
BidirectionalPathOutcome two_ended_dijkstra(const Fwd& fwd, const Bwd& bwd, bool bwd_reversed,
                                            SideMap& fwd_side, SideMap& bwd_side, Heap& fwd_fringe,
                                            Heap& bwd_fringe, std::uint32_t s, std::uint32_t t,
                                            bool push_trace) {
  using State = decltype(fwd_side.get(0));
  SideMap* const side[2] = {&fwd_side, &bwd_side};
  Heap* const fringe[2] = {&fwd_fringe, &bwd_fringe};
  std::array<bool, 2> in_place{false, false};
  // Rows are read in place once a side has reached as many nodes as a sparse state would hold.
  const std::uint64_t in_place_after = NodeStateMap<SideState>::threshold_for(fwd.node_count());
  std::array<std::uint64_t, 2> reached{1, 1};
  State root;
  root.seen = 0.0;
  root.has_seen = true;
  side[0]->set_record(s, root);
  side[1]->set_record(t, root);
  fringe[0]->push({0.0, 0, s});
  fringe[1]->push({0.0, 1, t});
  std::uint64_t counter = 2;
  std::uint32_t meet = kNoNode;
  double best = 0.0;
  int dir = 1;
  while (!fringe[0]->empty() && !fringe[1]->empty()) {
    dir = 1 - dir;
    const auto top = fringe[dir]->pop();
    if (!top) qvx::internal_failure("fringe checked non-empty");
    const double d = top->distance;
    const std::uint32_t v = top->node;
    State here = side[dir]->get(v);
    if (here.is_final) continue;  // stale: the side's turn is used up
    here.is_final = true;
    here.final_dist = d;
    side[dir]->set_record(v, here);
    if (side[1 - dir]->get(v).is_final) {
      if (meet == kNoNode) qvx::internal_failure("meetnode set before fringes overlap");
      BidirectionalPathOutcome out = outcome(Kind::Found);
      PairPath path;
      for (std::uint32_t x = meet; x != kNoNode; x = side[0]->get(x).pred) path.nodes.push_back(x);
      std::reverse(path.nodes.begin(), path.nodes.end());
      for (std::uint32_t x = side[1]->get(meet).pred; x != kNoNode; x = side[1]->get(x).pred) path.nodes.push_back(x);
      if (path.nodes.front() != s || path.nodes.back() != t) qvx::internal_failure("splice runs from source to target");
      path.length.value = best;
      for (std::size_t i = 1; i < path.nodes.size(); ++i)
        path.length.add_exact(fwd.pair_weight(path.nodes[i - 1], path.nodes[i]));
      out.pair.path = std::move(path);
      return out;
    }
    if (push_trace && !visit_trace_push(v)) return outcome(Kind::NoPath);
    bool contradictory = false;
    std::optional<UnusableEdge> unusable;
    auto relax = [&](std::uint64_t w64, const qvx::runtime::DijkstraWeight& w) {
      const auto m = static_cast<std::uint32_t>(w64);
      if (w.use == WeightUse::Blocked) return true;
      if (w.use == WeightUse::Unusable) {
        unusable = (dir == 1 && bwd_reversed) ? UnusableEdge{m, v} : UnusableEdge{v, m};
        return false;
      }
      const double length = w.value + d;
      State old = side[dir]->get(m);
      if (old.is_final) {
        if (old.final_dist > length) {
          contradictory = true;
          return false;
        }
        return true;
      }
      if (old.has_seen && !(old.seen > length)) return true;
      if (!old.has_seen) ++reached[dir];
      old.seen = length;
      old.has_seen = true;
      old.pred = v;
      side[dir]->set_record(m, old);
      fringe[dir]->push({length, counter++, m});
      const State other = side[1 - dir]->get(m);
      if (other.has_seen) {
        const double total = length + other.seen;
        if (meet == kNoNode || best > total) {
          meet = m;
          best = total;
        }
      }
      return true;
    };
    if constexpr (requires { side[0]->prefetch(0u); }) {
      // The neighbours' states on this side and the other sit at scattered places: asked for
      // together before the row is walked.
      auto ask = [&](std::uint32_t m) {
        side[dir]->prefetch(m);
        side[1 - dir]->prefetch(m);
      };
      if (dir == 0) fwd.each_pictured_neighbor(v, ask);
      else bwd.each_pictured_neighbor(v, ask);
    }
    const bool read = dir == 0 ? fwd.row(v, relax) : bwd.row(v, relax);
    if (!read) {
      if (contradictory) return outcome(Kind::Contradictory);
      BidirectionalPathOutcome out = outcome(Kind::NoPath);
      out.pair.unusable = unusable;
      return out;
    }
    if (!in_place[dir] && reached[dir] > in_place_after) {
      // the side has touched enough of the graph to pay for the edge-store positions
      if (dir == 0) fwd.read_in_place();
      else bwd.read_in_place();
      in_place[dir] = true;
    }
  }
  return outcome(Kind::NoPath);
}

// The thread's scratch, one per side: the cached MultiGraph searches' and the simple stores'.
using SideScratch = detail::DijkstraScratch<SideState, false>;
thread_local std::array<SideScratch, 2> tl_sides;
// The simple stores' sides: no distance is NaN (weights read are finite and at least 0) and the
// counters are unique, so the four-way heap pops what the binary heap would.
using SimpleSideScratch = detail::StampedScratch<StampedSideState, QuadDistanceHeap<WeightedHeapEntry>>;
thread_local std::array<SimpleSideScratch, 2> tl_simple_sides;

// One search over the thread's scratch: no per-node state is allocated or cleared per call once
// the thread has searched a graph this large (the kernels call back into nothing, so no search
// of this thread can start while another holds the scratch).
template <class Fwd, class Bwd>
BidirectionalPathOutcome two_ended_dijkstra_scratch(const Fwd& fwd, const Bwd& bwd, bool bwd_reversed,
                                                    std::uint64_t n, std::uint32_t s, std::uint32_t t,
                                                    bool push_trace) {
  if (s == t) return single_node(s);
  if (n >= kNoNode) qvx::internal_failure("node index must be valid");
  for (SimpleSideScratch& sc : tl_simple_sides) sc.prepare(n);
  return two_ended_dijkstra(fwd, bwd, bwd_reversed, tl_simple_sides[0], tl_simple_sides[1], tl_simple_sides[0].heap,
                            tl_simple_sides[1].heap, s, t, push_trace);
}

}  // namespace

BidirectionalPathOutcome bidirectional_dijkstra_kernel(const qvx_classes::Graph& g, std::string_view source,
                                                       std::string_view target, std::string_view weight) {
  const auto ends = endpoints([&g](std::string_view k) { return g.node_table().index_of(k); }, source, target);
  if (!ends) return outcome(Kind::EndpointMissing);
  if (ends->first == ends->second) return single_node(ends->first);
  const GraphWeightRows rows(g, weight);
  return two_ended_dijkstra_scratch(rows, rows, false, g.node_count(), ends->first, ends->second, true);
}

BidirectionalPathOutcome bidirectional_dijkstra_kernel_directed(const qvx_classes::DiGraph& g,
                                                                std::string_view source, std::string_view target,
                                                                std::string_view weight) {
  const auto ends = endpoints([&g](std::string_view k) { return g.node_table().index_of(k); }, source, target);
  if (!ends) return outcome(Kind::EndpointMissing);
  if (ends->first == ends->second) return single_node(ends->first);
  const DiGraphWeightRows fwd(g, weight);
  const DiGraphPredWeightRows bwd(g, weight);
  return two_ended_dijkstra_scratch(fwd, bwd, true, g.node_count(), ends->first, ends->second, true);
}

BidirectionalPathOutcome multigraph_bidirectional_dijkstra_cached(const qvx_classes::MultiGraph& g,
                                                                  std::string_view source, std::string_view target,
                                                                  std::string_view weight) {
  const auto ends = endpoints([&g](std::string_view k) { return g.node_index_of(k); }, source, target);
  if (!ends) return outcome(Kind::EndpointMissing);
  if (ends->first == ends->second) return single_node(ends->first);  // no rows needed
  const std::uint64_t n = g.node_count();
  if (n >= kNoNode) qvx::internal_failure("node index must be valid");
  const MultiGraphWeightRows rows(g, weight);  // the cached rows of the store's current revision
  for (SideScratch& sc : tl_sides) sc.prepare(n);
  return two_ended_dijkstra(rows, rows, false, tl_sides[0], tl_sides[1], tl_sides[0].heap, tl_sides[1].heap,
                            ends->first, ends->second, false);
}

DijkstraScratchStats two_ended_dijkstra_scratch_stats() noexcept { return tl_sides[0].stats(); }

}  // namespace qvx::algo
