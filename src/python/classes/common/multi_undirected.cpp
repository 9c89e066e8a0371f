// The join of a MultiDiGraph's arcs into a MultiGraph (multi_undirected.hpp).

#include "python/classes/common/multi_undirected.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/detail/keyed_replay.hpp"
#include "runtime/detail/prefetch.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/edge_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/gc_pause.hpp"

namespace qvx::python::multi_undirected {

namespace {

using qvx::runtime::AttrMap;

// A copy of a source dict: a deep copy, or a new plain dict with the same values.
py::Ref copied_dict(const JoinOptions& opts, PyObject* d) {
  return opts.deepcopy != nullptr ? deepcopy_attr_dict(opts.deepcopy, items_only(d).get()) : plain_dict_copy(d);
}

// One undirected edge being built: its first arc's endpoints (views into the source's store, which
// the shared borrow keeps), its key, the merged attributes, its dict (once some arc brought a live
// dict) and the display key of its last arc (none while display keys are the internal ones).
struct Joined {
  std::string_view u, v;
  std::uint64_t key = 0;
  AttrMap attrs;
  py::Ref dict;
  py::Ref shown;
};

// Two endpoints in byte order, with a key where the internal keys are the display keys.
struct ArcKey {
  std::string_view a, b;
  std::uint64_t k = 0;
  friend bool operator==(const ArcKey&, const ArcKey&) = default;
};

struct ArcKeyHash {
  std::size_t operator()(const ArcKey& x) const noexcept {
    const std::size_t h = std::hash<std::string_view>{}(x.a) * 1000003u ^ std::hash<std::string_view>{}(x.b);
    return h * 31u ^ std::hash<std::uint64_t>{}(x.k);
  }
};

struct PairKeys {
  std::unordered_map<std::string, std::size_t> by_text;  // canonical key text -> index of the edge
  std::uint64_t next = 0;
};

ArcKey unordered(std::string_view a, std::string_view b, std::uint64_t k) {
  return a <= b ? ArcKey{a, b, k} : ArcKey{b, a, k};
}

void update_dict(PyObject* target, PyObject* from) {
  if (PyDict_Update(target, from) < 0) py::throw_already_set();
}

void add_nodes(PyMultiDiGraph& s, PyMultiGraph& out, const JoinOptions& opts) {
  const std::vector<std::string_view> names = s.inner.nodes_ordered();
  std::vector<std::pair<std::string, AttrMap>> nodes;
  std::vector<std::pair<std::size_t, py::Ref>> mirrors;
  nodes.reserve(names.size());
  out.node_key_map.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view n = names[i];
    out.node_key_map.emplace(std::string(n), s.py_node_key(n));
    AttrMap attrs;
    if (py::Ref live = s.by_key(s.node_dicts, n)) {
      py::Ref c = copied_dict(opts, live.get());
      attrs = py_dict_to_attr_map(c.get());
      mirrors.emplace_back(i, std::move(c));
    } else if (const AttrMap* stored = s.inner.node_attrs(n)) {
      attrs = *stored;
    }
    nodes.emplace_back(std::string(n), std::move(attrs));
  }
  if (!nodes.empty()) out.inner.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  for (const auto& [i, d] : mirrors)
    if (auto slot = out.slot_of(names[i])) out.node_dicts.put(*slot, d.get());
}

// The join while every display key is the int of its internal key and every arc is kept: arcs by
// dense index (the new store's slots are the places in node order), a pair looked up only where
// the reverse arc under the same key exists, the stored maps referred to until the batch is made.
void join_int_keyed(PyMultiDiGraph& s, PyMultiGraph& out, const JoinOptions& opts) {
  const std::vector<bool> keep(s.inner.node_count(), true);
  const std::vector<qvx_classes::detail::KeptKeyedEdge> walk = s.inner.kept_keyed_edges(keep);
  struct Dense {
    std::uint64_t u, v, key;
    const AttrMap* stored;  // the first arc's map while nothing was merged into it
    AttrMap attrs;
    py::Ref dict;
  };
  std::vector<Dense> edges;
  edges.reserve(walk.size());
  struct TripleHash {
    std::size_t operator()(const std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>& t) const noexcept {
      std::uint64_t h = std::get<0>(t) * 0x9e3779b97f4a7c15ULL;
      h ^= (std::get<1>(t) + 0x632be59bd9b4e019ULL) * 0xc2b2ae3d27d4eb4fULL;
      h ^= (std::get<2>(t) + 0x27d4eb2f165667c5ULL) * 0x165667b19e3779f9ULL;
      return static_cast<std::size_t>(h ^ (h >> 31));
    }
  };
  std::unordered_map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>, std::size_t, TripleHash> pairs;
  // The reverse arc is asked of the head's successor row, which lies anywhere: its header is loaded
  // some arcs ahead, then its first entries.
  const auto& succ = s.inner.succ_rows();
  constexpr std::size_t kRowAhead = 16, kEntriesAhead = 8;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    if (i + kRowAhead < walk.size()) qvx::runtime::detail::prefetch_line(&succ[walk[i + kRowAhead].sv]);
    if (i + kEntriesAhead < walk.size())
      qvx::runtime::detail::prefetch_line(std::to_address(succ[walk[i + kEntriesAhead].sv].begin()));
    py::Ref arc_dict;
    if (PyObject* live = s.keys.find_slots(s.keys.edge_py_attrs, e.su, e.sv, e.key)) arc_dict = copied_dict(opts, live);
    std::size_t index = edges.size();
    bool fresh = true;
    if (e.u != e.v && s.inner.pair_has_key_dense(e.v, e.u, e.key)) {
      auto [at, added] = pairs.try_emplace({std::min(e.u, e.v), std::max(e.u, e.v), e.key}, edges.size());
      index = at->second;
      fresh = added;
    }
    if (fresh) {
      Dense d{e.u, e.v, e.key, arc_dict ? nullptr : e.attrs, AttrMap(), py::Ref()};
      if (arc_dict) {
        d.attrs = py_dict_to_attr_map(arc_dict.get());
        d.dict = edge_attr_dict_from_dict(out.edge_attr_watch, arc_dict.get());
      }
      edges.push_back(std::move(d));
      continue;
    }
    Dense& j = edges[index];
    if (j.stored != nullptr) {
      j.attrs = *j.stored;
      j.stored = nullptr;
    }
    if (!arc_dict && !j.dict) {
      if (e.attrs != nullptr) j.attrs.extend(AttrMap(*e.attrs));
      continue;
    }
    // A dict is involved: the merge is the dict's own update, and the store takes what it holds.
    if (!j.dict) {
      py::Ref earlier = attr_map_to_py_dict(j.attrs);
      j.dict = edge_attr_dict_from_dict(out.edge_attr_watch, earlier.get());
    }
    if (arc_dict) {
      update_dict(j.dict.get(), arc_dict.get());
    } else {
      py::Ref later = attr_map_to_py_dict(e.attrs != nullptr ? *e.attrs : AttrMap());
      update_dict(j.dict.get(), later.get());
    }
    j.attrs = py_dict_to_attr_map(items_only(j.dict.get()).get());
  }
  std::vector<qvx_classes::MultiGraph::IndexKeyedEdgeItem> batch;
  batch.reserve(edges.size());
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i + kAhead < edges.size() && edges[i + kAhead].stored != nullptr) edges[i + kAhead].stored->prefetch_body();
    Dense& j = edges[i];
    if (j.dict) out.keys.edge_py_attrs.insert_or_assign(out.keys.record_slots(j.u, j.v, j.key), j.dict);
    batch.push_back({j.u, j.v, j.key, qvx_classes::MultiGraph::KeyRule::Given,
                     j.stored != nullptr ? AttrMap(*j.stored) : std::move(j.attrs)});
  }
  if (!batch.empty()) {
    std::vector<std::uint64_t> keys;
    out.inner.extend_keyed_edges_by_index_unrecorded({}, std::move(batch), keys);
  }
}

}  // namespace

std::unique_ptr<PyMultiGraph> joined_state(PyMultiDiGraph& s, qvx::runtime::RuntimePolicy policy, JoinOptions opts) {
  py::GcPause pause;
  auto out = std::make_unique<PyMultiGraph>(std::move(policy));
  out->graph_attrs = copied_dict(opts, s.graph_attrs.get());
  add_nodes(s, *out, opts);

  // While every display key is the int of its internal key, equal texts are equal internal keys:
  // the join needs no key objects, and the result keeps the internal keys. Otherwise the keys are
  // new and every lookup on the result goes through its display keys.
  const bool int_keys = !s.keys.has_remapped_int_key;
  out->keys.has_remapped_int_key = !int_keys;
  if (int_keys && !opts.reciprocal && !opts.by_name) {
    join_int_keyed(s, *out, opts);
    return out;
  }
  const auto walk = s.inner.edges_ordered();
  std::vector<Joined> edges;
  edges.reserve(walk.size());
  std::unordered_map<ArcKey, std::size_t, ArcKeyHash> by_key;
  std::unordered_map<ArcKey, PairKeys, ArcKeyHash> pairs;
  if (int_keys) by_key.reserve(walk.size());
  for (const auto& e : walk) {
    py::Ref shown = int_keys ? py::Ref() : s.py_edge_key_object(e.u, e.v, e.key);
    if (opts.reciprocal && e.u != e.v) {
      const bool back = int_keys ? s.inner.edge_attrs(e.v, e.u, e.key) != nullptr
                                 : resolve_edge_key(s, e.v, e.u, shown.get()).has_value();
      if (!back) continue;
    }
    py::Ref arc_dict;
    AttrMap arc_attrs;
    if (PyObject* live = s.keys.find(s.keys.edge_py_attrs, e.u, e.v, e.key)) {
      arc_dict = copied_dict(opts, live);
      arc_attrs = py_dict_to_attr_map(arc_dict.get());
    } else if (e.attrs != nullptr) {
      arc_attrs = *e.attrs;
    }
    std::size_t index = edges.size();
    bool fresh = true;
    std::uint64_t key = e.key;
    if (int_keys) {
      auto [at, added] = by_key.try_emplace(unordered(e.u, e.v, e.key), edges.size());
      index = at->second;
      fresh = added;
    } else {
      PairKeys& pair = pairs[unordered(e.u, e.v, 0)];
      auto [at, added] = pair.by_text.try_emplace(edge_key_to_string(shown.get()), edges.size());
      index = at->second;
      fresh = added;
      if (fresh) key = pair.next++;
    }
    if (fresh) {
      Joined j{e.u, e.v, key, std::move(arc_attrs), py::Ref(), std::move(shown)};
      if (arc_dict) j.dict = edge_attr_dict_from_dict(out->edge_attr_watch, arc_dict.get());
      edges.push_back(std::move(j));
      continue;
    }
    Joined& j = edges[index];
    j.shown = std::move(shown);
    if (!arc_dict && !j.dict) {
      j.attrs.extend(std::move(arc_attrs));
      continue;
    }
    // A dict is involved: the merge is the dict's own update, and the store takes what it holds.
    if (!j.dict) {
      py::Ref earlier = attr_map_to_py_dict(j.attrs);
      j.dict = edge_attr_dict_from_dict(out->edge_attr_watch, earlier.get());
    }
    if (arc_dict) {
      update_dict(j.dict.get(), arc_dict.get());
    } else {
      py::Ref later = attr_map_to_py_dict(arc_attrs);
      update_dict(j.dict.get(), later.get());
    }
    j.attrs = py_dict_to_attr_map(items_only(j.dict.get()).get());
  }

  std::vector<qvx_classes::MultiGraph::KeyedEdgeItem> batch;
  batch.reserve(edges.size());
  for (Joined& j : edges) {
    if (j.dict) out->keys.edge_py_attrs.insert_or_assign(out->keys.owned(out->keys.record(j.u, j.v, j.key)), j.dict);
    if (j.shown) out->keys.record_edge_py_key(j.u, j.v, j.key, j.shown.get());
    batch.push_back({j.u, j.v, j.key, std::move(j.attrs)});  // the items view the names `edges` holds
  }
  if (!batch.empty()) out->inner.extend_keyed_edges_with_attrs_unrecorded(std::move(batch));
  return out;
}

}  // namespace qvx::python::multi_undirected
