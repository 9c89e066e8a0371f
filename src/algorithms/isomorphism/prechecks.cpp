// The cheap necessary conditions: counts, sorted degrees and sorted per-node triangle counts.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"
#include "algorithms/structure/detail.hpp"

namespace qvx::algo {

namespace {

using structure_detail::row_of;

// Sorting drops the node positions, so the result can be compared between graphs that number their
// nodes differently.
std::vector<std::uint64_t> sorted_row_lengths(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  std::vector<std::uint64_t> d(n);
  for (std::uint64_t i = 0; i < n; ++i) d[i] = row_of(g, i).size();
  std::sort(d.begin(), d.end());
  return d;
}

bool counts_and_degrees_agree(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2) {
  // The counts are compared first, so a mismatch returns before any vector is built or sorted.
  if (g1.node_count() != g2.node_count() || g1.edge_count() != g2.edge_count()) return false;
  return sorted_row_lengths(g1) == sorted_row_lengths(g2);
}

}  // namespace

// Marks v's row, then for each a in it counts the marked entries b > a of a's row, so a pair is
// met from its smaller end only. In a triangle 0, 1, 2 with v = 0, a = 1 finds b = 2 and a = 2
// finds nothing, giving 1.
std::vector<std::uint64_t> per_node_triangle_counts(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  std::vector<std::uint64_t> out(n, 0);
  std::vector<std::uint8_t> mark(n, 0);
  for (std::uint64_t v = 0; v < n; ++v) {
    const qvx_classes::RowSpan row = row_of(g, v);
    for (std::uint64_t a : row) mark[a] = 1;
    std::uint64_t c = 0;
    for (std::uint64_t a : row)
      for (std::uint64_t b : row_of(g, a))
        if (b > a) c += mark[b];
    // Only the marks just set are cleared, which costs the row's length rather than n; a mark left
    // behind would be counted for the next v.
    for (std::uint64_t a : row) mark[a] = 0;
    out[v] = c;
  }
  return out;
}

bool fast_could_be_isomorphic_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2) {
  return counts_and_degrees_agree(g1, g2);
}

bool could_be_isomorphic_kernel(const qvx_classes::Graph& g1, const qvx_classes::Graph& g2) {
  // Run before the triangle counts, which are the costlier part.
  if (!counts_and_degrees_agree(g1, g2)) return false;
  std::vector<std::uint64_t> t1 = per_node_triangle_counts(g1);
  std::vector<std::uint64_t> t2 = per_node_triangle_counts(g2);
  std::sort(t1.begin(), t1.end());
  std::sort(t2.begin(), t2.end());
  return t1 == t2;
}

std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::Graph& g) {
  std::vector<std::uint64_t> d = g.dense_degrees();
  std::sort(d.begin(), d.end());
  return d;
}

std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_count();
  std::vector<std::uint64_t> d(n);
  for (std::uint64_t i = 0; i < n; ++i) d[i] = g.in_degree_at(i) + g.out_degree_at(i);
  std::sort(d.begin(), d.end());
  return d;
}

std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::MultiGraph& g) {
  std::vector<std::uint64_t> d;
  d.reserve(g.node_count());
  const auto& rows = g.adjacency();
  // Entries of the order equal to kNoSlot stand for no node: they are skipped before s is used as
  // an index and add no degree.
  for (std::uint64_t s : g.nodes().order()) {
    if (s == qvx_classes::kNoSlot) continue;
    if (s >= rows.size()) qvx::internal_failure("index out of bounds");
    std::uint64_t k = 0;
    // A loop appears once in its own row, so its keys are doubled here: two loop keys and three
    // keys to another node give 4 + 3 = 7.
    for (const auto& [t, keys] : rows[s]) k += t == s ? 2 * keys.size() : keys.size();
    d.push_back(k);
  }
  std::sort(d.begin(), d.end());
  return d;
}

std::vector<std::uint64_t> sorted_total_degrees(const qvx_classes::MultiDiGraph& g) {
  std::vector<std::uint64_t> d;
  d.reserve(g.node_count());
  const qvx_classes::NodeTable& nodes = g.node_table();
  const auto& succ = g.succ_rows();
  const auto& pred = g.pred_rows();
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    std::uint64_t k = 0;
    // A live slot beyond the end of a row table adds nothing for that direction but still gets its
    // entry in d. A loop's keys are met in both the successor and the predecessor row, so they
    // count twice without a special case.
    if (s < succ.size())
      for (const auto& [t, keys] : succ[s]) k += keys.size();
    if (s < pred.size())
      for (const auto& [t, keys] : pred[s]) k += keys.size();
    d.push_back(k);
  }
  std::sort(d.begin(), d.end());
  return d;
}

}  // namespace qvx::algo
