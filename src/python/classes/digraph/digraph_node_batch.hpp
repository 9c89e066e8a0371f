#pragma once
// The node part of a copy of a `DiGraph` built store-to-store into a new state of any class.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/classes/digraph/py_digraph.hpp"
#include "python/convert/attr_values.hpp"

namespace qvx::python {

// `names` (the nodes of `s` in node order) into `out`'s empty store as one unrecorded batch: the map
// of `copy(live dict)` where the node has a live dict (that copy becoming its live dict in `out`),
// else its stored map as it is.
template <class Out, class Copy>
void copy_node_batch(PyDiGraph& s, const std::vector<std::string_view>& names, Out& out, Copy&& copy) {
  std::vector<std::pair<std::string, qvx::runtime::AttrMap>> nodes;
  std::vector<std::pair<std::string_view, py::Ref>> dicts;
  nodes.reserve(names.size());
  for (std::string_view key : names) {
    if (py::Ref live = s.by_key(s.node_dicts, key)) {
      py::Ref d = copy(live.get());
      nodes.emplace_back(std::string(key), py_dict_to_attr_map(d.get()));
      dicts.emplace_back(key, std::move(d));
    } else {
      const qvx::runtime::AttrMap* stored = s.inner.node_attrs(key);
      nodes.emplace_back(std::string(key), stored ? *stored : qvx::runtime::AttrMap{});
    }
  }
  out.inner.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  for (auto& [key, d] : dicts)
    if (auto slot = out.slot_of(key)) out.node_dicts.put(*slot, d.get());
}

}  // namespace qvx::python
