// Keyed edges added by slot to a store that holds their nodes, placed as the single adds place them
// and recorded as they record, without a name lookup per edge.

#include <algorithm>

#include "classes/detail/keyed_replay.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

constexpr std::string_view kCreatedSignals[2] = {"left_autocreated", "right_autocreated"};

}  // namespace

std::optional<Refusal> MultiGraph::replay_edges(std::vector<detail::ReplayedKeyedEdge>&& edges) {
  if (key_total_ != 0 || nodes_.live_count() != nodes_.slot_count())
    qvx::internal_failure("an edge replay starts on a store without edges or holes");
  const std::size_t n = nodes_.slot_count();
  const std::size_t refused = detail::first_refused_edge(runtime_policy_, edges);
  std::vector<std::size_t> room(n, 0);
  edge_store_.reserve(detail::count_replayed_pairs(edges, refused, n, [&](std::uint64_t u, std::uint64_t v) {
    ++room[u];
    if (u != v) ++room[v];
  }));
  for (std::size_t i = 0; i < n; ++i) adjacency_[i].reserve(room[i]);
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
  const auto& e = edges[refused];
  if (admit_edge(e.attrs, e.u == e.v)) qvx::internal_failure("the gate refuses what it was seen to refuse");
  return Refusal{"add_edge", "incompatible edge metadata"};
}

}  // namespace qvx_classes
