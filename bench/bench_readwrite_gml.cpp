// The kernels of bench_readwrite_gml.py without the interpreter: the bulk edge-list parse at one
// chunk and at the pool's chunk count, and the GML tokenizer and reader kernel. Files as arguments:
// an edge-list file, then optionally a GML file.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_common.hpp"
#include "readwrite/edgelist_bulk.hpp"
#include "readwrite/gml.hpp"
#include "runtime/pool_split.hpp"

namespace {

std::string slurp(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s EDGELIST [GML]\n", argv[0]);
    return 2;
  }
  using namespace qvx::io;
  const std::string text = slurp(argv[1]);
  const std::size_t k = bulk_chunk_count(text.size(), qvx::runtime::pool_thread_count());
  for (std::size_t chunks : {std::size_t{1}, k}) {
    std::size_t names = 0;
    const double ms = qvx_bench::best_ms([&] { names = parse_edgelist_bulk(text, BulkMode::data_true, chunks)->names.size(); }, 3);
    std::printf("bulk parse %zu chunks: %.1f ms (%.1f MB/s), %zu names\n", chunks, ms, text.size() / ms / 1e3, names);
  }
  if (k > 1) {
    const auto chunks = cut_bulk_chunks(text, k);
    const double one = qvx_bench::best_ms([&] { (void)parse_edgelist_chunk(chunks[0], BulkMode::data_true); }, 3);
    std::printf("one chunk of %zu alone: %.1f ms\n", k, one);
  }
  if (argc > 2) {
    const std::string gml = slurp(argv[2]);
    const double tok = qvx_bench::best_ms([&] { (void)tokenize_gml(gml).size(); }, 3);
    const double kernel = qvx_bench::best_ms([&] {
      ReadWriteEngine e(qvx::runtime::CompatibilityMode::strict);
      (void)read_gml_graph_kernel(e, gml).store.edge_count();
    }, 3);
    std::printf("gml tokenize: %.1f ms, reader kernel: %.1f ms (%.1f MB/s)\n", tok, kernel, gml.size() / kernel / 1e3);
  }
  return 0;
}
