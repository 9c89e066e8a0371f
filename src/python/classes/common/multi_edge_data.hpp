#pragma once
// get_edge_data of the multigraph classes, written once over the state type. With a key: the edge's
// live attribute dict (the same object on every call), noted as written since Python now holds it;
// without one: the pair's live key dictionary {key object: live dict}, built and registered on first
// request (which marks the whole mirror dirty) and returned unchanged afterwards.
//
// A state with `edge_data_index_cache` (an EdgeDataIndexCache) answers repeated int-key lookups of
// exact str/int endpoints (and of key-dictionary views that know their pair's indices) from it while
// neither counter moved: what an int key names (its internal
// key itself, or through the display keys once they were remapped) changes only with the edges. Beside what
// multi_keys.hpp and multi_dirty.hpp ask of it, the state provides `materialize_edge_py_attrs(u, v, k)`.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "python/classes/common/binding_class.hpp"
#include "python/classes/common/edge_data_index_cache.hpp"
#include "python/classes/common/multi_dirty.hpp"
#include "python/classes/common/multi_keys.hpp"
#include "python/convert/live_keydict.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/args.hpp"
#include "python/py/boundary.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"

namespace qvx::python {

// The pair's live key dictionary, built and registered when missing.
template <class S>
py::Ref live_keydict_for_pair(S& s, PyObject* graph, std::string_view u, std::string_view v) {
  if (py::Ref kd = live_keydict_get(s.keydicts, u, v)) return kd;
  py::Ref kd = new_live_keydict(graph, u, v);
  for (std::uint64_t k : s.pair_keys(u, v)) {
    py::Ref live = s.materialize_edge_py_attrs(u, v, k);
    py::Ref shown = s.keys.display_key(u, v, k);
    if (PyDict_SetItem(kd.get(), shown.get(), live.get()) < 0) py::throw_already_set();
  }
  s.mark_mirror_dirty();
  live_keydict_register(s.keydicts, u, v, kd);
  return kd;
}

namespace multi_edge_data_detail {

inline bool exact_str_or_int(PyObject* o) { return PyLong_CheckExact(o) || PyUnicode_CheckExact(o); }

// The value of an exact int key that fits 64 unsigned bits: the only keys the index cache holds.
inline std::optional<std::uint64_t> cacheable_int_key(PyObject* key) {
  if (!PyLong_CheckExact(key)) return std::nullopt;
  const unsigned long long k = PyLong_AsUnsignedLongLong(key);
  if (k == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(k);
}

// The cache's dict of the edge, or the cache key to store it under, when the fast path applies.
template <class S>
std::optional<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> index_triple(S& s, PyObject* u, PyObject* v,
                                                                                    PyObject* key) {
  if (!PyLong_CheckExact(key) || !exact_str_or_int(u) || !exact_str_or_int(v)) return std::nullopt;
  const std::optional<std::uint64_t> k = cacheable_int_key(key);
  if (!k) return std::nullopt;
  auto iu = s.node_index_cached(u);
  if (!iu) return std::nullopt;
  auto iv = s.node_index_cached(v);
  if (!iv) return std::nullopt;
  return std::tuple{*iu, *iv, *k};
}

}  // namespace multi_edge_data_detail

// (u index, v index, value of an int key object): the edge data index cache's key.
using EdgeIndexTriple = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

// The live dict the edge data index cache holds for `t`, noted as written (once per flush: until
// the next one the dirty set holds the edge already); empty on a miss. Entries older than either
// counter are dropped first.
template <class S>
py::Ref edge_data_index_hit(S& s, const EdgeIndexTriple& t) {
  s.edge_data_index_cache.sync(s.nodes_seq, s.edges_seq);
  auto it = s.edge_data_index_cache.entries.find(t);
  if (it == s.edge_data_index_cache.entries.end()) return {};
  EdgeDataIndexCache::Entry& e = it->second;
  py::Ref d = e.dict;
  if (e.noted_at != s.edge_flush_count || !s.edges_dirty.load(std::memory_order_acquire)) {
    const auto nu = s.inner.node_at(std::get<0>(t)), nv = s.inner.node_at(std::get<1>(t));
    if (!nu || !nv) qvx::internal_failure("a cached edge index names a node");
    mark_keyed_edge_dirty(s, *nu, *nv, e.key);
    e.noted_at = s.edge_flush_count;
  }
  return d;
}

// Keeps the live dict `d` of internal key k under `t`, noted as written just now; the cache must be
// synced to the current counters (edge_data_index_hit did it).
template <class S>
void edge_data_index_keep(S& s, const EdgeIndexTriple& t, std::uint64_t k, const py::Ref& d) {
  s.edge_data_index_cache.entries.emplace(t, EdgeDataIndexCache::Entry{k, d, s.edge_flush_count});
}

template <class S>
PyObject* get_keyed_edge_data(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const py::Signature sig(qualified_name<S>("get_edge_data"), {{"u", true}, {"v", true}, {"key"}, {"default"}});
  return py::guarded_object([&] {
    py::Bound<4> a;
    py::bind(sig, args, nargs, kwnames, a);
    PyObject* u = a[0];
    PyObject* v = a[1];
    PyObject* key = a.has(2) && a[2] != Py_None ? a[2] : nullptr;
    PyObject* fallback = a.has(3) ? a[3] : Py_None;
    ensure_hashable(u);
    ensure_hashable(v);
    if (key != nullptr) ensure_hashable(key);
    return with_exclusive_as<S>(self, [&](S& s) -> PyObject* {
      NodeKeyBuffer bu, bv;
      if (key == nullptr) {
        std::string_view ku = node_key_to_string_inline(u, bu), kv = node_key_to_string_inline(v, bv);
        if constexpr (!S::kOrderedPairs) std::tie(ku, kv) = undirected_pair_order(ku, kv);
        if (py::Ref kd = live_keydict_get(s.keydicts, ku, kv)) return kd.release();
        if (!s.inner.has_edge(ku, kv)) return py::Ref::borrow(fallback).release();
        return live_keydict_for_pair(s, self, ku, kv).release();
      }
      constexpr bool kCached = requires { s.edge_data_index_cache; };
      std::optional<EdgeIndexTriple> triple;
      if constexpr (kCached) {
        triple = multi_edge_data_detail::index_triple(s, u, v, key);
        if (triple)
          if (py::Ref d = edge_data_index_hit(s, *triple)) return d.release();
      }
      const std::string_view ku = node_key_to_string_inline(u, bu), kv = node_key_to_string_inline(v, bv);
      const std::optional<std::uint64_t> k = resolve_edge_key(s, ku, kv, key);
      if (!k) return py::Ref::borrow(fallback).release();
      mark_keyed_edge_dirty(s, ku, kv, *k);
      py::Ref d = s.materialize_edge_py_attrs(ku, kv, *k);
      if constexpr (kCached) {
        if (triple) edge_data_index_keep(s, *triple, *k, d);
      }
      return d.release();
    });
  });
}

}  // namespace qvx::python
