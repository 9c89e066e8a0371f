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
