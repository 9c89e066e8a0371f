// Times the node-link reader natively on a document made by the writer (a random graph of 2e5 edges
// with two attributes): the flag look-up alone (one generic pass over the text), the record decoding,
// the whole kernel with the store fill, and the writer. bench_readwrite_json.py gives the Python totals.

#include <cstdio>
#include <string>

#include "bench_common.hpp"
#include "classes/graph_store.hpp"
#include "readwrite/node_link.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/json/json_reader.hpp"

int main() {
  const std::uint64_t m = 200'000, n = m / 10;
  const auto pairs = qvx_bench::distinct_pairs(n, m);
  qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
  g.extend_nodes_unrecorded(qvx_bench::number_names(n));
  std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx::runtime::AttrMap>> edges;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    qvx::runtime::AttrMap a;
    a.insert("weight", qvx::runtime::CgseValue::from_float(0.001 * static_cast<double>(i % 997) + 0.123456789));
    a.insert("kind", qvx::runtime::CgseValue::from_int(static_cast<std::int64_t>(i % 10)));
    edges.emplace_back(pairs[i].first, pairs[i].second, std::move(a));
  }
  g.extend_index_attr_edges_unrecorded(std::move(edges));
  std::string text;
  const double write = qvx_bench::best_ms([&] {
    qvx::io::ReadWriteEngine engine(qvx::runtime::CompatibilityMode::hardened);
    text = qvx::io::write_json_graph_kernel(engine, g, {});
  }, 3);
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("document %.1f MB, %llu edges\n", mb, static_cast<unsigned long long>(m));
  const auto row = [&](const char* name, double ms) {
    std::printf("  %-34s %9.1f ms  %7.1f MB/s\n", name, ms, mb / (ms / 1e3));
  };
  row("write_json_graph_kernel", write);
  row("generic pass (skip_value)", qvx_bench::best_ms([&] {
        qvx::json::JsonReader r(text);
        r.skip_value();
        r.finish();
      }, 3));
  row("parse_json_graph_payload", qvx_bench::best_ms([&] { (void)qvx::io::parse_json_graph_payload(text); }, 3));
  row("read_json_graph_text (store built)", qvx_bench::best_ms([&] {
        (void)qvx::io::read_json_graph_text(text, qvx::runtime::CompatibilityMode::strict);
      }, 3));
  return 0;
}
