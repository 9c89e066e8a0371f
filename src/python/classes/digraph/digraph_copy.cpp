// Copies of a `DiGraph`: the full copy (`copy`, `__deepcopy__`), the verbatim copy (`__copy__`), the
// reversal and the induced subgraph. New objects are always of the class `DiGraph` itself; values
// inside attribute dicts are shared unless a deep reversal copies them.

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/common/binding_copies.hpp"
#include "python/classes/common/edge_subgraph.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/digraph/digraph_copy.hpp"
#include "python/classes/digraph/digraph_methods.hpp"
#include "python/classes/digraph/digraph_node_batch.hpp"
#include "python/classes/digraph/digraph_object.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/iterate.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

std::unique_ptr<PyDiGraph> digraph_copy_state(PyDiGraph& s) {
  auto out = copies::copy_common_state(s);
  // Successor rows keep what they showed; predecessor rows, rebuilt, show the display objects.
  out->succ_py_keys = s.succ_py_keys;
  return out;
}

std::unique_ptr<PyDiGraph> digraph_clone_structure_verbatim(const PyDiGraph& s) {
  auto out = copies::clone_common_structure(s);
  out->succ_py_keys = s.succ_py_keys;
  out->pred_py_keys = s.pred_py_keys;
  return out;
}

std::unique_ptr<PyDiGraph> digraph_clone_state_verbatim(PyDiGraph& s) {
  auto out = digraph_clone_structure_verbatim(s);
  copies::clone_common_dicts(s, *out);
  return out;
}

void keep_succ_overrides(const PyDiGraph& s, PyDiGraph& out) {
  for (const auto& [cell, obj] : s.succ_py_keys)
    if (out.inner.has_edge(cell.first, cell.second)) out.succ_py_keys.emplace(cell, obj);
}

void reset_for_state(PyDiGraph& s, qvx::runtime::RuntimePolicy policy) {
  // Nothing stamped over the old store may serve the new one.
  s.dict_of_dicts_cache.reset();
  copies::reset_common_caches(s);
  s.replace_contents(std::move(policy));
}

namespace {

// The copy of an attribute dict a reversal keeps: the same items, or with `deepcopy` deep copies.
py::Ref reversal_dict_copy(PyObject* d, PyObject* deepcopy) {
  if (deepcopy == nullptr) return plain_dict_copy(d);
  py::Ref memo = py::checked(PyDict_New());
  return deepcopy_attr_dict_exact(deepcopy, d, memo.get());
}

// Whether the reversed store alone shows the source's attributes: no node dict handed out (an
// emptied one may hide stored attributes), no edge dict holding writes the store lacks, and, where
// edge dicts are out, only stored values that read back as the same numbers and truth values (a
// value the store keeps only as a stand-in, like a list's text, lives in its dict alone).
bool store_shows_attributes(PyDiGraph& s) {
  if (!s.node_dicts.empty() || s.dirty_state() != PyDiGraph::DirtyState::Clean) return false;
  if (s.edge_dicts.empty()) return true;
  const auto& store = s.inner.edge_store();
  for (std::size_t pos = 0; pos < store.size(); ++pos)
    for (const auto& entry : store.at_position(pos).second) {
      const CgseValue& v = entry.value();
      if (!v.is_bool() && !v.is_int() && !v.is_float()) return false;
    }
  return true;
}

std::unique_ptr<PyDiGraph> reverse_state(PyDiGraph& s, bool deep) {
  py::Ref deepcopy = deep ? copy_deepcopy() : py::Ref{};
  auto out = std::make_unique<PyDiGraph>(qvx::runtime::RuntimePolicy(s.inner.mode()));
  out->graph_attrs = reversal_dict_copy(s.graph_attrs.get(), deepcopy.get());
  const std::vector<std::string_view> names = s.inner.nodes();
  out->node_key_map.reserve(names.size());
  for (std::string_view key : names) out->node_key_map.emplace(key, s.py_node_key(key));
  out->pred_py_keys = s.succ_py_keys;
  s.drain_edge_attr_watch();
  if (store_shows_attributes(s)) {
    out->inner = s.inner.reverse();
    return out;
  }
  // Rebuilt from the live dicts where there are any, the stored maps elsewhere.
  out->inner = qvx_classes::DiGraph::with_policy(s.inner.runtime_policy().clone());
  copy_node_batch(s, names, *out, [&](PyObject* d) { return reversal_dict_copy(d, deepcopy.get()); });
  std::vector<std::tuple<std::string, std::string, qvx::runtime::AttrMap>> edges;
  std::vector<std::pair<KeyPair, py::Ref>> edge_dicts;
  for (const auto& e : s.inner.dense_edges_with_positions()) {
    auto [u, v] = s.inner.edge_names_at(e.pos);
    if (PyObject* live = s.edge_dicts.at(e.pos)) {
      py::Ref src = deep ? reversal_dict_copy(live, deepcopy.get()) : py::Ref::borrow(live);
      py::Ref nd = new_edge_attr_dict(out->edge_attr_watch);
      if (PyDict_Update(nd.get(), src.get()) < 0) py::throw_already_set();
      edges.emplace_back(std::string(v), std::string(u), py_dict_to_attr_map(nd.get()));
      edge_dicts.emplace_back(KeyPair(v, u), std::move(nd));
    } else {
      edges.emplace_back(std::string(v), std::string(u), s.inner.edge_store().at_position(e.pos).second);
    }
  }
  out->inner.extend_attr_edges_unrecorded(std::move(edges));
  for (auto& [pair, d] : edge_dicts)
    if (auto pos = out->inner.edge_position(pair.first, pair.second)) out->edge_dicts.put(*pos, d.get());
  return out;
}

// The kept nodes in the source's node order and the edges between them in its Out traversal, with
// the records of adding each as add_node and add_edge would; attributes from the live dicts where
// there are any (the new graph gets dicts of its own with the same items), else the stored maps.
std::unique_ptr<PyDiGraph> induced_state(PyDiGraph& s, PyObject* nodes) {
  return copies::induced_state(s, copies::kept_in_node_order(s, nodes), [](PyDiGraph& src, PyDiGraph& out) {
    out.inner.record_replayed_inserts();
    keep_succ_overrides(src, out);
  });
}

py::Ref wrap(std::unique_ptr<PyDiGraph> state) { return new_digraph_object(digraph_type(), std::move(state)); }

}  // namespace

namespace digraph_methods {

QVX_DIGRAPH_NOARGS(copy) {
  return py::guarded_object(
      [&] { return copies::synced_copy<PyDiGraph>(self, digraph_type(), &digraph_copy_state, /*by_address=*/true).release(); });
}

QVX_DIGRAPH_NOARGS(shallow_copy) {
  return py::guarded_object([&] {
    return wrap(with_shared_as<PyDiGraph>(self, [](PyDiGraph& s) { return digraph_clone_state_verbatim(s); }))
        .release();
  });
}

QVX_DIGRAPH_FASTCALL(deepcopy) {
  static const py::Signature sig("DiGraph.__deepcopy__", {{"_memo"}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    // copy() keeping the predecessor rows' overrides too.
    return copies::synced_copy<PyDiGraph>(self, digraph_type(), [](PyDiGraph& s) {
             auto out = digraph_copy_state(s);
             out->pred_py_keys = s.pred_py_keys;
             return out;
           }, /*by_address=*/true)
        .release();
  });
}

QVX_DIGRAPH_FASTCALL(reverse) {
  static const py::Signature sig("DiGraph.reverse", {{"deep"}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    bool deep = false;
    if (a.has(0)) {
      int t = PyObject_IsTrue(a[0]);
      if (t < 0) py::throw_already_set();
      deep = t == 1;
    }
    return wrap(with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) { return reverse_state(s, deep); })).release();
  });
}

QVX_DIGRAPH_FASTCALL(subgraph) {
  static const py::Signature sig("DiGraph.subgraph", {{"nodes", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    auto state = with_shared_as<PyDiGraph>(self, [&](PyDiGraph& s) { return induced_state(s, a[0]); });
    return wrap(std::move(state)).release();
  });
}

}  // namespace digraph_methods

}  // namespace qvx::python
