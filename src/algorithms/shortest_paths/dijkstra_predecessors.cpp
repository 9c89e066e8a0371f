/*
 * Runs a Dijkstra search from one source that keeps all predecessors tied at a node's best
 * distance. The undirected and directed kernels share one template and differ only in the row
 * reader they pass. Each round pops the heap, settles a node, records its distance, then offers
 * that distance plus each edge weight to its neighbours. Predecessor records follow first-reach
 * order and distances follow settle order, so a position in one list does not carry over to the
 * other.
 */
#include "algorithms/shortest_paths/dijkstra_predecessors.hpp"

#include <limits>

#include "algorithms/common/distance_heap.hpp"
#include "algorithms/common/node_state_map.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/exact_lengths.hpp"
#include "algorithms/shortest_paths/expanded_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;

// A node's state, one record per node: tentative distance, the position of its predecessor record
// (kNoRecord until reached), and the flags.
struct PredState {
  double dist = std::numeric_limits<double>::infinity();
  std::uint32_t record = kNoRecord;
  bool integral = false;
  bool settled = false;
};

template <class Store, class Collect>
std::optional<PredecessorsAndDistances> search(const Store& g, std::string_view source, std::string_view weight,
                                               double cutoff, bool has_cutoff, Collect&& collect) {
  const auto found = g.node_table().index_of(source);
  if (!found) return std::nullopt;
  const std::uint64_t n = g.node_count();
  // Keeps node indices and record positions below kNoRecord, so that no real position can be
  // mistaken for the unreached mark.
  if (n >= kNoRecord) qvx::internal_failure("node index must be valid");
  const auto s = static_cast<std::uint32_t>(*found);
  NodeStateMap<PredState> state(n, PredState{});
  NodeStateMap<WeightTotal> exact(n, WeightTotal{0});  // set only along integral paths
  state.reserve_sparse(1024);
  WeightedHeap heap;
  std::vector<WeightedRowEntry> row;
  std::uint64_t counter = 0;
  bool positions_asked = false;
  PredecessorsAndDistances out;

  // Record 0 must be the source's, so its state and its empty predecessor list are set up
  // together.
  state.set_record(s, PredState{0.0, 0, true, false});
  out.predecessors.push_back(PredecessorRecord{s, {}});
  heap.push({0.0, ++counter, s});
  while (auto top = heap.pop()) {
    const double d = top->distance;
    const std::uint32_t u = top->node;
    PredState here = state.get(u);
    // Lowered nodes are pushed again and old heap entries stay behind. If a node drops from 5 to
    // 3, the 3 pops first and settles it; the 5 is skipped here.
    if (d > here.dist || here.settled) continue;
    here.settled = true;
    state.set_record(u, here);
    // Must come before the push below: the current size is the position this distance is about to
    // take.
    if (here.integral) note_exact_length(out.exact, out.distances.size(), here.dist, exact.get(u));
    out.distances.push_back(DistanceRecord{here.dist, u, here.integral});
    // The node is already in the distances when a push is refused, so it stays in the result
    // although its row is never read.
    if (!visit_trace_push(u)) break;
    if (auto refused = collect(g, u, weight, row)) {
      out.unusable = refused;
      break;
    }
    if (!positions_asked && state.is_dense()) {
      // The search has touched enough of the graph to pay for reading rows by edge-store position.
      if (!g.node_table().has_holes()) (void)search_row_positions(g);
      positions_asked = true;
    }
    for (const WeightedRowEntry& e : row) {
      const double r = e.weight + d;
      // Rows are not sorted by weight, so a later entry may still fit the cutoff and the walk goes
      // on.
      if (has_cutoff && r > cutoff) continue;
      const auto v = static_cast<std::uint32_t>(e.neighbor);
      PredState old = state.get(v);
      if (old.record == kNoRecord || (!old.settled && r < old.dist)) {
        WeightTotal sum = 0;
        // The exact total of a node is meaningful only while its integral flag is set; a
        // non-integral path leaves an older total in place.
        const bool whole = carry_exact(here.integral, here.integral ? exact.get(u) : 0, e.integral, e.exact, sum);
        if (whole) exact.set_total(v, sum);
        if (old.record == kNoRecord) {
          old.record = static_cast<std::uint32_t>(out.predecessors.size());
          out.predecessors.push_back(PredecessorRecord{v, {u}});
        } else {
          auto& preds = out.predecessors.at(old.record).predecessors;
          // A strictly shorter distance drops the earlier ties: with a and b tied at 5, an offer
          // of 4 from c leaves just c.
          preds.assign(1, u);
        }
        old.dist = r;
        old.integral = whole;
        state.set_record(v, old);
        heap.push({r, ++counter, v});
      } else if (r == old.dist) {
        // Settled nodes can gain ties too, for instance over an edge of weight 0.
        out.predecessors.at(old.record).predecessors.push_back(u);
      }
    }
  }
  // After an early stop, predecessors may include nodes that were reached but never settled and so
  // have no distance record.
  return out;
}

}  // namespace

std::optional<PredecessorsAndDistances> dijkstra_predecessor_and_distance_kernel(const qvx_classes::Graph& g,
                                                                                 std::string_view source,
                                                                                 std::string_view weight,
                                                                                 double cutoff, bool has_cutoff) {
  return search(g, source, weight, cutoff, has_cutoff,
                [](const qvx_classes::Graph& s, std::uint64_t u, std::string_view w, std::vector<WeightedRowEntry>& r) {
                  return collect_weighted_row(s, u, w, r);
                });
}

std::optional<PredecessorsAndDistances> dijkstra_predecessor_and_distance_kernel_directed(
    const qvx_classes::DiGraph& g, std::string_view source, std::string_view weight, double cutoff, bool has_cutoff) {
  return search(g, source, weight, cutoff, has_cutoff,
                [](const qvx_classes::DiGraph& s, std::uint64_t u, std::string_view w,
                   std::vector<WeightedRowEntry>& r) { return collect_weighted_row_directed(s, u, w, r); });
}

// The position counts in settle order; one past the end makes at() throw.
PathLength predecessor_search_length(const PredecessorsAndDistances& found, std::size_t position) {
  const DistanceRecord& r = found.distances.at(position);
  return exact_length_at(found.exact, position, r.distance, r.integral);
}

}  // namespace qvx::algo
