#pragma once
// The index-keyed cache of get_edge_data's live edge dicts (the multigraph classes).

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <unordered_map>

#include "python/py/ref.hpp"

namespace qvx::python {

// (u index, v index, internal key) -> live edge dict, valid while both counters stand still.
struct EdgeDataIndexCache {
  struct Hash {
    std::size_t operator()(const std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>& t) const noexcept {
      std::uint64_t h = std::get<0>(t) * 0x9e3779b97f4a7c15ULL;
      h ^= std::get<1>(t) + 0xc2b2ae3d27d4eb4fULL + (h << 6) + (h >> 2);
      h ^= std::get<2>(t) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
      return static_cast<std::size_t>(h);
    }
  };
  std::uint64_t nodes_seq = 0, edges_seq = 0;
  std::unordered_map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>, py::Ref, Hash> entries;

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
