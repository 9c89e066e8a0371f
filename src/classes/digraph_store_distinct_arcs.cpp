// DiGraph::extend_nodes_unrecorded of an integer run: the directed generators' nodes, appended as
// the table's own decimal run where it is one, so that no name text is made or hashed.

#include <string>
#include <vector>

#include "classes/detail/batch_record_room.hpp"
#include "classes/detail/reserve_more.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

void DiGraph::extend_nodes_unrecorded(std::uint64_t count) {
  detail::BatchRecordRoom room(runtime_policy_, 1);
  turn_pred_rows();
  compact_if_holes();
  const std::uint64_t start = nodes_.slot_count();
  if (nodes_.all_identity() && count <= kMaxStoredSlot + std::uint64_t{1}) {
    if (count <= start) return;
    // All room first, so that nothing below allocates and the columns grow together.
    reserve_nodes(static_cast<std::size_t>(count - start), true);
    node_attr_maps_.resize(count);
    succ_.rows_mut().resize(count);
    pred_.rows_mut().resize(count);
    if (!nodes_.append_decimal_run(count)) qvx::internal_failure("an identity table takes a decimal run");
    advance(count - start);
    record_batch("extend_nodes_unrecorded", "batch_node_count", count - start, room);
    return;
  }
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) names.push_back(std::to_string(i));
  extend_nodes_unrecorded(std::move(names));
}

}  // namespace qvx_classes
