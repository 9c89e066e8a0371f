// The copies the package layer asks for by name: the constructor's copy of a graph into an existing
// object, and the deep copies (the shared bodies of common/native_copies.hpp over Graph's own full
// and verbatim copies); values are deep-copied only where a dict holds something other than plain
// scalars.

#include <memory>
#include <utility>

#include "python/classes/common/native_copies.hpp"
#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"

namespace qvx::python {

namespace {

// The full copy with the graph dict and every node and edge dict deep-copied (no memo shared
// between them); each deep-copied dict is written into the store, which therefore starts in step.
std::unique_ptr<PyGraph> deep_state_full(PyGraph& s, PyObject* deepcopy) {
  auto out = copy_state(s);
  out->graph_attrs = deepcopy_attr_dict(deepcopy, s.graph_attrs.get());
  // The full copy's dicts hold the source's values; scalar-only ones are final as they are.
  for (const auto& [slot, d] : out->node_dicts.held()) {
    if (attr_dict_values_are_scalars(d.get(), false)) continue;
    py::Ref c = deepcopy_attr_dict(deepcopy, d.get());
    AttrMap map = py_dict_to_attr_map(c.get());
    auto name = out->inner.node_table().name_in_slot(slot);
    if (!name) qvx::internal_failure("a node dict of the copy names a node of the copy");
    out->inner.replace_node_attrs(*name, std::move(map));
    out->node_dicts.put(slot, c.get());
  }
  for (const auto& [pos, d] : out->edge_dicts.held()) {
    if (attr_dict_values_are_scalars(d.get(), false)) continue;
    py::Ref c = deepcopy_attr_dict(deepcopy, items_only(d.get()).get());
    AttrMap map = py_dict_to_attr_map(c.get());
    py::Ref nd = edge_attr_dict_from_dict(out->edge_attr_watch, c.get());
    out->inner.replace_edge_attrs_at(pos, std::move(map));
    out->edge_dicts.put(pos, nd.get());
  }
  return out;
}

}  // namespace

namespace graph_methods {

QVX_GRAPH_FASTCALL(absorb_copy) {
  return copies::absorb_copy<PyGraph>(self, args, nargs, kwnames, copy_state, reset_for_state);
}

QVX_GRAPH_FASTCALL(native_deepcopy) {
  return copies::native_deepcopy<PyGraph>(self, args, nargs, kwnames, clone_structure_verbatim);
}

QVX_GRAPH_NOARGS(native_to_undirected_deepcopy) {
  return copy_method(self, graph_type(), [](PyGraph& s) { return deep_state_full(s, copy_deepcopy().get()); });
}

}  // namespace graph_methods

}  // namespace qvx::python
