#pragma once
// The read interface through which the GML writer reads a Graph or DiGraph store: live names in slot
// order, a node's attributes by name, edges in canonical order and edges in store order (for the
// DiGraph store both are its source-major order). The stores implement it.

#include <string_view>
#include <vector>

#include "classes/node_table.hpp"
#include "runtime/attr_map.hpp"

namespace qvx_classes {

struct EdgeTriple {
  std::string_view u;
  std::string_view v;
  const qvx::runtime::AttrMap* attrs;
};

class SimpleGraphSource {
 public:
  virtual ~SimpleGraphSource() = default;
  virtual std::vector<std::string_view> nodes() const = 0;
  virtual const qvx::runtime::AttrMap* node_attrs(std::string_view name) const = 0;
  virtual std::vector<EdgeTriple> edges_ordered() const = 0;
  virtual std::vector<EdgeTriple> edges_in_store_order() const = 0;
};

// `node_attrs` of both stores: the slot's entry of the node attribute column, null when absent.
const qvx::runtime::AttrMap* node_attrs_in_column(const NodeTable& nodes,
                                                  const std::vector<qvx::runtime::AttrMap>& column,
                                                  std::string_view name);

}  // namespace qvx_classes
