#pragma once
// The edge step of the Graph and DiGraph stores' batches into a store without edges (a fresh
// build's, or the first batch after the nodes), from (s, t, attrs) items or plain pairs: the pairs
// are numbered by their first items without hashing (number_batch_pairs), every row is sized once
// for its entries, the entries go in unindexed in that order (the first lookup indexes them in one
// pass), and a repeat meets its pair's entry (an item's attributes merge into it). Entries, rows, orientations and values come out as the probing batch
// (commit_index_edge_batch) leaves them; what is saved is the hashed index pass over the items, the
// doubling of the rows and its slack.
//
// `hooks` as for commit_index_edge_batch (key, link, prefetch_link, prefetch_row_ends). Rows: `out`
// and, for a directed store, `in` (out[s] gains t, (*in)[t] gains s); undirected (`in` null), both
// ends' rows in `out` gain the other end, a self-loop once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes/detail/batch_pair_positions.hpp"
#include "classes/detail/edge_batch_commit.hpp"
#include "classes/detail/simple_store_rules.hpp"
#include "classes/edge_attr_store.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

// Whether a batch of `count` items into `store` between its `slots` nodes takes the fresh commit: the
// store holds no edge (so no row holds an entry) and the batch is not small next to the nodes (the
// numbering is O(slots + count)).
inline bool fresh_commit_pays(const EdgeAttrStore& store, std::size_t slots, std::size_t count) noexcept {
  return store.empty() && count != 0 && count * 4 >= slots;
}

// Returns the number of edges made. `ends_at(i)` gives the i-th item's (s, t); `on_value(i, value,
// inserted)` sees its entry's value (take_or_merge, or kNoEdgeValue for plain pairs). The store's
// edges and rows are empty when it is called; memory running out part-way throws with no edge left:
// `take_back()` empties whatever the links wrote besides the rows and entries, emptied here.
template <class Row, class Hooks, class EndsAt, class OnValue, class TakeBack>
std::uint64_t commit_fresh_edges(EdgeAttrStore& store, std::vector<Row>& out, std::vector<Row>* in, std::size_t m,
                                 Hooks&& hooks, EndsAt&& ends_at, OnValue&& on_value, TakeBack&& take_back) {
  constexpr bool kPlain = std::is_same_v<std::decay_t<OnValue>, std::decay_t<decltype(kNoEdgeValue)>>;
  const std::size_t n = out.size();
  std::vector<std::uint32_t> at;
  const std::optional<std::size_t> distinct = number_batch_pairs(
      m, n,
      [&](std::size_t i) {
        const auto [s, t] = ends_at(i);
        return hooks.key(s, t);
      },
      at);
  if (!distinct) qvx::internal_failure("index out of bounds");
  try {
    {
      // Each row sized once for the entries its pairs' first items add.
      std::vector<std::uint32_t> gains_out(n, 0), gains_in(in != nullptr ? n : 0, 0);
      for (std::size_t i = 0, next = 0; i < m; ++i) {
        if (at[i] != next) continue;
        ++next;
        const auto [s, t] = ends_at(i);
        ++gains_out[s];
        if (in != nullptr)
          ++gains_in[t];
        else if (s != t)
          ++gains_out[t];
      }
      for (std::size_t r = 0; r < n; ++r) {
        if (gains_out[r] != 0) out[r].reserve(gains_out[r]);
        if (in != nullptr && gains_in[r] != 0) (*in)[r].reserve(gains_in[r]);
      }
    }
    store.reserve_entries(*distinct);
    // Entries land in random rows: the headers are loaded some items ahead, then through them the
    // cells the rows grow into.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0, next = 0; i < m; ++i) {
      if (i + 2 * kAhead < m) {
        const auto [ps, pt] = ends_at(i + 2 * kAhead);
        hooks.prefetch_link(ps, pt);
      }
      if (i + kAhead < m) {
        const auto [ps, pt] = ends_at(i + kAhead);
        hooks.prefetch_row_ends(ps, pt);
      }
      const bool inserted = at[i] == next;
      if (inserted) {
        const auto [s, t] = ends_at(i);
        store.append_new(hooks.key(s, t));
        hooks.link(s, t);
        ++next;
      }
      if constexpr (!kPlain) on_value(i, store.value_at_position(at[i]), inserted);
    }
  } catch (...) {
    store.clear();
    for (Row& r : out) r.clear();
    if (in != nullptr)
      for (Row& r : *in) r.clear();
    take_back();
    throw;
  }
  return *distinct;
}

}  // namespace qvx_classes::detail
