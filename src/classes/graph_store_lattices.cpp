// Graph::hexagonal_lattice: the lattice as its two edge batches and the removal of its two corners
// would leave it, written in one go. The removals are played on positions only: each corner's
// edges leave the edge store as remove_node takes them out (the store's last entry moving into the
// freed position), so the entries can be written straight in their final order, with no edge index
// built to find them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/detail/decimal_order.hpp"
#include "classes/detail/graph_store_evidence.hpp"
#include "classes/detail/huge_pages.hpp"
#include "classes/detail/kept_blocks.hpp"
#include "classes/detail/tuple_name_run.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx_classes {

namespace {

// The edges of the lattice in the order the two batches add them: the column edges (i, j)-(i, j + 1),
// i outer, then the rungs (i, j)-(i + 1, j) for j of the parity of i, i outer; `rows` = 2m + 2 points
// a column, `cols` = n + 1 columns, the point (i, j) in slot i * rows + j.
struct HexEdges {
  std::uint64_t rows;
  std::uint64_t cols;

  std::uint64_t column_count() const noexcept { return cols * (rows - 1); }
  // Every column but the last sends m + 1 rungs to the next.
  std::uint64_t rung_count() const noexcept { return (cols - 1) * (rows / 2); }
  SlotPair at(std::uint64_t e) const noexcept {
    if (e < column_count()) {
      const std::uint64_t i = e / (rows - 1), j = e % (rows - 1);
      return {i * rows + j, i * rows + j + 1};
    }
    const std::uint64_t k = e - column_count(), i = k / (rows / 2), j = i % 2 + 2 * (k % (rows / 2));
    return {i * rows + j, (i + 1) * rows + j};
  }
  // The two points ordered as their names "(i, j)" sort byte-wise (Graph::oriented), from the
  // coordinates: the first that differ decide, their decimal texts compared with a proper prefix
  // first, since the ',' or ')' after a number sorts below every digit.
  SlotPair name_order(std::uint64_t a, std::uint64_t b) const noexcept {
    const std::uint64_t ia = a / rows, ib = b / rows;
    const bool a_first = ia != ib ? detail::decimal_text_sorts_at_or_before(ia, ib)
                                  : detail::decimal_text_sorts_at_or_before(a % rows, b % rows);
    return a_first ? SlotPair{a, b} : SlotPair{b, a};
  }
  // The positions at which the batches add the edges of point v, increasing, which is v's row
  // order: its column edges below and above, then its rungs from the column before and to the next.
  std::vector<std::uint64_t> edges_at(std::uint64_t v) const {
    const std::uint64_t i = v / rows, j = v % rows, half = rows / 2;
    std::vector<std::uint64_t> out;
    if (j > 0) out.push_back(i * (rows - 1) + j - 1);
    if (j + 1 < rows) out.push_back(i * (rows - 1) + j);
    if (i > 0 && j % 2 == (i - 1) % 2) out.push_back(column_count() + (i - 1) * half + (j - (i - 1) % 2) / 2);
    if (i + 1 < cols && j % 2 == i % 2) out.push_back(column_count() + i * half + (j - i % 2) / 2);
    return out;
  }
  // f(e, a, b, a_first) for every edge in order, a_first as name_order(a, b) would say it: of two
  // points apart in one coordinate only, by one, the lower's name sorts first unless the higher
  // value is 10, 100, ... ("10" before "9"; "0" before "1").
  template <class F>
  void each(F&& f) const {
    auto not_power_of_ten = [](std::uint64_t v) {
      return v < 10 || v != detail::kDecimalPowers[detail::decimal_digits(v) - 1];
    };
    std::uint64_t e = 0;
    for (std::uint64_t i = 0; i < cols; ++i) {
      // j + 1 climbs by one: the next power of ten it meets, instead of its digits per edge.
      std::uint64_t power = 10;
      for (std::uint64_t j = 0; j + 1 < rows; ++j) {
        const bool a_first = j + 1 != power;
        if (!a_first) power *= 10;
        f(e++, i * rows + j, i * rows + j + 1, a_first);
      }
    }
    for (std::uint64_t i = 0; i + 1 < cols; ++i) {
      const bool a_first = not_power_of_ten(i + 1);
      for (std::uint64_t j = i % 2; j < rows; j += 2) f(e++, i * rows + j, (i + 1) * rows + j, a_first);
    }
  }
};

// The edge-store positions of a sequence of swap-with-last removals: position p holds the edge
// first added at `moved[p]` where listed, else the edge first added at p; `size` entries remain.
class SwapRemovals {
 public:
  explicit SwapRemovals(std::uint64_t size) : size_(size) {}
  std::uint64_t size() const noexcept { return size_; }
  std::uint64_t first_at(std::uint64_t pos) const {
    for (const auto& [p, e] : moved_)
      if (p == pos) return e;
    return pos;
  }
  // Removes the edge first added at `e`, which is still stored.
  void remove(std::uint64_t e) {
    std::uint64_t pos = e;
    for (const auto& [p, f] : moved_)
      if (f == e) pos = p;
    const std::uint64_t last = size_ - 1;
    const std::uint64_t from_last = first_at(last);
    std::erase_if(moved_, [&](const auto& m) { return m.first == last || m.first == pos; });
    if (pos != last && from_last != pos) moved_.emplace_back(pos, from_last);
    --size_;
  }
  // The listed positions in increasing order.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> listed() const {
    auto out = moved_;
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::uint64_t size_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> moved_;
};

}  // namespace

Graph Graph::hexagonal_lattice(CompatibilityMode mode, std::uint64_t m, std::uint64_t n) {
  const HexEdges lattice{2 * m + 2, n + 1};
  const std::uint64_t rows = lattice.rows, count = rows * lattice.cols;
  const std::array<std::uint64_t, 2> corners = {rows - 1, n % 2 == 1 ? n * rows + rows - 1 : n * rows};
  auto is_corner = [&](std::uint64_t s) { return s == corners[0] || s == corners[1]; };
  Graph g(mode);
  const std::uint64_t sides[2] = {lattice.cols, rows};
  detail::TupleNameRun names(sides);
  g.nodes_ = *NodeTable::from_name_run(count, [&](std::size_t) { return names.next(); }, true);
  detail::take_kept_block(g.node_attr_maps_, static_cast<std::size_t>(count));
  g.node_attr_maps_.resize(count);
  std::vector<Row>& out_rows = g.adj_.rows_mut();
  detail::take_kept_block(out_rows, static_cast<std::size_t>(count));
  detail::reserve_more_advised(out_rows, count);
  // The rows in the order the batches fill them, without the corners, which remove_node would take
  // out of them: the point's column neighbours below and above, then its rung from the column
  // before and its rung to the column after (a rung leaves column i at the rows of i's parity).
  // Each row is written once, in slot order; a corner's own row is left empty.
  const std::uint64_t cols = lattice.cols;
  RowEntry row[4];
  for (std::uint64_t i = 0; i < cols; ++i)
    for (std::uint64_t j = 0; j < rows; ++j) {
      const std::uint64_t v = i * rows + j;
      std::size_t k = 0;
      auto put = [&](std::uint64_t w) {
        if (!is_corner(w)) row[k++] = static_cast<RowEntry>(w);
      };
      if (!is_corner(v)) {
        if (j > 0) put(v - 1);
        if (j + 1 < rows) put(v + 1);
        if (i > 0 && j % 2 == (i - 1) % 2) put(v - rows);
        if (i + 1 < cols && j % 2 == i % 2) put(v + rows);
      }
      out_rows.emplace_back(row, row + k);
    }
  // Each corner's edges in its row order, as remove_node walks them, from its coordinates (no
  // walk over every edge to find them).
  std::array<std::vector<std::uint64_t>, 2> corner_edges;
  for (std::size_t c = 0; c < 2; ++c) corner_edges[c] = lattice.edges_at(corners[c]);
  const std::uint64_t columns = lattice.column_count(), rungs = lattice.rung_count();
  SwapRemovals store(columns + rungs);
  std::vector<std::uint64_t> gone;
  for (const auto& edges : corner_edges)
    for (const std::uint64_t e : edges)
      if (std::find(gone.begin(), gone.end(), e) == gone.end()) {
        store.remove(e);
        gone.push_back(e);
      }
  // The entries in their final order: position p holds the edge first added at p unless a removal
  // moved another one there.
  const auto moved = store.listed();
  std::size_t next_moved = 0;
  const std::uint64_t kept = store.size();
  g.edge_flipped_.reserve(kept);
  g.edge_store_.reserve_entries(kept);
  lattice.each([&](std::uint64_t e, std::uint64_t a, std::uint64_t b, bool a_first) {
    if (e >= kept) return;
    SlotPair read = a_first ? SlotPair{a, b} : SlotPair{b, a};
    if (next_moved < moved.size() && moved[next_moved].first == e) {
      std::tie(a, b) = lattice.at(moved[next_moved++].second);
      read = lattice.name_order(a, b);
    }
    g.edge_store_.append_new(SlotPair{std::min(a, b), std::max(a, b)});
    g.push_orientation(read);
  });
  g.record_edge_batch(columns, true);
  g.record_edge_batch(rungs, false);
  // The corners leave as remove_node takes them: a hole, or the last slot popped.
  for (const std::uint64_t corner : corners) {
    const std::string name(g.nodes_.name_in_slot(corner).value_or(std::string_view()));
    const auto removal = g.nodes_.remove(name);
    if (!removal || removal->slot != corner) qvx::internal_failure("a lattice corner is a node");
    if (removal->popped) {
      g.node_attr_maps_.pop_back();
      out_rows.pop_back();
    }
    g.advance();
  }
  return g;
}

}  // namespace qvx_classes
