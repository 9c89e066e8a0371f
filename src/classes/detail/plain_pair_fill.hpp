#pragma once
// The fill of a keyed store's pairs and rows from plain pairs by slot, shared by the MultiGraph and
// MultiDiGraph stores' builds aside: each pair numbered by its first item (number_batch_pairs), the
// rows sized once for their entries, then every item appended in order, the k-th item of a pair
// taking key k (what a keyless add chooses on a store whose pairs all came this way).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "classes/detail/batch_pair_positions.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

// `pair_at(i)` is item i's stored pair (both ends below rows.size()); `ends(i)` its (from, to) slots.
// Undirected (`in` null): each end's row in `out` lists the other end once (a self-loop once).
// Directed: out[from] lists to, (*in)[to] lists from. `add_key(row, nb, key)` adds a key to a row
// entry present. The pairs and rows must be empty; `keys` (when given) receives each item's key.
template <class EdgeStore, class Row, class PairAt, class Ends, class AddKey>
void fill_plain_pairs(std::size_t m, PairAt&& pair_at, Ends&& ends, EdgeStore& store, std::vector<Row>& out,
                      std::vector<Row>* in, AddKey&& add_key, std::vector<std::uint64_t>* keys) {
  const std::size_t n = out.size();
  std::vector<std::uint32_t> at;
  const std::optional<std::size_t> distinct = number_batch_pairs(m, n, pair_at, at);
  if (!distinct) qvx::internal_failure("index out of bounds");
  {
    // Each row sized once for its neighbours: a pair's first item adds an entry to each end's row.
    std::vector<std::uint32_t> gains_out(n, 0), gains_in(in != nullptr ? n : 0, 0);
    for (std::size_t i = 0, next = 0; i < m; ++i) {
      if (at[i] != next) continue;
      ++next;
      const auto [u, v] = ends(i);
      ++gains_out[u];
      if (in != nullptr)
        ++gains_in[v];
      else if (u != v)
        ++gains_out[v];
    }
    for (std::size_t s = 0; s < n; ++s) {
      if (gains_out[s] != 0) out[s].reserve(gains_out[s]);
      if (in != nullptr && gains_in[s] != 0) (*in)[s].reserve(gains_in[s]);
    }
  }
  std::vector<Row>& back = in != nullptr ? *in : out;
  const bool directed = in != nullptr;
  store.reserve_entries(*distinct);
  if (keys != nullptr) {
    keys->clear();
    keys->reserve(m);
  }
  // Entries land in random rows: the headers are loaded some items ahead, then the line the next
  // entry goes to.
  constexpr std::size_t kRowAhead = 16, kEndAhead = 8;
  using qvx::runtime::detail::prefetch_line;
  for (std::size_t i = 0, next = 0; i < m; ++i) {
    if (i + kRowAhead < m) {
      const auto [a, b] = ends(i + kRowAhead);
      prefetch_line(&out[a]);
      prefetch_line(&back[b]);
    }
    if (i + kEndAhead < m) {
      const auto [a, b] = ends(i + kEndAhead);
      prefetch_line(std::to_address(out[a].end()));
      prefetch_line(std::to_address(back[b].end()));
    }
    const auto [u, v] = ends(i);
    const bool second = directed || u != v;
    std::uint64_t key = 0;
    if (at[i] == next) {
      ++next;
      store.append_new(pair_at(i));  // key 0 without attributes
      out[u].append_absent(v, key);
      if (second) back[v].append_absent(u, key);
    } else {
      // The pair holds keys 0 ... k-1: a keyless add chooses k.
      auto& cell = store.value_at_position(at[i]);
      key = cell.size();
      cell.insert(key, qvx::runtime::AttrMap());
      add_key(out[u], v, key);
      if (second) add_key(back[v], u, key);
    }
    if (keys != nullptr) keys->push_back(key);
  }
}

}  // namespace qvx_classes::detail
