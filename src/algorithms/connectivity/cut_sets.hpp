#pragma once
// What the cut kernels share: node sets as byte flags by dense index with their distinct members in
// first-appearance order, the row views of both simple stores, and the weight readings of the cut
// sizes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/connectivity/cuts.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo::detail {

// The rows a boundary walks: adjacency rows, or successor rows of a directed store.
inline IndexRows out_rows(const qvx_classes::Graph& g) { return IndexRows(g.node_table(), g.row_table()); }
inline IndexRows out_rows(const qvx_classes::DiGraph& g) { return IndexRows(g.node_table(), g.succ_rows()); }

struct DenseNodeSet {
  std::vector<std::uint8_t> flags;   // one byte per dense index
  std::vector<std::uint64_t> list;   // distinct members, first appearance first
};

// Keys that name no node are skipped. Complexity: O(n + keys) with one lookup per key.
inline DenseNodeSet dense_node_set(const qvx_classes::NodeTable& nodes, CutKeys keys) {
  DenseNodeSet out;
  out.flags.assign(nodes.live_count(), 0);
  for (const std::string& k : keys) {
    const std::optional<std::uint64_t> i = nodes.index_of(k);
    if (!i || out.flags[*i] != 0) continue;
    out.flags[*i] = 1;
    out.list.push_back(*i);
  }
  return out;
}

// Every live node outside `s`, ascending (the flags alone without `with_list`).
inline DenseNodeSet complement_set(const DenseNodeSet& s, bool with_list) {
  DenseNodeSet out;
  out.flags.resize(s.flags.size());
  for (std::uint64_t i = 0; i < s.flags.size(); ++i) out.flags[i] = s.flags[i] != 0 ? 0 : 1;
  if (with_list)
    for (std::uint64_t i = 0; i < s.flags.size(); ++i)
      if (out.flags[i] != 0) out.list.push_back(i);
  return out;
}

// T as given, or every node outside S when absent.
inline DenseNodeSet other_side(const qvx_classes::NodeTable& nodes, const DenseNodeSet& s,
                               const std::vector<std::string>* t, bool with_list = true) {
  return t != nullptr ? dense_node_set(nodes, *t) : complement_set(s, with_list);
}

// The cut sizes' weight: the attribute's finite number (negatives kept), 1.0 when absent; none for a
// value that is no finite number.
inline std::optional<double> cut_weight(const qvx::runtime::AttrMap* attrs, std::string_view weight) {
  const qvx::runtime::WeightReading r = qvx::runtime::read_weight(attrs, weight);
  if (r.status == qvx::runtime::WeightStatus::Unusable) return std::nullopt;
  return r.value;
}

}  // namespace qvx::algo::detail
