// The staging of a MultiDiGraph from a DiGraph or a Graph (multi_absorbs.hpp).

#include "python/classes/common/multi_absorbs.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/multigraph_store.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"
#include "runtime/error.hpp"

namespace qvx::python::multi_absorbs {

namespace {

using qvx::runtime::AttrMap;
using D = PyMultiDiGraph;

// The attributes a staged node or edge takes: the live dict's (authoritative) or the stored map's;
// false when the store would refuse them. `mirror` receives a plain dict of the live dict's items.
bool staged_attrs(PyObject* live, const AttrMap* stored, AttrMap& attrs, py::Ref& mirror) {
  if (live != nullptr) {
    if (PyDict_GET_SIZE(live) == 0) return true;
    auto [map, m] = py_dict_to_attr_map_with_mirror(live);
    attrs = std::move(map);
    mirror = std::move(m);
  } else if (stored != nullptr && !stored->empty()) {
    attrs = *stored;
  }
  return !qvx_classes::has_incompatible_edge_metadata(attrs);
}

// `row(u)` lists the targets of u's arcs in row order; every listed (u, v) becomes (u, v, 0).
template <class Src, class Row>
std::unique_ptr<D> stage(Src& src, Row&& row) {
  py::GcPause pause;
  auto out = std::make_unique<D>(qvx::runtime::RuntimePolicy(src.inner.mode()));
  out->graph_attrs = plain_dict_copy(src.graph_attrs.get());
  const std::vector<std::string_view> names = src.inner.nodes();
  std::vector<std::pair<std::string, AttrMap>> nodes;
  std::vector<std::pair<std::size_t, py::Ref>> node_mirrors;
  nodes.reserve(names.size());
  out->node_key_map.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    out->node_key_map.emplace(std::string(names[i]), src.py_node_key(names[i]));
    py::Ref live = src.by_key(src.node_dicts, names[i]);
    AttrMap attrs;
    py::Ref mirror;
    if (!staged_attrs(live.get(), src.inner.node_attrs(names[i]), attrs, mirror)) return nullptr;
    if (mirror) node_mirrors.emplace_back(i, std::move(mirror));
    nodes.emplace_back(std::string(names[i]), std::move(attrs));
  }
  std::vector<qvx_classes::MultiDiGraph::KeyedEdgeItem> edges;
  // Recorded once the store holds the nodes (records name them by slot).
  std::vector<std::tuple<std::string_view, std::string_view, py::Ref>> edge_mirrors;
  for (std::string_view u : names) {
    const auto targets = row(u);
    if (!targets) continue;
    for (std::string_view v : *targets) {
      const auto pos = src.inner.edge_position(u, v);
      if (!pos) continue;
      AttrMap attrs;
      py::Ref mirror;
      if (!staged_attrs(src.edge_dicts.at(*pos), &src.inner.edge_store().at_position(*pos).second, attrs, mirror))
        return nullptr;
      if (mirror) edge_mirrors.emplace_back(u, v, edge_attr_dict_from_dict(out->edge_attr_watch, mirror.get()));
      edges.push_back({std::string(u), std::string(v), 0, std::move(attrs)});
    }
  }
  if (!nodes.empty()) out->inner.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  for (const auto& [i, d] : node_mirrors)
    if (auto slot = out->slot_of(names[i])) out->node_dicts.put(*slot, d.get());
  if (!edges.empty()) out->inner.extend_keyed_edges_with_attrs_unrecorded(std::move(edges));
  for (auto& [u, v, d] : edge_mirrors)
    out->keys.edge_py_attrs.insert_or_assign(out->keys.owned(out->keys.record(u, v, 0)), std::move(d));
  return out;
}

}  // namespace

std::unique_ptr<D> keyed_from_digraph(PyDiGraph& src) {
  if (!src.row_overrides_empty()) return nullptr;
  return stage(src, [&](std::string_view u) { return src.inner.successors(u); });
}

std::unique_ptr<D> bidirected_from_graph(PyGraph& src) {
  if (!src.adj_py_keys.empty()) return nullptr;
  return stage(src, [&](std::string_view u) { return src.inner.neighbors(u); });
}

}  // namespace qvx::python::multi_absorbs
