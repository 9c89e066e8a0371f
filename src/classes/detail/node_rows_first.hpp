#pragma once
// A directed store's new node: its map and both rows go in first and the name last (`insert_name`
// returns the slot), so a node the table holds always has them; memory running out on the way takes
// back what went in.

#include <cstdint>
#include <utility>
#include <vector>

namespace qvx_classes::detail {

template <class Map, class Row, class InsertName>
std::uint64_t push_node_rows_then_name(std::vector<Map>& maps, Map&& attrs, std::vector<Row>& succ,
                                       std::vector<Row>& pred, InsertName&& insert_name) {
  const std::size_t at_succ = succ.size(), at_pred = pred.size();
  maps.push_back(std::move(attrs));
  try {
    succ.emplace_back();
    pred.emplace_back();
    return insert_name();
  } catch (...) {
    maps.pop_back();
    if (succ.size() > at_succ) succ.pop_back();
    if (pred.size() > at_pred) pred.pop_back();
    throw;
  }
}

}  // namespace qvx_classes::detail
