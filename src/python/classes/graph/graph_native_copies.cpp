// The copies the package layer asks for by name: the constructor's copy of a graph into an existing
// object, and the deep copies. They build on the full and verbatim copies of graph_copy.cpp; values
// are deep-copied only where a dict holds something other than plain scalars.

#include <memory>
#include <utility>

#include "python/classes/graph/graph_copy.hpp"
#include "python/classes/graph/graph_methods.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"

namespace qvx::python {

py::Ref copy_deepcopy() {
  py::Ref mod = py::checked(PyImport_ImportModule("copy"));
  return py::checked(PyObject_GetAttrString(mod.get(), "deepcopy"));
}

py::Ref items_only(PyObject* d) { return PyDict_CheckExact(d) ? py::Ref::borrow(d) : plain_dict_copy(d); }

namespace {

// The verbatim copy with every node and edge dict deep-copied under one memo. The stored maps stay
// as cloned: the copies equal the source's dicts, so the store is as far behind them as the
// source's is. A source whose store may lag gives a copy whose dicts all count as written.
std::unique_ptr<PyGraph> deep_state_verbatim(PyGraph& s, PyObject* deepcopy, PyObject* memo) {
  s.drain_edge_attr_watch();
  const bool stale = s.dirty_state() != PyGraph::DirtyState::Clean;
  auto out = clone_structure_verbatim(s);
  out->node_dicts.fill_from(s.node_dicts, [&](PyObject* d) { return deepcopy_attr_dict_exact(deepcopy, d, memo); });
  WatchCell& watch = out->edge_attr_watch;
  out->edge_dicts.fill_from(s.edge_dicts, [&](PyObject* d) {
    if (attr_dict_values_are_scalars(d, true)) return edge_attr_dict_from_dict(watch, d);
    py::Ref c = deepcopy_attr_dict_exact(deepcopy, items_only(d).get(), memo);
    return edge_attr_dict_from_dict(watch, c.get());
  });
  if (stale && !out->edge_dicts.empty()) out->mark_mirror_dirty();
  return out;
}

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

const py::Signature kAbsorbSig("Graph._qvx_absorb_copy", {{"other", true}});
QVX_GRAPH_FASTCALL(absorb_copy) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kAbsorbSig, args, nargs, kwnames, a);
    with_exclusive(self, [&](PyGraph& s) {
      if (!is_graph(a[0])) py::argument_error("other", py::cannot_convert(a[0], "Graph"));
      GraphObject* other = reinterpret_cast<GraphObject*>(a[0]);
      std::unique_ptr<PyGraph> built;
      {
        py::SharedBorrow b(other->borrow);
        built = copy_state(*other->state);
      }
      // The registration head stays (its switches only ever turn on), and the counters move on from
      // where they were, so no stamp taken before can match the new contents.
      reset_for_state(s, qvx::runtime::RuntimePolicy(built->inner.mode()));
      s.adopt_contents(*built);
    });
    Py_RETURN_NONE;
  });
}

const py::Signature kNativeDeepcopySig("Graph._native_deepcopy", {{"memo"}});
QVX_GRAPH_FASTCALL(native_deepcopy) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(kNativeDeepcopySig, args, nargs, kwnames, a);
    auto state = with_shared(self, [&](PyGraph& s) {
      py::Ref deepcopy = copy_deepcopy();
      py::Ref memo = a.has(0) ? py::Ref::borrow(a[0]) : py::checked(PyDict_New());
      return deep_state_verbatim(s, deepcopy.get(), memo.get());
    });
    return new_graph_object(graph_type(), std::move(state)).release();
  });
}

QVX_GRAPH_NOARGS(native_to_undirected_deepcopy) {
  return copy_method(self, graph_type(), [](PyGraph& s) { return deep_state_full(s, copy_deepcopy().get()); });
}

}  // namespace graph_methods

}  // namespace qvx::python
