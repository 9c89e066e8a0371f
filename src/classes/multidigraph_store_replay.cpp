// The MultiDiGraph store rebuilt by index: nodes, then keyed edges between them, placed as the
// single adds place them and recorded as they record, without a name lookup per edge.

#include <memory>

#include "classes/detail/edge_admission.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

constexpr std::string_view kCreatedSignals[2] = {"source_autocreated", "target_autocreated"};

}  // namespace

void MultiDiGraph::replay_inserts(const std::vector<std::string_view>& names, std::vector<AttrMap>&& node_maps,
                                  std::vector<detail::ReplayedKeyedEdge>&& edges) {
  if (nodes_.slot_count() != 0 || edge_count_ != 0) qvx::internal_failure("a replay starts on an empty store");
  if (node_maps.size() != names.size()) qvx::internal_failure("one map per replayed node");
  reserve_nodes(names.size());
  std::vector<std::uint64_t> counts(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (nodes_.slot_of(names[i])) qvx::internal_failure("replayed node names are distinct");
    counts[i] = node_maps[i].size();
    // A fresh table appends: the i-th name takes slot i.
    if (create_node(names[i], std::move(node_maps[i])) != i) qvx::internal_failure("replayed nodes take the slots in turn");
  }
  advance(names.size());  // one step per node created
  detail::record_replayed_nodes(runtime_policy_, counts);

  const std::size_t refused = detail::first_refused_edge(runtime_policy_, edges);
  std::vector<std::size_t> out_room(names.size(), 0), in_room(names.size(), 0);
  const auto room = [&](std::uint64_t u, std::uint64_t v) {
    ++out_room[u];
    ++in_room[v];
  };
  const std::size_t pairs = detail::count_replayed_pairs(edges, refused, names.size(), room);
  edge_store_.reserve_entries(pairs);
  for (std::size_t i = 0; i < names.size(); ++i) {
    succ_[i].reserve(out_room[i]);
    pred_[i].reserve(in_room[i]);
  }
  // The replay alone fills the edge store, so the rows say where a pair is without its index: a pair
  // is new exactly when its source's successor row does not list the target, and a pair at the end
  // of that row is the one the source added last. New pairs are appended unindexed (the first lookup
  // indexes them); only a repeat of a pair that is no longer last in its row asks the index.
  std::vector<std::uint64_t> last_pair(names.size(), 0);
  std::vector<detail::PlacedKeyedEdge> placed;
  placed.reserve(refused);
  // Each edge lands in two random rows: a row's header is loaded some edges ahead, then the line of
  // its last entry (asked about, then appended after).
  constexpr std::size_t kRowAhead = 16, kEndAhead = 8;
  using qvx::runtime::detail::prefetch_line;
  const auto row_end = [](const auto& row) { return std::to_address(row.end()) - (row.empty() ? 0 : 1); };
  for (std::size_t i = 0; i < refused; ++i) {
    if (i + kRowAhead < refused) {
      prefetch_line(&succ_[edges[i + kRowAhead].u]);
      prefetch_line(&pred_[edges[i + kRowAhead].v]);
    }
    if (i + kEndAhead < refused) {
      prefetch_line(row_end(succ_[edges[i + kEndAhead].u]));
      prefetch_line(row_end(pred_[edges[i + kEndAhead].v]));
    }
    auto& e = edges[i];
    const double x = e.u == e.v ? 0.22 : 0.08;
    const KeyedRow& row = succ_[e.u];
    std::pair<std::uint64_t, std::uint64_t> at;
    if (!row.empty() && row.at_position(row.size() - 1).first == e.v) {
      at = place_edge_in(revision_, e.u, e.v, e.key, std::move(e.attrs), edge_store_.value_at_position(last_pair[e.u]),
                         false);
    } else if (row.contains(e.v)) {
      at = place_edge(revision_, e.u, e.v, e.key, std::move(e.attrs));
    } else {
      KeyedCell cell(e.key, AttrMap());
      edge_store_.append_new(SlotPair{e.u, e.v});
      last_pair[e.u] = edge_store_.size() - 1;
      KeyedCell& stored = edge_store_.value_at_position(last_pair[e.u]);
      stored = std::move(cell);
      at = place_edge_in(revision_, e.u, e.v, e.key, std::move(e.attrs), stored, true);
    }
    placed.push_back(detail::PlacedKeyedEdge{x, at.first, at.second});
  }
  detail::record_replayed_edges(runtime_policy_, placed, kCreatedSignals);
  if (refused == edges.size()) return;
  // The gate's own refusal: its record, then FailClosed.
  const auto& e = edges[refused];
  detail::admit_edge_or_throw(*this, runtime_policy_, e.attrs, e.u == e.v);
  qvx::internal_failure("the gate refuses what it was seen to refuse");
}

}  // namespace qvx_classes
