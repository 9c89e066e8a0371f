// Burt's constraint, local constraint and effective size of undirected simple graphs, over the
// adjacency rows by dense index. A mark byte per node says in constant time whether a node is a
// neighbour of the node being scored; the marks and accumulators are reset through the rows and
// the touched list, so nothing is cleared or allocated per node.

#include <algorithm>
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

// Tie strength of a row entry: 1 without counts.
double strength_of(const TieCount* ties, std::uint64_t a, std::uint64_t b) {
  return ties != nullptr ? static_cast<double>((*ties)(a, b)) : 1.0;
}

std::vector<double> constraint_kernel(const qvx_classes::Graph& g, const TieCount* ties) {
  const std::uint64_t n = g.node_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  // One over each node's total tie strength: p(e, f) = c(e, f) * share[e].
  std::vector<double> share(n, 0.0);
  for (std::uint64_t i = 0; i < n; ++i) {
    double d = static_cast<double>(rows.row(i).size());
    if (ties != nullptr) {
      d = 0.0;
      for (const auto f : rows.row(i)) d += strength_of(ties, i, checked(f, n));
    }
    share[i] = d != 0 ? 1.0 / d : 0.0;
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
      const double pef = strength_of(ties, e, f) * pe;
      for (const auto xe : row_f) {
        const std::uint64_t x = checked(xe, n);
        if (x == f || mark[x] == 0) continue;
        if (acc[x] == 0.0) touched.push_back(x);
        acc[x] += (strength_of(ties, f, x) * share[f]) * pef;
      }
    }
    double total = 0.0;
    for (const auto v : row_e) {
      const double t = acc[v] + strength_of(ties, e, v) * pe;
      total += t * t;
    }
    out[e] = total;
    for (const auto f : row_e) mark[f] = 0;
    for (const std::uint64_t x : touched) acc[x] = 0.0;
    touched.clear();
  }
  return out;
}

double local_constraint_kernel(const qvx_classes::Graph& g, std::string_view u, std::string_view v,
                              const TieCount* ties) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::optional<std::uint64_t> iu = nodes.index_of(u);
  if (!iu) return 0.0;
  const std::optional<qvx_classes::RowSpan> row = g.row_at_position(*iu);
  if (!row || row->empty()) return 0.0;
  const std::optional<std::uint64_t> iv = nodes.index_of(v);
  if (!iv) return 0.0;
  // The total tie strength of a node: its row length without counts.
  const auto strength = [&](std::uint64_t x) {
    if (ties == nullptr) return static_cast<double>(g.neighbor_count_at(x));
    double t = 0.0;
    if (const auto r = g.row_at_position(x))
      for (const auto y : *r) t += strength_of(ties, x, y);
    return t;
  };
  const double p = 1.0 / (ties == nullptr ? static_cast<double>(row->size()) : strength(*iu));
  // A tie that does not exist puts no direct share on u.
  const double direct = g.has_edge_dense(*iu, *iv) ? strength_of(ties, *iu, *iv) * p : 0.0;
  double sum = 0.0;
  for (const auto w : *row) {
    if (w == *iv || w == *iu) continue;
    if (!g.has_edge_dense(*iv, w)) continue;
    const double dw = strength(w);
    if (dw != 0) sum += (strength_of(ties, w, *iv) * (1.0 / dw)) * (strength_of(ties, *iu, w) * p);
  }
  const double t = direct + sum;
  return t * t;
}

namespace {

// Burt's weighted effective size over tie strengths, a node's self-loops no tie.
std::vector<double> effective_size_of_ties(const qvx_classes::Graph& g, const TieCount& ties) {
  const std::uint64_t n = g.node_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  std::vector<double> total(n, 0.0), top(n, 0.0);
  for (std::uint64_t x = 0; x < n; ++x)
    for (const auto y : rows.row(x)) {
      if (checked(y, n) == x) continue;
      const double c = static_cast<double>(ties(x, y));
      total[x] += c;
      top[x] = std::max(top[x], c);
    }
  std::vector<double> tie_to(n, 0.0);  // c(e, b) for b in N(e), else 0
  std::vector<double> out(n, 0.0);
  for (std::uint64_t e = 0; e < n; ++e) {
    if (total[e] == 0.0) continue;
    for (const auto b : rows.row(e))
      if (b != e) tie_to[b] = static_cast<double>(ties(e, b));
    double score = 0.0;
    for (const auto a : rows.row(e)) {
      if (a == e) continue;
      double sum = 0.0;
      for (const auto b : rows.row(a))
        if (b != a && b != e && tie_to[b] != 0.0) sum += (tie_to[b] / total[e]) * (static_cast<double>(ties(a, b)) / top[a]);
      score += 1.0 - sum;
    }
    out[e] = score;
    for (const auto b : rows.row(e)) tie_to[b] = 0.0;
  }
  return out;
}

}  // namespace

std::vector<double> effective_size_kernel(const qvx_classes::Graph& g, const TieCount* ties) {
  if (ties != nullptr) return effective_size_of_ties(g, *ties);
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
