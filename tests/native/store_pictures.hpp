#pragma once
// What a caller can read of any of the four stores, as plain values, for tests that compare a
// store with the store it should equal: nodes in order, edges in order with their keys and maps,
// and each node's rows; and add_edge called alike on keyed and simple stores.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/attr_map.hpp"

namespace qvx_test {

using Names = std::vector<std::string>;

inline Names names(const std::optional<std::vector<std::string_view>>& v) {
  Names out;
  if (v)
    for (auto n : *v) out.emplace_back(n);
  return out;
}

template <class G>
constexpr bool kKeyed = requires(G& g) { g.remove_edge("a", "b", std::optional<std::uint64_t>{}); };

// add_edge with a key where the store takes one (ignored by a simple store).
template <class G>
void add_edge(G& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key,
              qvx::runtime::AttrMap attrs) {
  if constexpr (kKeyed<G>)
    (void)g.add_edge(u, v, key, std::move(attrs));
  else
    g.add_edge(u, v, std::move(attrs));
}

template <class G>
Names store_nodes(const G& g) {
  Names out;
  if constexpr (requires { g.nodes_ordered(); }) {
    for (auto n : g.nodes_ordered()) out.emplace_back(n);
  } else {
    for (auto n : g.nodes()) out.emplace_back(n);
  }
  return out;
}

// f(u, v, key, attrs) for each edge in order (key 0 on a simple store; attrs may be null).
template <class G, class F>
void for_each_store_edge(const G& g, F&& f) {
  for (const auto& e : g.edges_ordered()) {
    std::uint64_t key = 0;
    if constexpr (requires { e.key; }) key = e.key;
    f(std::string(e.u), std::string(e.v), key, e.attrs);
  }
}

// Per node of `nodes`, in order: its neighbours (directed: successors, "|", then predecessors).
template <class G>
std::vector<Names> store_rows(const G& g, const Names& nodes) {
  std::vector<Names> rows;
  for (const auto& n : nodes) {
    if constexpr (requires { g.successors(n); }) {
      Names r = names(g.successors(n));
      r.push_back("|");
      for (auto& x : names(g.predecessors(n))) r.push_back(x);
      rows.push_back(r);
    } else if constexpr (requires { g.neighbor_names(n); }) {
      Names r;
      for (auto x : g.neighbor_names(n)) r.emplace_back(x);
      rows.push_back(r);
    } else {
      rows.push_back(names(g.neighbors(n)));
    }
  }
  return rows;
}

}  // namespace qvx_test
