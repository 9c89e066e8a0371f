// The DiGraph store's full copy: its predecessor rows put in slot order, as a copy built arc by arc
// lists them. They are the copied successor rows turned around (those lie in a few chunks), not the
// source's predecessor rows sorted: those lie in blocks of their own all over the heap. A copy
// without holes turns them when they are first needed; one with holes turns them before its
// compaction, the sizes read from the source's rows (their headers lie in one array).

#include "classes/detail/row_copies.hpp"
#include "classes/digraph_store.hpp"

namespace qvx_classes {

DiGraph DiGraph::clone_canonical() const {
  DiGraph g = clone_without_pred_rows();
  if (!nodes_.has_holes()) {
    // Slot order is node order, and the copy's successor rows are its own: they turn into these
    // rows whenever they are first needed.
    g.pred_turn_.set_pending(true);
    return g;
  }
  // Slot order is node order with holes too (their rows are empty), and the compaction keeps it.
  // The sizes are read while the source's rows are at hand: nothing is counted then.
  pred_turn_.read_settled([&](bool pending) {
    g.pred_.rows_mut() = pending ? detail::predecessor_rows_turned_from(g.succ_.rows(), g.succ_.size())
                                 : detail::predecessor_rows_turned_by_sizes(g.succ_.rows(), pred_.rows());
  });
  g.compact_if_holes();
  return g;
}

void DiGraph::turn_pred_rows() const {
  pred_turn_.settle([&] {
    // Made whole before pred_ is touched: running out of memory leaves the rows to be made.
    std::vector<Row> rows = detail::predecessor_rows_turned_from(succ_.rows(), succ_.size());
    pred_.rows_mut() = std::move(rows);
  });
}

}  // namespace qvx_classes
