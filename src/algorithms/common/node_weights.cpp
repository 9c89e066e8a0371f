/*
 * Fills one weight per live node by walking the slots in ascending order and counting the live
 * ones to get dense indices.
 */
#include "algorithms/common/node_weights.hpp"

#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"

namespace qvx::algo {

NodeWeights read_node_weights(const qvx_classes::Graph& g, std::optional<std::string_view> name) {
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  NodeWeights out;
  out.values.assign(n, 1.0);
  if (!name) return out;
  const auto& maps = g.node_attr_maps();
  std::uint64_t i = 0;
  for (std::uint64_t slot = 0; slot < nodes.slot_count(); ++slot) {
    if (!nodes.is_live(slot)) continue;
    const qvx::runtime::CgseValue* v = maps[slot].get(*name);
    // Counted before the null test, so a node without the attribute still takes its index and
    // keeps 1.0; hence i - 1 below.
    ++i;
    if (v == nullptr) continue;
    const std::optional<double> x = qvx::runtime::number_of_value(*v);
    if (!x) {
      out.unusable = i - 1;
      return out;
    }
    out.values[i - 1] = *x;
  }
  return out;
}

}  // namespace qvx::algo
