// Times the link-prediction kernels on a Graph of 3000 nodes and 3e4 edges, over every non-adjacent
// pair and over 1e6 random pairs, against a bare common-neighbour loop over compressed rows (byte
// marks, no store in between); SimRank on 500 nodes against a bare dense iteration of the same
// shape; the edit distance of two 7-node graphs with and without its pruning.
// bench_link_prediction.py gives the Python totals, beside the peer libraries.

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "algorithms/link_prediction/link_prediction.hpp"
#include "algorithms/similarity/graph_edit_distance.hpp"
#include "algorithms/similarity/simrank.hpp"
#include "bench_common.hpp"
#include "classes/graph_store.hpp"

namespace {

namespace lp = qvx::algo::link_prediction;
namespace sim = qvx::algo::similarity;
using qvx_bench::Arcs;
using qvx_bench::best_ms;

// Sums the Jaccard index over the pairs: mark the row of u, count the marked entries in the row of
// v, then unmark. `marks` must hold one zero byte per node on entry and is all zero again on
// return, so one buffer serves each call. Rows {1, 2, 3} and {2, 3, 4} give common = 2 and s = 3 +
// 3 - 2 = 4, which adds 0.5.
double bare_jaccard(const qvx_bench::Csr& c, const std::vector<lp::PairPosition>& pairs, std::vector<std::uint8_t>& marks) {
  double sink = 0.0;
  for (const auto& p : pairs) {
    const auto *u0 = c.targets.data() + c.offsets[p.u], *u1 = c.targets.data() + c.offsets[p.u + 1];
    const auto *v0 = c.targets.data() + c.offsets[p.v], *v1 = c.targets.data() + c.offsets[p.v + 1];
    for (auto x = u0; x != u1; ++x) marks[*x] = 1;
    std::uint64_t common = 0;
    for (auto x = v0; x != v1; ++x) common += marks[*x];
    // Clears just the entries set above, so the cost follows the row length and not n. A mark left
    // behind would count as a common neighbour in the next pair.
    for (auto x = u0; x != u1; ++x) marks[*x] = 0;
    const std::uint64_t s = (u1 - u0) + (v1 - v0) - common;
    // s is 0 when both rows are empty; such a pair adds 0 instead of dividing by zero.
    sink += s ? static_cast<double>(common) / static_cast<double>(s) : 0.0;
  }
  return sink;
}

// Iterates on a full n x n matrix, starting from the identity. Each round reads only `old` and
// writes only `next`, so no value of the current round feeds into another.
std::vector<double> bare_simrank(const qvx_bench::Csr& c, std::uint64_t n, int iterations) {
  std::vector<double> old(n * n, 0.0), next(n * n, 0.0);
  for (std::uint64_t i = 0; i < n; ++i) old[i * n + i] = 1.0;
  for (int it = 0; it < iterations; ++it) {
    for (std::uint64_t a = 0; a < n; ++a) {
      next[a * n + a] = 1.0;
      const auto la = c.offsets[a + 1] - c.offsets[a];
      // The score is symmetric, so just b > a is computed and then mirrored. With the diagonal set
      // above, every cell of `next` is rewritten each round, and what the swap left in it does not
      // matter.
      for (std::uint64_t b = a + 1; b < n; ++b) {
        const auto lb = c.offsets[b + 1] - c.offsets[b];
        double total = 0.0;
        for (auto x = c.offsets[a]; x < c.offsets[a + 1]; ++x)
          for (auto y = c.offsets[b]; y < c.offsets[b + 1]; ++y) total += old[c.targets[x] * n + c.targets[y]];
        // 0.9 times the mean of the old scores over all neighbour pairs, or 0 if either node has
        // no neighbours. With la = 2, lb = 3 and total = 1 this is 0.9 / 6 = 0.15.
        const double v = la && lb ? 0.9 / (double(lb) * double(la)) * total : 0.0;
        next[a * n + b] = next[b * n + a] = v;
      }
    }
    // After the swap `old` holds the newest round, which is why it is the one returned.
    std::swap(old, next);
  }
  return old;
}

// The last column is the time as a multiple of `floor`; a floor of 0 prints 0.00x rather than
// dividing by it.
void row(const char* name, double ms, double floor) {
  std::printf("%-56s %10.2f ms %8.2fx\n", name, ms, floor > 0 ? ms / floor : 0.0);
}

}  // namespace

int main() {
  std::printf("%-56s %13s %9s\n", "case", "time", "vs bare");
  const std::uint64_t n = 3000;
  const Arcs edges = qvx_bench::distinct_pairs(n, 30'000);
  const auto g = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(n), edges);
  const auto c = qvx_bench::csr(n, edges, true);
  std::vector<std::uint8_t> marks(n, 0);
  // These positions also index the rows of `c` in bare_jaccard, so the store and the compressed
  // rows must number the nodes alike.
  const auto all = lp::non_adjacent_pairs(g);
  std::mt19937_64 rng(5);
  std::vector<lp::PairPosition> random_pairs(1000000);
  // Drawn with replacement from 3000 x 3000 ordered pairs, so a pair may be adjacent, repeat, or
  // have u == v.
  for (auto& p : random_pairs) p = {true, rng() % n, rng() % n};
  // The cast gives both pointers one type, which a braced list in a range-for needs: `all` is
  // const and `random_pairs` is not.
  for (const std::vector<lp::PairPosition>* set : {&all, static_cast<const std::vector<lp::PairPosition>*>(&random_pairs)}) {
    const char* what = set == &all ? "non-adjacent pairs" : "1e6 random pairs";
    const double bare = best_ms([&] { (void)bare_jaccard(c, *set, marks); }, 3);
    std::printf("-- %s (%zu)\n", what, set->size());
    row("bare CSR Jaccard loop", bare, bare);
    if (set == &all) row("non_adjacent_pairs", best_ms([&] { (void)lp::non_adjacent_pairs(g); }, 3), bare);
    row("adamic_adar", best_ms([&] { (void)lp::score_pairs(g, *set, lp::Index::AdamicAdar); }, 3), bare);
    row("jaccard", best_ms([&] { (void)lp::score_pairs(g, *set, lp::Index::Jaccard); }, 3), bare);
    row("resource_allocation", best_ms([&] { (void)lp::score_pairs(g, *set, lp::Index::ResourceAllocation); }, 3), bare);
    row("preferential_attachment",
        best_ms([&] { (void)lp::score_pairs(g, *set, lp::Index::PreferentialAttachment); }, 3), bare);
  }
  {
    const std::uint64_t sn = 500;
    const Arcs se = qvx_bench::distinct_pairs(sn, 2'000);
    const auto sg = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(sn), se);
    const auto sc = qvx_bench::csr(sn, se, true);
    sim::SimRankParams p;
    // The same number of rounds as bare_simrank is given below, so that the two times can be set
    // against each other.
    p.max_iterations = 5;
    p.tolerance = 0.0;
    const double bare = best_ms([&] { (void)bare_simrank(sc, sn, 5); }, 2);
    std::printf("-- SimRank, 500 nodes, 2000 edges, 5 iterations\n");
    row("bare dense iteration", bare, bare);
    row("simrank_similarity_kernel", best_ms([&] { (void)sim::simrank_similarity_kernel(sg, p); }, 2), bare);
  }
  {
    const auto g1 = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(7), qvx_bench::distinct_pairs(7, 9));
    const auto g2 = qvx_bench::index_store<qvx_classes::Graph>(qvx_bench::number_names(7), qvx_bench::distinct_pairs(7, 10));
    std::printf("-- edit distance, two 7-node graphs\n");
    // The unpruned search is the base of the ratio here, so a pruned line of 0.25x means a quarter
    // of its time.
    const double full = best_ms([&] { (void)sim::ged_assignment_search(g1, g2, std::nullopt, false); }, 2);
    row("ged_assignment_search, no pruning", full, full);
    row("ged_assignment_search, pruned", best_ms([&] { (void)sim::ged_assignment_search(g1, g2, std::nullopt, true); }, 2),
        full);
    // The timed calls drop their results, so both searches run once more, outside the timer, to
    // compare the outcome and the number of evaluations.
    const auto a = sim::ged_assignment_search(g1, g2, std::nullopt, false);
    const auto b = sim::ged_assignment_search(g1, g2, std::nullopt, true);
    std::printf("   evaluated: %llu unpruned, %llu pruned; same result: %s\n",
                static_cast<unsigned long long>(a.evaluated), static_cast<unsigned long long>(b.evaluated),
                a.best == b.best && a.optimal == b.optimal ? "yes" : "NO");
  }
  return 0;
}
