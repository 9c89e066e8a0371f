// The join of a MultiDiGraph's arcs into a MultiGraph (multi_undirected.hpp).

#include "python/classes/common/multi_undirected.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/detail/arcs_by_source.hpp"
#include "python/classes/common/advised_vector.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/classes/common/native_copies.hpp"
#include "python/classes/common/pair_keys.hpp"
#include "python/classes/common/plain_dicts.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/edge_attr_dicts.hpp"
#include "python/convert/edge_keys.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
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
  std::vector<AttrMap> maps;
  std::vector<std::pair<std::size_t, py::Ref>> mirrors;
  maps.reserve(names.size());
  // Every node shows as in the source: its display objects go over whole (the lazy ints as lazy
  // ints), where one entry a node made an object and a string per node.
  out.node_key_map = s.node_key_map;
  out.lazy_int_node_stop = s.lazy_int_node_stop;
  // Live slots in slot order are the nodes in node order: the i-th live slot holds names[i] and its
  // stored map, found without a lookup by name.
  const qvx_classes::NodeTable& table = s.inner.node_table();
  const std::vector<AttrMap>& stored = s.inner.node_attr_maps();
  if (stored.size() < table.slot_count()) qvx::internal_failure("a stored map per node slot");
  for (std::uint64_t slot = 0, i = 0; slot < table.slot_count(); ++slot) {
    if (!table.is_live(slot)) continue;
    if (i >= names.size()) qvx::internal_failure("the live slots are the nodes");
    AttrMap attrs;
    if (py::Ref live = s.node_dicts.empty() ? py::Ref() : s.node_dicts.get(slot)) {
      py::Ref c = copied_dict(opts, live.get());
      attrs = py_dict_to_attr_map(c.get());
      mirrors.emplace_back(i, std::move(c));
    } else {
      attrs = stored[slot];
    }
    maps.push_back(std::move(attrs));
    ++i;
  }
  if (maps.size() != names.size()) qvx::internal_failure("the live slots are the nodes");
  // The source's names are distinct: the new table is made from them in one run, each name's slot
  // its place in node order.
  if (!names.empty())
    out.inner.adopt_node_run(
        qvx_classes::MultiNodeTable::from_name_run(names.size(), [&](std::size_t i) { return names[i]; }),
        std::move(maps));
  for (const auto& [i, d] : mirrors)
    if (auto slot = out.slot_of(names[i])) out.node_dicts.put(*slot, d.get());
}

// The arcs of the edge walk (sources in node order, targets in successor-row order, keys in cell
// order) read straight off the source's rows: each source's pairs find their store positions in a
// table filled from one pass over the edge store, and whether the reverse arc exists is read from
// the source's own predecessor row, so no pair is hashed. A pair's arcs share its cell.
struct WalkedPair {
  std::uint64_t u, v;    // dense
  std::uint64_t su, sv;  // slots
  std::uint32_t pos;     // the pair's edge-store position
  std::uint32_t count;   // the pair's number of keys, as its source's row lists them
  const qvx_classes::KeySet* back;  // the keys of the reverse arc v -> u (null: none, or a self-loop)
};

std::vector<WalkedPair> walked_pairs(const qvx_classes::MultiDiGraph& g) {
  using qvx_classes::kNoSlot;
  const auto& table = g.node_table();
  const auto& succ = g.succ_rows();
  const auto& pred = g.pred_rows();
  const auto& store = g.edge_store();
  const std::size_t slots = table.slot_count();
  if (store.size() >= std::numeric_limits<std::uint32_t>::max() || succ.size() < slots || pred.size() < slots)
    throw std::bad_alloc();
  std::vector<std::uint64_t> dense(slots, kNoSlot);
  for (std::uint64_t a = 0, next = 0; a < slots; ++a)
    if (table.is_live(a)) dense[a] = next++;
  // Without holes a slot is its own dense index, and the table need not be asked per entry.
  const bool no_holes = table.live_count() == slots;
  // Each source's (target, position) run, in store order.
  qvx_classes::detail::SlotBuckets outgoing;
  if (!qvx_classes::detail::arcs_by_source(store, succ, slots, outgoing)) qvx::internal_failure("index out of bounds");
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> position(slots, kNone);
  std::vector<std::uint64_t> back_stamp(slots, kNoSlot);
  std::vector<const qvx_classes::KeySet*> back(slots, nullptr);
  std::vector<WalkedPair> out;
  out.reserve(store.size());
  // A source's two rows lie anywhere: their entries are loaded a few sources ahead.
  constexpr std::size_t kRowsAhead = 4;
  const auto prefetch_row = [](const auto& row) {
    if (row.empty()) return;
    const char* p = reinterpret_cast<const char*>(std::to_address(row.begin()));
    qvx::runtime::detail::prefetch_line(p);
    if (row.size() > 4) qvx::runtime::detail::prefetch_line(p + 64);
  };
  for (std::uint64_t a = 0; a < slots; ++a) {
    if (a + kRowsAhead < slots) {
      prefetch_row(succ[a + kRowsAhead]);
      prefetch_row(pred[a + kRowsAhead]);
    }
    if (dense[a] == kNoSlot) continue;
    for (const auto& [b, pos] : outgoing.bucket(a)) position[b] = pos;
    for (const auto& [b, keys] : pred[a]) {
      if (b >= slots) qvx::internal_failure("index out of bounds");
      back_stamp[b] = a;
      back[b] = &keys;
    }
    for (const auto& [b, keys] : succ[a]) {
      if (b >= slots) qvx::internal_failure("index rows hold valid node slots");
      const std::uint64_t db = no_holes ? b : dense[b];
      if (db == kNoSlot) qvx::internal_failure("index rows hold valid node slots");
      if (position[b] == kNone) continue;
      const qvx_classes::KeySet* rev = b != a && back_stamp[b] == a ? back[b] : nullptr;
      out.push_back(WalkedPair{dense[a], db, a, b, position[b], static_cast<std::uint32_t>(keys.size()), rev});
    }
    for (const auto& [b, pos] : outgoing.bucket(a)) position[b] = kNone;
  }
  return out;
}

using Item = qvx_classes::MultiGraph::IndexKeyedEdgeItem;

struct TripleHash {
  std::size_t operator()(const std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>& t) const noexcept {
    std::uint64_t h = std::get<0>(t) * 0x9e3779b97f4a7c15ULL;
    h ^= (std::get<1>(t) + 0x632be59bd9b4e019ULL) * 0xc2b2ae3d27d4eb4fULL;
    h ^= (std::get<2>(t) + 0x27d4eb2f165667c5ULL) * 0x165667b19e3779f9ULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

// The items of the join without live dicts: one per arc in walk order, filled from the store in
// store order (where the cells, and mostly the maps' bodies, lie in sequence) and written to their
// places in the walk; then an arc whose reverse arc under the same key came first is merged into
// that arc's item (its values winning) and dropped. No pair or key is hashed but to find the
// earlier of two reverse pairs.
std::vector<Item> plain_items(const qvx_classes::MultiDiGraph& g, const std::vector<WalkedPair>& walk) {
  const auto& store = g.edge_store();
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> first_at = advised_vector<std::uint32_t>(store.size(), kNone);
  std::vector<std::uint32_t> count_at = advised_vector<std::uint32_t>(store.size(), 0);
  std::size_t total = 0;
  bool any_back = false;
  for (const WalkedPair& p : walk) {
    first_at[p.pos] = static_cast<std::uint32_t>(total);
    count_at[p.pos] = p.count;
    total += p.count;
    any_back = any_back || p.back != nullptr;
  }
  if (total >= kNone) throw std::bad_alloc();
  std::vector<Item> items = advised_vector<Item>(total);
  for (std::size_t i = 0, at = 0; i < walk.size(); ++i)
    for (std::uint32_t j = 0; j < walk[i].count; ++j, ++at) {
      items[at].u = walk[i].u;
      items[at].v = walk[i].v;
      items[at].rule = qvx_classes::MultiGraph::KeyRule::Given;
    }
  constexpr std::size_t kAhead = 16;
  for (std::size_t pos = 0; pos < store.size(); ++pos) {
    if (pos + kAhead < store.size() && first_at[pos + kAhead] != kNone)
      __builtin_prefetch(&items[first_at[pos + kAhead]], 1);
    const std::uint32_t first = first_at[pos];
    if (first == kNone) continue;
    std::uint32_t j = 0;
    store.at_position(pos).second.for_each([&](std::uint64_t key, const AttrMap& attrs) {
      if (j == count_at[pos]) qvx::internal_failure("a row lists every key of its pair");
      Item& it = items[first + j++];
      it.key = key;
      it.attrs = attrs;
    });
    if (j != count_at[pos]) qvx::internal_failure("a row lists every key of its pair");
  }
  if (!any_back) return items;
  // The walk meets sources in node order, so of two reverse pairs the one from the earlier node
  // came first, and its items are found through its store position.
  std::vector<std::uint8_t> merged(items.size(), 0);
  std::unordered_map<std::uint64_t, std::size_t> by_key;
  constexpr std::size_t kScanUpTo = 16;
  for (std::size_t i = 0, at = 0; i < walk.size(); at += walk[i].count, ++i) {
    const WalkedPair& p = walk[i];
    if (p.back == nullptr || p.v > p.u) continue;
    const std::optional<std::size_t> rp = store.index_of({p.sv, p.su});
    if (!rp || first_at[*rp] == kNone) qvx::internal_failure("a row lists every pair of the store");
    const std::size_t first = first_at[*rp], count = count_at[*rp];
    if (count > kScanUpTo) {
      by_key.clear();
      for (std::size_t r = first; r < first + count; ++r) by_key.emplace(items[r].key, r);
    }
    for (std::size_t j = at; j < at + p.count; ++j) {
      const std::uint64_t key = items[j].key;
      if (!p.back->contains(key)) continue;
      std::size_t r = first;
      if (count > kScanUpTo) {
        const auto found = by_key.find(key);
        r = found == by_key.end() ? first + count : found->second;
      } else {
        while (r < first + count && items[r].key != key) ++r;
      }
      if (r == first + count) qvx::internal_failure("a row lists every key of its pair");
      items[r].attrs.extend(AttrMap(items[j].attrs));
      merged[j] = 1;
    }
  }
  std::size_t kept = 0;
  for (std::size_t j = 0; j < items.size(); ++j)
    if (!merged[j]) {
      if (kept != j) items[kept] = std::move(items[j]);
      ++kept;
    }
  items.resize(kept);
  return items;
}

// The join while every display key is the int of its internal key and every arc is kept: arcs by
// dense index (the new store's slots are the places in node order), a pair looked up only where
// the reverse arc under the same key exists, each arc's map shared with the new edge until a merge
// changes it.
void join_int_keyed(PyMultiDiGraph& s, PyMultiGraph& out, const JoinOptions& opts) {
  if (s.keys.edge_py_attrs.empty() && !opts.former) {
    out.inner.place_joined_arcs(s.inner);
    return;
  }
  const std::vector<WalkedPair> walk = walked_pairs(s.inner);
  const auto& store = s.inner.edge_store();
  if (s.keys.edge_py_attrs.empty()) {
    std::vector<Item> batch = plain_items(s.inner, walk);
    if (!batch.empty()) {
      std::vector<std::uint64_t> keys;
      out.inner.extend_keyed_edges_by_index_unrecorded({}, std::move(batch), keys);
    }
    return;
  }
  std::vector<Item> batch;
  batch.reserve(walk.size());
  // The dicts of the new edges, by batch index (empty while no arc brought or needed one).
  std::vector<py::Ref> dicts;
  std::unordered_map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>, std::size_t, TripleHash> pairs;
  const auto dict_at = [&](std::size_t index) -> py::Ref& {
    if (dicts.size() <= index) dicts.resize(std::max(walk.size(), index + 1));
    return dicts[index];
  };
  // The cells lie anywhere in the store: a cell is loaded some pairs ahead, the body of its map
  // (which the copy below takes hold of) a few pairs later.
  constexpr std::size_t kCellAhead = 32, kBodyAhead = 16;
  using qvx::runtime::detail::prefetch_line;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    if (i + kCellAhead < walk.size()) prefetch_line(&store.at_position(walk[i + kCellAhead].pos));
    if (i + kBodyAhead < walk.size()) store.at_position(walk[i + kBodyAhead].pos).second.prefetch_body();
    const WalkedPair& p = walk[i];
    store.at_position(p.pos).second.for_each([&](std::uint64_t key, const AttrMap& attrs) {
      py::Ref arc_dict;
      if (PyObject* live = s.keys.find_slots(s.keys.edge_py_attrs, p.su, p.sv, key)) arc_dict = copied_dict(opts, live);
      // A new edge: the arc's dict (a copy of the live one) or its stored map.
      const auto fresh = [&] {
        batch.push_back(Item{p.u, p.v, key, qvx_classes::MultiGraph::KeyRule::Given, AttrMap()});
        if (arc_dict) {
          batch.back().attrs = py_dict_to_attr_map(arc_dict.get());
          dict_at(batch.size() - 1) = edge_attr_dict_from_dict(out.edge_attr_watch, arc_dict.get());
        } else {
          batch.back().attrs = attrs;
        }
      };
      if (p.back == nullptr || !p.back->contains(key)) return fresh();
      auto [at, added] = pairs.try_emplace({std::min(p.u, p.v), std::max(p.u, p.v), key}, batch.size());
      if (added) return fresh();
      Item& j = batch[at->second];
      py::Ref* jd = dicts.size() > at->second && dicts[at->second] ? &dicts[at->second] : nullptr;
      if (!arc_dict && jd == nullptr) {
        j.attrs.extend(AttrMap(attrs));
        return;
      }
      // A dict is involved: the merge is the dict's own update, and the store takes what it holds.
      if (jd == nullptr) {
        py::Ref earlier = attr_map_to_py_dict(j.attrs);
        jd = &dict_at(at->second);
        *jd = edge_attr_dict_from_dict(out.edge_attr_watch, earlier.get());
      }
      if (arc_dict) {
        update_dict(jd->get(), arc_dict.get());
      } else {
        py::Ref later = attr_map_to_py_dict(attrs);
        update_dict(jd->get(), later.get());
      }
      j.attrs = py_dict_to_attr_map(items_only(jd->get()).get());
    });
  }
  for (std::size_t i = 0; i < dicts.size(); ++i)
    if (dicts[i]) out.keys.edge_py_attrs.insert_or_assign(out.keys.record_slots(batch[i].u, batch[i].v, batch[i].key), dicts[i]);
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
