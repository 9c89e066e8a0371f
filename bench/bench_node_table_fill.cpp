// A node table made from a list of tuple texts at once (NodeTable::from_names) beside the same
// names inserted one by one (both from a copy of the list) with the bucket loaded ahead, the way fresh tables were filled before.

#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "classes/node_table.hpp"

int main() {
  using qvx_classes::NodeTable;
  for (const std::uint64_t side : {316u, 1000u, 2000u}) {
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < side; ++i)
      for (std::uint64_t j = 0; j < side; ++j) names.push_back("(" + std::to_string(i) + ", " + std::to_string(j) + ")");
    const double fill = qvx_bench::best_ms([&] { NodeTable t = NodeTable::from_names(names); }, 5);
    const double each = qvx_bench::best_ms(
        [&] {
          std::vector<std::string> copy = names;  // as from_names takes its list by value
          NodeTable t;
          t.reserve(names.size());
          std::vector<std::uint64_t> hashes(names.size());
          for (std::size_t i = 0; i < names.size(); ++i) hashes[i] = NodeTable::name_hash(names[i]);
          for (std::size_t i = 0; i < names.size(); ++i) {
            if (i + 16 < names.size()) t.prefetch_name(hashes[i + 16]);
            t.insert_slot_hashed(names[i], hashes[i]);
          }
        },
        5);
    const double copy = qvx_bench::best_ms([&] { std::vector<std::string> c = names; }, 5);
    std::printf("%llu names: from_names %.1f ms, one by one %.1f ms, the list copy alone %.1f ms (with teardown)\n",
                static_cast<unsigned long long>(names.size()), fill, each, copy);
  }
}
