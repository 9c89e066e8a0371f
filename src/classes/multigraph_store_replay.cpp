// The MultiGraph store rebuilt by index: nodes, then keyed edges between them, placed as the single
// adds place them and recorded as they record, without a name lookup per edge.

#include "classes/detail/keyed_replay.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

std::optional<Refusal> MultiGraph::replay_inserts(const std::vector<std::string_view>& names,
                                                  std::vector<AttrMap>&& node_maps,
                                                  std::vector<detail::ReplayedKeyedEdge>&& edges) {
  ready_rows();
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

  // The nodes are in, without holes or edges: the edges go in as an edge replay places them, the
  // nodes' records ahead of theirs.
  return replay_edges_after_nodes(std::move(edges), false, &counts);
}

}  // namespace qvx_classes
