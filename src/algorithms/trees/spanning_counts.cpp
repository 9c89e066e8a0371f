// Spanning-tree counts by the matrix-tree theorem and the totals of the contracted multigraph.
// Every sum is made in the order the results are pinned to (edges by key, entries by key), so the
// doubles come out the same on every run.

#include "algorithms/trees/spanning_counts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "algorithms/common/dense_block.hpp"
#include "algorithms/components/components.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Counts spanning trees by building a Laplacian with one node's row and column left out and taking
// its determinant. The graph, digraph and multigraph routines settle small and disconnected inputs
// first, then fill a zeroed matrix one smaller than the node count and move it into
// dense_determinant. contract_pair produces the smaller multigraphs that contracted_spanning_total
// can measure. The threshold is absolute, not scaled to the weights: two nodes joined by one edge
// of weight 1e-13 count as 0.0.
constexpr double kTiny = 1e-12;

// row[j] = row[j] - top[j] * f for j in [from, m): two lanes at a time where the target has SSE2
// (each lane rounds the product and the difference as the scalar code does, so the bits agree).
void eliminate_row(double* __restrict row, const double* __restrict top, double f, std::size_t from, std::size_t m) {
  // Both loops share j, so the scalar one finishes what the blocks of four leave: from 1 to m = 8,
  // the blocks take 1 to 4 and the scalar loop 5 to 7.
  std::size_t j = from;
#if defined(__SSE2__)
  const __m128d vf = _mm_set1_pd(f);
  for (; j + 4 <= m; j += 4) {
    // The loads and stores are unaligned because the first column can be odd.
    const __m128d a = _mm_sub_pd(_mm_loadu_pd(row + j), _mm_mul_pd(_mm_loadu_pd(top + j), vf));
    const __m128d b = _mm_sub_pd(_mm_loadu_pd(row + j + 2), _mm_mul_pd(_mm_loadu_pd(top + j + 2), vf));
    _mm_storeu_pd(row + j, a);
    _mm_storeu_pd(row + j + 2, b);
  }
#endif
  for (; j < m; ++j) row[j] = row[j] - top[j] * f;
}

// None for a weight the counts cannot use.
std::optional<double> count_weight(const qvx::runtime::AttrMap* attrs, std::optional<std::string_view> weight) {
  if (!weight) return 1.0;
  const qvx::runtime::WeightReading r = qvx::runtime::read_weight(attrs, weight);
  if (r.status == qvx::runtime::WeightStatus::Unusable) return std::nullopt;
  return r.value;
}

DenseMatrix zero_matrix(std::uint64_t m, const char* what) {
  // Checked before the allocation, so an oversized matrix is refused under the caller's message
  // before a row is built.
  check_dense_block_fits(m, m, sizeof(double), what);
  return DenseMatrix(m, std::vector<double>(m, 0.0));
}

}  // namespace

// Taken by value because elimination overwrites the matrix. The result is the product of the
// pivots, negated once per row swap. A unit triangle gives the minor [[2, -1], [-1, 2]]: pivot 2,
// factor -0.5, next pivot 1.5, so 3 trees.
double dense_determinant(DenseMatrix a) {
  const std::size_t m = a.size();
  if (m == 0) return 1.0;
  double det = 1.0;
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t p = c;
    for (std::size_t j = c + 1; j < m; ++j)
      if (std::fabs(a[j][c]) > std::fabs(a[p][c])) p = j;
    // Leaving here also keeps the division below away from a near-zero pivot.
    if (std::fabs(a[p][c]) <= kTiny) return 0.0;
    if (p != c) {
      // Must come before `top` is taken, since the swap exchanges the rows' buffers.
      std::swap(a[p], a[c]);
      det = -det;
    }
    const double pivot = a[c][c];
    const double* __restrict top = a[c].data();
    for (std::size_t k = c + 1; k < m; ++k) {
      double* __restrict row = a[k].data();
      const double f = row[c] / pivot;
      if (std::fabs(f) <= kTiny) continue;
      // Column c keeps its old values below the pivot; later steps read only columns past c.
      eliminate_row(row, top, f, c + 1, m);
    }
    det = det * pivot;
  }
  return std::fabs(det) <= kTiny ? 0.0 : det;
}

SpanningCount number_of_spanning_trees_kernel(const qvx_classes::Graph& g, std::optional<std::string_view> weight) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return {0.0, std::nullopt};
  if (n == 1) return {1.0, std::nullopt};
  // Returns before weights are read, so an unusable weight in a disconnected graph is not
  // reported.
  if (!bfs_is_connected(g).value) return {0.0, std::nullopt};
  // The Laplacian without the first node's row and column: the cells it keeps take the same sums.
  DenseMatrix minor = zero_matrix(n - 1, "number_of_spanning_trees: matrix too large");
  std::vector<qvx_classes::EdgeTriple> edges = g.edges_in_store_order();
  // Smaller name first, then sorted: this fixes both the order of additions into each cell and
  // which unusable edge is reported.
  for (auto& e : edges)
    if (e.v < e.u) std::swap(e.u, e.v);
  std::sort(edges.begin(), edges.end(),
            [](const auto& x, const auto& y) { return x.u != y.u ? x.u < y.u : x.v < y.v; });
  const auto& nodes = g.node_table();
  for (const auto& e : edges) {
    if (e.u == e.v) continue;
    const std::optional<double> w = count_weight(e.attrs, weight);
    if (!w) return {0.0, UnusableSpanningWeight{std::string(e.u), std::string(e.v)}};
    const auto iu = nodes.index_of(e.u), iv = nodes.index_of(e.v);
    if (!iu || !iv) qvx::internal_failure("an edge joins nodes of its store");
    const std::uint64_t u = *iu, v = *iv;
    // Index 0 is the node left out, so node i sits at i - 1. An edge between 0 and 2 of weight 5
    // only adds 5 to minor[1][1].
    if (u > 0) minor[u - 1][u - 1] += *w;
    if (v > 0) minor[v - 1][v - 1] += *w;
    if (u > 0 && v > 0) {
      minor[u - 1][v - 1] -= *w;
      minor[v - 1][u - 1] -= *w;
    }
  }
  return {dense_determinant(std::move(minor)), std::nullopt};
}

SpanningCount number_of_spanning_arborescences_kernel(const qvx_classes::DiGraph& g, std::string_view root,
                                                      std::optional<std::string_view> weight) {
  const std::uint64_t n = g.node_count();
  if (n == 0) return {0.0, std::nullopt};
  if (n == 1) return {1.0, std::nullopt};
  if (!bfs_is_weakly_connected(g)) return {0.0, std::nullopt};
  const auto found = g.node_table().index_of(root);
  if (!found) return {0.0, std::nullopt};
  const std::uint64_t r = *found;
  DenseMatrix m = zero_matrix(n - 1, "number_of_spanning_arborescences: matrix too large");
  // Closes the gap left by the root: with r = 2, nodes 0, 1, 3 become 0, 1, 2. It must not be
  // given r itself, which the tests on both endpoints ensure.
  auto at = [r](std::uint64_t i) { return i < r ? i : i - 1; };
  for (const auto& e : g.dense_edges_with_attrs()) {
    // An arborescence has no edge into its root, so these are skipped before their weights are
    // read.
    if (e.u == e.v || e.v == r) continue;
    const std::optional<double> w = count_weight(e.attrs, weight);
    if (!w) {
      const auto& nodes = g.node_table();
      return {0.0, UnusableSpanningWeight{std::string(*nodes.name_at(e.u)), std::string(*nodes.name_at(e.v))}};
    }
    const std::uint64_t t = at(e.v);
    // The diagonal holds weight entering a node, and only the tail-to-head cell is reduced, so the
    // matrix is not symmetric. Edges root to x of 2, root to y of 3 and x to y of 4 give [[2, -4],
    // [0, 7]], hence 14 = 2*3 + 2*4.
    m[t][t] += *w;
    if (e.u != r) m[at(e.u)][t] -= *w;
  }
  return {dense_determinant(std::move(m)), std::nullopt};
}

ContractedMultigraph contract_pair(const ContractedMultigraph& g, std::uint32_t a, std::uint32_t b,
                                   const std::vector<std::uint32_t>& rank) {
  if (a == b || std::find(g.nodes.begin(), g.nodes.end(), b) == g.nodes.end()) return g;
  ContractedMultigraph out;
  out.nodes.reserve(g.nodes.size());
  for (std::uint32_t x : g.nodes)
    if (x != b) out.nodes.push_back(x);
  if (std::find(out.nodes.begin(), out.nodes.end(), a) == out.nodes.end()) out.nodes.insert(out.nodes.begin(), a);
  std::vector<ContractedEdge> renamed;
  renamed.reserve(g.edges.size());
  for (const ContractedEdge& e : g.edges) {
    std::uint32_t x = e.a == b ? a : e.a, y = e.b == b ? a : e.b;
    if (x == y) continue;
    // Renaming can reverse a pair's key order; without this, parallel entries would not end up
    // adjacent for joining.
    if (rank[y] < rank[x]) std::swap(x, y);
    renamed.push_back({x, y, e.weight_sum, e.multiplicity});
  }
  // Stable: the entries joined into one are added in their old ascending key order.
  std::stable_sort(renamed.begin(), renamed.end(), [&](const ContractedEdge& p, const ContractedEdge& q) {
    return rank[p.a] != rank[q.a] ? rank[p.a] < rank[q.a] : rank[p.b] < rank[q.b];
  });
  for (const ContractedEdge& e : renamed) {
    // A changed key opens a zeroed entry. Merging 2 into 1 turns (1,3) with sum 2.0 and (2,3) with
    // sum 0.5 into one entry of 2.5, multiplicity 2 if each had 1.
    if (out.edges.empty() || out.edges.back().a != e.a || out.edges.back().b != e.b)
      out.edges.push_back({e.a, e.b, 0.0, 0});
    out.edges.back().weight_sum += e.weight_sum;
    out.edges.back().multiplicity += e.multiplicity;
  }
  return out;
}

double contracted_spanning_total(const ContractedMultigraph& g, bool weighted) {
  const std::size_t k = g.nodes.size();
  if (k == 0) return 0.0;
  if (k == 1) return 1.0;
  std::uint32_t top = 0;
  for (std::uint32_t x : g.nodes) top = std::max(top, x);
  // Entry labels count too, so every lookup in `index` stays in bounds; a label that is not a node
  // reads kNone and its entry is skipped.
  for (const ContractedEdge& e : g.edges) top = std::max({top, e.a, e.b});
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> index(static_cast<std::size_t>(top) + 1, kNone);
  for (std::size_t i = 0; i < k; ++i) index[g.nodes[i]] = static_cast<std::uint32_t>(i);
  // Whether the entries join every node (a union-find over matrix indices, no rows built).
  std::vector<std::uint32_t> parent(k);
  for (std::uint32_t i = 0; i < k; ++i) parent[i] = i;
  auto find = [&](std::uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  };
  // Each union of two separate sets removes one part, so 1 means connected. Weights play no part
  // in this test.
  std::size_t parts = k;
  for (const ContractedEdge& e : g.edges) {
    const std::uint32_t i = index[e.a], j = index[e.b];
    if (i == kNone || j == kNone) continue;
    const std::uint32_t ri = find(i), rj = find(j);
    if (ri != rj) {
      parent[ri] = rj;
      --parts;
    }
  }
  const std::size_t reached = parts == 1 ? k : 0;
  if (reached < k) return 0.0;
  DenseMatrix minor = zero_matrix(k - 1, "random_spanning_tree: matrix too large");
  for (const ContractedEdge& e : g.edges) {
    const std::uint32_t i = index[e.a], j = index[e.b];
    if (i == kNone || j == kNone) continue;
    const double x = weighted ? e.weight_sum : static_cast<double>(e.multiplicity);
    if (i > 0) minor[i - 1][i - 1] += x;
    if (j > 0) minor[j - 1][j - 1] += x;
    if (i > 0 && j > 0) {
      minor[i - 1][j - 1] -= x;
      minor[j - 1][i - 1] -= x;
    }
  }
  return dense_determinant(std::move(minor));
}

}  // namespace qvx::algo
