// Times the single-edge paths of the MultiGraph store and counts their heap allocations per call,
// with and without a current integer adjacency cache to patch.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "classes/multigraph_store.hpp"

namespace {
// Counts calls for the whole process and is never reset, so a measurement takes the difference of
// two reads.
std::atomic<unsigned long long> g_allocs{0};
}

// Replaces the global allocator, so the standard containers' default allocations are counted too;
// the default array form also forwards here.
void* operator new(std::size_t n) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure, so a zero size asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using qvx_classes::MultiGraph;
constexpr int kNodes = 100'000;

template <class F>
void run(const char* label, int calls, F&& f) {
  const unsigned long long a0 = g_allocs.load();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f(i);
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("%-48s %8.1f ns/call  %6.3f allocations/call\n", label,
              std::chrono::duration<double, std::nano>(t1 - t0).count() / calls,
              static_cast<double>(g_allocs.load() - a0) / calls);
}

// The runs share one graph and must keep this order: each relies on the edges left by those before
// it.
void suite(bool with_cache) {
  std::printf("-- %s\n", with_cache ? "current integer adjacency cache" : "no cache");
  MultiGraph g(qvx::runtime::CompatibilityMode::strict);
  std::vector<std::string> names;
  // Names are built up front so that making strings stays out of the measured calls.
  for (int i = 0; i < kNodes; ++i) names.push_back("node" + std::to_string(i));
  for (const auto& n : names) g.add_node(n, {});
  for (int i = 0; i + 1 < kNodes; ++i) g.add_edge(names[i], names[i + 1], std::nullopt, {});
  if (with_cache) (void)g.int_adj_rows();
  // The last i is 99,992, whose partner is node 99,999.
  run("add_edge, new pair between existing nodes", kNodes - 7,
      [&](int i) { g.add_edge(names[i], names[i + 7], std::nullopt, {}); });
  run("add_edge, parallel edge (keyless)", kNodes - 1,
      [&](int i) { g.add_edge(names[i], names[i + 1], std::nullopt, {}); });
  // Each pair holds two edges by now, one from the setup and one from the previous run.
  run("remove_edge, parallel edge (pair keeps a key)", kNodes - 1,
      [&](int i) { g.remove_edge(names[i], names[i + 1], std::nullopt); });
  run("remove_edge, last key of the pair", kNodes - 7,
      [&](int i) { g.remove_edge(names[i], names[i + 7], std::nullopt); });
  std::printf("   cache current afterwards: %s\n", g.int_adj_cache_current() ? "yes" : "no");
  // The figures include the add_edge as well as the fetch of the rows.
  run("int_adj_rows after a mutation (rebuild or patched hit)", 20, [&](int i) {
    g.add_edge(names[i], names[i + 1], std::nullopt, {});
    (void)g.int_adj_rows();
  });
}

}  // namespace

int main() {
  suite(false);
  suite(true);
}
