#pragma once
// The rows of one side of a directed store that a search walks: the compressed snapshot when one is
// current for the store's revision (contiguous rows, about three times faster to walk), else the
// row table in place; building a snapshot for one search would cost more than it saves.

#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"

namespace qvx::algo::detail {

// Calls walk(rows) with the view of the successor rows (predecessor rows when `predecessors`);
// without a snapshot, `contiguous` asks for the row table's dense-order copy of that one side
// (IndexRows).
template <class Walk>
decltype(auto) with_directed_rows(const qvx_classes::DiGraph& g, bool predecessors, Walk&& walk,
                                  bool contiguous = false) {
  if (auto snap = g.csr_snapshot_if_built()) {
    return walk(predecessors ? CsrRows(snap->pred_offsets, snap->pred_targets)
                             : CsrRows(snap->succ_offsets, snap->succ_targets));
  }
  return walk(IndexRows(g.node_table(), predecessors ? g.pred_rows() : g.succ_rows(), contiguous));
}

}  // namespace qvx::algo::detail
