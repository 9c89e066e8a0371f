// The MultiGraph store rebuilt by index: nodes, then keyed edges between them, placed as the single
// adds place them and recorded as they record, without a name lookup per edge.

#include <algorithm>

#include "classes/detail/keyed_replay.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

constexpr std::string_view kCreatedSignals[2] = {"left_autocreated", "right_autocreated"};

}  // namespace

std::optional<Refusal> MultiGraph::replay_inserts(const std::vector<std::string_view>& names,
                                                  std::vector<AttrMap>&& node_maps,
                                                  std::vector<detail::ReplayedKeyedEdge>&& edges) {
  if (nodes_.slot_count() != 0 || key_total_ != 0) qvx::internal_failure("a replay starts on an empty store");
  if (node_maps.size() != names.size()) qvx::internal_failure("one map per replayed node");
  reserve_nodes(names.size());
  std::vector<std::uint64_t> counts(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (nodes_.slot_of(names[i])) qvx::internal_failure("replayed node names are distinct");
    // A fresh table appends: the i-th name takes slot i.
    if (create_node_slot(names[i]) != i) qvx::internal_failure("replayed nodes take the slots in turn");
    counts[i] = node_maps[i].size();
    node_attr_maps_[i] = std::move(node_maps[i]);
  }
  advance_revision(names.size());  // one step per node created
  detail::record_replayed_nodes(runtime_policy_, counts);

  const std::size_t refused = detail::first_refused_edge(runtime_policy_, edges);
  std::vector<std::size_t> room(names.size(), 0);
  edge_store_.reserve(detail::count_replayed_pairs(edges, refused, names.size(), [&](std::uint64_t u, std::uint64_t v) {
    ++room[u];
    if (u != v) ++room[v];
  }));
  for (std::size_t i = 0; i < names.size(); ++i) adjacency_[i].reserve(room[i]);
  std::vector<detail::PlacedKeyedEdge> placed;
  placed.reserve(refused);
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < refused; ++i) {
    if (i + kAhead < refused) {
      const auto& a = edges[i + kAhead];
      edge_store_.prefetch(edge_store_.hash_of(SlotPair{std::min(a.u, a.v), std::max(a.u, a.v)}));
    }
    auto& e = edges[i];
    const double x = e.u == e.v ? 0.22 : 0.08;
    const auto [k, keys_after] = place_admitted_edge(revision_, Endpoints{e.u, e.v, false, false}, e.key, std::move(e.attrs));
    placed.push_back(detail::PlacedKeyedEdge{x, k, keys_after});
  }
  detail::record_replayed_edges(runtime_policy_, placed, kCreatedSignals);
  if (refused == edges.size()) return std::nullopt;
  // The gate's own refusal, with its record.
  const auto& e = edges[refused];
  if (admit_edge(e.attrs, e.u == e.v)) qvx::internal_failure("the gate refuses what it was seen to refuse");
  return Refusal{"add_edge", "incompatible edge metadata"};
}

}  // namespace qvx_classes
