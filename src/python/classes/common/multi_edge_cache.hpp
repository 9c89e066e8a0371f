#pragma once
// The edge slot cache of the multigraph classes: live edge dicts by (dense index, dense index,
// internal key), so that a keyed get_edge_data between exact int or str nodes finds the dict without
// making key texts. The whole cache is stamped by both mutation counters, which only grow: any node
// or edge mutation (which may renumber dense indices or let an edge and its dict go) makes it stale,
// and the next reader empties it.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "python/py/ref.hpp"

namespace qvx::python {

struct EdgeSlotKey {
  std::uint64_t a, b, key;
  friend bool operator==(const EdgeSlotKey&, const EdgeSlotKey&) = default;
};

struct EdgeSlotKeyHash {
  std::size_t operator()(const EdgeSlotKey& k) const noexcept {
    std::uint64_t h = k.a * 0x9e3779b97f4a7c15ULL;
    h ^= k.b + 0x632be59bd9b4e019ULL + (h << 6) + (h >> 2);
    h ^= k.key + 0x85ebca77c2b2ae63ULL + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

class EdgeSlotCache {
 public:
  // `Ordered`: (a, b) is an ordered pair; else the smaller index goes first.
  template <bool Ordered>
  static EdgeSlotKey slot_key(std::uint64_t a, std::uint64_t b, std::uint64_t k) noexcept {
    if constexpr (!Ordered)
      if (b < a) return {b, a, k};
    return {a, b, k};
  }

  // The cached dict (new reference) while the stamp is current; empty otherwise.
  py::Ref get(const EdgeSlotKey& key, std::uint64_t nodes_seq, std::uint64_t edges_seq) {
    if (map_.empty()) return {};
    if (nodes_seq_ != nodes_seq || edges_seq_ != edges_seq) {
      clear();
      return {};
    }
    auto it = map_.find(key);
    return it == map_.end() ? py::Ref() : it->second;
  }

  void put(const EdgeSlotKey& key, PyObject* dict, std::uint64_t nodes_seq, std::uint64_t edges_seq) {
    if (nodes_seq_ != nodes_seq || edges_seq_ != edges_seq) {
      clear();
      nodes_seq_ = nodes_seq;
      edges_seq_ = edges_seq;
    }
    py::Ref old = std::move(map_[key]);
    map_[key] = py::Ref::borrow(dict);
  }

  // Releases every dict once the map is empty (a finalizer may reach the graph).
  void clear() noexcept {
    Map tmp;
    tmp.swap(map_);
  }

  bool empty() const noexcept { return map_.empty(); }
  std::size_t size() const noexcept { return map_.size(); }

  int traverse(visitproc visit, void* arg) const {
    for (const auto& [_, d] : map_) Py_VISIT(d.get());
    return 0;
  }

 private:
  using Map = std::unordered_map<EdgeSlotKey, py::Ref, EdgeSlotKeyHash>;
  Map map_;
  std::uint64_t nodes_seq_ = 0;
  std::uint64_t edges_seq_ = 0;
};

}  // namespace qvx::python
