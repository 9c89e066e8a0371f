// Burt's constraint, local constraint and effective size of undirected simple graphs, over the
// adjacency rows by dense index. A mark byte per node says in constant time whether a node is a
// neighbour of the node being scored; the marks and accumulators are reset through the rows and
// the touched list, so nothing is cleared or allocated per node.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "algorithms/centrality/local_measures.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kBadEntry = "adj_indices entries are valid node slots";

std::uint64_t checked(std::uint64_t v, std::uint64_t n) {
  if (v >= n) qvx::internal_failure(kBadEntry);
  return v;
}

}  // namespace

std::vector<double> constraint_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<double> share(n, 0.0);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::size_t d = rows.row(i).size();
    share[i] = d != 0 ? 1.0 / static_cast<double>(d) : 0.0;
  }
  std::vector<std::uint8_t> mark(n, 0);
  std::vector<double> acc(n, 0.0);
  std::vector<std::uint64_t> touched;
  std::vector<double> out(n, 0.0);
  for (std::uint64_t e = 0; e < n; ++e) {
    const auto row_e = rows.row(e);
    if (row_e.empty()) continue;
    for (const auto f : row_e) mark[checked(f, n)] = 1;
    const double pe = share[e];
    for (const auto f : row_e) {
      const auto row_f = rows.row(f);
      if (row_f.empty()) continue;
      const double q = share[f] * pe;
      for (const auto xe : row_f) {
        const std::uint64_t x = checked(xe, n);
        if (x == f || mark[x] == 0) continue;
        if (acc[x] == 0.0) touched.push_back(x);
        acc[x] += q;
      }
    }
    double total = 0.0;
    for (const auto v : row_e) {
      const double t = acc[v] + pe;
      total += t * t;
    }
    out[e] = total;
    for (const auto f : row_e) mark[f] = 0;
    for (const std::uint64_t x : touched) acc[x] = 0.0;
    touched.clear();
  }
  return out;
}

double local_constraint_kernel(const qvx_classes::Graph& g, std::string_view u, std::string_view v) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::optional<std::uint64_t> iu = nodes.index_of(u);
  if (!iu) return 0.0;
  const std::optional<qvx_classes::RowSpan> row = g.row_at_position(*iu);
  if (!row || row->empty()) return 0.0;
  const std::optional<std::uint64_t> iv = nodes.index_of(v);
  if (!iv) return 0.0;
  const double p = 1.0 / static_cast<double>(row->size());
  // A tie that does not exist puts no direct share on u.
  const double direct = g.has_edge_dense(*iu, *iv) ? p : 0.0;
  double sum = 0.0;
  for (const auto w : *row) {
    if (w == *iv || w == *iu) continue;
    if (!g.has_edge_dense(*iv, w)) continue;
    const std::uint64_t dw = g.neighbor_count_at(w);
    if (dw != 0) sum += (1.0 / static_cast<double>(dw)) * p;
  }
  const double t = direct + sum;
  return t * t;
}

std::vector<double> effective_size_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<std::uint8_t> mark(n, 0);
  std::vector<double> out(n, 0.0);
  for (std::uint64_t j = 0; j < n; ++j) {
    const auto row_j = rows.row(j);
    if (row_j.empty()) continue;
    for (const auto a : row_j) mark[checked(a, n)] = 1;
    std::uint64_t tied = 0;
    for (const auto a : row_j)
      for (const auto b : rows.row(a)) tied += mark[checked(b, n)];
    const double t = static_cast<double>(tied / 2);
    const double d = static_cast<double>(row_j.size());
    out[j] = d - (2.0 * t) / d;
    for (const auto a : row_j) mark[a] = 0;
  }
  return out;
}

}  // namespace qvx::algo
