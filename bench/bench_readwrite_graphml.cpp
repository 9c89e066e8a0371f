// The GraphML kernels alone (no interpreter): the reader kernel on a document of 10^6 edges with
// two edge attributes, and both writers on the graph read. With a file argument it reads that
// document instead of its own (with a number, a document of that many edges); bench_readwrite_graphml.py uses that to split its Python totals.

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "bench_common.hpp"
#include "readwrite/graphml.hpp"

namespace {

std::string slurp(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string make_document(std::uint64_t n, std::uint64_t m) {
  using qvx::runtime::CgseValue;
  std::mt19937_64 rng(1);
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  for (std::uint64_t i = 0; i < m; ++i) {
    const auto u = rng() % n, v = rng() % n;
    qvx::runtime::AttrMap a;
    a.insert("weight", CgseValue::from_float(static_cast<double>(rng() % 1000000) / 1e6));
    a.insert("label", CgseValue::from_string("e" + std::to_string(i % 1000)));
    g.add_edge("n" + std::to_string(u), "n" + std::to_string(v), std::move(a));
  }
  qvx::io::ReadWriteEngine e(qvx::runtime::CompatibilityMode::hardened);
  return qvx::io::write_graphml_kernel(e, g, {});
}

}  // namespace

int main(int argc, char** argv) {
  using qvx::io::ReadWriteEngine;
  using qvx::runtime::CompatibilityMode;
  // A number instead of a path: a document of that many edges.
  const bool sized = argc > 1 && argv[1][0] >= '0' && argv[1][0] <= '9';
  const std::uint64_t m = sized ? std::stoull(argv[1]) : 1000000;
  const std::string text = argc > 1 && !sized ? slurp(argv[1]) : make_document(m / 10 + 2, m);
  if (sized && argc > 2) {
    // A number and a path: the document is only written there.
    std::ofstream(argv[2], std::ios::binary) << text;
    return 0;
  }
  const int reps = 3;
  const double read = qvx_bench::best_ms([&] {
    ReadWriteEngine e(CompatibilityMode::strict);
    qvx::io::read_graphml_kernel(e, text);
  }, reps);
  ReadWriteEngine e(CompatibilityMode::strict);
  const auto g = qvx::io::read_graphml_kernel(e, text);
  const double write = qvx_bench::best_ms([&] {
    ReadWriteEngine w(CompatibilityMode::hardened);
    qvx::io::write_graphml_dispatch(w, g.store, {});
  }, reps);
  const double write_string = qvx_bench::best_ms([&] {
    qvx::io::write_graphml_string_kernel(g.store, {}, {});
  }, reps);
  std::printf("kernel read_graphml_ms %.1f\n", read);
  std::printf("kernel write_graphml_ms %.1f\n", write);
  std::printf("kernel write_graphml_string_ms %.1f\n", write_string);
  std::printf("document_mb %.1f\n", static_cast<double>(text.size()) / 1e6);
  return 0;
}
