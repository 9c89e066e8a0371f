#pragma once
// The search loop shared by the single-pair Dijkstra kernels (internal to their translation units).

#include <cstdint>
#include <limits>
#include <optional>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/dijkstra_pair.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "runtime/dijkstra_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::detail {

inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;
inline constexpr double kTolerance = 1e-12;

enum class PairStop : std::uint8_t { Exhausted, Target, TraceFull, Unusable };

// A node's search state: tentative distance, parent (kNoNode: none) and whether it is final.
struct PairNodeState {
  double dist = std::numeric_limits<double>::infinity();
  std::uint32_t parent = kNoNode;
  bool final_ = false;
};

struct PairSearch {
  explicit PairSearch(std::uint64_t n) : nodes(n, PairNodeState{}) {
    if (n >= kNoNode) qvx::internal_failure("node index must be valid");
    nodes.reserve_sparse(kReservedEntries);
  }
  static constexpr std::size_t kReservedEntries = 1024;
  NodeStateMap<PairNodeState> nodes;
  WeightedHeap heap;
  std::uint64_t counter = 0;
  double target_distance = 0.0;
  UnusableEdge unusable{0, 0};
  std::uint64_t discovered = 1, scanned = 0, heap_peak = 1;
  bool in_place = false;
};

// Runs the search from `s` until `t` is final. `push_trace`: push each expanded node to the visit
// trace. on_final(u) is called for each node made final, on_relax(v, u) for each relaxation.
template <class Rows, class OnFinal, class OnRelax>
PairStop run_pair_search(const Rows& rows, PairSearch& st, std::uint32_t s, std::uint32_t t, bool push_trace,
                         OnFinal&& on_final, OnRelax&& on_relax) {
  st.nodes.set_record(s, PairNodeState{0.0, kNoNode, false});
  st.heap.push({0.0, ++st.counter, s});
  while (auto top = st.heap.pop()) {
    const double d = top->distance;
    const std::uint32_t u = top->node;
    PairNodeState here = st.nodes.get(u);
    if (d > here.dist + kTolerance || here.final_) continue;
    here.final_ = true;
    st.nodes.set_record(u, here);
    on_final(u);
    if (u == t) {
      st.target_distance = d;
      return PairStop::Target;
    }
    if (push_trace && !visit_trace_push(u)) return PairStop::TraceFull;
    const bool read = rows.row(u, [&](std::uint64_t v, const qvx::runtime::DijkstraWeight& w) {
      ++st.scanned;
      if (w.use == qvx::runtime::WeightUse::Blocked) return true;
      if (w.use == qvx::runtime::WeightUse::Unusable) {
        st.unusable = UnusableEdge{u, v};
        return false;
      }
      const double cand = d + w.value;
      const PairNodeState old = st.nodes.get(v);
      if (old.dist - kTolerance > cand) {
        if (old.dist == std::numeric_limits<double>::infinity()) ++st.discovered;
        st.nodes.set_record(v, PairNodeState{cand, u, old.final_});
        on_relax(v, u);
        st.heap.push({cand, ++st.counter, static_cast<std::uint32_t>(v)});
        if (st.heap.size() > st.heap_peak) st.heap_peak = st.heap.size();
      }
      return true;
    });
    if (!read) return PairStop::Unusable;
    if (!st.in_place && st.nodes.is_dense()) {
      rows.read_in_place();  // the search has touched enough of the graph to pay for positions
      st.in_place = true;
    }
  }
  return PairStop::Exhausted;
}

// The path to `t` by parent links, source first, with the integral flag and exact sum read over
// its edges; none when the walk does not end at `s`.
template <class Rows>
std::optional<PairPath> rebuild_pair_path(const Rows& rows, const PairSearch& st, std::uint32_t s, std::uint32_t t) {
  PairPath out;
  for (std::uint32_t x = t;;) {
    out.nodes.push_back(x);
    if (x == s) break;
    x = st.nodes.get(x).parent;
    if (x == kNoNode) return std::nullopt;
  }
  for (std::size_t i = 0, j = out.nodes.size() - 1; i < j; ++i, --j) std::swap(out.nodes[i], out.nodes[j]);
  out.length.value = st.target_distance;
  for (std::size_t i = 1; i < out.nodes.size(); ++i) out.length.add_exact(rows.pair_weight(out.nodes[i - 1], out.nodes[i]));
  return out;
}

}  // namespace qvx::algo::detail
