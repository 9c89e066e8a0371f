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

#include "python/classes/common/record_map.hpp"
#include "python/convert/edge_keys.hpp"
#include "python/py/errors.hpp"
#include "python/py/ref.hpp"
#include "runtime/error.hpp"

namespace qvx::python {

// (first node slot, second node slot, internal key): slots are the store's, stable while both
// nodes live (a compaction renumbers them and the owner's listener renames the records).
struct MultiEdgeRecord {
  std::uint64_t a = 0, b = 0;
  std::uint64_t key = 0;
  friend bool operator==(const MultiEdgeRecord&, const MultiEdgeRecord&) = default;
};

// A slot no node holds: a record naming it matches no stored record.
inline constexpr std::uint64_t kAbsentRecordSlot = ~std::uint64_t{0};

// The texts of an unordered pair in record order: bytewise, the shorter first on a common prefix.
inline std::pair<std::string_view, std::string_view> undirected_pair_order(std::string_view u, std::string_view v) {
  return v < u ? std::pair{v, u} : std::pair{u, v};
}

struct MultiEdgeRecordHash {
  std::size_t operator()(const MultiEdgeRecord& r) const noexcept {
    std::uint64_t h = r.a * 0x9e3779b97f4a7c15ULL;
    h ^= (r.b + 0x632be59bd9b4e019ULL) * 0xc2b2ae3d27d4eb4fULL;
    h ^= (r.key + 0x27d4eb2f165667c5ULL) * 0x165667b19e3779f9ULL;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

using MultiEdgeRecordEq = std::equal_to<MultiEdgeRecord>;
using MultiEdgeRefMap = FlatRecordMap<MultiEdgeRecord, py::Ref, MultiEdgeRecordHash>;
using MultiEdgeRecordSet = std::unordered_set<MultiEdgeRecord, MultiEdgeRecordHash>;

// Whether display key `x` agrees with internal key `k`: its integer value (int, an object with
// __index__, True as 1) is k. Conversion errors are dropped.
bool display_key_agrees(PyObject* x, std::uint64_t k) noexcept;

// The per-edge mirrors of a multigraph: live edge dicts and display keys by record, with the two
// flags that tell how far they can be trusted. Bound to the owner's store, whose node table turns
// names into the records' slots and back.
template <bool Ordered>
struct MultiKeyMirrors {
  using SlotOfFn = std::optional<std::uint64_t> (*)(const void*, std::string_view);
  using NameOfFn = std::string_view (*)(const void*, std::uint64_t);

  MultiKeyMirrors() = default;
  MultiKeyMirrors(const MultiKeyMirrors&) = delete;
  MultiKeyMirrors& operator=(const MultiKeyMirrors&) = delete;

  MultiEdgeRefMap edge_py_attrs;
  MultiEdgeRefMap edge_py_keys;
  // Set from the first display key that is not the non-negative int equal to its internal key;
  // never cleared on a living graph.
  bool has_remapped_int_key = false;

  void bind_store(const void* store, SlotOfFn slot_of, NameOfFn name_of) noexcept {
    store_ = store;
    slot_of_ = slot_of;
    name_of_ = name_of;
  }
  // The contents of two mirrors exchanged; each stays bound to its own store.
  void swap_contents(MultiKeyMirrors& o) noexcept {
    edge_py_attrs.swap(o.edge_py_attrs);
    edge_py_keys.swap(o.edge_py_keys);
    std::swap(has_remapped_int_key, o.has_remapped_int_key);
  }

  // The lookups bound, so that a test hook can count the lookups by name and put them back.
  SlotOfFn slot_of_fn() const noexcept { return slot_of_; }
  NameOfFn name_of_fn() const noexcept { return name_of_; }

  std::optional<std::uint64_t> slot_of(std::string_view name) const { return slot_of_(store_, name); }
  // The name of a live node's slot.
  std::string_view name_of(std::uint64_t slot) const { return name_of_(store_, slot); }

  static MultiEdgeRecord record_slots(std::uint64_t a, std::uint64_t b, std::uint64_t k) noexcept {
    if constexpr (Ordered) {
      return {a, b, k};
    } else {
      return a <= b ? MultiEdgeRecord{a, b, k} : MultiEdgeRecord{b, a, k};
    }
  }
  // The record of the named edge; one naming an absent node matches none.
  MultiEdgeRecord record(std::string_view u, std::string_view v, std::uint64_t k) const {
    const std::optional<std::uint64_t> a = slot_of(u);
    const std::optional<std::uint64_t> b = a ? slot_of(v) : std::nullopt;
    if (!b) return {kAbsentRecordSlot, kAbsentRecordSlot, k};
    return record_slots(*a, *b, k);
  }
  // A record to store: both nodes must be live.
  static MultiEdgeRecord owned(const MultiEdgeRecord& r) {
    if (r.a == kAbsentRecordSlot) qvx::internal_failure("a keyed edge record names live nodes");
    return r;
  }

  PyObject* find_record(const MultiEdgeRefMap& m, const MultiEdgeRecord& r) const {
    if (m.empty()) return nullptr;
    auto it = m.find(r);
    return it == m.end() ? nullptr : it->second.get();
  }
  PyObject* find(const MultiEdgeRefMap& m, std::string_view u, std::string_view v, std::uint64_t k) const {
    if (m.empty()) return nullptr;
    return find_record(m, record(u, v, k));
  }
  PyObject* find_slots(const MultiEdgeRefMap& m, std::uint64_t a, std::uint64_t b, std::uint64_t k) const {
    return find_record(m, record_slots(a, b, k));
  }

  // Every record renamed by a compaction (old slot -> new slot, kNoSlot for holes); the objects of
  // records naming a hole go to `dropped`, to be released once the store is consistent.
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new, std::vector<py::Ref>& dropped) {
    for (MultiEdgeRefMap* m : {&edge_py_attrs, &edge_py_keys}) {
      if (m->empty()) continue;
      MultiEdgeRefMap renamed;
      renamed.reserve(m->size());
      for (auto& [r, x] : *m) {
        if (std::optional<MultiEdgeRecord> n = renamed_record(r, old_to_new))
          renamed.emplace(*n, std::move(x));
        else
          dropped.push_back(std::move(x));
      }
      m->swap(renamed);
    }
  }
  static std::optional<MultiEdgeRecord> renamed_record(const MultiEdgeRecord& r,
                                                       const std::vector<std::uint64_t>& old_to_new) noexcept {
    if (r.a >= old_to_new.size() || r.b >= old_to_new.size()) return std::nullopt;
    const std::uint64_t a = old_to_new[r.a], b = old_to_new[r.b];
    if (a == ~std::uint64_t{0} || b == ~std::uint64_t{0}) return std::nullopt;
    return record_slots(a, b, r.key);
  }

  // The key object shown for the edge: its recorded display key, else int(k).
  py::Ref display_key(std::string_view u, std::string_view v, std::uint64_t k) const {
    if (PyObject* x = find(edge_py_keys, u, v, k)) return py::Ref::borrow(x);
    return display_key_int(k);
  }

  // The same by the endpoints' slots (either order for unordered pairs), for walks that meet the
  // edges by slot.
  py::Ref display_key_slots(std::uint64_t a, std::uint64_t b, std::uint64_t k) const {
    if (PyObject* x = find_slots(edge_py_keys, a, b, k)) return py::Ref::borrow(x);
    return display_key_int(k);
  }

  void note_edge_key_display(std::uint64_t k, PyObject* x) noexcept {
    if (!has_remapped_int_key && !display_key_agrees(x, k)) has_remapped_int_key = true;
  }

  // Records `x` unless the edge has a display key already, then applies the flag rule.
  void record_edge_py_key(std::string_view u, std::string_view v, std::uint64_t k, PyObject* x) {
    record_edge_py_key_at(owned(record(u, v, k)), x);
  }
  void record_edge_py_key_at(const MultiEdgeRecord& r, PyObject* x) {
    edge_py_keys.try_emplace(r, py::Ref::borrow(x));
    note_edge_key_display(r.key, x);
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
  const void* store_ = nullptr;
  SlotOfFn slot_of_ = nullptr;
  NameOfFn name_of_ = nullptr;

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
