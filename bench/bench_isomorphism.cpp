// Times the isomorphism kernels (exact test, first VF2++ mapping, triangle pre-check) on two 10^5-node
// paths (the copy in reversed node order), relabelled copies of a random 3-regular graph of 10^3
// nodes and of a 30 x 30 grid, and the pre-check on 10^6 edges, against the floor of reading both
// graphs once into sorted compressed rows. bench_isomorphism.py gives the Python totals beside the
// peer libraries.

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"
#include "bench_common.hpp"

namespace {

using qvx_bench::Arcs;
using qvx_bench::best_ms;

Arcs path(std::uint64_t n) {
  Arcs a;
  for (std::uint64_t i = 0; i + 1 < n; ++i) a.emplace_back(i, i + 1);
  return a;
}

Arcs regular3(std::uint64_t n) {
  std::mt19937_64 rng(1);
  for (;;) {
    std::vector<std::uint64_t> stubs;
    for (std::uint64_t v = 0; v < n; ++v) stubs.insert(stubs.end(), 3, v);
    std::shuffle(stubs.begin(), stubs.end(), rng);
    std::set<std::pair<std::uint64_t, std::uint64_t>> pairs;
    bool simple = true;
    for (std::size_t k = 0; simple && k < stubs.size(); k += 2) {
      const auto a = std::min(stubs[k], stubs[k + 1]), b = std::max(stubs[k], stubs[k + 1]);
      simple = a != b && pairs.insert({a, b}).second;
    }
    if (simple) return Arcs(pairs.begin(), pairs.end());
  }
}

Arcs grid(std::uint64_t k) {
  Arcs a;
  for (std::uint64_t i = 0; i < k; ++i)
    for (std::uint64_t j = 0; j < k; ++j) {
      if (i + 1 < k) a.emplace_back(i * k + j, (i + 1) * k + j);
      if (j + 1 < k) a.emplace_back(i * k + j, i * k + j + 1);
    }
  return a;
}

enum class Copy { Same, Reversed, Shuffled };

// The copy's arcs by position: its node order is the original's (a relabelled copy), reversed, or
// shuffled against the structure.
Arcs renamed(const Arcs& a, std::uint64_t n, Copy copy) {
  std::vector<std::uint64_t> p(n);
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  if (copy == Copy::Reversed) std::reverse(p.begin(), p.end());
  if (copy == Copy::Shuffled) std::shuffle(p.begin(), p.end(), std::mt19937_64(2));
  Arcs out;
  for (auto [u, v] : a) out.emplace_back(p[u], p[v]);
  return out;
}

void run(const char* name, std::uint64_t n, const Arcs& a, Copy copy, bool search) {
  const auto names = qvx_bench::number_names(n);
  const auto g1 = qvx_bench::index_store<qvx_classes::Graph>(names, a);
  const auto g2 = qvx_bench::index_store<qvx_classes::Graph>(names, renamed(a, n, copy));
  const int reps = n > 50000 ? 3 : 7;
  const double floor = best_ms(
      [&] {
        auto c1 = qvx_bench::csr(n, a, true);
        auto c2 = qvx_bench::csr(n, a, true);
        for (std::uint64_t i = 0; i < n; ++i) {
          std::sort(c1.targets.begin() + c1.offsets[i], c1.targets.begin() + c1.offsets[i + 1]);
          std::sort(c2.targets.begin() + c2.offsets[i], c2.targets.begin() + c2.offsets[i + 1]);
        }
      },
      reps);
  std::printf("%s: floor (sorted rows of both) %.2f ms\n", name, floor);
  if (search) {
    std::printf("  is_isomorphic_kernel %.2f ms\n", best_ms([&] { qvx::algo::is_isomorphic_kernel(g1, g2); }, reps));
    std::printf("  vf2pp_mappings first %.2f ms\n", best_ms([&] { qvx::algo::vf2pp_mappings(g1, g2, true); }, reps));
  }
  std::printf("  could_be_isomorphic_kernel %.2f ms\n",
              best_ms([&] { qvx::algo::could_be_isomorphic_kernel(g1, g2); }, reps));
}

}  // namespace

int main() {
  run("paths 1e5, copy in reversed order", 100000, path(100000), Copy::Reversed, true);
  run("3-regular 1e3, relabelled copy", 1000, regular3(1000), Copy::Same, true);
  run("grid 30x30, relabelled copy", 900, grid(30), Copy::Same, true);
  run("gnm 1e6 edges, copy in shuffled order", 100000, qvx_bench::distinct_pairs(100000, 1000000), Copy::Shuffled,
      false);
  // Copies in shuffled node order: the match order follows the structure, not the positions.
  run("3-regular 1e3, copy in shuffled order", 1000, regular3(1000), Copy::Shuffled, true);
  run("grid 30x30, copy in shuffled order", 900, grid(30), Copy::Shuffled, true);
  run("paths 1e4, copy in shuffled order", 10000, path(10000), Copy::Shuffled, true);
  return 0;
}
