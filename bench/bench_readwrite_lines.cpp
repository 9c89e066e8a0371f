// The line-format kernels alone (no interpreter): read_edgelist_kernel and read_adjlist_kernel on a
// text of 10^6 edges, and the adjacency-list writer on the graph read. With two file arguments
// (the named-and-weighted edge list, the int-pair list) it reads those instead of its own texts;
// bench_readwrite_lines.py uses that to split its Python totals into kernel and conversion.

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench_common.hpp"
#include "readwrite/line_formats.hpp"

namespace {

std::string slurp(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string make_text(bool named, std::uint64_t n, std::uint64_t m) {
  std::mt19937_64 rng(1);
  std::string out;
  for (std::uint64_t i = 0; i < m; ++i) {
    const auto u = rng() % n, v = rng() % n;
    if (named) {
      out += "n" + std::to_string(u) + " n" + std::to_string(v) + " weight=0." + std::to_string(rng() % 1000000) + "\n";
    } else {
      out += std::to_string(u) + " " + std::to_string(v) + "\n";
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using qvx::io::ReadWriteEngine;
  using qvx::runtime::CompatibilityMode;
  const std::string named = argc > 2 ? slurp(argv[1]) : make_text(true, 100000, 1000000);
  const std::string ints = argc > 2 ? slurp(argv[2]) : make_text(false, 100000, 1000000);
  const int reps = 3;
  const double el = qvx_bench::best_ms([&] {
    ReadWriteEngine e(CompatibilityMode::strict);
    qvx::io::read_edgelist_kernel(e, named);
  }, reps);
  const double el_int = qvx_bench::best_ms([&] {
    ReadWriteEngine e(CompatibilityMode::strict);
    qvx::io::read_edgelist_kernel(e, ints);
  }, reps);
  const double adj = qvx_bench::best_ms([&] {
    ReadWriteEngine e(CompatibilityMode::strict);
    qvx::io::read_adjlist_kernel(e, ints);
  }, reps);
  const double simple = qvx_bench::best_ms([&] { qvx::io::parse_adjlist_simple(ints); }, reps);
  ReadWriteEngine e(CompatibilityMode::strict);
  const auto g = qvx::io::read_edgelist_kernel(e, named);
  const double wadj = qvx_bench::best_ms([&] {
    ReadWriteEngine w(CompatibilityMode::hardened);
    qvx::io::write_adjlist_kernel(w, g.store);
  }, reps);
  std::printf("kernel read_edgelist_named_ms %.1f\n", el);
  std::printf("kernel read_edgelist_int_ms %.1f\n", el_int);
  std::printf("kernel read_adjlist_ms %.1f\n", adj);
  std::printf("kernel read_adjlist_simple_parse_ms %.1f\n", simple);
  std::printf("kernel write_adjlist_ms %.1f\n", wadj);
  return 0;
}
