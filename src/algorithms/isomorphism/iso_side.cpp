// The search pictures: sorted rows with edge counts and degree records.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"
#include "algorithms/structure/detail.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using structure_detail::pred_of;
using structure_detail::row_of;
using structure_detail::succ_of;

// Sorted rows of `row(i)` for every i, with the count `count_of(i, j)` of each entry (1 when null).
template <class RowOf, class CountOf>
void sorted_rows(std::uint64_t n, RowOf&& row, CountOf&& count_of, std::vector<std::uint64_t>& start,
                 std::vector<std::uint64_t>& to, std::vector<std::uint64_t>& count) {
  // Prefix sums of the row lengths: rows of 2, 0 and 3 entries give 0, 2, 2, 5, so row i is the
  // half-open range start[i] to start[i + 1] and an empty row has equal bounds.
  start.assign(n + 1, 0);
  for (std::uint64_t i = 0; i < n; ++i) start[i + 1] = start[i] + row(i).size();
  to.resize(start[n]);
  count.resize(start[n]);
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t e = start[i];
    // row(i) is evaluated a second time here and must yield as many entries as in the first pass,
    // because `to` was sized from those lengths.
    for (std::uint64_t j : row(i)) to[e++] = j;
    std::sort(to.begin() + static_cast<std::ptrdiff_t>(start[i]), to.begin() + static_cast<std::ptrdiff_t>(e));
    // Counts are looked up after the sort and by neighbour, so count[p] belongs to to[p]; filled
    // earlier, they would have to be permuted along with the row.
    for (std::uint64_t p = start[i]; p < e; ++p) count[p] = count_of(i, to[p]);
  }
}

std::uint64_t sum_range(const std::vector<std::uint64_t>& count, std::uint64_t lo, std::uint64_t hi) {
  std::uint64_t s = 0;
  for (std::uint64_t e = lo; e < hi; ++e) s += count[e];
  return s;
}

}  // namespace

// Binary search in a's row, which relies on the builders leaving every row ascending. With a row
// of 2, 5, 7 and counts 1, 3, 1, asking for 5 gives 3, while asking for 6 stops at 7 and gives 0.
std::uint64_t IsoSide::count(std::uint64_t a, std::uint64_t b) const {
  const auto lo = out_to.begin() + static_cast<std::ptrdiff_t>(out_start[a]);
  const auto hi = out_to.begin() + static_cast<std::ptrdiff_t>(out_start[a + 1]);
  const auto it = std::lower_bound(lo, hi, b);
  // The end test comes first: for the last row, hi is out_to.end() and must not be dereferenced.
  if (it == hi || *it != b) return 0;
  // The offset is taken from the start of out_to, not of the row, since out_count runs parallel to
  // the whole array.
  return out_count[static_cast<std::uint64_t>(it - out_to.begin())];
}

// Fills the out arrays and deg_out only; `directed` stays false and the in arrays stay empty, so
// readers must test `directed` before touching them.
IsoSide iso_side(const qvx_classes::Graph& g, const qvx_classes::MultiGraph* multi, bool keyed) {
  IsoSide s;
  s.n = g.node_count();
  auto row = [&](std::uint64_t i) { return row_of(g, i); };
  auto count_of = [&](std::uint64_t i, std::uint64_t j) -> std::uint64_t {
    return multi ? multi->pair_key_count_dense(i, j) : 1;
  };
  sorted_rows(s.n, row, count_of, s.out_start, s.out_to, s.out_count);
  s.deg_out.resize(s.n);
  for (std::uint64_t i = 0; i < s.n; ++i) {
    const std::uint64_t lo = s.out_start[i], hi = s.out_start[i + 1];
    // Without keys the degree is the plain row length, so a self-loop adds one here.
    if (!keyed) {
      s.deg_out[i] = hi - lo;
      continue;
    }
    // A loop's keys count twice, as the graph's own degree counts them.
    std::uint64_t d = sum_range(s.out_count, lo, hi);
    // The sum already holds the loop's keys once, and this adds them again. Node 0 with two loop
    // keys and three edges to node 1 gets 5 + 2 = 7.
    for (std::uint64_t e = lo; e < hi; ++e)
      if (s.out_to[e] == i) d += s.out_count[e];
    s.deg_out[i] = d;
  }
  return s;
}

IsoSide iso_side(const qvx_classes::MultiGraph& m) {
  IsoSide s;
  s.n = m.node_count();
  std::vector<std::vector<std::uint64_t>> rows;
  rows.reserve(s.n);
  // The walk hands out its rows one after another, while sorted_rows reads each row twice by
  // index, so they are collected first.
  auto walk = m.dense_rows();
  while (auto r = walk.next()) rows.push_back(std::move(*r));
  // Checked before the rows are indexed up to s.n; too few would be read past the end.
  if (rows.size() != s.n) qvx::internal_failure("a dense row per live node");
  // The explicit reference return type keeps row(i) from copying a whole vector on each call.
  sorted_rows(
      s.n, [&](std::uint64_t i) -> const std::vector<std::uint64_t>& { return rows[i]; },
      [&](std::uint64_t i, std::uint64_t j) { return m.pair_key_count_dense(i, j); }, s.out_start, s.out_to,
      s.out_count);
  s.deg_out.resize(s.n);
  for (std::uint64_t i = 0; i < s.n; ++i) {
    const std::uint64_t lo = s.out_start[i], hi = s.out_start[i + 1];
    std::uint64_t d = sum_range(s.out_count, lo, hi);
    for (std::uint64_t e = lo; e < hi; ++e)
      if (s.out_to[e] == i) d += s.out_count[e];
    s.deg_out[i] = d;
  }
  return s;
}

namespace {

// One side of a MultiDiGraph's rows (successor or predecessor), by dense index, each row sorted
// with its pairs' key counts.
void keyed_rows(const std::vector<qvx_classes::KeyedRow>& rows, const std::vector<std::uint64_t>& live,
                const std::vector<std::uint64_t>& dense_of, std::vector<std::uint64_t>& start,
                std::vector<std::uint64_t>& to, std::vector<std::uint64_t>& count, std::vector<std::uint64_t>& degree) {
  const std::uint64_t n = live.size();
  start.assign(n + 1, 0);
  // `rows` is indexed by slot and the output by dense index; live[i] leads from the second to the
  // first.
  for (std::uint64_t i = 0; i < n; ++i) start[i + 1] = start[i] + rows[live[i]].size();
  to.resize(start[n]);
  count.resize(start[n]);
  degree.assign(n, 0);
  // Neighbour and key count are sorted as one pair, so each count moves with its neighbour.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> row;
  for (std::uint64_t i = 0; i < n; ++i) {
    row.clear();
    for (const auto& [slot, keys] : rows[live[i]]) {
      // The range test must precede the lookup; kNoSlot marks a slot that got no dense index.
      if (slot >= dense_of.size() || dense_of[slot] == qvx_classes::kNoSlot)
        qvx::internal_failure("row references a live slot");
      row.push_back({dense_of[slot], keys.size()});
    }
    std::sort(row.begin(), row.end());
    std::uint64_t e = start[i];
    for (const auto& [j, c] : row) {
      to[e] = j;
      count[e++] = c;
      // A loop's keys are added once per direction, so no doubling is needed as in the undirected
      // case.
      degree[i] += c;
    }
  }
}

}  // namespace

IsoSide iso_side(const qvx_classes::MultiDiGraph& m) {
  IsoSide s;
  s.n = m.node_count();
  s.directed = true;
  const auto& table = m.node_table();
  const std::uint64_t slots = m.succ_rows().size();
  std::vector<std::uint64_t> live, dense_of(slots, qvx_classes::kNoSlot);
  live.reserve(s.n);
  // Builds two inverse maps. If slot 1 of four is dead, live is 0, 2, 3 and dense_of is 0,
  // kNoSlot, 1, 2.
  for (std::uint64_t slot = 0; slot < slots; ++slot)
    if (table.is_live(slot)) {
      dense_of[slot] = live.size();
      live.push_back(slot);  // live slots ascend in dense order
    }
  // keyed_rows sizes its output by live.size() and indexes both row tables with the same slots, so
  // both sizes must be settled before it runs.
  if (live.size() != s.n || m.pred_rows().size() != slots) qvx::internal_failure("a row pair per live node");
  keyed_rows(m.succ_rows(), live, dense_of, s.out_start, s.out_to, s.out_count, s.deg_out);
  keyed_rows(m.pred_rows(), live, dense_of, s.in_start, s.in_to, s.in_count, s.deg_in);
  return s;
}

IsoSide iso_side(const qvx_classes::DiGraph& g, const qvx_classes::MultiDiGraph* multi, bool keyed) {
  IsoSide s;
  s.n = g.node_count();
  s.directed = true;
  sorted_rows(
      s.n, [&](std::uint64_t i) { return succ_of(g, i); },
      [&](std::uint64_t i, std::uint64_t j) -> std::uint64_t { return multi ? multi->pair_key_count_dense(i, j) : 1; },
      s.out_start, s.out_to, s.out_count);
  // Row i lists the nodes j with an edge j -> i, so the count is asked for with the arguments
  // swapped.
  sorted_rows(
      s.n, [&](std::uint64_t i) { return pred_of(g, i); },
      [&](std::uint64_t i, std::uint64_t j) -> std::uint64_t { return multi ? multi->pair_key_count_dense(j, i) : 1; },
      s.in_start, s.in_to, s.in_count);
  s.deg_out.resize(s.n);
  s.deg_in.resize(s.n);
  for (std::uint64_t i = 0; i < s.n; ++i) {
    // The row length would do only when every entry counts one; with keys, the entry counts are
    // summed for each direction.
    s.deg_out[i] = keyed ? sum_range(s.out_count, s.out_start[i], s.out_start[i + 1])
                         : s.out_start[i + 1] - s.out_start[i];
    s.deg_in[i] = keyed ? sum_range(s.in_count, s.in_start[i], s.in_start[i + 1]) : s.in_start[i + 1] - s.in_start[i];
  }
  return s;
}

bool iso_degrees_agree(const IsoSide& a, const IsoSide& b) {
  if (a.n != b.n) return false;
  // In and out degrees are compared as pairs, which tells more than two separate lists: nodes
  // (1,0), (0,1) and nodes (1,1), (0,0) have equal in lists and equal out lists, yet differ here.
  // Undirected sides put 0 first, as their deg_in is empty.
  auto records = [](const IsoSide& s) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> r(s.n);
    for (std::uint64_t i = 0; i < s.n; ++i) r[i] = {s.directed ? s.deg_in[i] : 0, s.deg_out[i]};
    std::sort(r.begin(), r.end());
    return r;
  };
  return records(a) == records(b);
}

}  // namespace qvx::algo
