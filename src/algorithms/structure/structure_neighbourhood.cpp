/*
 * Queries on what is and is not adjacent: missing pairs, shared and combined neighbours,
 * self-loops, degree counts and isolated nodes. Most list-building kernels mark the entries of a
 * row in an array indexed by node and then collect the marked or unmarked ones. Lists requested by
 * key are sorted by node key at the end, while whole-graph lists keep the dense order of the loops
 * that build them. The pair counts also size the buffers of the pair lists, so a count and its
 * list must agree on which pairs they include. The multigraph counts walk slots instead of dense
 * indices and have to pass over vacant ones.
 */
#include <algorithm>

#include "algorithms/structure/detail.hpp"
#include "algorithms/structure/structure.hpp"
#include "algorithms/structure/structure_certificates.hpp"

namespace qvx::algo {

using namespace structure_detail;

// An absent key sets no mark, so the collecting loop needs no separate case for it.
std::vector<std::uint64_t> non_neighbors_kernel(const qvx_classes::Graph& g, std::string_view key) {
  const std::uint64_t n = g.node_count();
  const std::optional<std::uint64_t> x = g.node_table().index_of(key);
  std::vector<std::uint8_t> mark(n, 0);
  if (x) {
    mark[*x] = 1;  // the node itself, loop or not
    for (std::uint64_t w : row_of(g, *x)) mark[w] = 1;
  }
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < n; ++i)
    if (mark[i] == 0) out.push_back(i);
  sort_by_node_key(g.node_table(), out);
  return out;
}

// Loops are taken out of the edge count because the pairs cover distinct nodes only. Four nodes
// with edges 0-1, 1-2 and a loop at 3 give 6 - (3 - 1) = 4.
std::uint64_t non_edge_count(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  std::uint64_t loops = 0;
  for (std::uint64_t i = 0; i < n; ++i) loops += row_holds(row_of(g, i), i) ? 1 : 0;
  // The product is formed in 128 bits because n(n - 1) can pass 64 bits before it is halved.
  const unsigned __int128 pairs = static_cast<unsigned __int128>(n) * (n == 0 ? 0 : n - 1) / 2;
  const unsigned __int128 left = pairs - (g.edge_count() - loops);
  // A count too large for the return type is held at the largest 64-bit value instead of wrapping.
  return left > ~std::uint64_t{0} ? ~std::uint64_t{0} : static_cast<std::uint64_t>(left);
}

std::vector<DenseIndexPair> non_edges_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  std::vector<DenseIndexPair> out;
  // The count equals the number of pairs pushed below, so the list never regrows, but its full
  // size is claimed at the start.
  out.reserve(non_edge_count(g));
  std::vector<std::uint8_t> mark(n, 0);
  for (std::uint64_t u = 0; u < n; ++u) {
    const qvx_classes::RowSpan row = row_of(g, u);
    for (std::uint64_t w : row) mark[w] = 1;
    for (std::uint64_t v = u + 1; v < n; ++v)
      if (mark[v] == 0) out.emplace_back(u, v);
    // A mark left over from this row would hide a missing pair of the next u.
    for (std::uint64_t w : row) mark[w] = 0;
  }
  return out;
}

// Pairs are ordered here, so nothing is halved: three nodes with the arc 0 -> 1 and a loop at 2
// give 6 - (2 - 1) = 5.
std::uint64_t non_arc_count(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_count();
  std::uint64_t loops = 0;
  for (std::uint64_t i = 0; i < n; ++i) loops += row_holds(succ_of(g, i), i) ? 1 : 0;
  const unsigned __int128 pairs = static_cast<unsigned __int128>(n) * (n == 0 ? 0 : n - 1);
  const unsigned __int128 left = pairs - (g.edge_count() - loops);
  return left > ~std::uint64_t{0} ? ~std::uint64_t{0} : static_cast<std::uint64_t>(left);
}

std::vector<DenseIndexPair> non_edges_directed_kernel(const qvx_classes::DiGraph& g) {
  const std::uint64_t n = g.node_count();
  std::vector<DenseIndexPair> out;
  out.reserve(non_arc_count(g));
  std::vector<std::uint8_t> mark(n, 0);
  for (std::uint64_t u = 0; u < n; ++u) {
    const qvx_classes::RowSpan row = succ_of(g, u);
    for (std::uint64_t w : row) mark[w] = 1;
    // Starts from 0, not u + 1, since a missing u -> v says nothing about v -> u.
    for (std::uint64_t v = 0; v < n; ++v)
      if (v != u && mark[v] == 0) out.emplace_back(u, v);
    for (std::uint64_t w : row) mark[w] = 0;
  }
  return out;
}

std::vector<std::uint64_t> common_neighbors_kernel(const qvx_classes::Graph& g, std::string_view u, std::string_view v) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::optional<std::uint64_t> a = nodes.index_of(u);
  const std::optional<std::uint64_t> b = nodes.index_of(v);
  if (!a || !b) return {};
  const qvx_classes::RowSpan ra = row_of(g, *a);
  const qvx_classes::RowSpan rb = row_of(g, *b);
  // Walk the longer row against marks of the shorter one.
  const bool a_shorter = ra.size() <= rb.size();
  // Each marked entry is written twice, set and cleared, so the shorter row is the cheaper one to
  // mark.
  const qvx_classes::RowSpan scan = a_shorter ? rb : ra;
  // The two skip arguments equal no valid index, so nothing is left out: u itself is returned when
  // it has a loop and is adjacent to v. The positions refer to `scan` and must be read back
  // through it.
  const std::vector<std::size_t> at =
      row_intersection_positions(scan, a_shorter ? ra : rb, g.node_count(), ~std::uint64_t{0}, ~std::uint64_t{0});
  std::vector<std::uint64_t> out;
  out.reserve(at.size());
  for (std::size_t p : at) out.push_back(scan[p]);
  sort_by_node_key(nodes, out);
  return out;
}

std::vector<std::uint64_t> all_neighbors_directed_kernel(const qvx_classes::DiGraph& g, std::string_view key) {
  const std::optional<std::uint64_t> x = g.node_table().index_of(key);
  if (!x) return {};
  std::vector<std::uint64_t> out;
  const qvx_classes::RowSpan succ = succ_of(g, *x);
  const qvx_classes::RowSpan pred = pred_of(g, *x);
  out.reserve(succ.size() + pred.size());
  // A node that is both successor and predecessor is kept once, and so is the key's own node when
  // it has a loop.
  std::vector<std::uint8_t> seen(g.node_count(), 0);
  for (qvx_classes::RowSpan row : {succ, pred})
    for (std::uint64_t w : row)
      if (seen[w] == 0) {
        seen[w] = 1;
        out.push_back(w);
      }
  sort_by_node_key(g.node_table(), out);
  return out;
}

std::vector<std::uint64_t> nodes_with_selfloops_kernel(const qvx_classes::Graph& g) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0, n = g.node_count(); i < n; ++i)
    if (row_holds(row_of(g, i), i)) out.push_back(i);
  return out;
}

// Successor rows suffice, because a loop is an arc out of its own node.
std::vector<std::uint64_t> nodes_with_selfloops_directed(const qvx_classes::DiGraph& g) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0, n = g.node_count(); i < n; ++i)
    if (row_holds(succ_of(g, i), i)) out.push_back(i);
  return out;
}

std::vector<std::uint64_t> degree_histogram_kernel(const qvx_classes::Graph& g) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0, n = g.node_count(); i < n; ++i) {
    const std::uint64_t d = loop_twice_degree(g, i);
    // Grows only when a new largest degree appears, filling the gap with zeros: degrees 1 and 3
    // give 0, 1, 0, 1. A graph without nodes gives an empty list.
    if (out.size() <= d) out.resize(d + 1, 0);
    ++out[d];
  }
  return out;
}

std::vector<std::uint64_t> isolate_indices(const qvx_classes::Graph& g) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0, n = g.node_count(); i < n; ++i)
    if (row_of(g, i).empty()) out.push_back(i);
  return out;
}

// Both rows must be empty: a node with only incoming arcs has no successors yet is not isolated.
std::vector<std::uint64_t> isolate_indices(const qvx_classes::DiGraph& g) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0, n = g.node_count(); i < n; ++i)
    if (succ_of(g, i).empty() && pred_of(g, i).empty()) out.push_back(i);
  return out;
}

std::uint64_t count_isolates(const qvx_classes::Graph& g) {
  std::uint64_t c = 0;
  for (std::uint64_t i = 0, n = g.node_count(); i < n; ++i) c += row_of(g, i).empty() ? 1 : 0;
  return c;
}

// Uses the same test as the listing overload; change both together so that the count stays the
// length of the list.
std::uint64_t count_isolates(const qvx_classes::DiGraph& g) {
  std::uint64_t c = 0;
  for (std::uint64_t i = 0, n = g.node_count(); i < n; ++i) c += succ_of(g, i).empty() && pred_of(g, i).empty() ? 1 : 0;
  return c;
}

std::uint64_t count_isolates(const qvx_classes::MultiGraph& g) {
  std::uint64_t c = 0;
  const auto& rows = g.adjacency();
  for (std::uint64_t s : g.nodes().order()) {
    // The order can hold vacant places, which stand for no node and must not be used as a row
    // index.
    if (s == qvx_classes::kNoSlot) continue;
    if (s >= rows.size()) qvx::internal_failure("index out of bounds");
    c += rows[s].empty() ? 1 : 0;
  }
  return c;
}

std::uint64_t count_isolates(const qvx_classes::MultiDiGraph& g) {
  std::uint64_t c = 0;
  const qvx_classes::NodeTable& nodes = g.node_table();
  const auto& succ = g.succ_rows();
  const auto& pred = g.pred_rows();
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    if (!nodes.is_live(s)) continue;
    // A live slot beyond the end of the rows counts as having no arcs, whereas the undirected
    // multigraph overload treats it as an internal failure.
    const bool no_succ = s >= succ.size() || succ[s].empty();
    const bool no_pred = s >= pred.size() || pred[s].empty();
    c += no_succ && no_pred ? 1 : 0;
  }
  return c;
}

}  // namespace qvx::algo
