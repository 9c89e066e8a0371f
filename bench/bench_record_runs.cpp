// Decision records made as one run against the same records made one by one, on a fresh policy (as a
// builder makes them) and on one whose mean is not at a fixed point (the fold then runs record by
// record). Best of several runs, microseconds, and nanoseconds per record.
//
//     cmake --build build --target bench_record_runs && build/bench_record_runs [n ...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/runtime_policy.hpp"

namespace {

using namespace qvx::runtime;

void terms(std::size_t, EvidenceTerms& ev) noexcept {
  ev.emplace_back(RecordText::fixed("batch_edge_count"), RecordText::fixed("1"), -1.0);
}

template <class F>
double best_us(int repeat, F&& f) {
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    auto kept = f();  // ends after the clock stops, as a built graph outlives its build
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  std::printf("%-10s %-14s %12s %12s %9s\n", "n", "history mean", "run us", "one-by-one", "ns/rec");
  for (std::size_t n : sizes) {
    for (double history : {0.0, 0.3}) {
      const int repeat = n >= 1000000 ? 5 : 15;
      const double run = best_us(repeat, [&] {
        RuntimePolicy p(CompatibilityMode::strict);
        p.record_decision(RecordText::fixed("start"), history, false, {});
        p.record_decision_run(n, "add_edge", 0.0, 1, terms);
        return p;
      });
      const double each = best_us(repeat, [&] {
        RuntimePolicy p(CompatibilityMode::strict);
        p.record_decision(RecordText::fixed("start"), history, false, {});
        for (std::size_t i = 0; i < n; ++i)
          p.record_decision_with(RecordText::fixed("add_edge"), 0.0, false, [&](EvidenceTerms& ev) { terms(i, ev); });
        return p;
      });
      std::printf("%-10zu %-14.1f %12.1f %12.1f %9.2f\n", n, history, run, each, run * 1e3 / static_cast<double>(n));
    }
  }
}
