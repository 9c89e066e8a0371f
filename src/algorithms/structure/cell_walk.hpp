#pragma once
// The edge walk of the mixing counts over a store without node holes: every edge once, as the
// canonical walk takes it (the entries of row s at or past s), counted in the cell (number of s,
// number of t) of a square grid. Branch-free (a 0/1 weight per entry instead of the test the
// random rows would mispredict), every write in the row of s; the caller adds the other
// orientation from the transpose. Counts are integers, so large walks are split over the pool
// and the partial grids added in any order: the same cells whatever the split.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "algorithms/common/pair_count.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/pool_split.hpp"

namespace qvx::algo::structure_detail {

// From this many row entries count_row_cells splits its walk over the pool.
inline constexpr std::uint64_t kCellWalkParallelEntries = std::uint64_t{1} << 18;

// Whether count_row_cells can walk `g` (slots are dense indices).
inline bool rows_walk_densely(const qvx_classes::Graph& g) {
  return !g.node_table().has_holes() && g.adj_indices().size() == g.node_count();
}

template <bool kFirst, bool kCounted, class Number>
bool count_row_cells_with(const qvx_classes::Graph& g, const std::vector<Number>& number, std::uint64_t side,
                          std::uint64_t* cells, std::uint64_t* loops, std::uint64_t* first, const RowCounts* laid);

// Whether the grids below the pool's share of a walk are counted from the edge store's entries
// (set_numeric_edge_entries, mixing.hpp).
inline std::atomic<bool> edge_entries_on{true};

// One orientation of every edge counted from the edge store's entries, in their order, into
// `cells` (side x side), and each self-loop into loops[number] when `loops` is given: a pair of
// slots an edge, read in one sequential pass where the rows lie in blocks of their own. False (the
// cells as they were) where the store's entries are not its edges, or its slots not dense indices.
// Requires every number below `side`. Complexity: O(m).
template <class Number>
bool count_entry_cells(const qvx_classes::Graph& g, const Number* num, std::uint64_t side, std::uint64_t* cells,
                       std::uint64_t* loops) {
  const qvx_classes::EdgeAttrStore& edges = g.edge_store();
  const std::uint64_t m = edges.size(), n = g.node_count();
  if (m != g.edge_count() || !rows_walk_densely(g)) return false;
  const std::uint32_t width = static_cast<std::uint32_t>(side);
  for (std::size_t e = 0; e < m; ++e) {
    const qvx_classes::SlotPair p = edges.key_at_position(e);
    if (p.first >= n || p.second >= n) qvx::internal_failure("index out of bounds");
    ++cells[std::uint64_t{num[p.first]} * width + num[p.second]];
    if (loops != nullptr && p.first == p.second) ++loops[num[p.first]];
  }
  return true;
}

// Where an entry stands in the canonical walk: its row's node, then its place in the row.
inline std::uint64_t walk_place(std::uint64_t s, std::uint64_t at) noexcept { return (s << 32) | at; }
inline constexpr std::uint64_t kNeverMet = ~std::uint64_t{0};

// Adds the walk's counts into `cells` (side x side, zeroed by the caller), when `loops` is given
// each self-loop into loops[number], and when `first` is given (side x side, kNeverMet) the least
// walk_place of the entries counted in each cell. False when the rows list another number of
// edges than the store holds (the caller then takes the store's recovered walk). With `laid`
// (laid along g's rows) each entry counts as many edges as it lays down for it, into the cells and
// the loops alike. Requires rows_walk_densely(g), every number below `side` and every row shorter
// than 2^32. Complexity: O(n + m), plus side^2 per pool part.
template <class Number>
bool count_row_cells(const qvx_classes::Graph& g, const std::vector<Number>& number, std::uint64_t side,
                     std::uint64_t* cells, std::uint64_t* loops, std::uint64_t* first = nullptr,
                     const RowCounts* laid = nullptr) {
  if (laid != nullptr) {
    if (first != nullptr) return count_row_cells_with<true, true>(g, number, side, cells, loops, first, laid);
    return count_row_cells_with<false, true>(g, number, side, cells, loops, nullptr, laid);
  }
  if (first != nullptr) return count_row_cells_with<true, false>(g, number, side, cells, loops, first, nullptr);
  return count_row_cells_with<false, false>(g, number, side, cells, loops, nullptr, nullptr);
}

template <bool kFirst, bool kCounted, class Number>
bool count_row_cells_with(const qvx_classes::Graph& g, const std::vector<Number>& number, std::uint64_t side,
                          std::uint64_t* cells, std::uint64_t* loops, std::uint64_t* first, const RowCounts* laid) {
  const std::vector<qvx_classes::Row>& rows = g.adj_indices();
  const std::uint64_t n = number.size();
  const Number* num = number.data();
  const auto walk = [&](std::uint64_t from, std::uint64_t to, std::uint64_t* into, std::uint64_t* loops_into,
                        std::uint64_t* first_into) {
    // Rows longer than their inline room live in blocks of their own, met in no order the hardware
    // foresees: a few rows ahead, their first two lines are asked for.
    constexpr std::uint64_t kAhead = 6;
    std::uint64_t emitted = 0;
    for (std::uint64_t s = from; s < to; ++s) {
      if (s + kAhead < to) {
        const char* next = reinterpret_cast<const char*>(rows[s + kAhead].data());
        __builtin_prefetch(next);
        __builtin_prefetch(next + 64);
      }
      const std::uint64_t a = num[s];
      std::uint64_t* across = into + a * side;
      std::uint64_t* met = kFirst ? first_into + a * side : nullptr;
      std::uint64_t at = walk_place(s, 0);
      const std::uint32_t* times = kCounted ? laid->row(s) : nullptr;
      for (const qvx_classes::RowEntry t : rows[s]) {
        if (t >= n) qvx::internal_failure("index out of bounds");
        const std::uint64_t w = t >= s ? 1 : 0, b = num[t];
        if constexpr (kCounted) {
          const std::uint64_t c = *times++;
          across[b] += w * c;
          if (loops_into != nullptr && t == s) loops_into[a] += c;
        } else {
          across[b] += w;
          if (loops_into != nullptr && t == s) ++loops_into[a];
        }
        emitted += w;
        if constexpr (kFirst) {
          met[b] = std::min(met[b], w != 0 ? at : kNeverMet);
          ++at;
        }
      }
    }
    return emitted;
  };
  std::uint64_t emitted = 0;
  constexpr std::uint64_t kPartialCells = 1u << 16, kChunks = 16;
  if (2 * g.edge_count() >= kCellWalkParallelEntries && side * side <= kPartialCells) {
    std::mutex merge;
    const std::uint64_t size = (n + kChunks - 1) / kChunks;
    qvx::runtime::split_over_pool(kChunks, [&](std::size_t b, std::size_t e) {
      std::vector<std::uint64_t> part(side * side, 0), part_loops(loops != nullptr ? side : 0, 0);
      std::vector<std::uint64_t> part_first(kFirst ? side * side : 0, kNeverMet);
      std::uint64_t met = 0;
      for (std::size_t c = b; c < e; ++c)
        met += walk(std::min(n, c * size), std::min(n, (c + 1) * size), part.data(),
                    loops != nullptr ? part_loops.data() : nullptr, kFirst ? part_first.data() : nullptr);
      std::lock_guard<std::mutex> held(merge);
      for (std::size_t q = 0; q < part.size(); ++q) cells[q] += part[q];
      for (std::size_t q = 0; q < part_loops.size(); ++q) loops[q] += part_loops[q];
      for (std::size_t q = 0; q < part_first.size(); ++q) first[q] = std::min(first[q], part_first[q]);
      emitted += met;
    });
  } else {
    emitted = walk(0, n, cells, loops, first);
  }
  return emitted == g.edge_count();
}

// A pair's edge count: asked of `count`, else one.
inline std::uint64_t pair_times(const PairCount* count, std::uint64_t a, std::uint64_t b) {
  return count ? (*count)(a, b) : 1;
}

// Every edge of the canonical walk with its count, as f(u, v, c): along the laid counts, else each
// pair's count asked; `restart()` undoes what a walk the store disowns gave before the store's
// recovered walk runs.
template <class Restart, class F>
void for_each_counted_edge(const qvx_classes::Graph& g, const PairCount* count, const RowCounts* laid,
                           Restart&& restart, F&& f) {
  if (laid != nullptr) {
    const std::vector<qvx_classes::Row>& rows = g.adj_indices();
    std::uint64_t met = 0;
    for (std::uint64_t s = 0; s < rows.size(); ++s) {
      const std::uint32_t* c = laid->row(s);
      for (const qvx_classes::RowEntry t : rows[s]) {
        const std::uint64_t times_here = *c++;
        if (t < s) continue;
        f(s, std::uint64_t{t}, times_here);
        ++met;
      }
    }
    if (met == g.edge_count()) return;
    restart();
  }
  if (g.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) { f(u, v, pair_times(count, u, v)); })) return;
  restart();
  for (const auto& e : g.dense_edge_pairs()) f(e.u, e.v, pair_times(count, e.u, e.v));
}

}  // namespace qvx::algo::structure_detail
