#include "algorithms/shortest_paths/floyd_warshall.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "algorithms/common/dense_block.hpp"
#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "classes/graph_store.hpp"
#include "runtime/bellman_ford_weight.hpp"
#include "runtime/error.hpp"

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

// The start: the diagonal 0, then cells.edge(i, j, w) for every usable row entry in node order and
// row order. False with `out.unusable` set at the first unusable weight. The rows are read with
// their weights from the store's row picture (kept per revision for the next call).
template <class Cells>
bool start_block(const qvx_classes::Graph& g, std::string_view weight, FloydWarshallDistances& out, Cells& cells) {
  const std::uint64_t n = out.n;
  for (std::uint64_t i = 0; i < n; ++i) out.dist[i * n + i] = 0.0;
  const SimpleWeightRows<qvx_classes::Graph, ForwardRowSide<qvx_classes::Graph>, BellmanFordWeightRule> rows(g, weight);
  rows.read_in_place();
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!g.row_at_position(i)) qvx::internal_failure("adj_indices entries are valid node slots");
    const bool whole = rows.row(i, [&](std::uint64_t j, const qvx::runtime::BellmanFordWeight& w) {
      if (j >= n) qvx::internal_failure("no entry found for key");
      if (w.use == qvx::runtime::WeightUse::Blocked) return true;
      if (!w.usable()) {
        out.unusable = UnusableEdge{i, j};
        return false;
      }
      cells.edge(i, j, w.value);
      return true;
    });
    if (!whole) return false;
  }
  return true;
}

// The k-i-j loop in node order. Row i is skipped for k while its (i, k) entry is +inf, column j
// while the (k, j) entry is; no sum with +inf is formed (after a negative cycle has run away an
// (i, k) entry may be -inf, and -inf + inf is NaN). The (i, k) entry is read afresh for every j; it
// moves only at j = k (when the (k, k) entry is negative), so outside row k itself the columns
// before k and after it run with one value each: the same sums, on rows that are apart.
//
// cells.one(i, k, j, c) offers candidate c to one cell; cells.run(i, k, begin, end, dik) offers
// (k, j) + dik to the columns [begin, end) whose (k, j) entry is finite, rows i and k apart.
template <class Cells>
void relax_all(std::uint64_t n, double* d, Cells& cells) {
  for (std::uint64_t k = 0; k < n; ++k) {
    const double* dk = d + k * n;
    for (std::uint64_t i = 0; i < n; ++i) {
      const double* di = d + i * n;
      if (di[k] >= kInf) continue;
      if (i == k) {
        for (std::uint64_t j = 0; j < n; ++j)
          if (dk[j] < kInf) cells.one(i, k, j, dk[j] + dk[k]);
        continue;
      }
      cells.run(i, k, 0, k, di[k]);
      if (dk[k] < kInf) cells.one(i, k, k, dk[k] + di[k]);
      cells.run(i, k, k + 1, n, di[k]);
    }
  }
}

// Distances alone: a strictly smaller candidate replaces the cell.
struct DistanceCells {
  std::uint64_t n;
  double* d;

  void edge(std::uint64_t i, std::uint64_t j, double w) {
    if (d[i * n + j] > w) d[i * n + j] = w;
  }
  void one(std::uint64_t i, std::uint64_t, std::uint64_t j, double c) {
    if (d[i * n + j] > c) d[i * n + j] = c;
  }
  // No test of (k, j) against +inf is needed: with dik finite an +inf entry sums to +inf, which
  // replaces nothing; with dik = -inf it sums to NaN, which compares false and replaces nothing.
  // So the loop is a plain add and select, two cells at a time.
  void run(std::uint64_t i, std::uint64_t k, std::uint64_t begin, std::uint64_t end, double dik) {
    double* __restrict di = d + i * n;
    const double* __restrict dk = d + k * n;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) return run_wide(di, dk, begin, end, dik);
#endif
    std::uint64_t j = begin;
    const Pair add{dik, dik};
    for (; j + 2 <= end; j += 2) {
      Pair a, b;
      std::memcpy(&a, dk + j, sizeof a);
      std::memcpy(&b, di + j, sizeof b);
      const Pair c = a + add;
      const Pair m = c < b ? c : b;
      std::memcpy(di + j, &m, sizeof m);
    }
    for (; j < end; ++j) {
      const double c = dk[j] + dik;
      di[j] = c < di[j] ? c : di[j];
    }
  }

 private:
  typedef double Pair __attribute__((vector_size(16)));
#if defined(__x86_64__) && defined(__GNUC__)
  typedef double Quad __attribute__((vector_size(32)));
  // The same add and select four cells at a time where the processor has the wide registers
  // (each lane computes what the two-cell loop computes).
  __attribute__((target("avx"))) static void run_wide(double* __restrict di, const double* __restrict dk,
                                                      std::uint64_t begin, std::uint64_t end, double dik) {
    std::uint64_t j = begin;
    const Quad add{dik, dik, dik, dik};
    for (; j + 4 <= end; j += 4) {
      Quad a, b;
      std::memcpy(&a, dk + j, sizeof a);
      std::memcpy(&b, di + j, sizeof b);
      const Quad c = a + add;
      const Quad m = c < b ? c : b;
      std::memcpy(di + j, &m, sizeof m);
    }
    for (; j < end; ++j) {
      const double c = dk[j] + dik;
      di[j] = c < di[j] ? c : di[j];
    }
  }
#endif
};

// With predecessors: improvements beyond 1e-12 take the candidate itself and the (k, j) list's
// first entry; a tie within 1e-12 fills only an empty list.
struct PredecessorCells {
  std::uint64_t n;
  double* d;
  std::uint32_t* p;

  void edge(std::uint64_t i, std::uint64_t j, double w) {
    const std::uint64_t at = i * n + j;
    if (d[at] > w) {
      d[at] = w;
      p[at] = static_cast<std::uint32_t>(i);
    } else if (std::fabs(w - d[at]) < kTie && p[at] == kNoFloydPredecessor) {
      p[at] = static_cast<std::uint32_t>(i);  // i appended to an empty list
    }
  }
  void one(std::uint64_t i, std::uint64_t k, std::uint64_t j, double c) {
    const std::uint64_t at = i * n + j;
    if (d[at] > c + kTie) {
      d[at] = c;
      p[at] = p[k * n + j];  // the copied list's first entry
    } else if (std::fabs(c - d[at]) < kTie && p[at] == kNoFloydPredecessor) {
      p[at] = p[k * n + j];  // (k, j)'s entries appended to an empty list
    }
  }
  void run(std::uint64_t i, std::uint64_t k, std::uint64_t begin, std::uint64_t end, double dik) {
    double* __restrict di = d + i * n;
    const double* __restrict dk = d + k * n;
    std::uint32_t* __restrict pi = p + i * n;
    const std::uint32_t* __restrict pk = p + k * n;
    for (std::uint64_t j = begin; j < end; ++j) {
      if (dk[j] >= kInf) continue;
      const double c = dk[j] + dik;
      if (di[j] > c + kTie) {
        di[j] = c;
        pi[j] = pk[j];
      } else if (std::fabs(c - di[j]) < kTie && pi[j] == kNoFloydPredecessor) {
        pi[j] = pk[j];
      }
    }
  }
};

}  // namespace

FloydWarshallDistances floyd_warshall_kernel(const qvx_classes::Graph& g, std::string_view weight) {
  FloydWarshallDistances out;
  const std::uint64_t n = g.node_count();
  out.n = n;
  check_dense_block_fits(n, n, sizeof(double), "Floyd-Warshall matrix too large");
  fill_block(out.dist, n, kInf);
  DistanceCells cells{n, out.dist.data()};
  if (!start_block(g, weight, out, cells)) {
    std::vector<double>().swap(out.dist);
    return out;
  }
  relax_all(n, out.dist.data(), cells);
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
  PredecessorCells cells{n, out.dist.data(), out.pred.data()};
  if (!start_block(g, weight, out, cells)) {
    std::vector<double>().swap(out.dist);
    std::vector<std::uint32_t>().swap(out.pred);
    return out;
  }
  relax_all(n, out.dist.data(), cells);
  return out;
}

}  // namespace qvx::algo
