#pragma once
// The fill of a keyed store's pairs and rows from plain pairs by slot, shared by the MultiGraph and
// MultiDiGraph stores' builds aside: each pair numbered by its first item (number_batch_pairs), the
// rows sized once for their entries, then every item appended in order, the k-th item of a pair
// taking key k (what a keyless add chooses on a store whose pairs all came this way).
//
// Most such batches repeat no pair, and every edge then takes key 0: the rows are carved first at
// their final lengths out of shared chunks and written in place, and a repeat is looked for in the
// written rows (fill_distinct_plain_pairs), which replaces the numbering. A batch with a repeat
// among its first items goes to the numbering at once; only one whose repeats all come later pays
// for the numbering on top of the carve and the scan.

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/batch_pair_positions.hpp"
#include "classes/detail/fresh_pairs_distinct.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

// The fill for a batch whose pairs are all distinct (arguments as for fill_plain_pairs below): true
// with the pairs and rows filled as fill_plain_pairs fills them (every key 0, each row's entries in
// item order); false, with the pairs and rows still empty, when a pair repeats. Throws
// qvx::internal_failure on a slot past the rows, and bad_alloc when memory runs out (the rows may
// then hold a part of the batch: the caller drops them). Complexity: O(items + rows).
template <class EdgeStore, class Row, class PairAt, class Ends>
bool fill_distinct_plain_pairs(std::size_t m, PairAt&& pair_at, Ends&& ends, EdgeStore& store, std::vector<Row>& out,
                               std::vector<Row>* in, std::vector<std::uint64_t>* keys) {
  using Entry = typename Row::value_type;
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  const std::size_t n = out.size();
  if (m >= kNone || n >= kNone || !fresh_pairs_may_be_distinct(n, m, in != nullptr)) return false;
  if (first_items_repeat_a_pair(m, ends, in != nullptr)) return false;
  std::vector<std::uint32_t> deg_out(n, 0), deg_in(in != nullptr ? n : 0, 0);
  for (std::size_t i = 0; i < m; ++i) {
    const auto [u, v] = ends(i);
    if (u >= n || v >= n) qvx::internal_failure("index out of bounds");
    ++deg_out[u];
    if (in != nullptr)
      ++deg_in[v];
    else if (u != v)
      ++deg_out[v];
  }
  // Rows carved in slot order (one walk over the chunks), a cursor at each row's first entry.
  std::vector<Entry*> at_out(n), at_in(in != nullptr ? n : 0);
  auto carve = [&](std::vector<Row>& rows, const std::vector<std::uint32_t>& deg, std::vector<Entry*>& at) {
    std::size_t entries = 0;
    for (std::uint32_t d : deg) entries += d;
    typename Row::ChunkCopier carver(entries);
    for (std::size_t r = 0; r < n; ++r)
      if (deg[r] != 0) at[r] = carver.carve(rows[r], deg[r]);
  };
  carve(out, deg_out, at_out);
  if (in != nullptr) carve(*in, deg_in, at_in);
  // The entries land at random: the cursors are loaded some items ahead, then through them the lines
  // the entries go to. Nothing here throws: an entry is a slot and an inline key.
  std::vector<Row>& back = in != nullptr ? *in : out;
  std::vector<Entry*>& at_back = in != nullptr ? at_in : at_out;
  const bool directed = in != nullptr;
  constexpr std::size_t kAhead = 16;
  using qvx::runtime::detail::prefetch_line;
  for (std::size_t i = 0; i < m; ++i) {
    if (i + 2 * kAhead < m) {
      const auto [a, b] = ends(i + 2 * kAhead);
      prefetch_line(&at_out[a]);
      prefetch_line(&at_back[b]);
    }
    if (i + kAhead < m) {
      const auto [a, b] = ends(i + kAhead);
      prefetch_line(at_out[a]);
      prefetch_line(at_back[b]);
    }
    const auto [u, v] = ends(i);
    new (at_out[u]++) Entry(std::piecewise_construct, std::forward_as_tuple(v), std::forward_as_tuple(0));
    if (directed || u != v)
      new (at_back[v]++) Entry(std::piecewise_construct, std::forward_as_tuple(u), std::forward_as_tuple(0));
  }
  for (std::size_t r = 0; r < n; ++r) {
    if (deg_out[r] != 0) Row::ChunkCopier::take_made(out[r], deg_out[r]);
    if (directed && deg_in[r] != 0) Row::ChunkCopier::take_made(back[r], deg_in[r]);
  }
  // A repeated pair lists its second end twice in its first end's row (a directed one in its
  // source's successor row, an undirected one in both rows, a self-loop in its own).
  {
    std::vector<std::uint32_t> stamp(n, kNone);
    for (std::size_t r = 0; r < n; ++r) {
      for (const Entry& e : out[r]) {
        if (stamp[e.first] == r) {
          for (Row& row : out) row = Row();
          if (in != nullptr)
            for (Row& row : *in) row = Row();
          return false;
        }
        stamp[e.first] = static_cast<std::uint32_t>(r);
      }
    }
  }
  // Long rows get the index the appends would have built.
  for (std::size_t r = 0; r < n; ++r) {
    Row::ChunkCopier::index_if_long(out[r]);
    if (directed) Row::ChunkCopier::index_if_long(back[r]);
  }
  store.reserve_entries(m);
  store.append_new_run(m, pair_at);  // key 0 without attributes
  if (keys != nullptr) keys->assign(m, 0);
  return true;
}

// `pair_at(i)` is item i's stored pair (both ends below rows.size()); `ends(i)` its (from, to) slots.
// Undirected (`in` null): each end's row in `out` lists the other end once (a self-loop once).
// Directed: out[from] lists to, (*in)[to] lists from. `add_key(row, nb, key)` adds a key to a row
// entry present. The pairs and rows must be empty; `keys` (when given) receives each item's key.
template <class EdgeStore, class Row, class PairAt, class Ends, class AddKey>
void fill_plain_pairs(std::size_t m, PairAt&& pair_at, Ends&& ends, EdgeStore& store, std::vector<Row>& out,
                      std::vector<Row>* in, AddKey&& add_key, std::vector<std::uint64_t>* keys) {
  if (fill_distinct_plain_pairs(m, pair_at, ends, store, out, in, keys)) return;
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
