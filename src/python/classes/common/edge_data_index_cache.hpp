#pragma once
// The index-keyed cache of get_edge_data's live edge dicts (the multigraph classes).

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <unordered_map>

#include "python/py/ref.hpp"

namespace qvx::python {

// (u index, v index, int key object's value) -> the edge that key names and its live dict, valid
// while both counters stand still (only an edge or node mutation changes what a key names).
struct EdgeDataIndexCache {
  struct Entry {
    std::uint64_t key = 0;  // the internal key
    py::Ref dict;
    // The flush count at which the edge was last noted as written: noted again after a flush.
    std::uint64_t noted_at = ~std::uint64_t{0};
  };
  struct Hash {
    static std::uint64_t mix(std::uint64_t x) noexcept {
      x += 0x9e3779b97f4a7c15ULL;
      x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
      x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
      return x ^ (x >> 31);
    }
    std::size_t operator()(const std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>& t) const noexcept {
      return static_cast<std::size_t>(mix(mix(mix(std::get<0>(t)) ^ std::get<1>(t)) ^ std::get<2>(t)));
    }
  };
  std::uint64_t nodes_seq = 0, edges_seq = 0;
  std::unordered_map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>, Entry, Hash> entries;

  // Drops every entry once a counter moved.
  void sync(std::uint64_t n, std::uint64_t e) {
    if (n == nodes_seq && e == edges_seq) return;
    nodes_seq = n;
    edges_seq = e;
    decltype(entries) old;
    old.swap(entries);  // released after the map is consistent: a finalizer may reach the graph
  }
};

}  // namespace qvx::python
