#pragma once
// Edge keys of the multigraph classes, written once for both: the record that names one keyed
// edge in the Python-side mirrors, the display keys the user sees beside the store's internal
// keys, the rule of `has_remapped_int_key` that lets an all-integer graph skip the display map,
// the resolution of a user's key object to an internal key, and the integer a keyless add_edge
// shows once display keys were remapped.
//
// `Ordered` tells whether a pair is ordered (MultiDiGraph) or not (MultiGraph, whose record holds
// the bytewise smaller node text first, the shorter first on a common prefix).
//
// A state type S using the templates below provides `keys` (a MultiKeyMirrors<S::kOrderedPairs>),
// `pair_keys(u, v)` (the internal keys of a pair in key order, empty when the pair or a node is
// absent) and `inner` with `edge_attrs(u, v, k)`.

#include <Python.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "python/convert/edge_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// (first node text, second node text, internal key), owning its texts.
struct MultiEdgeRecord {
  std::string a, b;
  std::uint64_t key = 0;
  friend bool operator==(const MultiEdgeRecord&, const MultiEdgeRecord&) = default;
};

// The same record over borrowed texts, for lookups that build no string.
struct MultiEdgeRecordView {
  std::string_view a, b;
  std::uint64_t key = 0;
};

// The texts of an unordered pair in record order: bytewise, the shorter first on a common prefix.
inline std::pair<std::string_view, std::string_view> undirected_pair_order(std::string_view u, std::string_view v) {
  return v < u ? std::pair{v, u} : std::pair{u, v};
}

template <bool Ordered>
MultiEdgeRecordView multiedge_key(std::string_view u, std::string_view v, std::uint64_t k) {
  if constexpr (Ordered) {
    return {u, v, k};
  } else {
    auto [lo, hi] = undirected_pair_order(u, v);
    return {lo, hi, k};
  }
}

struct MultiEdgeRecordHash {
  using is_transparent = void;
  static std::size_t mix(std::string_view a, std::string_view b, std::uint64_t k) noexcept {
    std::size_t h = std::hash<std::string_view>{}(a);
    h ^= std::hash<std::string_view>{}(b) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::uint64_t>{}(k) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
  std::size_t operator()(const MultiEdgeRecord& r) const noexcept { return mix(r.a, r.b, r.key); }
  std::size_t operator()(const MultiEdgeRecordView& r) const noexcept { return mix(r.a, r.b, r.key); }
};

struct MultiEdgeRecordEq {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& x, const B& y) const noexcept {
    return x.key == y.key && std::string_view(x.a) == std::string_view(y.a) && std::string_view(x.b) == std::string_view(y.b);
  }
};

using MultiEdgeRefMap = std::unordered_map<MultiEdgeRecord, py::Ref, MultiEdgeRecordHash, MultiEdgeRecordEq>;

// Whether display key `x` agrees with internal key `k`: its integer value (int, an object with
// __index__, True as 1) is k. Conversion errors are dropped.
bool display_key_agrees(PyObject* x, std::uint64_t k) noexcept;

// The per-edge mirrors of a multigraph: live edge dicts and display keys by record, with the two
// flags that tell how far they can be trusted.
template <bool Ordered>
struct MultiKeyMirrors {
  MultiEdgeRefMap edge_py_attrs;
  MultiEdgeRefMap edge_py_keys;
  // Set from the first display key that is not the non-negative int equal to its internal key;
  // never cleared on a living graph.
  bool has_remapped_int_key = false;

  static MultiEdgeRecordView record(std::string_view u, std::string_view v, std::uint64_t k) {
    return multiedge_key<Ordered>(u, v, k);
  }
  static MultiEdgeRecord owned(const MultiEdgeRecordView& r) { return {std::string(r.a), std::string(r.b), r.key}; }

  PyObject* find(const MultiEdgeRefMap& m, std::string_view u, std::string_view v, std::uint64_t k) const {
    if (m.empty()) return nullptr;
    auto it = m.find(record(u, v, k));
    return it == m.end() ? nullptr : it->second.get();
  }

  // The key object shown for the edge: its recorded display key, else int(k).
  py::Ref display_key(std::string_view u, std::string_view v, std::uint64_t k) const {
    if (PyObject* x = find(edge_py_keys, u, v, k)) return py::Ref::borrow(x);
    PyObject* o = PyLong_FromUnsignedLongLong(k);
    if (o == nullptr) {
      PyErr_Clear();
      qvx::internal_failure("failed to create an int");
    }
    return py::Ref::steal(o);
  }

  void note_edge_key_display(std::uint64_t k, PyObject* x) noexcept {
    if (!has_remapped_int_key && !display_key_agrees(x, k)) has_remapped_int_key = true;
  }

  // Records `x` unless the edge has a display key already, then applies the flag rule.
  void record_edge_py_key(std::string_view u, std::string_view v, std::uint64_t k, PyObject* x) {
    if (find(edge_py_keys, u, v, k) == nullptr) edge_py_keys.emplace(owned(record(u, v, k)), py::Ref::borrow(x));
    note_edge_key_display(k, x);
  }

  // Writes `x` over any older display key of the edge, then applies the flag rule.
  void put_edge_py_key(std::string_view u, std::string_view v, std::uint64_t k, PyObject* x) {
    auto it = edge_py_keys.try_emplace(owned(record(u, v, k))).first;
    py::Ref old = std::move(it->second);
    it->second = py::Ref::borrow(x);
    note_edge_key_display(k, x);
  }

  // The key object add_edge returns for a new edge: `x` when given, else int(k); recorded as the
  // edge's display key unless it has one.
  py::Ref edge_py_key_for_new_edge(std::string_view u, std::string_view v, std::uint64_t k, PyObject* x) {
    py::Ref result = x != nullptr ? py::Ref::borrow(x) : display_key_int(k);
    record_edge_py_key(u, v, k, result.get());
    return result;
  }

  int traverse(visitproc visit, void* arg) const {
    for (const auto& [_, d] : edge_py_attrs) Py_VISIT(d.get());
    for (const auto& [_, x] : edge_py_keys) Py_VISIT(x.get());
    return 0;
  }

  void release() noexcept {
    MultiEdgeRefMap attrs, keys;
    attrs.swap(edge_py_attrs);
    keys.swap(edge_py_keys);
  }

 private:
  static py::Ref display_key_int(std::uint64_t k) {
    PyObject* o = PyLong_FromUnsignedLongLong(k);
    if (o == nullptr) {
      PyErr_Clear();
      qvx::internal_failure("failed to create an int");
    }
    return py::Ref::steal(o);
  }
};

// The internal key a user's key object names on the pair (u, v), or none. While no display key was
// remapped an exact non-negative int is the internal key itself (one store probe, no text);
// otherwise the key's text is compared with the text of each display key of the pair, in key order.
template <class S>
std::optional<std::uint64_t> resolve_edge_key(const S& s, std::string_view u, std::string_view v, PyObject* x) {
  if (!s.keys.has_remapped_int_key && PyLong_CheckExact(x)) {
    const unsigned long long k = PyLong_AsUnsignedLongLong(x);
    if (!(k == static_cast<unsigned long long>(-1) && PyErr_Occurred()))
      return s.inner.edge_attrs(u, v, k) != nullptr ? std::optional<std::uint64_t>(k) : std::nullopt;
    PyErr_Clear();
  }
  if (PyLong_CheckExact(x)) {
    // The display texts of a pair's edges are distinct (every insertion resolves its key by text
    // first, and a keyless one skips taken texts), so an edge whose internal key is x and which
    // has no display entry of its own, and so shows x, is the only one with x's text.
    const unsigned long long k = PyLong_AsUnsignedLongLong(x);
    if (k == static_cast<unsigned long long>(-1) && PyErr_Occurred())
      PyErr_Clear();
    else if (s.inner.edge_attrs(u, v, k) != nullptr && s.keys.find(s.keys.edge_py_keys, u, v, k) == nullptr)
      return k;
  }
  const std::string t = edge_key_to_string(x);
  for (std::uint64_t k : s.pair_keys(u, v)) {
    py::Ref shown = s.keys.display_key(u, v, k);
    if (edge_key_to_string(shown.get()) == t) return k;
  }
  return std::nullopt;
}

// Whether the public integer `x` (an exact int) a keyless add_edge chose is the internal key k.
inline bool public_edge_key_is_internal(PyObject* x, std::uint64_t k) noexcept {
  const unsigned long long v = PyLong_AsUnsignedLongLong(x);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    return false;
  }
  return v == k;
}

// The integer a keyless add_edge shows for a new edge of (u, v) once display keys were remapped:
// the pair's key count, raised while some display key of the pair has that integer's key text (so
// 1.0 takes 1 as surely as 1 does: both name the key "int:1").
template <class S>
std::uint64_t public_edge_key(const S& s, std::string_view u, std::string_view v) {
  const std::vector<std::uint64_t> ks = s.pair_keys(u, v);
  if (ks.empty()) return 0;
  std::unordered_set<std::string> taken;
  for (std::uint64_t k : ks) taken.insert(edge_key_to_string(s.keys.display_key(u, v, k).get()));
  std::uint64_t c = ks.size();
  while (taken.count("int:" + std::to_string(c)) != 0) ++c;
  return c;
}

}  // namespace qvx::python
