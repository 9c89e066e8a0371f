#pragma once
// The settle loop of the index-keyed Dijkstra searches (internal to their translation units): the
// single-source, single-target and multi-source searches, the name-keyed witnessed search and the
// directed path search all run it over their own rows.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/dijkstra_single_source.hpp"
#include "algorithms/shortest_paths/exact_lengths.hpp"
#include "algorithms/shortest_paths/quad_heap.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "runtime/dijkstra_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::detail {

inline constexpr double kSettleTolerance = 1e-12;

// A refused edge is named in its stored direction (from the row entry to `node` on predecessor rows).
template <class Rows>
inline std::optional<UnusableEdge> collect(const Rows& rows, std::uint64_t node, std::vector<WeightedRowEntry>& row) {
  row.clear();
  std::optional<UnusableEdge> refused;
  rows.row(node, [&](std::uint64_t v, const DijkstraWeight& w) {
    if (w.use == qvx::runtime::WeightUse::Unusable) {
      refused = Rows::kIncoming ? UnusableEdge{v, node} : UnusableEdge{node, v};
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

// What a search tells of its work besides its entries; the plain searches keep nothing and push
// every expanded node to the visit trace.
struct PlainSearch {
  static constexpr bool kTraced = true;
  void seeded(std::size_t) {}
  void scanned(std::size_t) {}
  // v lowered from u; `old_parent` is v's parent before (kNoSettledParent: none), `first` whether
  // v had no finite distance, `heap` the heap's length after the push.
  void relaxed(std::uint32_t, std::uint32_t, std::uint32_t, bool, std::size_t) {}
};

// A plain search that pushes nothing to the visit trace.
struct UntracedSearch : PlainSearch {
  static constexpr bool kTraced = false;
};

// The search from every node of `sources` in list order (duplicates seeded once), all at 0 and
// leaving the heap in list order before any other node; with a target, the search ends when the
// target settles, before it is pushed to the trace or expanded.
template <class Rows, class Observer = PlainSearch>
SingleSourceSettled settle_from(const Rows& rows, std::span<const std::uint32_t> sources, double cutoff,
                                std::optional<std::uint32_t> target, Observer&& observer = Observer{}) {
  const std::uint64_t n = rows.node_count();
  if (n >= kNoSettledParent) qvx::internal_failure("node index must be valid");
  NodeStateMap<SettleState> state(n, SettleState{});
  NodeStateMap<WeightTotal> exact(n, WeightTotal{0});  // set only along integral chains
  state.reserve_sparse(1024);
  // No distance is NaN (weights read are finite and at least 0) and counters are unique.
  QuadDistanceHeap<WeightedHeapEntry> heap;
  std::vector<WeightedRowEntry> row;
  std::uint64_t counter = 0;
  bool in_place = false;
  SingleSourceSettled out;
  if (!sources.empty()) out.source = sources.front();

  for (const std::uint32_t s : sources) {
    if (state.get(s).integral) continue;  // a duplicate
    state.set_record(s, SettleState{0.0, kNoSettledParent, true, false});
    heap.push({0.0, ++counter, s});
  }
  observer.seeded(heap.size());
  while (auto top = heap.pop()) {
    const double d = top->distance;
    const std::uint32_t u = top->node;
    SettleState here = state.get(u);
    if (d > here.dist + kSettleTolerance) continue;
    if (!here.settled) {
      here.settled = true;
      state.set_record(u, here);
      push_settled_entry(out, SettledEntry{d, u, here.parent, here.integral}, here.integral ? exact.get(u) : 0);
    }
    if (target && u == *target) break;
    if (std::remove_cvref_t<Observer>::kTraced && !visit_trace_push(u)) break;
    if (auto refused = collect(rows, u, row)) {
      out.unusable = refused;
      break;
    }
    observer.scanned(row.size());
    if (!in_place && state.is_dense()) {
      rows.read_in_place();  // the search has touched enough of the graph to pay for positions
      in_place = true;
    }
    // The neighbours' states sit at scattered places: asked for together before the relaxations;
    // and the row of the node likely expanded next.
    for (const WeightedRowEntry& e : row) state.prefetch(e.neighbor);
    if constexpr (requires { rows.prefetch_row(std::uint64_t{0}); })
      if (!heap.empty()) rows.prefetch_row(heap.entries()[0].node);
    for (const WeightedRowEntry& e : row) {
      const double nd = e.weight + d;
      if (nd > cutoff) continue;
      const SettleState old = state.get(e.neighbor);
      if (!(nd < old.dist - kSettleTolerance)) continue;
      const auto v = static_cast<std::uint32_t>(e.neighbor);
      WeightTotal sum = 0;
      const bool whole = carry_exact(here.integral, here.integral ? exact.get(u) : 0, e.integral, e.exact, sum);
      if (whole) exact.set_total(v, sum);
      state.set_record(v, SettleState{nd, u, whole, old.settled});
      heap.push({nd, ++counter, v});
      observer.relaxed(u, v, old.parent, old.dist == std::numeric_limits<double>::infinity(), heap.size());
    }
  }
  return out;
}

}  // namespace qvx::algo::detail
