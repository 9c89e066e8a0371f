#pragma once
// Graphs made of some of another's nodes and edges, for every class with at most one edge per pair
// of nodes: what `subgraph` and `edge_subgraph` share, and `edge_subgraph` itself. The new graph is
// independent of its source: a store carrying a copy of the source's policy and ledger, its own
// live dicts, the source's display objects. Attributes come from the source's live dicts where it
// has them and from its store otherwise, so nothing held only natively is lost.

#include <Python.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/iterate.hpp"
#include "python/py/types.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

namespace subgraph_detail {

using KeySet = std::unordered_set<std::string>;

}  // namespace subgraph_detail

using py::for_each_item;

// A new, empty state of the source's class with a copy of its policy and a plain copy of its graph
// attribute dict.
template <class S>
std::unique_ptr<S> empty_like(S& s) {
  auto out = std::make_unique<S>(s.inner.runtime_policy().clone());
  out->graph_attrs = plain_dict_copy(s.graph_attrs.get());
  return out;
}

// The map of a source's live edge dict, and a dict of the new graph's own with its items.
template <class S>
std::pair<qvx::runtime::AttrMap, py::Ref> converted_edge_dict(S& out, PyObject* live) {
  auto [map, mirror] = py_dict_to_attr_map_with_mirror(live);
  py::Ref nd = new_edge_attr_dict(out.edge_attr_watch);
  if (PyDict_Update(nd.get(), mirror.get()) < 0) py::throw_already_set();
  return {std::move(map), std::move(nd)};
}

// The kept nodes in the source's node order (not hash order, so results are reproducible), each
// with its display object and its attributes.
template <class S>
void add_kept_nodes(S& s, S& out, const subgraph_detail::KeySet& kept) {
  for (std::string_view key : s.inner.nodes()) {
    std::string k(key);
    if (kept.count(k) == 0) continue;
    out.node_key_map.emplace(k, s.py_node_key(key));
    if (py::Ref live = s.by_key(s.node_dicts, k)) {
      auto [map, mirror] = py_dict_to_attr_map_with_mirror(live.get());
      out.inner.add_node(key, std::move(map));
      if (auto slot = out.slot_of(key)) out.node_dicts.put(*slot, mirror.get());
    } else {
      const qvx::runtime::AttrMap* stored = s.inner.node_attrs(key);
      out.inner.add_node(key, stored ? *stored : qvx::runtime::AttrMap{});
    }
  }
}

// One edge into the new store: from the live dict when the source has one, else from the stored
// attributes. A refusal by the store raises, so the mirror never holds a dict for a missing edge.
template <class S>
void add_kept_edge(S& s, S& out, const std::string& u, const std::string& v) {
  auto pos = s.inner.edge_position(u, v);
  if (!pos) qvx::internal_failure("a kept edge is an edge of the source");
  if (PyObject* live = s.edge_dicts.at(*pos)) {
    auto [map, nd] = converted_edge_dict(out, live);
    out.inner.add_edge(u, v, std::move(map));
    auto at = out.inner.edge_position(u, v);
    if (!at) qvx::internal_failure("a kept edge is in the subgraph");
    out.edge_dicts.put(*at, nd.get());
    return;
  }
  out.inner.add_edge(u, v, s.inner.edge_store().at_position(*pos).second);
}

// The graph of the edges among `edges` (each a tuple whose items 0 and 1 are its endpoints) that
// are edges of the source, inserted in the order given (named again: inserted again), and of their
// endpoints in the source's node order. Items that name no edge are skipped; an unhashable
// endpoint raises the TypeError of a dict lookup. `edge_key(u, v)` gives
// the pair to insert for an edge given as (u, v); `carry_overrides(out)` brings the source's row
// display overrides over to the new graph.
template <class S, class EdgeKey, class Overrides>
std::unique_ptr<S> edge_subgraph_state(S& s, PyObject* edges, EdgeKey&& edge_key, Overrides&& carry_overrides) {
  std::vector<KeyPair> kept_edges;
  subgraph_detail::KeySet kept;
  for_each_item(edges, [&](PyObject* e) {
    if (!PyTuple_Check(e)) qvx::type_error("each edge must be a (u, v) tuple");
    py::Ref u = py::checked(PySequence_GetItem(e, 0));
    py::Ref v = py::checked(PySequence_GetItem(e, 1));
    ensure_hashable_unless_scalar(u.get());
    ensure_hashable_unless_scalar(v.get());
    std::string ku = node_key_to_string(u.get());
    std::string kv = node_key_to_string(v.get());
    if (!s.has_key(ku) || !s.has_key(kv) || !s.inner.has_edge(ku, kv)) return;
    kept.insert(ku);
    kept.insert(kv);
    kept_edges.push_back(edge_key(ku, kv));
  });
  auto out = empty_like(s);
  add_kept_nodes(s, *out, kept);
  for (const auto& [u, v] : kept_edges) add_kept_edge(s, *out, u, v);
  carry_overrides(*out);
  return out;
}

// The `edge_subgraph` method: a new object of the class itself (never the caller's subclass).
template <class S, class EdgeKey, class Overrides>
PyObject* edge_subgraph_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                               EdgeKey&& edge_key, Overrides&& carry_overrides) {
  static const py::Signature sig(qualified_name<S>("edge_subgraph"), {{"edges", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    auto state = with_shared_as<S>(self, [&](S& s) {
      return edge_subgraph_state(s, a[0], edge_key, [&](S& out) { carry_overrides(s, out); });
    });
    return new_binding_object(py::type_object(BindingClass<S>::id), std::move(state)).release();
  });
}

}  // namespace qvx::python
