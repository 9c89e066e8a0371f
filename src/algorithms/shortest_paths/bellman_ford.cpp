// The Bellman-Ford runs over the simple stores.

#include "algorithms/shortest_paths/bellman_ford.hpp"

#include "algorithms/shortest_paths/bellman_ford_engine.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/reference_algorithms.hpp"

namespace qvx::algo {

namespace {

using qvx::runtime::ReferenceAlgorithm;
using qvx::runtime::WitnessState;

using GraphRows = SimpleWeightRows<qvx_classes::Graph, ForwardRowSide<qvx_classes::Graph>, BellmanFordWeightRule>;
using DiGraphRows = SimpleWeightRows<qvx_classes::DiGraph, ForwardRowSide<qvx_classes::DiGraph>, BellmanFordWeightRule>;

// Reported with each by-key result as a fixed string; nothing is computed from it.
constexpr const char* kClaim = "O(|V| * |E|)";

// The witness is moved from only when `witnessed` is true. The sizes it is given are those of the
// whole row view, not the counts of what the search reached.
template <class Rows>
void emit_if(bool witnessed, const Rows& rows, WitnessState&& witness) {
  if (witnessed)
    qvx::runtime::emit_complexity_witness(ReferenceAlgorithm::BellmanFord, rows.node_count(), rows.edge_count(),
                                          std::move(witness));
}

// Shared body of the by-key entry points. It takes the key lookup's result as it comes, so a key
// that is no node is handled here and not by each caller.
template <class Rows>
KernelOutput<BellmanFordRun> run_by_key(const Rows& rows, std::optional<std::uint64_t> s, BellmanFordOptions options,
                                        const char* algorithm, bool witnessed) {
  // The engine takes a witness in either case, so an unwitnessed run hands it a
  // default-constructed one that is never emitted.
  WitnessState witness = witnessed ? WitnessState::start(ReferenceAlgorithm::BellmanFord) : WitnessState();
  KernelOutput<BellmanFordRun> out{BellmanFordRun{}, algorithm, kClaim, 0, 0, 0};
  // This test must come before `*s` is read. A witnessed run still emits its witness here, started
  // but fed no relaxation, and the three counters stay 0.
  if (!s) {
    out.value.stop = BellmanFordStop::NoSource;
    emit_if(witnessed, rows, std::move(witness));
    return out;
  }
  detail::BellmanFordCounters c;
  out.value = detail::run_bellman_ford(rows, static_cast<std::uint32_t>(*s), options, witness, c);
  out.nodes_touched = c.discovered;
  out.edges_scanned = c.scanned;
  out.queue_peak = c.widest;
  // Emitted whatever the stop reason, so a run ended by a negative cycle or an unusable edge
  // leaves a witness too.
  emit_if(witnessed, rows, std::move(witness));
  return out;
}

// No lookup and no range check happen here: the caller must pass an index below the node count.
// The counters are needed by the engine but dropped, and the default options leave `predecessors`
// unfilled.
template <class Rows>
BellmanFordRun run_by_index(const Rows& rows, std::uint32_t s, bool witnessed) {
  WitnessState witness = witnessed ? WitnessState::start(ReferenceAlgorithm::BellmanFord) : WitnessState();
  detail::BellmanFordCounters c;
  BellmanFordRun run = detail::run_bellman_ford(rows, s, BellmanFordOptions{}, witness, c);
  emit_if(witnessed, rows, std::move(witness));
  return run;
}

}  // namespace

std::optional<UnusableEdge> append_weighted_row(const qvx_classes::Graph& g, std::uint64_t node,
                                                std::string_view weight, std::vector<BellmanFordRowEntry>& row) {
  // The row view is a temporary that lives until the call returns; the result carries only
  // indices, so it does not depend on the view.
  return detail::append_row_entries(GraphRows(g, weight), node, row);
}

std::optional<UnusableEdge> append_weighted_row_directed(const qvx_classes::DiGraph& g, std::uint64_t node,
                                                         std::string_view weight,
                                                         std::vector<BellmanFordRowEntry>& row) {
  return detail::append_row_entries(DiGraphRows(g, weight), node, row);
}

KernelOutput<BellmanFordRun> bellman_ford_shortest_paths(const qvx_classes::Graph& g, std::string_view source,
                                                         std::string_view weight, BellmanFordOptions options) {
  return run_by_key(GraphRows(g, weight), g.node_table().index_of(source), options, "bellman_ford_shortest_paths",
                    true);
}

KernelOutput<BellmanFordRun> bellman_ford_shortest_paths_directed(const qvx_classes::DiGraph& g,
                                                                  std::string_view source, std::string_view weight,
                                                                  BellmanFordOptions options) {
  // The last argument is what sets this form apart from the undirected one: no witness is started
  // or emitted.
  return run_by_key(DiGraphRows(g, weight), g.node_table().index_of(source), options,
                    "bellman_ford_shortest_paths_directed", false);
}

BellmanFordRun bellman_ford_settled_entries(const qvx_classes::Graph& g, std::uint32_t source,
                                            std::string_view weight) {
  return run_by_index(GraphRows(g, weight), source, false);
}
BellmanFordRun bellman_ford_settled_entries_directed(const qvx_classes::DiGraph& g, std::uint32_t source,
                                                     std::string_view weight) {
  return run_by_index(DiGraphRows(g, weight), source, false);
}
// Differs from `bellman_ford_settled_entries` only in the witness flag; the search and its entries
// are the same.
BellmanFordRun bellman_ford_spfa_lengths(const qvx_classes::Graph& g, std::uint32_t source, std::string_view weight) {
  return run_by_index(GraphRows(g, weight), source, true);
}
BellmanFordRun bellman_ford_spfa_lengths_directed(const qvx_classes::DiGraph& g, std::uint32_t source,
                                                  std::string_view weight) {
  return run_by_index(DiGraphRows(g, weight), source, true);
}

// The parent map is rebuilt on each call, so the cost grows with all the run's entries even for a
// short path. A run without a source has no entries and gives none.
std::optional<std::vector<std::uint32_t>> bellman_ford_parent_path(const BellmanFordRun& run, std::uint32_t node) {
  std::unordered_map<std::uint32_t, std::uint32_t> parent;
  parent.reserve(run.entries.size());
  for (const SettledEntry& e : run.entries) parent.emplace(e.node, e.parent);
  if (!parent.contains(node)) return std::nullopt;
  std::vector<std::uint32_t> path{node};
  // Asking for the source itself skips the loop and gives a one-node path, even if a cycle has
  // given the source a parent.
  for (std::uint32_t x = node; x != run.source;) {
    // A loop-free path holds at most one node per entry. With 3 entries, source 0 and nodes 1 and
    // 2 as each other's parents, the walk from 1 collects 1, 2, 1, 2 and stops here at size 4 > 3.
    if (path.size() > run.entries.size()) return std::nullopt;  // the parents loop
    auto it = parent.find(x);
    // The chain broke off before the source, so a partial path is never returned.
    if (it == parent.end() || it->second == kNoSettledParent) return std::nullopt;
    x = it->second;
    path.push_back(x);
  }
  // The walk collected the nodes from the target back, while callers get them source first.
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace qvx::algo
