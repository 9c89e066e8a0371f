// GN's choice at n = 10^5: the cumulative table rebuilt for every source (quadratic) against the
// Fenwick tree over the integer degrees (same draws, same edges); Barabási–Albert's running distinct
// count against the recount of the whole list. Edges only, no store.

#include <cstdio>
#include <cstdlib>

#include "bench_common.hpp"
#include "generators/growth_models.hpp"

int main(int argc, char** argv) {
  const std::uint64_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  qvx::gen::IndexPairs fast, literal;
  const double t_fast = qvx_bench::best_ms([&] {
    qvx::runtime::PythonRandom r(1);
    fast = qvx::gen::gn_edges(n, r, false);
  }, 5);
  const double t_literal = qvx_bench::best_ms([&] {
    qvx::runtime::PythonRandom r(1);
    literal = qvx::gen::gn_edges(n, r, true);
  }, 1);
  std::printf("gn n=%llu  fenwick %.2f ms  literal table %.1f ms  (%.0fx)  same edges: %s\n",
              static_cast<unsigned long long>(n), t_fast, t_literal, t_literal / t_fast, fast == literal ? "yes" : "NO");
  const std::uint64_t nb = 20000, m = 3;
  const double b_fast = qvx_bench::best_ms([&] {
    qvx::runtime::PythonRandom r(1);
    fast = qvx::gen::barabasi_albert_edges(nb, m, r, false);
  }, 5);
  const double b_literal = qvx_bench::best_ms([&] {
    qvx::runtime::PythonRandom r(1);
    literal = qvx::gen::barabasi_albert_edges(nb, m, r, true);
  }, 1);
  std::printf("barabasi-albert n=%llu m=%llu  running count %.2f ms  recount %.1f ms  same edges: %s\n",
              static_cast<unsigned long long>(nb), static_cast<unsigned long long>(m), b_fast, b_literal,
              fast == literal ? "yes" : "NO");
  return fast == literal ? 0 : 1;
}
