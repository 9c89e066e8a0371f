#include "algorithms/shortest_paths/floyd_warshall.hpp"

#include <cmath>
#include <limits>
#include <new>

#include "algorithms/common/dense_block.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/signed_weight.hpp"

namespace qvx::algo {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTie = 1e-12;

template <class T>
void fill_block(std::vector<T>& block, std::uint64_t n, T value) {
  try {
    block.assign(static_cast<std::size_t>(n * n), value);
  } catch (const std::bad_alloc&) {
    qvx::throw_error(ErrorKind::Memory, "Floyd-Warshall matrix too large");
  }
}

// The start: +inf, the diagonal 0, then edge(i, j, w) for every usable row entry in node order and
// row order. False with `out.unusable` set at the first unusable weight.
template <class Edge>
bool start_block(const qvx_classes::Graph& g, std::string_view weight, FloydWarshallDistances& out, Edge&& edge) {
  const std::uint64_t n = out.n;
  for (std::uint64_t i = 0; i < n; ++i) out.dist[i * n + i] = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto row = g.row_at_position(i);
    if (!row) qvx::internal_failure("adj_indices entries are valid node slots");
    for (std::uint64_t j : *row) {
      if (j >= n) qvx::internal_failure("no entry found for key");
      const qvx::runtime::SignedWeight w = qvx::runtime::signed_edge_weight(g.edge_attrs_at_positions(i, j), weight);
      if (w.use == qvx::runtime::WeightUse::Blocked) continue;
      if (!w.usable()) {
        out.unusable = UnusableEdge{i, j};
        return false;
      }
      edge(i, j, w.value);
    }
  }
  return true;
}

// di[j] = min(di[j], dk[j] + dik) over [begin, end) where dk[j] is finite; strict, so an equal
// candidate changes nothing. A +inf dk[j] forms no sum (dik may be -inf after a negative cycle has
// run away, and -inf + inf is NaN). Rows i and k are apart, so the loop vectorises.
void relax_columns(double* __restrict di, const double* __restrict dk, std::uint64_t begin, std::uint64_t end,
                   double dik) {
  for (std::uint64_t j = begin; j < end; ++j) {
    const double c = dk[j] + dik;
    di[j] = (dk[j] < kInf && c < di[j]) ? c : di[j];
  }
}

void drop_block(FloydWarshallDistances& out) {
  std::vector<double>().swap(out.dist);
}

}  // namespace

FloydWarshallDistances floyd_warshall_kernel(const qvx_classes::Graph& g, std::string_view weight) {
  FloydWarshallDistances out;
  const std::uint64_t n = g.node_count();
  out.n = n;
  check_dense_block_fits(n, n, sizeof(double), "Floyd-Warshall matrix too large");
  fill_block(out.dist, n, kInf);
  double* d = out.dist.data();
  const bool ok = start_block(g, weight, out, [&](std::uint64_t i, std::uint64_t j, double w) {
    if (d[i * n + j] > w) d[i * n + j] = w;
  });
  if (!ok) {
    drop_block(out);
    return out;
  }
  for (std::uint64_t k = 0; k < n; ++k) {
    double* dk = d + k * n;
    for (std::uint64_t i = 0; i < n; ++i) {
      double* di = d + i * n;
      if (di[k] >= kInf) continue;
      if (i == k) {
        // The row of k itself, read afresh: dk[k] moves at j = k when it is negative.
        for (std::uint64_t j = 0; j < n; ++j) {
          if (dk[j] >= kInf) continue;
          const double c = dk[j] + dk[k];
          if (dk[j] > c) dk[j] = c;
        }
        continue;
      }
      // Row i is not row k, and di[k] moves only at j = k: the columns before and after it run with
      // one value each, the same sums as reading it afresh for every j.
      relax_columns(di, dk, 0, k, di[k]);
      if (dk[k] < kInf) {
        const double c = dk[k] + di[k];
        if (di[k] > c) di[k] = c;
      }
      relax_columns(di, dk, k + 1, n, di[k]);
    }
  }
  return out;
}

FloydWarshallPredecessors floyd_warshall_predecessor_and_distance_kernel(const qvx_classes::Graph& g,
                                                                         std::string_view weight) {
  FloydWarshallPredecessors out;
  const std::uint64_t n = g.node_count();
  out.n = n;
  check_dense_block_fits(n, n, sizeof(double) + sizeof(std::uint32_t), "Floyd-Warshall matrix too large");
  fill_block(out.dist, n, kInf);
  fill_block(out.pred, n, kNoFloydPredecessor);
  double* d = out.dist.data();
  std::uint32_t* p = out.pred.data();
  const bool ok = start_block(g, weight, out, [&](std::uint64_t i, std::uint64_t j, double w) {
    const std::uint64_t at = i * n + j;
    if (d[at] > w) {
      d[at] = w;
      p[at] = static_cast<std::uint32_t>(i);
    } else if (std::fabs(w - d[at]) < kTie && p[at] == kNoFloydPredecessor) {
      p[at] = static_cast<std::uint32_t>(i);  // i appended to an empty list
    }
  });
  if (!ok) {
    drop_block(out);
    std::vector<std::uint32_t>().swap(out.pred);
    return out;
  }
  for (std::uint64_t k = 0; k < n; ++k) {
    const double* dk = d + k * n;
    const std::uint32_t* pk = p + k * n;
    for (std::uint64_t i = 0; i < n; ++i) {
      double* di = d + i * n;
      std::uint32_t* pi = p + i * n;
      if (di[k] >= kInf) continue;
      for (std::uint64_t j = 0; j < n; ++j) {
        if (dk[j] >= kInf) continue;
        const double c = dk[j] + di[k];
        if (di[j] > c + kTie) {
          di[j] = c;
          pi[j] = pk[j];  // the copied list's first entry
        } else if (std::fabs(c - di[j]) < kTie && pi[j] == kNoFloydPredecessor) {
          pi[j] = pk[j];  // (k, j)'s entries appended to an empty list
        }
      }
    }
  }
  return out;
}

}  // namespace qvx::algo
