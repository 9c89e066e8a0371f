// Double edge swaps.

#include "algorithms/structure/double_edge_swap.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace qvx::algo {

namespace {

// Knuth's MMIX constants; a draw is the state's top 31 bits, reduced below m only when needed.
struct Mmix {
  std::uint64_t x;
  // Advances the state modulo 2^64 by unsigned wrap-around and returns an index below m, which
  // must not be zero. The draw r lies below 2^31: with m = 10, r = 7 stays 7 and r = 23 gives 3.
  std::uint64_t below(std::uint64_t m) noexcept {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const std::uint64_t r = x >> 33;
    return r < m ? r : r % m;
  }
};

// Copies the names into owned strings, so the list stays readable while the graph's edges are
// changed.
std::vector<std::pair<std::string, std::string>> edge_list(const qvx_classes::Graph& g) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(g.edge_count());
  for (const auto& e : g.edges_ordered()) out.emplace_back(std::string(e.u), std::string(e.v));
  return out;
}

}  // namespace

std::uint64_t swap_try_limit(std::uint64_t nswap, std::uint64_t max_tries) noexcept {
  std::uint64_t limit = 0;
  return __builtin_mul_overflow(nswap, max_tries, &limit) ? std::numeric_limits<std::uint64_t>::max() : limit;
}

std::uint64_t double_edge_swap_kernel(qvx_classes::Graph& g, std::uint64_t nswap, std::uint64_t max_tries,
                                      std::uint64_t seed) {
  const std::uint64_t m = g.edge_count();
  if (m < 2) return 0;
  const std::uint64_t limit = swap_try_limit(nswap, max_tries);
  auto edges = edge_list(g);
  // The loop tests the limit only after a try, so a zero limit has to leave here or one swap could
  // still happen.
  if (limit == 0) return 0;
  Mmix rng{seed + 1};
  std::uint64_t swaps = 0, tries = 0;
  while (swaps < nswap && edges.size() >= 2) {
    // m stays a valid bound because a swap removes two edges and adds two new ones.
    const std::uint64_t i1 = rng.below(m), i2 = rng.below(m);
    if (i1 != i2) {
      const auto& [u, v] = edges[i1];
      const auto& [w, z] = edges[i2];
      // Edges 0-1 and 2-3 become 0-2 and 1-3, so each node keeps its degree.
      if (u != v && u != w && u != z && v != w && v != z && w != z && !g.has_edge(u, w) && !g.has_edge(v, z)) {
        const std::string a = u, b = v, c = w, d = z;
        g.remove_edge(a, b);
        g.remove_edge(c, d);
        g.add_edge(a, c, {});
        g.add_edge(b, d, {});
        edges = edge_list(g);
        ++swaps;
      }
    }
    // Equal draws, refused pairs and successful swaps all use up a try.
    if (++tries >= limit) break;
  }
  return swaps;
}

}  // namespace qvx::algo
