// The arcs of a DiGraph placed in a MultiDiGraph store under key 0 each, as the indexed batch places
// them, written in one go: with every pair new, the edge store is the arcs in their order and each
// row lists its arcs in that order too, so nothing is searched and each row is sized once.

#include <vector>

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/grouped_row_adds.hpp"
#include "classes/detail/keyed_replay.hpp"
#include "classes/multidigraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

std::uint64_t MultiDiGraph::place_simple_arcs(const std::vector<detail::SimplePair>& arcs, std::vector<AttrMap>&& attrs) {
  turn_pred_rows();
  if (!edge_store_.empty() || nodes_.has_holes())
    qvx::internal_failure("an arc placement starts on a store without edges or holes");
  if (attrs.size() != arcs.size()) qvx::internal_failure("one map per placed arc");
  if (arcs.empty()) return 0;
  detail::BatchRecordRoom room(runtime_policy_, 1);
  const std::size_t n = nodes_.slot_count();
  for (const auto& a : arcs)
    if (a.u >= n || a.v >= n) qvx::internal_failure("index out of bounds");
  edge_store_.reserve_entries(arcs.size());
  edge_store_.append_new_run(arcs.size(), [&](std::size_t i) { return SlotPair{arcs[i].u, arcs[i].v}; });
  for (std::size_t i = 0; i < arcs.size(); ++i) edge_store_.value_at_position(i) = KeyedCell(0, std::move(attrs[i]));
  const auto add = [](KeyedRow& row, std::uint64_t neighbor, std::uint64_t key, bool) { row.append_absent(neighbor, key); };
  detail::add_row_entries_sized(
      succ_, arcs.size(), [&](std::size_t i, auto&& entry) { entry(arcs[i].u, arcs[i].v, 0, true); }, add);
  detail::add_row_entries_sized(
      pred_, arcs.size(), [&](std::size_t i, auto&& entry) { entry(arcs[i].v, arcs[i].u, 0, true); }, add);
  finish_placed_arcs(arcs.size(), room);
  return arcs.size();
}

void MultiDiGraph::finish_placed_arcs(std::uint64_t count, detail::BatchRecordRoom& room) {
  edge_count_ += count;
  advance(count);
  EvidenceTerms ev;
  ev.push_back(detail::term("batch_edge_count", room.count_text(count), -1.0));
  record_batch("extend_keyed_edges_with_attrs_unrecorded", std::move(ev));
}

}  // namespace qvx_classes
