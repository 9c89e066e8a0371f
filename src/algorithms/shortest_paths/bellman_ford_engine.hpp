#pragma once
// The one Bellman-Ford relaxation loop, over any row view (internal to the search families' source
// files). A row view offers node_count(), edge_count(), name(i), read_in_place() and row(u, f),
// which calls f(v, weight) for each entry of u's row in row order (weight: a value, a use and an
// integral flag with its exact integer) and stops when f returns false.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/bellman_ford.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "runtime/dijkstra_weight.hpp"
#include "runtime/error.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo::detail {

inline constexpr std::uint32_t kBellmanFordNoNode = 0xFFFFFFFFu;
inline constexpr double kBellmanFordTolerance = 1e-12;

// Whether a candidate distance replaces the known one: the node is unreached, or the candidate is
// lower by more than the tolerance.
inline bool bellman_ford_improves(double current, double candidate) noexcept {
  return current == std::numeric_limits<double>::infinity() || current > candidate + kBellmanFordTolerance;
}

// Appends the usable entries of u's row to `out`; the first unusable edge stops the walk.
template <class Rows>
std::optional<UnusableEdge> append_row_entries(const Rows& rows, std::uint64_t u, std::vector<BellmanFordRowEntry>& out) {
  std::optional<UnusableEdge> refused;
  rows.row(u, [&](std::uint64_t v, const auto& w) {
    if (w.use == qvx::runtime::WeightUse::Unusable) {
      refused = UnusableEdge{u, v};
      return false;
    }
    if (w.use == qvx::runtime::WeightUse::Usable)
      out.push_back(BellmanFordRowEntry{v, w.value, static_cast<std::int64_t>(w.exact), w.integral});
    return true;
  });
  return refused;
}

struct BellmanFordCounters {
  std::uint64_t discovered = 0;
  std::uint64_t scanned = 0;
  std::uint64_t widest = 0;
};

// A node's run state, one record per node. The predecessor list is `first_pred` followed by the
// node's entry in the run's tie map; the row is `row_len` entries of the run's row arena from
// `row_begin` (kNoRow: not read yet).
struct BellmanFordNode {
  static constexpr std::uint64_t kNoRow = ~std::uint64_t{0};
  double dist = std::numeric_limits<double>::infinity();
  SignedWeightTotal exact = 0;
  std::uint64_t row_begin = kNoRow;
  std::uint32_t parent = kBellmanFordNoNode;
  std::uint32_t first_pred = kBellmanFordNoNode;
  std::uint32_t enqueued = 0;
  std::uint32_t row_len = 0;
  bool integral = false;
  bool in_queue = false;
  bool has_ties = false;  // the tie map holds an entry for the node
};

// The search from dense index `s` (below rows.node_count()). `witness` is fed each improving
// relaxation when active.
template <class Rows>
BellmanFordRun run_bellman_ford(const Rows& rows, std::uint32_t s, BellmanFordOptions options,
                                qvx::runtime::WitnessState& witness, BellmanFordCounters& counters) {
  const std::uint64_t n = rows.node_count();
  if (n >= kBellmanFordNoNode || s >= n) qvx::internal_failure("node index must be valid");
  NodeStateMap<BellmanFordNode> state(n, BellmanFordNode{});
  state.reserve_sparse(1024);
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> ties;  // predecessors after the first
  std::vector<BellmanFordRowEntry> arena;
  std::vector<std::uint32_t> discovery;
  std::deque<std::uint32_t> queue;
  bool any_pred = false;
  bool in_place = false;
  BellmanFordRun out;
  out.source = s;

  BellmanFordNode first;
  first.dist = 0.0;
  first.integral = true;
  first.in_queue = true;
  state.set_record(s, first);
  discovery.push_back(s);
  queue.push_back(s);
  counters = BellmanFordCounters{1, 0, 1};
  const auto waiting = [&](std::uint32_t x) { return x != kBellmanFordNoNode && state.get(x).in_queue; };

  while (!queue.empty() && out.stop == BellmanFordStop::Exhausted) {
    const std::uint32_t u = queue.front();
    queue.pop_front();
    BellmanFordNode here = state.get(u);
    here.in_queue = false;
    state.set_record(u, here);
    if (any_pred && here.first_pred != kBellmanFordNoNode) {
      bool skip = waiting(here.first_pred);
      if (!skip && here.has_ties) {
        const std::vector<std::uint32_t>& more = ties.at(u);
        skip = std::any_of(more.begin(), more.end(), waiting);
      }
      if (skip) continue;
    }
    if (here.row_begin == BellmanFordNode::kNoRow) {
      if (!visit_trace_push(u)) {
        out.stop = BellmanFordStop::TraceFull;
        break;
      }
      const std::uint64_t begin = arena.size();
      if (auto refused = append_row_entries(rows, u, arena)) {
        out.unusable = refused;
        out.stop = BellmanFordStop::Unusable;
        break;
      }
      here.row_begin = begin;
      here.row_len = static_cast<std::uint32_t>(arena.size() - begin);
      state.set_record(u, here);
    }
    const double du = here.dist;
    for (std::uint64_t k = here.row_begin, end = here.row_begin + here.row_len; k < end; ++k) {
      const BellmanFordRowEntry e = arena[k];
      ++counters.scanned;
      const double cand = e.weight + du;
      const auto v = static_cast<std::uint32_t>(e.neighbor);
      BellmanFordNode to = state.get(v);
      if (bellman_ford_improves(to.dist, cand)) {
        if (to.dist == std::numeric_limits<double>::infinity()) {
          discovery.push_back(v);
          ++counters.discovered;
        }
        to.dist = cand;
        to.parent = u;
        to.first_pred = u;
        if (to.has_ties) {
          ties.erase(v);
          to.has_ties = false;
        }
        any_pred = true;
        SignedWeightTotal sum = 0;
        to.integral = here.integral && e.integral && !__builtin_add_overflow(here.exact, SignedWeightTotal{e.exact}, &sum);
        to.exact = to.integral ? sum : 0;
        if (witness.is_active()) witness.record_decision(rows.name(v), rows.name(u));
        if (!to.in_queue) {
          if (std::uint64_t{to.enqueued} + 1 >= n) {
            state.set_record(v, to);
            out.stop = BellmanFordStop::NegativeCycle;
            break;
          }
          ++to.enqueued;
          to.in_queue = true;
          queue.push_back(v);
          counters.widest = std::max<std::uint64_t>(counters.widest, queue.size());
        }
        state.set_record(v, to);
      } else if (cand == to.dist) {
        if (to.first_pred == kBellmanFordNoNode) {
          to.first_pred = u;
          state.set_record(v, to);
        } else {
          ties[v].push_back(u);
          if (!to.has_ties) {
            to.has_ties = true;
            state.set_record(v, to);
          }
        }
        any_pred = true;
      }
    }
    if (!in_place && state.is_dense()) {
      // The run has touched enough of the graph to pay for positions, and to expect most rows.
      rows.read_in_place();
      arena.reserve(arena.size() + rows.edge_count());
      in_place = true;
    }
  }

  out.entries.reserve(discovery.size());
  out.exact.reserve(discovery.size());
  for (std::uint32_t x : discovery) {
    const BellmanFordNode r = state.get(x);
    out.entries.push_back(SettledEntry{r.dist, x, r.parent, r.integral});
    out.exact.push_back(r.exact);
    if (options.predecessors) {
      std::vector<std::uint32_t> list;
      if (r.first_pred != kBellmanFordNoNode) list.push_back(r.first_pred);
      if (r.has_ties) list.insert(list.end(), ties.at(x).begin(), ties.at(x).end());
      out.predecessors.push_back(std::move(list));
    }
  }
  return out;
}

}  // namespace qvx::algo::detail
