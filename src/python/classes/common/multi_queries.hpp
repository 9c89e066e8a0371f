#pragma once
// Keyed edge membership and pair counts of the multigraph classes, written once over the state
// type. Endpoints of exact int or str go through the membership caches, so repeated questions
// about the same nodes format no key text; the key of has_edge is resolved as add_edge resolves it.
// Beside what multi_keys.hpp asks of it, the state's store offers `pair_has_key_dense`, `node_at`,
// `pair_key_count` and `pair_key_count_dense`.

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "python/classes/common/multi_keys.hpp"
#include "python/convert/node_keys.hpp"
#include "python/convert/probes.hpp"
#include "python/py/errors.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// Whether an edge between u and v (with that key, when one is given) is in the graph. An unhashable
// u raises; v is examined only when u is a node, the key only when the pair has edges.
template <class S>
bool has_keyed_edge(S& s, PyObject* u, PyObject* v, PyObject* key) {
  ensure_hashable_unless_scalar(u);
  auto iu = s.node_index_cached(u);
  if (!iu) return false;
  ensure_hashable_unless_scalar(v);
  auto iv = s.node_index_cached(v);
  if (!iv || s.inner.pair_key_count_dense(*iu, *iv) == 0) return false;
  if (key == nullptr) return true;
  // While no display key was remapped, an exact non-negative int is the internal key itself.
  if (!s.keys.has_remapped_int_key && PyLong_CheckExact(key)) {
    const unsigned long long k = PyLong_AsUnsignedLongLong(key);
    if (!(k == static_cast<unsigned long long>(-1) && PyErr_Occurred()))
      return s.inner.pair_has_key_dense(*iu, *iv, k);
    PyErr_Clear();
  }
  ensure_hashable(key);
  const auto nu = s.inner.node_at(*iu), nv = s.inner.node_at(*iv);
  if (!nu || !nv) qvx::internal_failure("a dense index names a node");
  return resolve_edge_key(s, *nu, *nv, key).has_value();
}

// The number of keys between u and v (0 when either is no node): no hashability test, the canonical
// keys decide.
template <class S>
std::uint64_t keyed_edge_count(S& s, PyObject* u, PyObject* v) {
  if ((PyLong_CheckExact(u) || PyUnicode_CheckExact(u)) && (PyLong_CheckExact(v) || PyUnicode_CheckExact(v))) {
    // Exact ints and strs through the membership caches: no key text in the steady state.
    auto iu = s.node_index_cached(u);
    auto iv = iu ? s.node_index_cached(v) : std::nullopt;
    return iu && iv ? s.inner.pair_key_count_dense(*iu, *iv) : 0;
  }
  NodeKeyBuffer bu, bv;
  return s.inner.pair_key_count(node_key_to_string_inline(u, bu), node_key_to_string_inline(v, bv));
}

}  // namespace qvx::python
