#pragma once
// The definitions of the batches of edge_batches.hpp. A class's file includes this with its
// BatchRules and the declarations of its add_edge_impl / add_node_impl, and instantiates each
// template once (QVX_INSTANTIATE_BATCHES).
//
// Forms tried by the plain batch (items (u, v), or (u, v, {}) when the class allows it): live rows
// set aside first when row dicts were handed out; a fresh graph by integer index; the class's own
// index layouts; then the general staging by canonical key. The attributed batch (items (u, v) and
// (u, v, dict) of plain scalar values): a fresh graph by integer index; an edgeless graph of
// integer nodes by index; then the general staging. Every form reads the whole list before its
// first change and declines on anything the per-item path would do differently.

#include <Python.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "classes/fail_closed.hpp"
#include "python/classes/common/batch_stage.hpp"
#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/binding_insert.hpp"
#include "python/classes/common/edge_batches.hpp"
#include "python/convert/attr_shapes.hpp"
#include "runtime/detail/heap_release.hpp"
#include "python/convert/attr_values.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/extract.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/flat_tables.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"
#include "runtime/float_text.hpp"

namespace qvx::python {

namespace batch_detail {

using qvx::runtime::AttrMap;
using BatchIndexPair = std::pair<std::uint64_t, std::uint64_t>;

struct BatchIndexPairHash {
  std::size_t operator()(const BatchIndexPair& p) const noexcept {
    return static_cast<std::size_t>((p.first * 0x9e3779b97f4a7c15ULL) ^ (p.second + 0x632be59bd9b4e019ULL));
  }
};

// Whether the per-item path would refuse an edge without attributes on this graph: an edge between
// two nodes, or a self-loop too when the batch holds one.
template <class S>
bool store_would_refuse_plain(S& s, bool self_loops) {
  static const AttrMap empty;
  return s.inner.would_refuse_edge("a", "b", empty) || (self_loops && s.inner.would_refuse_edge("a", "a", empty));
}

// Counter steps of a committed batch: the per-item path's totals, with the cache resets done once.
template <class S>
void advance_counters(S& s, std::uint64_t node_steps, std::uint64_t edge_steps) {
  if (node_steps > 0) {
    s.nodes_seq += node_steps - 1;
    s.note_node_mutation();
  }
  if (edge_steps > 0) {
    s.edges_seq += edge_steps - 1;
    s.note_edge_mutation();
  }
}

// Enters the nodes the store added after its first `before` into the node-key mirror, when there is
// one. Called after the store call: the mirror never names a node the store does not hold.
template <class S>
void mirror_nodes_from(S& s, std::uint64_t before) {
  if (!s.has_node_key_mirror()) return;
  const auto& table = s.inner.node_table();
  for (std::uint64_t i = before; i < s.inner.node_count(); ++i)
    if (auto name = table.name_at(i)) s.mirror_node_key(*name);
}

// Whether the class's live row dicts (one slot mirror per kind of row) hold any.
template <class S>
bool rows_cached(S& s) {
  for (const SlotMirror* m : BatchRules<S>::row_mirrors(s))
    if (!m->empty()) return true;
  return false;
}

template <class S>
bool has_cached_row(S& s, const std::string& key) {
  auto slot = s.slot_of(key);
  if (!slot) return false;
  for (const SlotMirror* m : BatchRules<S>::row_mirrors(s))
    if (m->at(*slot) != nullptr) return true;
  return false;
}

// Sets the live row dicts aside for its lifetime (the batch under it cannot see them).
template <class S>
class RowsAside {
 public:
  explicit RowsAside(S& s) : rows_(BatchRules<S>::row_mirrors(s)) {
    for (std::size_t i = 0; i < rows_.size(); ++i) aside_[i].swap_contents(*rows_[i]);
  }
  ~RowsAside() {
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->swap_contents(aside_[i]);
  }
  RowsAside(const RowsAside&) = delete;
  RowsAside& operator=(const RowsAside&) = delete;

 private:
  using Mirrors = decltype(BatchRules<S>::row_mirrors(std::declval<S&>()));
  Mirrors rows_;
  std::array<SlotMirror, std::tuple_size_v<Mirrors>> aside_;
};

// (u, v) or, where the class reads it as the same edge, (u, v, {}): the shapes the plain batch takes.
template <class S>
bool plain_item(PyObject* item, PyObject*& u, PyObject*& v) {
  if (!PyTuple_Check(item)) return false;
  const Py_ssize_t n = PyTuple_GET_SIZE(item);
  if (n == 3 && BatchRules<S>::kPlainTakesEmptyDicts) {
    PyObject* d = PyTuple_GET_ITEM(item, 2);
    if (!PyDict_Check(d) || PyDict_GET_SIZE(d) != 0) return false;
  } else if (n != 2) {
    return false;
  }
  u = PyTuple_GET_ITEM(item, 0);
  v = PyTuple_GET_ITEM(item, 1);
  return true;
}

// The dict of an (int, int, dict) item with both ends exact 64-bit ints, read into `ends`; null
// for any other item.
inline PyObject* int_triple(PyObject* item, std::int64_t (&ends)[2]) {
  if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 3) return nullptr;
  PyObject* d = PyTuple_GET_ITEM(item, 2);
  if (!PyDict_Check(d) || !exact_int64(PyTuple_GET_ITEM(item, 0), ends[0]) ||
      !exact_int64(PyTuple_GET_ITEM(item, 1), ends[1]))
    return nullptr;
  return d;
}

// The two ends of an (int, int) item, both exact 64-bit ints.
inline bool int_pair(PyObject* item, std::int64_t (&ends)[2]) {
  return PyTuple_Check(item) && PyTuple_GET_SIZE(item) == 2 && exact_int64(PyTuple_GET_ITEM(item, 0), ends[0]) &&
         exact_int64(PyTuple_GET_ITEM(item, 1), ends[1]);
}

// The two ends of an item of the plain batch's shapes (plain_item), both exact 64-bit ints.
template <class S>
bool plain_int_pair(PyObject* item, std::int64_t (&ends)[2]) {
  PyObject *u, *v;
  return plain_item<S>(item, u, v) && exact_int64(u, ends[0]) && exact_int64(v, ends[1]);
}

// For nodes "0" ... "n-1": whether every display entry is the exact int of its key and every node
// shows as its own int (an entry, or a lazy int below the lazy stop). One pass over the display map.
// Complexity: O(entries).
template <class S>
bool nodes_show_as_their_ints(const S& s, std::uint64_t n) {
  const std::uint64_t lazy =
      std::min<std::uint64_t>(n, static_cast<std::uint64_t>(std::max<std::int64_t>(0, s.lazy_int_node_stop)));
  std::uint64_t shown = 0;  // entries of nodes in [lazy, n)
  InlineNodeKey buf;
  for (const auto& [key, obj] : s.node_key_map) {
    std::int64_t v = 0;
    if (!exact_int64(obj.get(), v) || int_node_key_inline(v, buf) != key) return false;
    if (v >= 0 && static_cast<std::uint64_t>(v) >= lazy && static_cast<std::uint64_t>(v) < n) ++shown;
  }
  return shown == n - lazy;
}

// For a graph whose live names are "0" ... "n-1" in order: whether every display entry is the exact
// int of its key, no row cell overrides a display, and every node shows as its int already (an
// entry or a lazy int), so that the per-item path would record nothing for an exact-int endpoint.
// One pass over the display map instead of a lookup per endpoint. Complexity: O(entries).
template <class S>
bool index_named_displays_settled(const S& s, std::uint64_t n) {
  if (!BatchRules<S>::overrides_empty(s)) return false;
  return nodes_show_as_their_ints(s, n);
}

// Pairs of exact non-negative ints whose first appearances run 0, 1, 2, ...: nodes 0 ... n-1
// become lazy integer nodes, stored without a display object.
template <class S>
bool try_fresh_lazy_int_layout(S& s, PyObject* items, bool live) {
  const Py_ssize_t m = PySequence_Fast_GET_SIZE(items);
  std::vector<BatchIndexPair> pairs;
  std::uint64_t distinct = 0;
  // The items that made a node: the per-item path steps nodes_seq once for each of them.
  std::uint64_t new_items = 0;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) pairs.reserve(static_cast<std::size_t>(m));
    PyObject* item = PySequence_Fast_ITEMS(items)[i];
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) return false;
    std::uint64_t ends[2];
    const std::uint64_t known = distinct;
    for (int k = 0; k < 2; ++k) {
      std::int64_t x;
      if (!exact_int64(PyTuple_GET_ITEM(item, k), x) || x < 0) return false;
      const auto ux = static_cast<std::uint64_t>(x);
      if (ux > distinct) return false;
      if (ux == distinct) ++distinct;
      ends[k] = ux;
    }
    if (distinct != known) ++new_items;
    pairs.emplace_back(ends[0], ends[1]);
  }
  if (store_would_refuse_plain(s, true)) return false;
  s.extend_lazy_int_nodes(static_cast<std::int64_t>(distinct), new_items);
  advance_counters(s, 0, static_cast<std::uint64_t>(m) + (live ? 1 : 0));
  s.inner.extend_index_edges_unrecorded(pairs);
  return true;
}

// A graph whose nodes are "0" ... "n-1" in order, each shown as its int: exact ints below n are
// their own dense indices. Only tried when the O(n) shape checks are small next to the batch.
template <class S>
bool try_index_named_layout(S& s, PyObject* items, bool live) {
  const Py_ssize_t m = PySequence_Fast_GET_SIZE(items);
  const std::uint64_t n = s.inner.node_count();
  if (n == 0 || n > 4 * static_cast<std::uint64_t>(m)) return false;
  // Every node needs its display already settled (an entry or a lazy int), else the per-item path
  // would add entries.
  if (!s.inner.node_names_are_index_sequence() || !index_named_displays_settled(s, n)) return false;
  std::vector<BatchIndexPair> pairs;
  bool self_loops = false;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) pairs.reserve(static_cast<std::size_t>(m));
    std::int64_t e[2];
    if (!plain_int_pair<S>(PySequence_Fast_ITEMS(items)[i], e)) return false;
    if (e[0] < 0 || e[1] < 0 || static_cast<std::uint64_t>(e[0]) >= n || static_cast<std::uint64_t>(e[1]) >= n)
      return false;
    self_loops = self_loops || e[0] == e[1];
    pairs.emplace_back(static_cast<std::uint64_t>(e[0]), static_cast<std::uint64_t>(e[1]));
  }
  if (store_would_refuse_plain(s, self_loops)) return false;
  s.inner.extend_index_edges_unrecorded(pairs);
  advance_counters(s, 0, static_cast<std::uint64_t>(m) + (live ? 1 : 0));
  return true;
}

// The key texts of a run of int nodes, each formatted once into one block and hashed once: the
// display map and the store's name index share the hash.
struct IntKeyTexts {
  std::unique_ptr<char[]> text;
  std::vector<std::string_view> names;
  std::vector<std::uint64_t> hashes;

  explicit IntKeyTexts(const std::vector<std::int64_t>& values) : names(values.size()), hashes(values.size()) {
    // The decimal text of a 64-bit int is at most 20 bytes.
    constexpr std::size_t kMaxIntKey = 20;
    text.reset(new char[values.size() * kMaxIntKey]);  // pages untouched until written
    char* at = text.get();
    InlineNodeKey buf;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string_view key = int_node_key_inline(values[i], buf);
      std::memcpy(at, key.data(), key.size());
      names[i] = std::string_view(at, key.size());
      hashes[i] = NodeDisplayMap::hash_of(names[i]);
      at += key.size();
    }
  }
};

// Commits a fresh graph's int pairs staged by index with the store calls, records and counter steps
// of the general plain batch (the class's plain batch is defined by that form): display entries and
// node-key mirror first, the new nodes in one call, then the edges by index. `values[i]` is the int
// of `objects[i]`. Each node's key text is formatted once into one block and hashed once: the
// display map and the store's name index share the hash.
template <class S>
bool commit_fresh_int_pairs_as_general(S& s, const std::vector<PyObject*>& objects, const std::vector<std::int64_t>& values,
                                       const std::vector<BatchIndexPair>& pairs, std::uint64_t new_items,
                                       std::uint64_t items, bool self_loops, bool live) {
  if (!fresh_int_stage_fits(s, self_loops)) return false;
  const IntKeyTexts texts(values);
  const std::vector<std::string_view>& names = texts.names;
  const bool mirrored = s.has_node_key_mirror();
  try {
    s.node_key_map.try_emplace_hashed_run(names, texts.hashes, objects);
    if (mirrored)
      for (std::string_view key : names) s.mirror_node_key(key);
    s.inner.extend_nodes_with_attrs_unrecorded(std::span<const std::string_view>(names),
                                               std::span<const std::uint64_t>(texts.hashes));
  } catch (...) {
    // The graph was fresh: no display entry or mirrored key may outlive the nodes that did not go in
    // (the objects are ints, released without running Python code).
    if (s.inner.node_count() == 0) {
      s.node_key_map = NodeDisplayMap();
      if (mirrored) s.clear_node_key_mirror();
    }
    throw;
  }
  s.inner.extend_index_edges_unrecorded(pairs);
  advance_counters(s, new_items, items + (live ? 1 : 0));
  return true;
}

// Hints for a loop over (u, v, dict) items: the items' own objects are scattered over the heap, so
// each stage loads what the next one reads (the item, then its elements, then the dict's table, then
// the dict's values), several items ahead of the item being read. Reads nothing but headers and
// runs no Python code.
// The dict stages alone, for a loop that loads the items and their elements itself.
inline void prefetch_item_dicts(PyObject* const* all, Py_ssize_t m, Py_ssize_t i) noexcept {
  using qvx::runtime::detail::prefetch_line;
  constexpr Py_ssize_t kTable = 6, kValues = 3;
  if (i + kTable < m) {
    PyObject* later = all[i + kTable];
    if (PyTuple_CheckExact(later) && PyTuple_GET_SIZE(later) == 3) {
      PyObject* d = PyTuple_GET_ITEM(later, 2);
      if (PyDict_CheckExact(d)) {
        const auto* dict = reinterpret_cast<const PyDictObject*>(d);
        prefetch_line(dict->ma_keys);
        prefetch_line(reinterpret_cast<const char*>(dict->ma_keys) + 64);
        if (dict->ma_values != nullptr) prefetch_line(dict->ma_values);
      }
    }
  }
  if (i + kValues < m) {
    PyObject* later = all[i + kValues];
    if (PyTuple_CheckExact(later) && PyTuple_GET_SIZE(later) == 3) {
      PyObject* d = PyTuple_GET_ITEM(later, 2);
      if (PyDict_CheckExact(d) && PyDict_GET_SIZE(d) > 0 && PyDict_GET_SIZE(d) <= 4) {
        Py_ssize_t pos = 0;
        PyObject *k, *v;
        while (PyDict_Next(d, &pos, &k, &v)) prefetch_line(v);
      }
    }
  }
}

inline void prefetch_item_data(PyObject* const* all, Py_ssize_t m, Py_ssize_t i) noexcept {
  using qvx::runtime::detail::prefetch_line;
  constexpr Py_ssize_t kItem = 24, kElements = 12;
  if (i + kItem < m) prefetch_line(all[i + kItem]);
  if (i + kElements < m) {
    PyObject* later = all[i + kElements];
    if (PyTuple_CheckExact(later))
      for (Py_ssize_t k = 0, n = std::min<Py_ssize_t>(PyTuple_GET_SIZE(later), 3); k < n; ++k)
        prefetch_line(PyTuple_GET_ITEM(later, k));
  }
  prefetch_item_dicts(all, m, i);
}

// A fresh graph given (int, int) pairs (Arity 2) or (int, int, dict) triples (Arity 3): nodes are
// numbered by first appearance and the store is built by index in one call. Repeated pairs merge in
// the store, in item order: later values win, keys keep their first position.
template <class S, int Arity>
bool try_fresh_int_index_layout(S& s, PyObject* items, bool live) {
  if (!graph_is_fresh(s)) return false;
  const Py_ssize_t m = PySequence_Fast_GET_SIZE(items);
  qvx::runtime::detail::IntIndexMap index;
  std::vector<PyObject*> objects;
  // Pairs committed as the general form carry no attribute map each.
  constexpr bool kAsGeneral = Arity == 2 && BatchRules<S>::kLazyIntNodes;
  std::vector<std::int64_t> values;  // the int of each of `objects`, for the general form
  std::vector<std::conditional_t<kAsGeneral, BatchIndexPair, IndexEdge>> edges;
  std::uint64_t new_items = 0;
  bool self_loops = false;
  // The items' own objects are scattered over the heap: each level of lookahead loads what the
  // next one reads (the item, then its elements, then the index bucket of its integers).
  constexpr Py_ssize_t kItem = 24, kElements = 12, kIndex = 6;
  // The integers read for the index prefetch, kept for the item's own turn, so that each endpoint
  // is converted once (nothing between the two can change the items: no Python code runs).
  struct AheadInts {
    Py_ssize_t item = -1;
    std::int64_t ends[2];
  };
  constexpr Py_ssize_t kAheadMask = 7;
  static_assert(kIndex <= kAheadMask);
  std::array<AheadInts, kAheadMask + 1> ahead_ints{};
  PlainDictReader dicts;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      index.reserve(2 * static_cast<std::size_t>(m));
      edges.reserve(static_cast<std::size_t>(m));
    }
    if (i + kItem < m) qvx::runtime::detail::prefetch_line(PySequence_Fast_ITEMS(items)[i + kItem]);
    if (i + kElements < m) {
      PyObject* later = PySequence_Fast_ITEMS(items)[i + kElements];
      if (PyTuple_Check(later) && PyTuple_GET_SIZE(later) == Arity)
        for (int k = 0; k < Arity; ++k) qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(later, k));
    }
    if (i + kIndex < m) {
      PyObject* later = PySequence_Fast_ITEMS(items)[i + kIndex];
      AheadInts& a = ahead_ints[static_cast<std::size_t>((i + kIndex) & kAheadMask)];
      a.item = -1;
      if (PyTuple_Check(later) && PyTuple_GET_SIZE(later) == Arity) {
        bool both = true;
        for (int k = 0; k < 2; ++k) {
          if (exact_int64(PyTuple_GET_ITEM(later, k), a.ends[k]))
            index.prefetch(a.ends[k]);
          else
            both = false;
        }
        if (both) a.item = i + kIndex;
      }
    }
    if constexpr (Arity == 3) prefetch_item_dicts(PySequence_Fast_ITEMS(items), m, i);
    PyObject* item = PySequence_Fast_ITEMS(items)[i];
    std::int64_t ends[2];
    AttrMap map;
    if constexpr (Arity == 3) {
      // Only plain dicts (as ebunch_data_dicts_plain checks them), read in one walk each. Ends read
      // ahead came from this very tuple of three (no Python code ran since): int_triple's answer.
      const AheadInts& a = ahead_ints[static_cast<std::size_t>(i & kAheadMask)];
      PyObject* d = nullptr;
      if (a.item == i) {
        d = PyTuple_GET_ITEM(item, 2);
        if (!PyDict_Check(d)) return false;
        ends[0] = a.ends[0];
        ends[1] = a.ends[1];
      } else {
        d = int_triple(item, ends);
      }
      if (d == nullptr || (PyDict_GET_SIZE(d) != 0 && !dicts.read(d, map))) return false;
    } else {
      const AheadInts& a = ahead_ints[static_cast<std::size_t>(i & kAheadMask)];
      if (a.item == i) {
        ends[0] = a.ends[0];
        ends[1] = a.ends[1];
      } else if (!int_pair(item, ends)) {
        return false;
      }
    }
    std::uint64_t at[2];
    bool created = false;
    for (int k = 0; k < 2; ++k) {
      if (auto known = index.find(ends[k])) {
        at[k] = *known;
        continue;
      }
      at[k] = objects.size();
      index.insert(ends[k], at[k]);
      objects.push_back(PyTuple_GET_ITEM(item, k));
      if constexpr (kAsGeneral) values.push_back(ends[k]);
      created = true;
    }
    if (created) ++new_items;
    self_loops = self_loops || at[0] == at[1];
    if constexpr (kAsGeneral)
      edges.emplace_back(at[0], at[1]);
    else
      edges.emplace_back(at[0], at[1], std::move(map));
  }
  if constexpr (kAsGeneral)
    return commit_fresh_int_pairs_as_general(s, objects, values, edges, new_items, static_cast<std::uint64_t>(m), self_loops,
                                             live);
  else
    return commit_fresh_int_stage(s, objects, std::move(edges), new_items, static_cast<std::uint64_t>(m), self_loops,
                                  live);
}

// Dense index of every live node by the integer its name is the canonical text of, or false when a
// name is no such text ("07" is not the node of the integer 7: that one has the key "7"). With
// `settled`, also whether each node, by dense index, shows as its int already (a display entry or a
// lazy int): one lookup per node instead of one per endpoint.
// `*own_index` (when given) tells whether every node's integer is its dense index.
template <class S>
bool index_nodes_by_int(const S& s, qvx::runtime::detail::IntIndexMap& out, std::vector<std::uint8_t>* settled = nullptr,
                        bool* own_index = nullptr) {
  out.reserve(s.inner.node_count());
  if (settled != nullptr) settled->reserve(s.inner.node_count());
  std::uint64_t dense = 0;
  bool ok = true, identity = true;
  InlineNodeKey buf;
  s.inner.node_table().for_each_live_name([&](std::string_view name) {
    if (!ok) return;
    const auto v = qvx::runtime::parse_int64_text(name);
    if (!v || int_node_key_inline(*v, buf) != name) {
      ok = false;
      return;
    }
    identity = identity && *v >= 0 && static_cast<std::uint64_t>(*v) == dense;
    out.insert(*v, dense++);
    if (settled != nullptr)
      settled->push_back((*v >= 0 && *v < s.lazy_int_node_stop) || s.node_key_map.find(name) != s.node_key_map.end());
  });
  if (own_index != nullptr) *own_index = ok && identity;
  return ok;
}

// The integer nodes of a graph each shown as its int already (a display entry or a lazy int), no
// row cell overriding a display: an exact-int endpoint naming one makes the per-item path write no
// display entry. `build` declines (false) where resolving the node names is not small next to a
// batch of `items` edges, or a node shows otherwise.
template <class S>
struct SettledIntNodes {
  std::uint64_t n = 0;
  bool identity = false;   // names "0" ... "n-1" in order, every display settled
  bool own_index = false;  // every node's integer is its dense index
  qvx::runtime::detail::IntIndexMap by_int;
  std::vector<std::uint8_t> settled;

  bool build(const S& s, Py_ssize_t items) {
    using Rules = BatchRules<S>;
    n = s.inner.node_count();
    if (n == 0 || n > 4 * static_cast<std::uint64_t>(items)) return false;
    const std::uint64_t lazy =
        std::min<std::uint64_t>(n, static_cast<std::uint64_t>(std::max<std::int64_t>(0, s.lazy_int_node_stop)));
    // Settled once for a graph of the nodes 0 ... n-1, else looked up once per node.
    if constexpr (Rules::kLazyIntNodes) identity = s.inner.node_names_are_index_sequence();
    if (identity ? !index_named_displays_settled(s, n)
                 : s.node_key_map.size() + lazy < n || !Rules::overrides_empty(s) || !s.display_entries_are_plain_ints())
      return false;
    own_index = identity;
    return identity || index_nodes_by_int(s, by_int, &settled, &own_index);
  }
  // Nodes of their own dense index need no table (callers skip reading items ahead for them).
  void prefetch(std::int64_t v) const noexcept {
    if (!own_index) by_int.prefetch(v);
  }
  // The dense index of the settled node of integer v.
  std::optional<std::uint64_t> find(std::int64_t v) const {
    std::optional<std::uint64_t> idx;
    if (own_index) {
      if (v >= 0 && static_cast<std::uint64_t>(v) < n) idx = static_cast<std::uint64_t>(v);
    } else {
      idx = by_int.find(v);
    }
    if (idx && !identity && !settled[*idx]) return std::nullopt;
    return idx;
  }
};

// A graph with integer nodes shown as their ints and no edge yet, given (int, int, dict) triples
// between existing nodes: the edges go in by dense index (a repeat merged into its edge, with the
// revision steps and record of the batch by name), with no key formatted for an existing node.
// Only tried when resolving the node names is small next to the batch. It runs no Python code
// while it reads, so it takes a list in place as well as a tuple. Each data dict is checked plain
// (as ebunch_data_dicts_plain checks them) as it is read, while it is in cache: the first that is
// not declines. With keyword attributes (`common`, converted), (int, int) pairs are taken too: each
// edge holds the common attributes, then an item's own (theirs win), as the general staging merges
// them.
template <class S>
bool try_int_named_attr_layout(S& s, PyObject* items, bool live, const AttrMap* common = nullptr) {
  using Rules = BatchRules<S>;
  const Py_ssize_t m = PySequence_Fast_GET_SIZE(items);
  if (s.inner.edge_count() != 0 || !s.edge_dicts.empty()) return false;
  SettledIntNodes<S> nodes;
  if (!nodes.build(s, m)) return false;
  std::vector<IndexEdge> edges;
  bool self_loops = false;
  constexpr Py_ssize_t kAhead = 8;
  PyObject* const* all = PySequence_Fast_ITEMS(items);
  PlainDictReader dicts;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) edges.reserve(static_cast<std::size_t>(m));
    prefetch_item_data(all, m, i);
    if (!nodes.own_index && i + kAhead < m) {
      std::int64_t later[2];
      PyObject* far = PySequence_Fast_ITEMS(items)[i + kAhead];
      if (int_triple(far, later) != nullptr || (common != nullptr && int_pair(far, later))) {
        nodes.prefetch(later[0]);
        nodes.prefetch(later[1]);
      }
    }
    PyObject* item = PySequence_Fast_ITEMS(items)[i];
    std::int64_t ends[2];
    PyObject* d = int_triple(item, ends);
    if (d == nullptr && (common == nullptr || !int_pair(item, ends))) return false;
    std::uint64_t at[2];
    for (int k = 0; k < 2; ++k) {
      auto idx = nodes.find(ends[k]);
      if (!idx) return false;
      at[k] = *idx;
    }
    AttrMap map;
    if (d != nullptr && PyDict_GET_SIZE(d) != 0 && !dicts.read(d, map)) return false;
    if (common != nullptr) {
      AttrMap own = std::move(map);
      map = *common;
      if (!own.empty()) map.extend(std::move(own));
    }
    self_loops = self_loops || at[0] == at[1];
    edges.emplace_back(at[0], at[1], std::move(map));
  }
  if (store_would_refuse_plain(s, self_loops)) return false;
  Rules::extend_index_attr_edges_as_named(s, std::move(edges));
  advance_counters(s, 0, static_cast<std::uint64_t>(m) + (live ? 1 : 0));
  return true;
}

// The items of found_edges_batch and the map each edge holds: add_weighted_edges_from's (u, v, w)
// triples as {name: w}, or add_edges_from's (u, v) pairs under keyword attributes (`common`, read
// once into `common_map`) as those attributes. Reading runs no Python code: exact tuples, exact
// ints, scalar values.
struct FoundEdgeItems {
  std::string_view name;          // the weight's name (triples)
  PyObject* common = nullptr;     // the keyword attributes (pairs), or null for triples
  const AttrMap* common_map = nullptr;
  Py_ssize_t arity() const noexcept { return common != nullptr ? 2 : 3; }
  // The map of item (already of arity()), or false where the item's value is not a plain scalar.
  bool read_map(PyObject* item, AttrMap& map) const {
    if (common != nullptr) {
      map = *common_map;
      return true;
    }
    qvx::runtime::CgseValue w;
    if (!scalar_attr_value(PyTuple_GET_ITEM(item, 2), w)) return false;
    map.insert(name, std::move(w));
    return true;
  }
  // The new dict the per-item path hands add_edge for this item.
  py::Ref dict_for(PyObject* item, py::Ref& key) const {
    if (common != nullptr) return py::checked(PyDict_Copy(common));
    if (!key) key = py::checked(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    py::Ref d = py::checked(PyDict_New());
    if (PyDict_SetItem(d.get(), key.get(), PyTuple_GET_ITEM(item, 2)) < 0) py::throw_already_set();
    return d;
  }
};

// The per-item path's add_edge(u, v, dict) for each of a list or tuple of items (FoundEdgeItems)
// between settled integer nodes of a graph without holes or handed-out rows: every item is read and
// checked before the first change, then the items go to the store's add_new_found_edges (as its
// add_edge item by item: the same edges, rows, revision and records), with no key looked up, no
// dict made and no mirror asked for an edge new to the graph; an item that meets an edge already
// there goes to the per-item path itself, which also updates that edge's live dict. Declines with
// nothing changed where an item is of another shape. The call's own final counter step is the
// caller's.
template <class S>
BatchOutcome found_edges_batch(S& s, PyObject* ebunch, const FoundEdgeItems& form) {
  if (rows_cached(s) || s.inner.node_table().has_holes()) return BatchOutcome::Declined;
  if (!PyList_CheckExact(ebunch) && !PyTuple_CheckExact(ebunch)) return BatchOutcome::Declined;
  const Py_ssize_t m = PySequence_Fast_GET_SIZE(ebunch);
  if (m == 0) return BatchOutcome::Declined;
  SettledIntNodes<S> nodes;
  if (!nodes.build(s, m)) return BatchOutcome::Declined;
  // The gate answers by self-loop only (the names were checked by the caller).
  if (store_would_refuse_plain(s, true)) return BatchOutcome::Declined;
  // The items stay alive while the per-item path runs for some of them (user code run by the
  // collector there could shrink the list), and are read from this copy throughout.
  py::Ref items = py::checked(PySequence_Tuple(ebunch));
  if (PyTuple_GET_SIZE(items.get()) != m) return BatchOutcome::Declined;
  PyObject* const* at_item = PySequence_Fast_ITEMS(items.get());
  const Py_ssize_t arity = form.arity();
  std::vector<IndexEdge> edges(static_cast<std::size_t>(m));
  constexpr Py_ssize_t kAhead = 8;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (!nodes.own_index && i + kAhead < m) {
      PyObject* later = at_item[i + kAhead];
      std::int64_t e[2];
      if (PyTuple_CheckExact(later) && PyTuple_GET_SIZE(later) == arity && exact_int64(PyTuple_GET_ITEM(later, 0), e[0]) &&
          exact_int64(PyTuple_GET_ITEM(later, 1), e[1])) {
        nodes.prefetch(e[0]);
        nodes.prefetch(e[1]);
      }
    }
    PyObject* item = at_item[i];
    if (!PyTuple_CheckExact(item) || PyTuple_GET_SIZE(item) != arity) return BatchOutcome::Declined;
    std::uint64_t at[2];
    for (int k = 0; k < 2; ++k) {
      std::int64_t v;
      if (!exact_int64(PyTuple_GET_ITEM(item, k), v)) return BatchOutcome::Declined;
      auto idx = nodes.find(v);
      if (!idx) return BatchOutcome::Declined;
      at[k] = *idx;
    }
    IndexEdge& e = edges[static_cast<std::size_t>(i)];
    if (!form.read_map(item, std::get<2>(e))) return BatchOutcome::Declined;
    std::get<0>(e) = at[0];
    std::get<1>(e) = at[1];
  }
  py::Ref key;
  std::uint64_t steps = 0;  // edge counter steps not yet taken
  for (std::size_t i = 0; i < edges.size();) {
    const std::uint64_t before = s.inner.edge_count();
    std::size_t stop;
    try {
      stop = s.inner.add_new_found_edges(edges, i);
    } catch (const qvx_classes::FailClosed& e) {
      advance_counters(s, 0, steps + (s.inner.edge_count() - before));
      qvx::throw_error(qvx::ErrorKind::GraphError, e.what());
    } catch (...) {
      // Memory running out part-way: the edges that went in count, as item by item.
      advance_counters(s, 0, steps + (s.inner.edge_count() - before));
      throw;
    }
    steps += stop - i;
    if (stop == edges.size()) break;
    advance_counters(s, 0, steps);
    steps = 0;
    PyObject* item = at_item[stop];
    py::Ref d = form.dict_for(item, key);
    add_edge_impl(s, PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1), d.get());
    i = stop + 1;
  }
  advance_counters(s, 0, steps);
  return BatchOutcome::Handled;
}

// add_weighted_edges_from's triples (FoundEdgeItems), as the per-item path adds them.
template <class S>
BatchOutcome weighted_triples_batch(S& s, PyObject* ebunch, std::string_view name) {
  if (attr_key_incompatible(name)) return BatchOutcome::Declined;
  FoundEdgeItems form;
  form.name = name;
  return found_edges_batch(s, ebunch, form);
}

// add_edges_from's (u, v) pairs under keyword attributes of plain scalar values, for a class whose
// per-item path owns that call (no attributed batch of its own): as that path adds them.
template <class S>
BatchOutcome common_attr_pairs_batch(S& s, PyObject* ebunch, PyObject* common) {
  if (!PyDict_CheckExact(common) || !is_plain_scalar_attr_dict(common)) return BatchOutcome::Declined;
  AttrMap common_map;
  if (!batch_attr_map(common, common_map)) return BatchOutcome::Declined;
  FoundEdgeItems form;
  form.common = common;
  form.common_map = &common_map;
  return found_edges_batch(s, ebunch, form);
}

struct AttrItem {
  std::string u, v;
  std::uint64_t iu = 0, iv = 0;  // dense indices as staged (new nodes numbered after the store's)
  AttrMap map;
  py::Ref dict;  // the Python attributes of the item, or empty
};

// The general plain form: every endpoint staged by canonical key; new nodes in one store call with
// their summary record, the edges by index in another.
template <class S>
BatchOutcome general_plain_batch(S& s, PyObject* items, bool live) {
  const Py_ssize_t m = PyTuple_GET_SIZE(items);
  NodeStaging<S> st(s);
  qvx::runtime::detail::IntIndexMap int_cache;
  // Exact text endpoints by identity: an edge list names each node by one object, mostly.
  qvx::runtime::detail::IntIndexMap text_cache;
  std::vector<BatchIndexPair> pairs;
  bool self_loops = false;
  NodeKeyBuffer buf;
  // The integer and text caches are prefetched further ahead than the keys are formed.
  constexpr Py_ssize_t kFar = 16;
  KeyLookahead<S> ahead(items, st, &int_cache, &text_cache);
  auto endpoints_of = [&](Py_ssize_t j, PyObject** out) {
    PyObject* item = PyTuple_GET_ITEM(items, j);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) < 2) return false;
    out[0] = PyTuple_GET_ITEM(item, 0);
    out[1] = PyTuple_GET_ITEM(item, 1);
    return true;
  };
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      int_cache.reserve(static_cast<std::size_t>(m));
      st.reserve(static_cast<std::size_t>(m));
      pairs.reserve(static_cast<std::size_t>(m));
    }
    PyObject *u, *v;
    if (!plain_item<S>(PyTuple_GET_ITEM(items, i), u, v)) return BatchOutcome::Declined;
    if (!batch_endpoint_ok(u) || !batch_endpoint_ok(v)) return BatchOutcome::Declined;
    if (i + kFar < m) {
      PyObject* far[2];
      std::int64_t fv;
      if (endpoints_of(i + kFar, far))
        for (PyObject* f : far) {
          if (PyUnicode_CheckExact(f))
            text_cache.prefetch(text_identity(f));
          else if (exact_int64(f, fv))
            int_cache.prefetch(fv);
        }
    }
    std::uint64_t ends[2];
    bool created = false;
    PyObject* objs[2] = {u, v};
    for (int k = 0; k < 2; ++k) {
      PyObject* x = objs[k];
      std::string key;
      std::uint64_t h = 0;
      const bool formed = ahead.take(i, k, key, h);
      std::int64_t iv = 0;
      const bool exact = exact_int64(x, iv);
      if (exact) {
        if (auto c = int_cache.find(iv)) {
          ends[k] = *c;
          continue;
        }
      }
      const bool text = !exact && PyUnicode_CheckExact(x);
      if (text) {
        if (auto c = text_cache.find(text_identity(x))) {
          ends[k] = *c;
          continue;
        }
      }
      bool staged;
      if (formed) {
        staged = st.stage_hashed(std::move(key), h, x, ends[k], created);
      } else {
        // A key that cannot be formed (a lone surrogate) declines, as in the attributed batch.
        staged = batch_try([&] { key.assign(node_key_to_string_inline(x, buf)); }) &&
                 st.stage(std::move(key), x, ends[k], created);
      }
      if (!staged) return BatchOutcome::Declined;
      if (exact) int_cache.insert(iv, ends[k]);
      if (text && text_met_again(x)) text_cache.insert(text_identity(x), ends[k]);
    }
    ahead.advance(i);
    if (created) ++st.new_item_count;
    self_loops = self_loops || ends[0] == ends[1];
    pairs.emplace_back(ends[0], ends[1]);
  }
  if (store_would_refuse_plain(s, self_loops)) return BatchOutcome::Declined;

  // Display entries first: the node names can then be moved into the store.
  st.commit_displays();
  if (!st.new_nodes.empty()) {
    std::vector<std::pair<std::string, AttrMap>> nodes;
    nodes.reserve(st.new_nodes.size());
    for (auto& [key, x] : st.new_nodes) nodes.emplace_back(std::move(key), AttrMap());
    s.inner.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  }
  s.inner.extend_index_edges_unrecorded(pairs);
  advance_counters(s, st.new_item_count, static_cast<std::uint64_t>(m) + (live ? 1 : 0));
  return BatchOutcome::Handled;
}

// Whether every item of a list has the plain batch's shapes (plain_item); read in place.
template <class S>
bool all_plain_items(PyObject* list) {
  PyObject *u, *v;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i)
    if (!plain_item<S>(PyList_GET_ITEM(list, i), u, v)) return false;
  return true;
}

// The integer layouts, on a tuple or a list of items. They run no Python code while they read, so
// a list needs no snapshot.
template <class S>
bool plain_int_layouts(S& s, PyObject* items, bool live) {
  if constexpr (BatchRules<S>::kLazyIntNodes)
    if (graph_is_fresh(s) && s.lazy_int_node_stop == 0 && try_fresh_lazy_int_layout(s, items, live)) return true;
  // Nodes 0 ... n-1 already there and shown as their ints (lazy or by entry), in every class.
  if (try_index_named_layout(s, items, live)) return true;
  // Integers in any order on a fresh graph: staged by index (for Graph committed as the general form).
  return try_fresh_int_index_layout<S, 2>(s, items, live);
}

template <class S>
BatchOutcome plain_batch_without_rows(S& s, PyObject* items, bool live, bool int_layouts_tried = false) {
  if (!int_layouts_tried && plain_int_layouts(s, items, live)) return BatchOutcome::Handled;
  return general_plain_batch(s, items, live);
}

// Cached rows present: note the new edges that reach a node with a cached row, run the batch with
// the row caches hidden, then extend those rows as the per-item path would, edge by edge. Owners
// are matched by canonical key, the identity the row caches and the store use.
template <class S>
BatchOutcome plain_batch_with_cached_rows(S& s, PyObject* ebunch, bool live) {
  using Rules = BatchRules<S>;
  py::Ref items = batch_snapshot(ebunch);
  if (!items) return BatchOutcome::Declined;
  const Py_ssize_t m = PyTuple_GET_SIZE(items.get());
  std::vector<KeyPair> touching;
  std::unordered_set<KeyPair, KeyPairHash> seen;
  for (Py_ssize_t i = 0; i < m; ++i) {
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) return BatchOutcome::Declined;
    PyObject* u = PyTuple_GET_ITEM(item, 0);
    PyObject* v = PyTuple_GET_ITEM(item, 1);
    // Endpoints the inner layouts would decline: decline before any key is formed.
    if (!batch_endpoint_ok(u) || !batch_endpoint_ok(v)) return BatchOutcome::Declined;
    std::string ku, kv;
    if (!batch_try([&] {
          ku = node_key_to_string(u);
          kv = node_key_to_string(v);
        }))
      return BatchOutcome::Declined;
    if (!has_cached_row(s, ku) && !has_cached_row(s, kv)) continue;
    if (s.inner.has_edge(ku, kv)) continue;
    KeyPair p = Rules::touched_pair(std::move(ku), std::move(kv));
    if (seen.insert(p).second) touching.push_back(std::move(p));
  }
  BatchOutcome out;
  {
    // The caches step aside by slot: with no holes left the batch renumbers no slot (it only
    // appends), so they fit the store again when they come back.
    if (s.inner.node_table().has_holes()) s.inner.compact_nodes();
    RowsAside<S> aside(s);
    out = plain_batch_without_rows(s, items.get(), live);
  }
  if (out == BatchOutcome::Declined) return out;
  for (const auto& [a, b] : touching) Rules::extend_rows(s, a, b);
  return BatchOutcome::Handled;
}

// A dict whose items dict.update takes from its own storage: a subclass that redefines iteration
// is read through `keys()` by the per-item path, which the batch does not replicate.
inline bool storage_read_dict(PyObject* d) { return PyDict_Check(d) && Py_TYPE(d)->tp_iter == PyDict_Type.tp_iter; }

template <class S>
void commit_node_batch(S& s, std::vector<NodeBatchItem>&& items, std::uint64_t count) {
  s.node_key_map.reserve(s.node_key_map.size() + items.size());
  for (const NodeBatchItem& it : items)
    if (it.shown != nullptr) s.node_key_map.try_emplace(it.key, py::Ref::borrow(it.shown));
  std::vector<std::pair<std::string, AttrMap>> nodes;
  nodes.reserve(items.size());
  for (NodeBatchItem& it : items) nodes.emplace_back(std::move(it.key), std::move(it.attrs));
  // The store first: the node-key mirror never names a node the store does not hold. The batch
  // compacts the slots first, so the nodes it adds are the last ones in node order.
  const std::uint64_t before = s.inner.node_count();
  s.inner.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  mirror_nodes_from(s, before);
  advance_counters(s, count, 0);
}

inline PyObject* py_bool(bool b) { return py::Ref::borrow(b ? Py_True : Py_False).release(); }

}  // namespace batch_detail

// ---- staging ----

template <class S>
bool NodeStaging<S>::shown_ok(PyObject* shown, PyObject* x) {
  return PyUnicode_CheckExact(x) || !py_values_differ(shown, x);
}

template <class S>
bool NodeStaging<S>::stage_hashed(std::string&& key, std::uint64_t h, PyObject* x, std::uint64_t& index,
                                  bool& created) {
  const bool exact_str = PyUnicode_CheckExact(x);
  if (auto dense = s.inner.node_table().index_of_hashed(key, h)) {
    index = *dense;
    if (auto it = s.node_key_map.find_hashed(key, h); it != s.node_key_map.end())
      return exact_str || shown_ok(it->second.get(), x);
    if (s.is_lazy_int_key(key)) return exact_str || PyLong_CheckExact(x);
    auto [st, first] = staged_display.try_emplace(std::move(key), x);
    return first || shown_ok(st->second, x);
  }
  const auto [found, inserted] = new_index.find_or_insert(
      h, base + new_nodes.size(), [&](std::uint64_t at) { return new_nodes[at - base].first == key; });
  index = found;
  if (!inserted) return shown_ok(new_nodes[index - base].second, x);
  created = true;
  // A display entry left for a key the store no longer holds is still the one shown.
  if (!s.node_key_map.empty()) {
    if (auto e = s.node_key_map.find_hashed(key, h); e != s.node_key_map.end() && !shown_ok(e->second.get(), x))
      return false;
  }
  new_nodes.emplace_back(std::move(key), x);
  new_hashes.push_back(h);
  return true;
}

template <class S>
void NodeStaging<S>::prefetch(std::uint64_t h) const noexcept {
  if (s.inner.node_count() != 0) s.inner.node_table().prefetch_name(h);
  new_index.prefetch(h);
  s.node_key_map.prefetch(h);  // safe on an empty map, and runs no deferred fill
}

template <class S>
void NodeStaging<S>::commit_display_entries() {
  s.node_key_map.reserve(s.node_key_map.size() + new_nodes.size() + staged_display.size());
  for (auto& [key, x] : staged_display) s.node_key_map.try_emplace(key, py::Ref::borrow(x));
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < new_nodes.size(); ++i) {
    if (i + kAhead < new_nodes.size()) s.node_key_map.prefetch(new_hashes[i + kAhead]);
    s.node_key_map.try_emplace_hashed(new_nodes[i].first, new_hashes[i], py::Ref::borrow(new_nodes[i].second));
  }
}

template <class S>
void NodeStaging<S>::mirror_new_nodes() {
  // A failing insertion into the node-key mirror drops the mirror (the next reader rebuilds it from
  // the store), never leaving one that lacks a node.
  const bool mirrored = s.has_node_key_mirror();
  for (auto& [key, x] : new_nodes)
    if (mirrored) s.mirror_node_key(key);
}

template <class S>
void KeyLookahead<S>::look_ahead(Py_ssize_t j) {
  PyObject* item = PyTuple_GET_ITEM(items_, j);
  const bool two = PyTuple_Check(item) && PyTuple_GET_SIZE(item) >= 2;
  for (int k = 0; k < 2; ++k) {
    Slot& a = slots_[static_cast<std::size_t>((j % kNear) * 2 + k)];
    a.ready = false;
    if (!two) continue;
    PyObject* x = PyTuple_GET_ITEM(item, k);
    std::int64_t iv = 0;
    if (exact_int64(x, iv)) {
      if (known_ints_ != nullptr && known_ints_->find(iv)) continue;
      InlineNodeKey ib;
      a.key.assign(int_node_key_inline(iv, ib));
    } else if (PyUnicode_CheckExact(x)) {
      if (known_texts_ != nullptr && known_texts_->find(text_identity(x))) continue;
      try {
        a.key.assign(node_key_to_string_inline(x, buf_));
      } catch (const py::ErrorAlreadySet&) {
        PyErr_Clear();
        continue;
      }
    } else {
      continue;
    }
    a.hash = NodeStaging<S>::key_hash(a.key);
    a.ready = true;
    st_.prefetch(a.hash);
  }
}

template <class S>
bool graph_is_fresh(const S& s) {
  return s.inner.node_count() == 0 && s.inner.edge_count() == 0 && s.node_key_map.empty() &&
         BatchRules<S>::overrides_empty(s) && s.node_dicts.empty() && s.edge_dicts.empty();
}

template <class S>
bool fresh_int_stage_fits(S& s, bool self_loops) {
  return graph_is_fresh(s) && !batch_detail::store_would_refuse_plain(s, self_loops);
}

template <class S>
bool commit_fresh_int_stage(S& s, const std::vector<PyObject*>& objects, std::vector<IndexEdge>&& edges,
                            std::uint64_t new_items, std::uint64_t items, bool self_loops, bool live) {
  if (!fresh_int_stage_fits(s, self_loops)) return false;
  std::vector<std::string> names;
  std::vector<std::uint64_t> hashes;
  names.reserve(objects.size());
  hashes.reserve(objects.size());
  InlineNodeKey buf;
  for (PyObject* x : objects) {
    names.emplace_back(int_node_key_inline(PyLong_AsLongLong(x), buf));
    hashes.push_back(NodeDisplayMap::hash_of(names.back()));
  }
  s.node_key_map.reserve(objects.size());
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i + kAhead < names.size()) s.node_key_map.prefetch(hashes[i + kAhead]);
    s.node_key_map.try_emplace_hashed(names[i], hashes[i], py::Ref::borrow(objects[i]));
  }
  const bool mirrored = s.has_node_key_mirror();
  for (std::size_t i = 0; mirrored && i < names.size(); ++i) s.mirror_node_key(names[i]);
  try {
    s.inner.extend_fresh_index_edges_unrecorded(std::move(names), std::move(edges));
  } catch (...) {
    // Memory running out before the store made the nodes: no display entry may name a node the
    // store lacks (the map's buckets are its own, so erasing allocates nothing).
    if (s.inner.node_count() == 0) {
      if (mirrored) s.unmirror_node_keys(objects.data(), objects.size());
      s.node_key_map.own_for_erase();
      for (PyObject* x : objects) s.node_key_map.erase(int_node_key_inline(PyLong_AsLongLong(x), buf));
    }
    throw;
  }
  batch_detail::advance_counters(s, new_items, items + (live ? 1 : 0));
  return true;
}

// ---- the drivers ----

template <class S>
BatchOutcome plain_edge_batch(S& s, PyObject* ebunch, bool live) {
  // Opened first, so that it ends after the snapshot and every staged vector are freed.
  qvx::runtime::detail::BulkScratchScope scratch;
  if (batch_detail::rows_cached(s)) return batch_detail::plain_batch_with_cached_rows(s, ebunch, live);
  const bool listed = batch_list_in_place(ebunch);
  // The in-place layouts stage as much as the snapshot path does.
  if (listed) scratch.note_items(static_cast<std::size_t>(PyList_GET_SIZE(ebunch)));
  if (listed && batch_detail::plain_int_layouts(s, ebunch, live)) return BatchOutcome::Handled;
  // The general form declines at the first item of another shape: looked for in place (reading
  // shapes runs no Python code), a list of attributed edges costs no snapshot. The attributed
  // batch that every caller tries next releases the heap once it is done, after its own staging.
  if (listed && !batch_detail::all_plain_items<S>(ebunch)) {
    scratch.leave_to_next_attempt();
    return BatchOutcome::Declined;
  }
  py::Ref items = batch_snapshot(ebunch);
  if (!items) return BatchOutcome::Declined;
  scratch.note_items(static_cast<std::size_t>(PyTuple_GET_SIZE(items.get())));
  return batch_detail::plain_batch_without_rows(s, items.get(), live, listed);
}

template <class S>
BatchOutcome attr_edge_batch(S& s, PyObject* ebunch, PyObject* common, bool live) {
  using namespace batch_detail;
  if (rows_cached(s)) return BatchOutcome::Declined;
  const bool with_common = common != nullptr && PyDict_GET_SIZE(common) > 0;
  if (with_common && (!BatchRules<S>::kCommonAttrBatch || !is_plain_scalar_attr_dict(common)))
    return BatchOutcome::Declined;
  qvx::runtime::detail::BulkScratchScope scratch;  // ends after the snapshot and the staged items
  // Converted once here: the layout by index and the general staging both hold it on every edge.
  AttrMap common_map;
  if (with_common && !batch_attr_map(common, common_map)) return BatchOutcome::Declined;
  const AttrMap* common_for_layout = with_common ? &common_map : nullptr;
  // The integer layouts run no Python code while they read: a list goes to them in place, and only
  // the general staging below (which hashes and compares user objects) reads a snapshot.
  const bool listed = batch_list_in_place(ebunch);
  if (listed) {
    scratch.note_items(static_cast<std::size_t>(PyList_GET_SIZE(ebunch)));
    // The layout by index checks each dict as it reads it: one pass over the items, not two.
    if (try_int_named_attr_layout(s, ebunch, live, common_for_layout)) return BatchOutcome::Handled;
    // The fresh layout checks each dict plain as it converts it (and declines at the first that is
    // not), so a list it takes is walked once; one it declines is then checked whole as before.
    if (!with_common && try_fresh_int_index_layout<S, 3>(s, ebunch, live)) return BatchOutcome::Handled;
    if (!ebunch_data_dicts_plain(ebunch)) return BatchOutcome::Declined;
  }
  py::Ref items = batch_snapshot(ebunch);
  if (!items) return BatchOutcome::Declined;
  scratch.note_items(static_cast<std::size_t>(PyTuple_GET_SIZE(items.get())));
  if (!listed && try_int_named_attr_layout(s, items.get(), live, common_for_layout)) return BatchOutcome::Handled;
  if (!listed && !with_common && try_fresh_int_index_layout<S, 3>(s, items.get(), live)) return BatchOutcome::Handled;
  if (!listed && !ebunch_data_dicts_plain(items.get())) return BatchOutcome::Declined;

  const Py_ssize_t m = PyTuple_GET_SIZE(items.get());
  NodeStaging<S> st(s);
  std::vector<AttrItem> staged;
  bool self_loops = false;
  NodeKeyBuffer buf;
  // Exact text endpoints by identity: the place of their key and dense index in `text_keys`.
  qvx::runtime::detail::IntIndexMap text_cache;
  std::vector<std::pair<std::string, std::uint64_t>> text_keys;
  KeyLookahead<S> ahead(items.get(), st, nullptr, &text_cache);
  // The endpoint objects and their cache entries are loaded further ahead than the keys are formed.
  constexpr Py_ssize_t kFar = 16;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      staged.reserve(static_cast<std::size_t>(m));
      st.reserve(static_cast<std::size_t>(m));
    }
    if (i + kFar < m) {
      PyObject* far = PyTuple_GET_ITEM(items.get(), i + kFar);
      if (PyTuple_Check(far) && PyTuple_GET_SIZE(far) >= 2)
        for (int k = 0; k < 2; ++k) {
          qvx::runtime::detail::prefetch_line(PyTuple_GET_ITEM(far, k));
          text_cache.prefetch(text_identity(PyTuple_GET_ITEM(far, k)));
        }
    }
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    if (!PyTuple_Check(item)) return BatchOutcome::Declined;
    const Py_ssize_t n = PyTuple_GET_SIZE(item);
    if (n != 2 && n != 3) return BatchOutcome::Declined;
    PyObject* u = PyTuple_GET_ITEM(item, 0);
    PyObject* v = PyTuple_GET_ITEM(item, 1);
    if (!batch_endpoint_ok(u) || !batch_endpoint_ok(v)) return BatchOutcome::Declined;
    AttrItem a;
    if (n == 3) {
      PyObject* d = PyTuple_GET_ITEM(item, 2);
      if (!PyDict_Check(d)) return BatchOutcome::Declined;
      AttrMap own;
      if (!batch_attr_map(d, own)) return BatchOutcome::Declined;
      if (with_common) {
        a.map = common_map;
        a.map.extend(std::move(own));
        a.dict = py::checked(PyDict_Copy(common));
        if (PyDict_Update(a.dict.get(), d) < 0) py::throw_already_set();
      } else {
        a.map = std::move(own);
        if (PyDict_GET_SIZE(d) > 0) a.dict = py::Ref::borrow(d);
      }
    } else if (with_common) {
      a.map = common_map;
      a.dict = py::checked(PyDict_Copy(common));
    }
    // A text staged before gives its key and index again; a key that cannot be formed (a lone
    // surrogate) declines.
    PyObject* const ends[2] = {u, v};
    std::string* const keys[2] = {&a.u, &a.v};
    std::uint64_t* const at[2] = {&a.iu, &a.iv};
    std::uint64_t hashes[2] = {0, 0};
    bool known[2] = {false, false};
    for (int k = 0; k < 2; ++k) {
      if (!PyUnicode_CheckExact(ends[k])) continue;
      if (auto c = text_cache.find(text_identity(ends[k]))) {
        *keys[k] = text_keys[*c].first;
        *at[k] = text_keys[*c].second;
        known[k] = true;
      }
    }
    if (!batch_try([&] {
          for (int k = 0; k < 2; ++k)
            if (!known[k] && !ahead.take(i, k, *keys[k], hashes[k]))
              hashes[k] = NodeStaging<S>::key_hash(keys[k]->assign(node_key_to_string_inline(ends[k], buf)));
        }))
      return BatchOutcome::Declined;
    bool created = false;
    for (int k = 0; k < 2; ++k) {
      if (known[k]) continue;
      if (!st.stage_hashed(std::string(*keys[k]), hashes[k], ends[k], *at[k], created)) return BatchOutcome::Declined;
      if (PyUnicode_CheckExact(ends[k]) && text_met_again(ends[k])) {
        text_cache.insert(text_identity(ends[k]), text_keys.size());
        text_keys.emplace_back(*keys[k], *at[k]);
      }
    }
    if (created) ++st.new_item_count;
    ahead.advance(i);
    self_loops = self_loops || a.u == a.v;
    staged.push_back(std::move(a));
  }
  if (store_would_refuse_plain(s, self_loops)) return BatchOutcome::Declined;

  const std::uint64_t edge_steps = static_cast<std::uint64_t>(m) + (live ? 1 : 0);
  // An empty store (no slot, no edge) takes the batch by index in one installation, nodes and
  // edges alike, as the staging numbered them: no key is looked up again.
  const bool fresh_store =
      s.inner.node_table().slot_count() == 0 && s.inner.edge_count() == 0 && s.edge_dicts.empty();
  // The first item of each edge whose stored map lags behind its live dict carries the dict's
  // conversion, made before anything changes.
  // The positions found serve the dict updates below: nothing moves an edge in between.
  std::vector<std::pair<std::size_t, AttrMap>> caught_up;
  constexpr std::size_t kNoEdge = ~std::size_t{0};
  std::vector<std::size_t> held_at;
  if (!fresh_store && !s.edge_dicts.empty()) {
    held_at.assign(staged.size(), kNoEdge);
    std::unordered_set<std::size_t> met;
    for (std::size_t i = 0; i < staged.size(); ++i) {
      const AttrItem& a = staged[i];
      if (a.iu >= st.base || a.iv >= st.base) continue;
      const auto pos = s.inner.edge_position(a.u, a.v);
      if (!pos || s.edge_dicts.at(*pos) == nullptr) continue;
      held_at[i] = *pos;
      if (met.count(*pos) != 0) continue;
      if (auto lagging = lagging_edge_map(s, *pos)) {
        met.insert(*pos);
        caught_up.emplace_back(i, std::move(*lagging));
      }
    }
  }
  st.commit_displays();
  // Every endpoint a node the store holds, no edge yet (a restore's edges after its nodes): the
  // edges go in by the dense indices staged, with the revision steps and record of the batch by
  // name, and no name is looked up again.
  if (!fresh_store && st.new_nodes.empty() && s.inner.edge_count() == 0 && s.edge_dicts.empty()) {
    std::vector<IndexEdge> by_index;
    by_index.reserve(staged.size());
    for (AttrItem& a : staged) by_index.emplace_back(a.iu, a.iv, std::move(a.map));
    BatchRules<S>::extend_index_attr_edges_as_named(s, std::move(by_index));
    advance_counters(s, st.new_item_count, edge_steps);
    return BatchOutcome::Handled;
  }
  if (fresh_store) {
    std::vector<std::string> names;
    names.reserve(st.new_nodes.size());
    for (auto& [key, x] : st.new_nodes) names.push_back(std::move(key));
    std::vector<IndexEdge> by_index;
    by_index.reserve(staged.size());
    for (AttrItem& a : staged) by_index.emplace_back(a.iu, a.iv, std::move(a.map));
    s.inner.extend_fresh_index_edges_unrecorded(std::move(names), std::move(by_index));
    advance_counters(s, st.new_item_count, edge_steps);
    return BatchOutcome::Handled;
  }
  std::vector<std::tuple<std::string, std::string, AttrMap>> edges;
  edges.reserve(staged.size());
  for (std::size_t i = 0; i < staged.size(); ++i) {
    AttrItem& a = staged[i];
    if (a.dict && !held_at.empty() && held_at[i] != kNoEdge) {
      if (py::Ref d = s.edge_dicts.get(held_at[i]))
        if (PyDict_Update(d.get(), a.dict.get()) < 0) py::throw_already_set();
    }
    edges.emplace_back(std::move(a.u), std::move(a.v), std::move(a.map));
  }
  s.inner.extend_attr_edges_unrecorded(std::move(edges), std::span<std::pair<std::size_t, AttrMap>>(caught_up));
  advance_counters(s, st.new_item_count, edge_steps);
  return BatchOutcome::Handled;
}

template <class S>
BatchOutcome weighted_edge_batch(S& s, PyObject* ebunch, std::string_view name) {
  qvx::runtime::detail::BulkScratchScope scratch;
  if (PyList_CheckExact(ebunch) || PyTuple_CheckExact(ebunch))
    scratch.note_items(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(ebunch)));
  return batch_detail::weighted_triples_batch(s, ebunch, name);
}

template <class S>
BatchOutcome edge_batches(S& s, PyObject* ebunch, bool live) {
  if (plain_edge_batch(s, ebunch, live) == BatchOutcome::Handled) return BatchOutcome::Handled;
  return attr_edge_batch(s, ebunch, nullptr, live);
}

template <class S>
void add_edges_from_batched(S& s, PyObject* ebunch, PyObject* attr) {
  const bool common = insert_detail::has_items(attr);
  if (!common) {
    if (plain_edge_batch(s, ebunch, true) == BatchOutcome::Handled) return;
  }
  if (!common || BatchRules<S>::kCommonAttrBatch) {
    if (attr_edge_batch(s, ebunch, common ? attr : nullptr, true) == BatchOutcome::Handled) return;
  } else {
    qvx::runtime::detail::BulkScratchScope scratch;
    if (PyList_CheckExact(ebunch) || PyTuple_CheckExact(ebunch))
      scratch.note_items(static_cast<std::size_t>(PySequence_Fast_GET_SIZE(ebunch)));
    if (batch_detail::common_attr_pairs_batch(s, ebunch, attr) == BatchOutcome::Handled) {
      s.note_edge_mutation();
      return;
    }
  }
  add_edges_per_item(s, ebunch, attr);
}

// Nodes and (node, attribute dict) pairs, all new to the graph and each given once, with plain
// keys and plain scalar attributes: checked whole, then committed in one store call.
template <class S>
BatchOutcome node_batch(S& s, PyObject* nodes) {
  using namespace batch_detail;
  qvx::runtime::detail::BulkScratchScope scratch;  // ends after the snapshot and the staged maps
  // The snapshot holds every item: user code run while hashing or comparing cannot shrink what is read.
  py::Ref items = batch_snapshot(nodes);
  if (!items) return BatchOutcome::Declined;
  const Py_ssize_t m = PyTuple_GET_SIZE(items.get());
  scratch.note_items(static_cast<std::size_t>(m));
  NodeStaging<S> st(s);
  std::vector<AttrMap> maps;
  NodeKeyBuffer buf;
  for (Py_ssize_t i = 0; i < m; ++i) {
    if (i == kReserveAfter) {
      st.reserve(static_cast<std::size_t>(m));
      maps.reserve(static_cast<std::size_t>(m));
    }
    PyObject* item = PyTuple_GET_ITEM(items.get(), i);
    PyObject* node = item;
    PyObject* d = nullptr;
    if (PyTuple_Check(item) && PyTuple_GET_SIZE(item) == 2) {
      // The per-item path reads every pair as (node, attributes): (3, 4) adds node 3. Such a pair,
      // or attributes the batch cannot read as that path does, stays with it.
      d = PyTuple_GET_ITEM(item, 1);
      if (!storage_read_dict(d)) return BatchOutcome::Declined;
      node = PyTuple_GET_ITEM(item, 0);
    }
    if (!batch_endpoint_ok(node)) return BatchOutcome::Declined;
    AttrMap map;
    if (d != nullptr && PyDict_GET_SIZE(d) > 0) {
      if (!plain_batch_attr_map(d, map)) return BatchOutcome::Declined;
    }
    std::string key;
    if (!batch_try([&] { key.assign(node_key_to_string_inline(node, buf)); })) return BatchOutcome::Declined;
    // A node the graph holds merges into an attribute dict a caller may hold; a repeat merges into
    // the first: both are the per-item path's.
    std::uint64_t index = 0;
    bool created = false;
    if (!st.stage(std::move(key), node, index, created) || !created) return BatchOutcome::Declined;
    maps.push_back(std::move(map));
  }
  std::vector<NodeBatchItem> batch;
  batch.reserve(st.new_nodes.size());
  for (std::size_t i = 0; i < st.new_nodes.size(); ++i)
    batch.push_back(NodeBatchItem{std::move(st.new_nodes[i].first), st.new_nodes[i].second, std::move(maps[i])});
  commit_node_batch(s, std::move(batch), static_cast<std::uint64_t>(m));
  return BatchOutcome::Handled;
}

template <class S>
void add_exact_int_nodes(S& s, PyObject* nodes) {
  std::vector<std::int64_t> values;
  std::vector<py::Ref> objects;
  py::Ref it = py::checked(PyObject_GetIter(nodes));
  Py_ssize_t hint = PyObject_LengthHint(nodes, 0);
  if (hint < 0) {
    PyErr_Clear();
    hint = 0;
  }
  values.reserve(static_cast<std::size_t>(hint));
  objects.reserve(static_cast<std::size_t>(hint));
  bool increasing = true;
  while (py::Ref x = insert_detail::next_item(it.get())) {
    if (!PyLong_CheckExact(x.get())) qvx::type_error("fast int-node path requires exact int elements");
    const long long v = PyLong_AsLongLong(x.get());
    if (v == -1 && PyErr_Occurred()) py::throw_already_set();
    increasing = increasing && (values.empty() || v > values.back());
    values.push_back(v);
    objects.push_back(std::move(x));
  }
  if (values.empty()) return;

  // Strictly increasing values are distinct; otherwise the first appearance of a new key counts.
  const std::size_t n = values.size();
  const auto& table = s.inner.node_table();
  const bool store_empty = s.inner.node_count() == 0;
  InlineNodeKey buf;
  // One hash per key serves the name index and the display map; computed ahead, so that the
  // buckets of later keys load while earlier ones are placed.
  std::vector<std::uint64_t> hashes(n);
  for (std::size_t i = 0; i < n; ++i) hashes[i] = NodeDisplayMap::hash_of(int_node_key_inline(values[i], buf));
  qvx::runtime::detail::IntIndexMap taken;
  if (!increasing) taken.reserve(n);
  std::vector<std::string> fresh;
  fresh.reserve(n);
  s.node_key_map.reserve(s.node_key_map.size() + n);
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) {
      s.node_key_map.prefetch(hashes[i + kAhead]);
      if (!store_empty) table.prefetch_name(hashes[i + kAhead]);
      if (!increasing) taken.prefetch(values[i + kAhead]);
    }
    const std::string_view key = int_node_key_inline(values[i], buf);
    bool is_new = store_empty || !table.slot_of_hashed(key, hashes[i]);
    if (is_new && !increasing) {
      if (taken.find(values[i])) {
        is_new = false;
      } else {
        taken.insert(values[i], 0);
      }
    }
    // The first object given for a key stays its display; a lazy integer node keeps none.
    if (s.needs_display_entry(key, is_new)) s.node_key_map.try_emplace_hashed(key, hashes[i], objects[i]);
    if (is_new) fresh.emplace_back(key);
  }
  // The store first: the node-key mirror never names a node the store does not hold.
  const std::uint64_t before = s.inner.node_count();
  s.inner.extend_nodes_unrecorded(std::move(fresh));
  batch_detail::mirror_nodes_from(s, before);
  // One step per element given, repeats and present nodes included, taken at once.
  batch_detail::advance_counters(s, n, 0);
}

template <class S>
bool fill_weighted_int_edges(S& s, std::uint64_t node_count, PyObject* rows, PyObject* cols, PyObject* values,
                             std::string_view edge_attr) {
  using Rules = BatchRules<S>;
  if (attr_key_incompatible(edge_attr)) return false;
  if (!graph_is_fresh(s) || s.lazy_int_node_stop != 0 || batch_detail::rows_cached(s)) return false;
  if (node_count >= (std::uint64_t{1} << 63)) return false;
  std::optional<std::vector<CooEdge>> coo = collect_weighted_coo_edges(rows, cols, values, node_count, edge_attr);
  if (!coo) return false;
  bool self_loops = false;
  for (const CooEdge& e : *coo) self_loops = self_loops || e.row == e.col;
  // The per-item path raises the store's refusal.
  if (batch_detail::store_would_refuse_plain(s, self_loops)) return false;
  std::vector<std::string> names;
  if (node_count > names.max_size()) throw std::bad_alloc();
  names.reserve(static_cast<std::size_t>(node_count));
  InlineNodeKey buf;
  for (std::uint64_t i = 0; i < node_count; ++i)
    names.emplace_back(int_node_key_inline(static_cast<std::int64_t>(i), buf));
  std::vector<IndexEdge> edges;
  edges.reserve(coo->size());
  for (CooEdge& e : *coo) edges.emplace_back(e.row, e.col, std::move(e.attrs));
  const std::uint64_t triples = edges.size();
  if constexpr (Rules::kLazyIntNodes) {
    s.lazy_int_node_stop = static_cast<std::int64_t>(node_count);
  } else {
    // Every node shows as a new int of its index.
    s.node_key_map.reserve(static_cast<std::size_t>(node_count));
    for (std::uint64_t i = 0; i < node_count; ++i)
      s.node_key_map.try_emplace(names[static_cast<std::size_t>(i)],
                                 py::checked(PyLong_FromUnsignedLongLong(i)));
  }
  s.inner.extend_fresh_index_edges_unrecorded(std::move(names), std::move(edges));
  if (s.has_node_key_mirror())
    for (std::uint64_t i = 0; i < node_count; ++i)
      s.mirror_node_key(int_node_key_inline(static_cast<std::int64_t>(i), buf));
  if (node_count > 0) {
    s.nodes_seq += node_count - 1;
    s.note_node_mutation();
  }
  s.edges_seq += triples;
  s.note_edge_mutation();
  return true;
}

// ---- the Python methods ----

namespace batch_methods {

template <class S>
PyObject* try_add_edges_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_try_add_edges_from_batch"), {{"ebunch_to_add", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(
        self, [&](S& s) { return batch_detail::py_bool(edge_batches(s, a[0], true) == BatchOutcome::Handled); });
  });
}

template <class S>
PyObject* try_add_nodes_from_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_try_add_nodes_from_batch"), {{"nodes_to_add", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(
        self, [&](S& s) { return batch_detail::py_bool(node_batch(s, a[0]) == BatchOutcome::Handled); });
  });
}

template <class S>
PyObject* fast_add_int_nodes(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("_fast_add_int_nodes"), {{"nodes", true}});
  return py::guarded_object([&] {
    py::Bound<1> a;
    py::bind(sig, args, nargs, kwnames, a);
    with_exclusive_as<S>(self, [&](S& s) { add_exact_int_nodes(s, a[0]); });
    Py_RETURN_NONE;
  });
}

template <class S>
PyObject* native_fill_weighted_int_edges(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                         PyObject* kwnames) {
  static const py::Signature sig(
      qualified_name<S>("_native_fill_weighted_int_edges"),
      {{"node_count", true}, {"rows", true}, {"cols", true}, {"values", true}, {"edge_attr", true}});
  return py::guarded_object([&] {
    py::Bound<5> a;
    py::bind(sig, args, nargs, kwnames, a);
    return with_exclusive_as<S>(self, [&](S& s) {
      const std::uint64_t n = py::arg_u64(a[0], "node_count");
      const std::string_view attr = py::arg_str(a[4], "edge_attr");
      return batch_detail::py_bool(fill_weighted_int_edges(s, n, a[1], a[2], a[3], attr));
    });
  });
}

}  // namespace batch_methods

#define QVX_INSTANTIATE_BATCHES(S)                                                                              \
  template BatchOutcome plain_edge_batch<S>(S&, PyObject*, bool);                                               \
  template BatchOutcome attr_edge_batch<S>(S&, PyObject*, PyObject*, bool);                                     \
  template BatchOutcome edge_batches<S>(S&, PyObject*, bool);                                                   \
  template BatchOutcome weighted_edge_batch<S>(S&, PyObject*, std::string_view);                                \
  template BatchOutcome node_batch<S>(S&, PyObject*);                                                           \
  template void add_exact_int_nodes<S>(S&, PyObject*);                                                          \
  template bool fill_weighted_int_edges<S>(S&, std::uint64_t, PyObject*, PyObject*, PyObject*, std::string_view); \
  template void add_edges_from_batched<S>(S&, PyObject*, PyObject*);                                            \
  template bool graph_is_fresh<S>(const S&);                                                                    \
  template bool fresh_int_stage_fits<S>(S&, bool);                                                              \
  template bool commit_fresh_int_stage<S>(S&, const std::vector<PyObject*>&, std::vector<IndexEdge>&&,          \
                                          std::uint64_t, std::uint64_t, bool, bool);                            \
  template PyObject* batch_methods::try_add_edges_from_batch<S>(PyObject*, PyObject* const*, Py_ssize_t, PyObject*); \
  template PyObject* batch_methods::try_add_nodes_from_batch<S>(PyObject*, PyObject* const*, Py_ssize_t, PyObject*); \
  template PyObject* batch_methods::fast_add_int_nodes<S>(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);       \
  template PyObject* batch_methods::native_fill_weighted_int_edges<S>(PyObject*, PyObject* const*, Py_ssize_t,       \
                                                                      PyObject*);

}  // namespace qvx::python
