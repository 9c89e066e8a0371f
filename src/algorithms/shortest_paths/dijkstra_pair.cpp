// The single-pair Dijkstra kernels over the simple stores and the MultiGraph's own rows.

#include "algorithms/shortest_paths/dijkstra_pair.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/dijkstra_search.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

namespace {

using detail::endpoints;
using detail::PairSearch;
using detail::PairStop;
using qvx::runtime::ReferenceAlgorithm;
using qvx::runtime::WitnessState;

// Goes with each completed search, and with the early exits of an unwitnessed run too, so only a
// witnessed run changes its claim when it exits early.
constexpr const char* kSearchClaim = "O(|E| log |V|)";
constexpr const char* kEarlyClaim = "O(|V|^2 + |E|)";

// Answers source equal to target before any search state is built. No row is walked, so an
// unusable weight on an edge at that node goes unreported here.
PairOutcome single_node(std::uint32_t s) {
  PairOutcome out;
  out.path = PairPath{{s}, PathLength{}};
  return out;
}

// Sets at most one field. Stopping at the target hands over the path, stopping at an unusable
// weight hands over the edge kept in the search state, and any other stop leaves both empty, which
// reads as no path.
PairOutcome outcome_of(PairStop stop, std::optional<PairPath> path, const PairSearch& st) {
  PairOutcome out;
  if (stop == PairStop::Unusable) out.unusable = st.unusable;
  if (stop == PairStop::Target) out.path = std::move(path);
  return out;
}

// The search of `dijkstra_path`: witness per relaxation when `witnessed`.
template <class Rows, class Index>
KernelOutput<PairOutcome> shortest_path_search(const Rows& rows, const Index& index_of, std::string_view source,
                                               std::string_view target, const char* algorithm, bool witnessed) {
  // Started before the endpoints are looked up, so that the early exits have a witness to emit as
  // well.
  WitnessState witness = witnessed ? WitnessState::start(ReferenceAlgorithm::Dijkstra) : WitnessState();
  // Every return goes through this lambda exactly once. It moves the witness away, so a second
  // call would emit a moved-from state.
  auto finish = [&](PairOutcome value, const char* claim, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    if (witnessed)
      qvx::runtime::emit_complexity_witness(ReferenceAlgorithm::Dijkstra, rows.node_count(), rows.edge_count(),
                                            std::move(witness));
    return KernelOutput<PairOutcome>{std::move(value), algorithm, claim, a, b, c};
  };
  const auto ends = endpoints(index_of, source, target);
  if (!ends) return finish(PairOutcome{}, witnessed ? kEarlyClaim : kSearchClaim, 0, 0, 0);
  const auto [s, t] = *ends;
  if (s == t) return finish(single_node(s), witnessed ? kEarlyClaim : kSearchClaim, 1, 0, 1);
  PairSearch st(rows.node_count());
  // The false turns trace pushes off. The first callback, run for each node made final, does
  // nothing here; the second receives the relaxations.
  const PairStop stop = run_pair_search(
      rows, st, s, t, false, [](std::uint32_t) {},
      [&](std::uint64_t v, std::uint32_t u) {
        // Names are looked up only while a witness is active, so an unwitnessed search skips that
        // cost on each relaxation.
        if (witness.is_active()) witness.record_decision(rows.name(v), rows.name(u));
      });
  std::optional<PairPath> path;
  // Rebuilt only after the target was reached, since otherwise the search state holds no complete
  // path to follow. It uses the same row view as the search, so both read weights by one rule.
  if (stop == PairStop::Target) path = detail::rebuild_pair_path(rows, st, s, t);
  return finish(outcome_of(stop, std::move(path), st), kSearchClaim, st.discovered, st.scanned, st.heap_peak);
}

// The target-early-exit search: trace pushes, witness per final node when `witnessed`.
template <class Rows, class Index>
PairOutcome to_target_search(const Rows& rows, const Index& index_of, std::string_view source,
                             std::string_view target, bool traced, bool witnessed) {
  WitnessState witness = witnessed ? WitnessState::start(ReferenceAlgorithm::Dijkstra) : WitnessState();
  // Kept apart from building the result because one exit, the refused trace push, must leave
  // without emitting. Like any move out of the witness, it may run once per call.
  auto emit = [&] {
    if (witnessed)
      qvx::runtime::emit_complexity_witness(ReferenceAlgorithm::Dijkstra, rows.node_count(), rows.edge_count(),
                                            std::move(witness));
  };
  const auto ends = endpoints(index_of, source, target);
  if (!ends) {
    emit();
    return PairOutcome{};
  }
  const auto [s, t] = *ends;
  if (s == t) {
    emit();
    return single_node(s);
  }
  PairSearch st(rows.node_count());
  // Here the roles of the callbacks are swapped compared with shortest_path_search: final nodes
  // feed the witness and relaxations are ignored.
  const PairStop stop = run_pair_search(
      rows, st, s, t, traced,
      [&](std::uint32_t u) {
        if (witness.is_active()) witness.record_decision(rows.name(u), "finalized");
      },
      [](std::uint64_t, std::uint32_t) {});
  if (stop == PairStop::TraceFull) return PairOutcome{};  // no witness for a search cut short
  std::optional<PairPath> path;
  if (stop == PairStop::Target) path = detail::rebuild_pair_path(rows, st, s, t);
  // Reached when the target was found, when the search ran out of nodes and when it met an
  // unusable weight, so all three leave a witness if one was asked for.
  emit();
  return outcome_of(stop, std::move(path), st);
}

// The returned lambda holds the node table by reference, so it must not outlive the store. The
// callers below use it only within the call that creates it.
auto node_index(const qvx_classes::NodeTable& nodes) {
  return [&nodes](std::string_view name) { return nodes.index_of(name); };
}

}  // namespace

KernelOutput<PairOutcome> dijkstra_shortest_path(const qvx_classes::Graph& g, std::string_view source,
                                                 std::string_view target, std::string_view weight,
                                                 PairRowOrder order) {
  // The order decides which of several equally short paths wins. For node 2 with stored row 5, 0,
  // 3, 1, the working copy offers 0, 1, 5, 3: smaller indices sorted first, then the rest as
  // stored. The view is passed as its own type because its row method hides the base one without
  // being virtual; through a base reference the stored order would return.
  if (order == PairRowOrder::WorkingCopy)
    return shortest_path_search(WorkingCopyWeightRows(g, weight), node_index(g.node_table()), source, target,
                                "dijkstra_shortest_path", true);
  return shortest_path_search(GraphWeightRows(g, weight), node_index(g.node_table()), source, target,
                              "dijkstra_shortest_path", true);
}

KernelOutput<PairOutcome> dijkstra_shortest_path_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                          std::string_view target, std::string_view weight) {
  // With no witness asked for, the counters are still filled in and the claim is the same on every
  // exit.
  return shortest_path_search(DiGraphWeightRows(g, weight), node_index(g.node_table()), source, target,
                              "dijkstra_shortest_path_directed", false);
}

PairOutcome dijkstra_to_target(const qvx_classes::Graph& g, std::string_view source, std::string_view target,
                               std::string_view weight) {
  return to_target_search(GraphWeightRows(g, weight), node_index(g.node_table()), source, target, true, true);
}

PairOutcome dijkstra_to_target_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                        std::string_view target, std::string_view weight) {
  return to_target_search(DiGraphWeightRows(g, weight), node_index(g.node_table()), source, target, true, true);
}

// ---- dijkstra_shortest_path_length_directed ----
PairOutcome dijkstra_shortest_path_length_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                   std::string_view target, std::string_view weight) {
  // The last two arguments are traced and witnessed: this entry still pushes expanded nodes to the
  // trace but starts no witness.
  return to_target_search(DiGraphWeightRows(g, weight), node_index(g.node_table()), source, target, true, false);
}
// (end of dijkstra_shortest_path_length_directed)

PairOutcome multigraph_dijkstra_to_target(const qvx_classes::MultiGraph& g, std::string_view source,
                                          std::string_view target, std::string_view weight) {
  // Names are resolved through the MultiGraph's own lookup instead of node_index, which takes a
  // NodeTable.
  auto index_of = [&g](std::string_view name) { return g.node_index_of(name); };
  // The path found lists nodes only, so it does not tell which parallel edge gave a pair its
  // weight.
  return to_target_search(MultiGraphWeightRows(g, weight), index_of, source, target, false, false);
}

}  // namespace qvx::algo
