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

// Every row entry's tie strength, read once: entry k of row i at at(i, k).
class RowStrengths {
 public:
  RowStrengths(const detail::IndexRows& rows, std::uint64_t n, const TieCount* ties) : off_(n + 1, 0) {
    if (ties == nullptr) return;
    for (std::uint64_t i = 0; i < n; ++i) off_[i + 1] = off_[i] + rows.row(i).size();
    c_.reserve(off_[n]);
    for (std::uint64_t i = 0; i < n; ++i)
      for (const auto y : rows.row(i)) c_.push_back(static_cast<double>((*ties)(i, y)));
  }
  double at(std::uint64_t i, std::size_t k) const noexcept { return c_.empty() ? 1.0 : c_[off_[i] + k]; }

 private:
  std::vector<std::size_t> off_;
  std::vector<double> c_;
};

std::vector<double> constraint_kernel(const qvx_classes::Graph& g, const TieCount* ties) {
  const std::uint64_t n = g.node_count();
  const detail::IndexRows rows(g.node_table(), g.row_table());
  const RowStrengths strength(rows, n, ties);
  // One over each node's total tie strength: p(e, f) = c(e, f) * share[e].
  std::vector<double> share(n, 0.0);
  for (std::uint64_t i = 0; i < n; ++i) {
    double d = static_cast<double>(rows.row(i).size());
    if (ties != nullptr) {
      d = 0.0;
      for (std::size_t k = 0; k < rows.row(i).size(); ++k) d += strength.at(i, k);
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
    for (std::size_t kf = 0; kf < row_e.size(); ++kf) {
      const auto f = row_e[kf];
      const auto row_f = rows.row(f);
      if (row_f.empty()) continue;
      const double pef = strength.at(e, kf) * pe;
      for (std::size_t kx = 0; kx < row_f.size(); ++kx) {
        const std::uint64_t x = checked(row_f[kx], n);
        if (x == f || mark[x] == 0) continue;
        if (acc[x] == 0.0) touched.push_back(x);
        acc[x] += (strength.at(f, kx) * share[f]) * pef;
      }
    }
    double total = 0.0;
    for (std::size_t kv = 0; kv < row_e.size(); ++kv) {
      const auto v = row_e[kv];
      const double t = acc[v] + strength.at(e, kv) * pe;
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
  const RowStrengths strength(rows, n, &ties);
  std::vector<double> total(n, 0.0), top(n, 0.0);
  for (std::uint64_t x = 0; x < n; ++x) {
    const auto row = rows.row(x);
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (checked(row[k], n) == x) continue;
      total[x] += strength.at(x, k);
      top[x] = std::max(top[x], strength.at(x, k));
    }
  }
  std::vector<double> tie_to(n, 0.0);  // c(e, b) for b in N(e), else 0
  std::vector<double> out(n, 0.0);
  for (std::uint64_t e = 0; e < n; ++e) {
    if (total[e] == 0.0) continue;
    const auto row_e = rows.row(e);
    for (std::size_t k = 0; k < row_e.size(); ++k)
      if (row_e[k] != e) tie_to[row_e[k]] = strength.at(e, k);
    double score = 0.0;
    for (const auto a : row_e) {
      if (a == e) continue;
      double sum = 0.0;
      const auto row_a = rows.row(a);
      for (std::size_t k = 0; k < row_a.size(); ++k) {
        const auto b = row_a[k];
        if (b != a && b != e && tie_to[b] != 0.0) sum += (tie_to[b] / total[e]) * (strength.at(a, k) / top[a]);
      }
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
