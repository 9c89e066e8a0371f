/*
 * Turns a per-pair count function into a flat array laid out in row order, and back into a
 * function over that array. The offsets in start tie the two together, so reading back depends on
 * the store's rows keeping the order they had when laid.
 */
#include "algorithms/common/pair_count.hpp"

#include <limits>
#include <utility>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

bool lays_along_rows(const RowCounts& laid, const std::vector<qvx_classes::Row>& rows, bool holes, std::uint64_t n) {
  // The size tests run first: they make start non-empty before back() and keep start[s + 1] in
  // range in the loop below.
  if (holes || rows.size() != n || laid.start.size() != rows.size() + 1 || laid.start.back() != laid.at.size())
    return false;
  for (std::uint64_t s = 0; s < rows.size(); ++s)
    if (laid.start[s + 1] - laid.start[s] != rows[s].size()) return false;
  return true;
}

}  // namespace

bool lays_along(const RowCounts& laid, const qvx_classes::Graph& g) {
  return lays_along_rows(laid, g.adj_indices(), g.node_table().has_holes(), g.node_count());
}

bool lays_along(const RowCounts& laid, const qvx_classes::DiGraph& g) {
  return lays_along_rows(laid, g.succ_rows().rows(), g.node_table().has_holes(), g.node_count());
}

RowCounts lay_pair_counts(const qvx_classes::Graph& g, const PairCount& count) {
  const std::vector<qvx_classes::Row>& rows = g.adj_indices();
  if (g.node_table().has_holes() || rows.size() != g.node_count()) qvx::internal_failure("rows by dense index");
  RowCounts out;
  out.start.resize(rows.size() + 1, 0);
  // Running sum of row lengths: rows of 2, 0 and 3 entries give start 0, 2, 2, 5, the last being
  // the total.
  for (std::uint64_t s = 0; s < rows.size(); ++s) out.start[s + 1] = out.start[s] + rows[s].size();
  out.at.reserve(out.start.back());
  for (std::uint64_t s = 0; s < rows.size(); ++s)
    for (const qvx_classes::RowEntry t : rows[s]) {
      const std::uint64_t c = count(s, t);
      if (c > std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("pair count beyond 2^32");
      out.at.push_back(static_cast<std::uint32_t>(c));
    }
  return out;
}

PairCount read_row_counts(const qvx_classes::Graph& g, std::shared_ptr<const RowCounts> laid) {
  return [&g, laid = std::move(laid)](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
    const std::vector<qvx_classes::Row>& rows = g.adj_indices();
    // Must come before row(a), which reads start[a] without a bounds check.
    if (a >= rows.size()) return 0;
    const std::uint32_t* c = laid->row(a);
    std::uint64_t e = 0;
    for (const qvx_classes::RowEntry t : rows[a]) {
      // e advances with the row walk, so c[e] belongs to this entry.
      if (t == b) return c[e];
      ++e;
    }
    return 0;
  };
}

}  // namespace qvx::algo
