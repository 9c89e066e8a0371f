// The DiGraph store's full copy: its predecessor rows put in slot order, as a copy built arc by arc
// lists them.

#include "classes/detail/row_copies.hpp"
#include "classes/digraph_store.hpp"

namespace qvx_classes {

DiGraph DiGraph::clone_canonical() const {
  DiGraph g = clone_without_pred_rows();
  // Slot order is node order with holes too (their rows are empty), and the compaction keeps it.
  g.pred_.rows_mut() = detail::predecessor_rows_in_slot_order(succ_.rows(), pred_.rows());
  g.compact_if_holes();
  return g;
}

}  // namespace qvx_classes
