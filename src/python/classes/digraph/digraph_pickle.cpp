// Pickling of `DiGraph` and its conversion to `Graph`. `__getstate__` writes the policy, nodes, edges,
// both row sides and the row display overrides; `__setstate__` replays nodes and edges into a graph
// built apart (pickle_frame.hpp), restores the row orders (skipping a side the replay already built
// in the listed order) and overrides, and only then takes it over, so a state that fails anywhere
// leaves the instance as it was.

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "python/classes/common/directed_pickle.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/pickle_frame.hpp"
#include "python/classes/common/pickle_reduce.hpp"
#include "python/classes/common/row_orders.hpp"
#include "python/classes/common/rows_as_stored.hpp"
#include "python/classes/digraph/digraph_copy.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/classes/digraph/digraph_pickle.hpp"
#include "python/classes/graph/graph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace {

using namespace pickle_frame;

py::Ref build_state(PyDiGraph& s, PyObject* shared_empty = nullptr) {
  py::GcPause pause;
  py::Ref d = begin_state(s, shared_empty);
  // One text object per node for both sides: the pickle writes each once.
  const std::vector<py::Ref> texts = node_key_texts(s.inner.node_table());
  set_item(d.get(), "succ_rows", state_rows_list(s.inner.node_table(), s.inner.succ_rows(), texts).get());
  set_item(d.get(), "pred_rows", state_rows_list(s.inner.node_table(), s.inner.pred_rows(), texts).get());
  write_directed_overrides(s, d.get());
  return d;
}

// One row side of a state: skipped where the replay built the rows in the listed order already
// (with `shortcuts`), else read into slots and applied.
void restore_row_side(PyDiGraph& t, PyObject* state, const char* what, int side, bool shortcuts) {
  py::Ref rows = lookup(state, what);
  if (!rows) return;
  const auto& built = side == 0 ? t.inner.succ_rows() : t.inner.pred_rows();
  if (shortcuts && rows_list_as_stored(t.inner.node_table(), rows.get(), built.rows(),
                                       [](qvx_classes::RowEntry slot) { return std::uint64_t{slot}; }))
    return;
  t.inner.apply_slot_row_orders(read_state_rows(rows.get(), what, t.inner.node_table()), side);
}

// Both row sides and both override lists; the rows take no counter step.
std::uint64_t restore_rows(PyDiGraph& t, PyObject* state, bool shortcuts) {
  restore_row_side(t, state, "succ_rows", 0, shortcuts);
  restore_row_side(t, state, "pred_rows", 1, shortcuts);
  restore_directed_overrides(t, state);
  return 0;
}

// The arc's attributes as a dict: its live dict, else a new one of its stored map.
py::Ref arc_attrs(PyDiGraph& s, std::size_t pos) {
  if (PyObject* live = s.edge_dicts.at(pos)) return py::Ref::borrow(live);
  return attr_map_to_py_dict(s.inner.edge_store().at_position(pos).second, &s.attr_key_names);
}

}  // namespace

std::unique_ptr<PyGraph> digraph_undirected_state_per_item(PyDiGraph& s) {
  auto out = std::make_unique<PyGraph>(s.inner.runtime_policy().clone());
  for (std::string_view key : s.inner.nodes()) {
    out->node_key_map.emplace(key, s.py_node_key(key));
    if (py::Ref live = s.by_key(s.node_dicts, key)) {
      py::Ref copy = py::checked(PyDict_Copy(live.get()));
      out->inner.add_node(key, py_dict_to_attr_map(copy.get()));
      if (auto slot = out->slot_of(key)) out->node_dicts.put(*slot, copy.get());
    } else {
      const qvx::runtime::AttrMap* stored = s.inner.node_attrs(key);
      out->inner.add_node(key, stored ? *stored : qvx::runtime::AttrMap{});
    }
  }
  // One dict per pair: made by the first arc, the reciprocal arc merged in by the dict's own update.
  std::unordered_map<KeyPair, py::Ref, KeyPairHash> dicts;
  std::vector<KeyPair> order;
  bool any = false;
  for (const auto& e : s.inner.dense_edges_with_positions()) {
    auto [u, v] = s.inner.edge_names_at(e.pos);
    KeyPair key = undirected_edge_key(u, v);
    out->inner.add_edge(u, v, qvx::runtime::AttrMap{});
    py::Ref attrs = arc_attrs(s, e.pos);
    any = any || PyDict_GET_SIZE(attrs.get()) > 0;
    auto it = dicts.find(key);
    if (it == dicts.end()) {
      py::Ref d = new_edge_attr_dict(out->edge_attr_watch);
      if (PyDict_Update(d.get(), attrs.get()) < 0) py::throw_already_set();
      order.push_back(key);
      dicts.emplace(std::move(key), std::move(d));
    } else {
      py::Ref r = py::checked(PyObject_CallMethod(it->second.get(), "update", "O", attrs.get()));
    }
  }
  for (const KeyPair& key : order)
    if (auto pos = out->inner.edge_position(key.first, key.second)) out->edge_dicts.put(*pos, dicts[key].get());
  // The store's edges carry no attributes: the dicts are pushed before any native read.
  if (any) out->mark_mirror_dirty();
  out->graph_attrs = py::checked(PyDict_Copy(s.graph_attrs.get()));
  return out;
}

void restore_digraph_state(PyDiGraph& s, PyObject* state, bool shortcuts) {
  pickle_frame::restore_state(
      s, state, [&](PyDiGraph& t, PyObject* st) { return restore_rows(t, st, shortcuts); },
      [](PyDiGraph& g, qvx::runtime::RuntimePolicy p) { reset_for_state(g, std::move(p)); });
}

namespace digraph_methods {

PyObject* reduce_ex(PyObject* self, PyObject* protocol) {
  return pickle_frame::reduce_ex(self, protocol, digraph_type(), [](PyObject* g, PyObject* shared_empty) {
    return with_shared_as<PyDiGraph>(g, [&](PyDiGraph& s) { return build_state(s, shared_empty); });
  });
}

QVX_DIGRAPH_NOARGS(getstate) {
  return py::guarded_object(
      [&] { return with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) { return build_state(s).release(); }); });
}

QVX_DIGRAPH_FASTCALL(setstate) {
  static const py::Signature sig("DiGraph.__setstate__", {{"state", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    if (!PyDict_Check(a[0])) py::argument_error("state", py::cannot_convert(a[0], "PyDict"));
    with_exclusive_as<PyDiGraph>(self, [&](PyDiGraph& s) { restore_digraph_state(s, a[0]); });
    Py_RETURN_NONE;
  });
}

QVX_DIGRAPH_NOARGS(to_undirected) {
  return py::guarded_object([&] {
    auto state = with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) { return digraph_undirected_state(s); });
    return new_graph_object(graph_type(), std::move(state)).release();
  });
}

}  // namespace digraph_methods

}  // namespace qvx::python
