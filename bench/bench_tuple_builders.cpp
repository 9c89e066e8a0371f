// The store builds behind the tuple-named builders (grids, lattices), alone: the floor the Python
// builders' display work is measured against (bench/bench_fixed_builders.py).

#include <cstdio>

#include "bench_common.hpp"
#include "generators/native_builders.hpp"

int main() {
  using qvx::runtime::CompatibilityMode;
  const CompatibilityMode mode = CompatibilityMode::strict;
  for (const std::uint64_t side : {316u, 1000u}) {
    const double grid = qvx_bench::best_ms([&] { auto g = qvx_classes::Graph::grid_2d(mode, side, side); }, 5);
    const double grid_nd = qvx_bench::best_ms(
        [&] { auto g = qvx_classes::Graph::grid_nd(mode, {side, side}, {false, false}); }, 5);
    const std::uint64_t lat = side / 2;
    const double hex = qvx_bench::best_ms([&] { auto g = qvx::gen::hexagonal_lattice_store(mode, lat, lat); }, 5);
    std::printf("grid_2d(%llu, %llu) %.1f ms (with teardown); grid_nd %.1f ms; hexagonal(%llu, %llu) %.1f ms\n",
                static_cast<unsigned long long>(side), static_cast<unsigned long long>(side), grid, grid_nd,
                static_cast<unsigned long long>(lat), static_cast<unsigned long long>(lat), hex);
  }
}
