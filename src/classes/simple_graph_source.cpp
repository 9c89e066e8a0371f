/*
 * Looks up a node's attributes by turning its name into a slot and returning a pointer into the
 * caller's column, valid while that column keeps its storage.
 */
#include "classes/simple_graph_source.hpp"

#include "runtime/error.hpp"

namespace qvx_classes {

const qvx::runtime::AttrMap* node_attrs_in_column(const NodeTable& nodes,
                                                  const std::vector<qvx::runtime::AttrMap>& column,
                                                  std::string_view name) {
  auto slot = nodes.slot_of(name);
  if (!slot) return nullptr;
  if (*slot >= column.size()) qvx::internal_failure("index out of bounds");
  return &column[*slot];
}

}  // namespace qvx_classes
