#pragma once
// The plain-pair edge step of the Graph and DiGraph stores' batches into a store without edges, for
// the common case of pairs that do not repeat: each row is carved once at its final length out of a
// few shared chunks (Row::ChunkCarver) and its entries are written in place through a cursor per
// row, so no row header is read per entry and no row is allocated on its own. A repeat is looked
// for afterwards in the rows themselves (every pair lists its second end in its first end's row),
// which replaces the numbering of the pairs; when one is found everything is taken back and the
// caller runs the numbering commit (commit_fresh_edges). A repeat among the first items
// (first_items_repeat_a_pair) sends the batch there before any row is carved; a batch whose repeats
// all come later pays the scan on top. Entries, rows and orientations come out as the numbering
// commit leaves them; the rows hold exactly their entries.
//
// `hooks.key(s, t)` is the entry's key, `hooks.orient(s, t)` records what a new edge adds besides
// its rows and its entry (a Graph's orientation bit and self-loop flag). Rows: `out` and, for a
// directed store, `in` (out[s] gains t, (*in)[t] gains s); undirected (`in` null), both ends' rows in
// `out` gain the other end, a self-loop once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "classes/detail/fresh_pairs_distinct.hpp"
#include "classes/edge_attr_store.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx_classes::detail {

// True when the batch went in (every pair a new edge); false, the store, rows and `take_back`'s
// part as they were (empty), when a pair repeats or names no row, or the sizes are past 32 bits.
// Memory running out part-way throws with the same state left.
template <class Row, class Hooks, class EndsAt, class TakeBack>
bool commit_distinct_fresh_pairs(EdgeAttrStore& store, std::vector<Row>& out, std::vector<Row>* in, std::size_t m,
                                 Hooks&& hooks, EndsAt&& ends_at, TakeBack&& take_back) {
  using Entry = typename Row::value_type;
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  const std::size_t n = out.size();
  if (m >= kNone || n >= kNone || (in != nullptr && in->size() != n)) return false;
  if (!fresh_pairs_may_be_distinct(n, m, in != nullptr)) return false;
  if (first_items_repeat_a_pair(m, ends_at, in != nullptr)) return false;
  std::vector<std::uint32_t> deg_out(n, 0), deg_in(in != nullptr ? n : 0, 0);
  for (std::size_t i = 0; i < m; ++i) {
    const auto [s, t] = ends_at(i);
    if (s >= n || t >= n) return false;
    ++deg_out[s];
    if (in != nullptr)
      ++deg_in[t];
    else if (s != t)
      ++deg_out[t];
  }
  auto reset_rows = [&]() noexcept {
    for (Row& r : out) r = Row();
    if (in != nullptr)
      for (Row& r : *in) r = Row();
  };
  try {
    // Rows carved in slot order (one chunk walk), each cursor at its row's first entry.
    std::vector<Entry*> at_out(n), at_in(in != nullptr ? n : 0);
    auto carve = [&](std::vector<Row>& rows, const std::vector<std::uint32_t>& deg, std::vector<Entry*>& at) {
      std::size_t past_inline = 0;
      for (std::uint32_t d : deg) past_inline += d > Row::inline_capacity ? d : 0;
      typename Row::ChunkCarver carver(past_inline);
      for (std::size_t r = 0; r < n; ++r) {
        if (!rows[r].is_inline()) rows[r] = Row();  // an emptied row's own block goes
        at[r] = carver.place(rows[r], deg[r]);
      }
    };
    carve(out, deg_out, at_out);
    if (in != nullptr) carve(*in, deg_in, at_in);
    // The cells land at random: the cursors are loaded some pairs ahead, then through them the cells.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < m; ++i) {
      if (i + 2 * kAhead < m) {
        const auto [ps, pt] = ends_at(i + 2 * kAhead);
        qvx::runtime::detail::prefetch_line(&at_out[ps]);
        qvx::runtime::detail::prefetch_line(in != nullptr ? &at_in[pt] : &at_out[pt]);
      }
      if (i + kAhead < m) {
        const auto [ps, pt] = ends_at(i + kAhead);
        qvx::runtime::detail::prefetch_line(at_out[ps]);
        qvx::runtime::detail::prefetch_line(in != nullptr ? at_in[pt] : at_out[pt]);
      }
      const auto [s, t] = ends_at(i);
      *at_out[s]++ = static_cast<Entry>(t);
      if (in != nullptr)
        *at_in[t]++ = static_cast<Entry>(s);
      else if (s != t)
        *at_out[t]++ = static_cast<Entry>(s);
    }
    // A repeated pair lists its second end twice in its first end's row (a directed one in its
    // source's successor row, an undirected one in both rows, a self-loop in its own).
    {
      std::vector<std::uint32_t> stamp(n, kNone);
      for (std::size_t r = 0; r < n; ++r) {
        for (const Entry e : out[r]) {
          if (stamp[e] == r) {
            reset_rows();
            return false;
          }
          stamp[e] = static_cast<std::uint32_t>(r);
        }
      }
    }
    store.reserve_entries(m);
    for (std::size_t i = 0; i < m; ++i) {
      const auto [s, t] = ends_at(i);
      store.append_new(hooks.key(s, t));
      hooks.orient(s, t);
    }
  } catch (...) {
    store.clear();
    reset_rows();
    take_back();
    throw;
  }
  return true;
}

}  // namespace qvx_classes::detail
