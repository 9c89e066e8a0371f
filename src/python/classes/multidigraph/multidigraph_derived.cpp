// Graphs derived from a MultiDiGraph beside its copies: `reverse`, `to_undirected`, the deep copies
// the Python layer calls (`_native_to_directed_deepcopy`, `_native_to_undirected_deepcopy`) and the
// absorbs of a DiGraph or a Graph. Results are always of the base classes.

#include <memory>
#include <string_view>
#include <utility>

#include "python/classes/common/multi_absorbs.hpp"
#include "python/classes/common/multi_copies.hpp"
#include "python/classes/common/multi_derived_methods.hpp"
#include "python/classes/common/multi_dirty.hpp"
#include "python/classes/common/multi_native_copies.hpp"
#include "python/classes/common/multi_subgraph.hpp"
#include "python/classes/common/multi_undirected.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/classes/multidigraph/multidigraph_methods.hpp"
#include "python/classes/multidigraph/multidigraph_object.hpp"
#include "python/classes/multigraph/multigraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/args.hpp"
#include "python/py/borrow.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python {

namespace {

using S = PyMultiDiGraph;
using M = PyMultiGraph;

PyTypeObject* multigraph_type() { return py::type_object(BindingClass<M>::id); }

template <class Build>
PyObject* build_multigraph(PyObject* self, Build&& build) {
  auto state = with_shared_as<S>(self, std::forward<Build>(build));
  return new_binding_object(multigraph_type(), std::move(state)).release();
}

// A bool argument: anything else is refused naming it.
bool bool_arg(py::Bound<1>& a, const char* name) {
  if (!a.has(0)) return false;
  if (!PyBool_Check(a[0])) py::argument_error(name, py::cannot_convert(a[0], "PyBool"));
  return a[0] == Py_True;
}

// A copy of one source dict for the reversed graph: a deep copy with a memo of its own, or a new
// dict with the same values.
py::Ref reversed_dict(PyObject* deepcopy, PyObject* d) {
  if (deepcopy == nullptr) return plain_dict_copy(d);
  py::Ref memo = py::checked(PyDict_New());
  return deepcopy_attr_dict_exact(deepcopy, items_only(d).get(), memo.get());
}

// `reverse`: the store turned around (its policy and records copied), every node shown as in the
// source, each side's row display objects on the other side, and every live dict copied for the
// reversed edge. Edits the source's store lags behind are written into the reversed store, so the
// result starts clean.
std::unique_ptr<S> reversed_state(S& s, PyObject* deepcopy) {
  py::GcPause pause;
  PreparedKeyedFlush pending = prepare_keyed_flush(s);
  auto out = std::make_unique<S>(qvx::runtime::RuntimePolicy(s.inner.mode()));
  out->inner = s.inner.reverse();
  for (std::string_view n : s.inner.nodes_ordered()) out->node_key_map.emplace(std::string(n), s.py_node_key(n));
  out->succ_py_keys = s.pred_py_keys;
  out->pred_py_keys = s.succ_py_keys;
  out->keys.has_remapped_int_key = s.keys.has_remapped_int_key;
  out->graph_attrs = reversed_dict(deepcopy, s.graph_attrs.get());
  const auto& table = s.inner.node_table();
  for (const auto& [slot, d] : s.node_dicts.held()) {
    const auto key = table.name_in_slot(slot);
    if (!key) continue;
    py::Ref c = reversed_dict(deepcopy, d.get());
    out->inner.replace_node_attrs(*key, py_dict_to_attr_map(c.get()));
    if (auto at = out->slot_of(*key)) out->node_dicts.put(*at, c.get());
  }
  for (std::size_t i = 0; i < pending.held.size(); ++i) {
    const auto& rec = pending.held[i].first;
    out->inner.replace_edge_attrs(s.keys.name_of(rec.b), s.keys.name_of(rec.a), rec.key, std::move(pending.maps[i]));
  }
  for (const auto& [rec, x] : s.keys.edge_py_keys)
    out->keys.record_edge_py_key(s.keys.name_of(rec.b), s.keys.name_of(rec.a), rec.key, x.get());
  for (const auto& [rec, d] : s.keys.edge_py_attrs) {
    const std::string_view a = s.keys.name_of(rec.a), b = s.keys.name_of(rec.b);
    py::Ref c = reversed_dict(deepcopy, d.get());
    if (deepcopy != nullptr) out->inner.replace_edge_attrs(b, a, rec.key, py_dict_to_attr_map(c.get()));
    out->keys.edge_py_attrs.insert_or_assign(out->keys.owned(out->keys.record(b, a, rec.key)),
                                             edge_attr_dict_from_dict(out->edge_attr_watch, c.get()));
  }
  return out;
}

// An absorb of a graph of class Src into `self`: the staging runs under a shared borrow of the
// source; only a whole staging replaces the contents of `self`.
template <class Src, class Stage>
PyObject* absorb_from(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      const py::Signature& sig, Stage&& stage) {
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    bool done = false;
    with_exclusive_as<S>(self, [&](S& s) {
      if (!is_binding<Src>(a[0])) py::argument_error("source", py::cannot_convert(a[0], BindingClass<Src>::name));
      auto* source = reinterpret_cast<BindingObject<Src>*>(a[0]);
      std::unique_ptr<S> built;
      {
        py::SharedBorrow b(source->borrow);
        built = stage(*source->state);
      }
      if (!built) return;
      multi_copies::reset_keyed_for_state(s, qvx::runtime::RuntimePolicy(built->inner.mode()));
      s.adopt_contents(*built);
      done = true;
    });
    return py::checked(PyBool_FromLong(done ? 1 : 0)).release();
  });
}

}  // namespace

namespace multidigraph_methods {

PyObject* reverse(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiDiGraph.reverse", {{"deep"}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const bool deep = bool_arg(a, "deep");
    return multi_derived_methods::build_own<S>(self, [&](S& s) {
      py::Ref deepcopy = deep ? copy_deepcopy() : py::Ref();
      return reversed_state(s, deepcopy.get());
    });
  });
}

PyObject* to_undirected(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return build_multigraph(self, [](S& s) {
      // The copy's ledger takes two records next (the node batch's and the edge batch's): its ring
      // is sized for them at once rather than grown by moving every record the source holds.
      return multi_undirected::joined_state(s, s.inner.runtime_policy().clone_with_room(2), {});
    });
  });
}

PyObject* native_to_directed_deepcopy(PyObject* self, PyObject*) {
  return py::guarded_object([&] {
    return multi_derived_methods::build_own<S>(self, [](S& s) { return multi_derived_methods::deep_verbatim(s, nullptr); });
  });
}

PyObject* native_to_undirected_deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiDiGraph._native_to_undirected_deepcopy", {{"reciprocal"}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    const bool reciprocal = bool_arg(a, "reciprocal");
    return build_multigraph(self, [&](S& s) {
      py::Ref deepcopy = copy_deepcopy();
      return multi_undirected::joined_state(s, qvx::runtime::RuntimePolicy(s.inner.mode()),
                                            {deepcopy.get(), reciprocal});
    });
  });
}

PyObject* absorb_digraph_keyed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiDiGraph._qvx_absorb_digraph_keyed", {{"source", true}});
  return absorb_from<PyDiGraph>(self, args, nargs, kwnames, sig,
                                [](PyDiGraph& src) { return multi_absorbs::keyed_from_digraph(src); });
}

PyObject* absorb_graph_bidirected(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig("MultiDiGraph._qvx_absorb_graph_bidirected", {{"source", true}});
  return absorb_from<PyGraph>(self, args, nargs, kwnames, sig, multi_absorbs::bidirected_from_graph);
}

}  // namespace multidigraph_methods

}  // namespace qvx::python
