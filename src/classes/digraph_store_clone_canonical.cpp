// The DiGraph store's full copy: its predecessor rows put in slot order, as a copy built arc by arc
// lists them. They are the copied successor rows turned around (those lie in a few chunks), not the
// source's predecessor rows sorted: those lie in blocks of their own all over the heap. Only the
// sizes of the source's rows are read (their headers lie in one array), so nothing is counted.

#include "classes/detail/row_copies.hpp"
#include "classes/digraph_store.hpp"

namespace qvx_classes {

DiGraph DiGraph::clone_canonical() const {
  DiGraph g = clone_without_pred_rows();
  // Slot order is node order with holes too (their rows are empty), and the compaction keeps it.
  g.pred_.rows_mut() = detail::predecessor_rows_turned_by_sizes(g.succ_.rows(), pred_.rows());
  g.compact_if_holes();
  return g;
}

}  // namespace qvx_classes
