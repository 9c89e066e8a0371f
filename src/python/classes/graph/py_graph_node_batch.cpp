// Commits of node batches and the empty state new graphs of a given mode start from.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/classes/graph/py_graph.hpp"

namespace qvx::python {

std::unique_ptr<PyGraph> PyGraph::new_state_for_mode(qvx::runtime::CompatibilityMode mode) {
  return std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(mode));
}

void PyGraph::commit_node_batch(std::vector<NodeBatchItem>&& items, std::uint64_t count) {
  node_key_map.reserve(node_key_map.size() + items.size());
  for (const NodeBatchItem& it : items)
    if (it.shown != nullptr) node_key_map.try_emplace(it.key, py::Ref::borrow(it.shown));
  std::vector<std::pair<std::string, qvx::runtime::AttrMap>> nodes;
  nodes.reserve(items.size());
  for (NodeBatchItem& it : items) nodes.emplace_back(std::move(it.key), std::move(it.attrs));
  // The store first: the node-key mirror never names a node the store does not hold. The batch
  // compacts the slots first, so the nodes it adds are the last ones in node order.
  const std::uint64_t before = inner.node_count();
  inner.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  if (has_node_key_mirror()) {
    const auto& table = inner.node_table();
    for (std::uint64_t i = before; i < inner.node_count(); ++i)
      if (auto name = table.name_at(i)) mirror_node_key(*name);
  }
  if (count > 0) {
    nodes_seq += count - 1;
    note_node_mutation();
  }
}

}  // namespace qvx::python
