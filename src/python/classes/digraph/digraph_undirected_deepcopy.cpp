// The undirected deep copy of a `DiGraph`: a new `Graph` built store-to-store under a policy of its
// own, nodes and arcs in one unrecorded batch each, dicts deep-copied only where the source has
// live ones and made only where opposite arcs must be merged into one; every other edge keeps its
// attributes in the store alone, to be turned into a dict on first use.

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/digraph/digraph_copy.hpp"
#include "python/classes/digraph/digraph_node_batch.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python {

namespace {

using qvx::runtime::AttrMap;

bool any_stored_edge_attrs(const PyDiGraph& s) {
  const auto& store = s.inner.edge_store();
  for (std::size_t pos = 0; pos < store.size(); ++pos)
    if (!store.at_position(pos).second.empty()) return true;
  return false;
}

}  // namespace

std::unique_ptr<PyGraph> undirected_deepcopy_state(PyDiGraph& s, PyObject* deepcopy, bool reciprocal) {
  // The live dicts are read as they stand: writes the watch still holds are in them already, and
  // the store's maps are read only for arcs without one, whose maps are theirs alone.
  s.drain_edge_attr_watch();
  py::GcPause pause;
  auto out = std::make_unique<PyGraph>(qvx::runtime::RuntimePolicy(s.inner.mode()));
  out->graph_attrs = deepcopy_attr_dict(deepcopy, s.graph_attrs.get());
  const std::vector<std::string_view> names = s.inner.nodes();
  out->node_key_map.reserve(names.size());
  for (std::string_view key : names) out->node_key_map.emplace(key, s.py_node_key(key));
  copy_node_batch(s, names, *out, [&](PyObject* d) { return deepcopy_attr_dict(deepcopy, d); });

  const auto walk = s.inner.dense_edges_with_positions();
  const bool stored_attrs = any_stored_edge_attrs(s);
  const bool cells = !s.succ_py_keys.empty();
  std::unordered_set<KeyPair, KeyPairHash> touched;
  std::vector<std::tuple<std::string, std::string, AttrMap>> edges;
  edges.reserve(walk.size());
  // One dict per pair that needs one: the first arc's, the later arc's items merged in.
  std::unordered_map<KeyPair, py::Ref, KeyPairHash> dicts;
  std::vector<const KeyPair*> dict_order;
  const auto& store = s.inner.edge_store();
  for (const auto& e : walk) {
    const bool two_way = e.u == e.v || s.inner.edge_position_dense(e.v, e.u).has_value();
    if (reciprocal && !two_way) continue;
    auto [u, v] = s.inner.edge_names_at(e.pos);
    if (cells && touched.insert(undirected_edge_key(u, v)).second) {
      out->record_adj_cell_display(u, v, s.succ_row_key_object(u, v).get());
      out->record_adj_cell_display(v, u, s.py_node_key(u).get());
    }
    py::Ref d;
    const AttrMap* stored = &store.at_position(e.pos).second;
    // Whether `d` was made from `stored`, so that the map needs no conversion back. A live dict is
    // always converted: a plain dict written in place leaves no trace the store could be trusted by.
    bool map_of_d = false;
    if (PyObject* live = s.edge_dicts.at(e.pos)) {
      const bool scalars = attr_dict_values_are_scalars(live, false);
      py::Ref c = scalars ? py::Ref::borrow(live) : deepcopy_attr_dict(deepcopy, items_only(live).get());
      d = edge_attr_dict_from_dict(out->edge_attr_watch, c.get());
    } else if (stored_attrs && !stored->empty() && two_way && e.u != e.v) {
      d = attr_map_to_edge_attr_dict(out->edge_attr_watch, stored, &s.attr_key_names);
      map_of_d = true;
    }
    if (!d) {
      edges.emplace_back(std::string(u), std::string(v), stored_attrs ? *stored : AttrMap{});
      continue;
    }
    edges.emplace_back(std::string(u), std::string(v), map_of_d ? *stored : py_dict_to_attr_map(d.get()));
    auto [it, fresh] = dicts.try_emplace(undirected_edge_key(u, v), d);
    if (fresh) {
      dict_order.push_back(&it->first);
    } else if (PyDict_Update(it->second.get(), d.get()) < 0) {
      py::throw_already_set();
    }
  }
  out->inner.extend_attr_edges_unrecorded(std::move(edges));
  for (const KeyPair* key : dict_order)
    if (auto pos = out->inner.edge_position(key->first, key->second)) out->edge_dicts.put(*pos, dicts[*key].get());
  return out;
}

}  // namespace qvx::python
