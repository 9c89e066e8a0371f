#pragma once
// What the MultiDiGraph store's copies need of its predecessor rows.

#include <vector>

#include "classes/multidigraph_store.hpp"

namespace qvx_classes::detail {

// Whether every live node's predecessor row lists as many sources, with the same slot sum, as the
// successor rows name it (as the store keeps them), no dead slot is named and the slots fit in 32
// bits: then each predecessor row lists its sources once, and sorting it by slot gives the order
// the successor walk meets them in. Complexity: O(slots + row entries).
bool keyed_pred_rows_agree(const NodeTable& nodes, const std::vector<KeyedRow>& succ, const std::vector<KeyedRow>& pred);

}  // namespace qvx_classes::detail
