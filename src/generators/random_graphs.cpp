// G(n, m) and G(n, p) random graphs and digraphs, drawing exactly as the interpreter-side loops do.

#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "classes/digraph_store_distinct_arcs.hpp"
#include "classes/graph_store_distinct_edges.hpp"
#include "generators/generators.hpp"
#include "runtime/detail/prefetch.hpp"
#include "runtime/float_text.hpp"

namespace qvx::gen {

namespace {

using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

constexpr std::uint64_t kRandomLimit = 20000;

struct PairHash {
  std::size_t operator()(std::pair<std::uint64_t, std::uint64_t> p) const noexcept {
    std::uint64_t h = p.first * 0x9e3779b97f4a7c15ull ^ (p.second + 0x632be59bd9b4e019ull);
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xbf58476d1ce4e5b9ull);
  }
};

std::string num(std::uint64_t v) { return std::to_string(v); }
std::string real(double v) { return runtime::float_to_positional(v); }

// Every ordered pair (u, v), u != v, u ascending and v ascending within u.
Pairs all_ordered_pairs(std::uint64_t n) {
  Pairs pairs;
  reserve_or_memory_error(pairs, saturating_mul(n, n == 0 ? 0 : n - 1), "the complete digraph's edges");
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v = 0; v < n; ++v)
      if (u != v) pairs.emplace_back(u, v);
  return pairs;
}

// Every pair u < v in lexicographic order.
Pairs all_unordered_pairs(std::uint64_t n) {
  Pairs pairs;
  reserve_or_memory_error(pairs, saturating_mul(n, n == 0 ? 0 : n - 1) / 2, "the complete graph's edges");
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v = u + 1; v < n; ++v) pairs.emplace_back(u, v);
  return pairs;
}

// The pairs drawn so far, as one 64-bit key each (u << 32 | v, never 0 since u != v) in an
// open-addressed table of at least twice the final count: one probe per draw, no node allocations.
class PairKeySet {
 public:
  explicit PairKeySet(std::uint64_t count) {
    std::size_t cap = 16;
    while (cap < 2 * count) cap *= 2;
    reserve_or_memory_error(slots_, cap, "the sampled edge set");
    slots_.assign(cap, 0);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(cap));
  }
  std::size_t home(std::uint64_t key) const noexcept {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> shift_);
  }
  void prefetch(std::size_t at) const noexcept { runtime::detail::prefetch_line(&slots_[at]); }
  // True when `key` was not in the set (and is now).
  bool insert_at(std::uint64_t key, std::size_t i) noexcept {
    const std::size_t mask = slots_.size() - 1;
    while (true) {
      std::uint64_t& slot = slots_[i];
      if (slot == key) return false;
      if (slot == 0) {
        slot = key;
        return true;
      }
      i = (i + 1) & mask;
    }
  }

 private:
  std::vector<std::uint64_t> slots_;
  unsigned shift_ = 60;
};

// Pairs of nodes of a store already made (slots below 2^32): half the memory of Pairs.
using SlotPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Draws pairs into `edges` until it holds m, keeping a pair when u != v and its key is new. The
// pairs are drawn a block at a time, never more than are still wanted, so a block cannot overshoot:
// the stream stops at the draw that completes m. A block's draws are one branchless run; its keys
// are made first, then inserted in draw order with their table cells hinted a few inserts ahead.
template <bool Directed, class PairList>
void sample_gnm_blocks(std::uint32_t n, std::uint64_t m, PythonRandom& rng, PairList& edges) {
  runtime::InterruptTicker ticker;
  PairKeySet chosen(m);
  constexpr std::size_t kBlock = 256;
  std::uint32_t drawn[2 * kBlock];
  std::uint64_t keys[kBlock];
  std::uint32_t at[kBlock];
  std::size_t homes[kBlock];
  while (edges.size() < m) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, m - edges.size()));
    ticker.advance(want);
    rng.randbelow_run(n, drawn, 2 * want);
    std::size_t count = 0;
    for (std::size_t j = 0; j < want; ++j) {
      const std::uint64_t u = drawn[2 * j], v = drawn[2 * j + 1];
      keys[count] = Directed ? u << 32 | v : std::min(u, v) << 32 | std::max(u, v);
      homes[count] = chosen.home(keys[count]);
      at[count] = static_cast<std::uint32_t>(j);
      count += u != v ? 1 : 0;
    }
    // As many misses in flight as the core keeps.
    constexpr std::size_t kAhead = 16;
    for (std::size_t j = 0; j < std::min(kAhead, count); ++j) chosen.prefetch(homes[j]);
    for (std::size_t j = 0; j < count; ++j) {
      if (j + kAhead < count) chosen.prefetch(homes[j + kAhead]);
      if (chosen.insert_at(keys[j], homes[j])) edges.emplace_back(drawn[2 * at[j]], drawn[2 * at[j] + 1]);
    }
  }
}

// m distinct keys, each pair kept as drawn.
// `edges` arrives empty with room for m pairs, once the n nodes are made (so they fit SlotPairs).
template <bool Directed, class PairList>
PairList sample_gnm(std::uint64_t n, std::uint64_t m, PythonRandom& rng, PairList edges) {
  if (n < (std::uint64_t{1} << 32)) {
    sample_gnm_blocks<Directed>(static_cast<std::uint32_t>(n), m, rng, edges);
    return edges;
  }
  auto key_of = [](std::uint64_t u, std::uint64_t v) {
    return Directed ? std::pair{u, v} : std::pair{std::min(u, v), std::max(u, v)};
  };
  runtime::InterruptTicker ticker;
  std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, PairHash> chosen;
  chosen.reserve(static_cast<std::size_t>(m));
  while (edges.size() < m) {
    ticker.tick();
    const std::uint64_t u = rng.randbelow(n);
    const std::uint64_t v = rng.randbelow(n);
    if (u == v) continue;
    if (chosen.insert(key_of(u, v)).second) edges.emplace_back(u, v);
  }
  return edges;
}

// Hands every pair of `pairs` to emit in order (the pair walk of the distinct-edge batches).
template <class PairList>
auto each_of(const PairList& pairs) {
  return [&pairs](auto&& emit) {
    for (const auto& [u, v] : pairs) emit(u, v);
  };
}

// The gap reserve of gnp: about 1.05 p n(n-1)/2 pairs; NaN or negative gives 0, beyond 64 bits the top.
std::uint64_t gnp_reserve(double p, std::uint64_t n) {
  const double want = 1.05 * p * (static_cast<double>(n) * static_cast<double>(n == 0 ? 0 : n - 1) / 2.0);
  if (!(want > 0.0)) return 0;
  if (want >= 18446744073709551616.0) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(want);
}

// Truncation toward zero; NaN 0; 2^63 and above the largest value (-inf and below the smallest).
std::int64_t gap_of(double q) noexcept {
  if (std::isnan(q)) return 0;
  if (q >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (q < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(q);
}

// One Batagelj–Brandes pass; emit(v, w) for each edge, w < v.
template <class Emit>
void gap_pass(std::uint64_t n, double lp, PythonRandom& rng, Emit&& emit) {
  const auto nn = static_cast<std::int64_t>(n);
  std::int64_t v = 1, w = -1;
  runtime::InterruptTicker ticker;
  while (v < nn) {
    ticker.tick();
    const double lr = std::log(1.0 - rng.random());
    const std::int64_t k = gap_of(lr / lp);
    w = static_cast<std::int64_t>(static_cast<std::uint64_t>(w) + static_cast<std::uint64_t>(k) + 1u);
    while (w >= v && v < nn) {
      w -= v;
      ++v;
    }
    if (v < nn) emit(static_cast<std::uint64_t>(v), static_cast<std::uint64_t>(w));
  }
}

}  // namespace

GraphReport gnm_random_graph_kernel(RuntimePolicy& policy, std::uint64_t n, std::uint64_t m, PythonRandom& rng) {
  constexpr std::string_view op = "gnm_random_graph";
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, op, n, kRandomLimit, warnings);
  const std::uint64_t max = saturating_mul(n, n == 0 ? 0 : n - 1) / 2;
  const std::string tail = "n=" + num(n) + ", m=" + num(m) + ", seed=" + rng.seed_label();
  if (m >= max) {
    qvx_classes::Graph g = qvx_classes::Graph::complete_graph(policy.mode(), n);
    generator_rationale(policy, op, DecisionAction::allow, "gnm graph saturated to complete graph: " + tail, 0.05);
    return finish_generator_report(policy, std::move(g), std::move(warnings));
  }
  // The list is reserved before the nodes, so an m beyond memory costs nothing.
  SlotPairs edges;
  reserve_or_memory_error(edges, m, "the sampled edges");
  qvx_classes::Graph g = integer_node_graph(policy.mode(), n);
  // Drawn pairs are kept only when their unordered key is new, and u != v: distinct edges.
  const SlotPairs drawn = sample_gnm<false>(n, m, rng, std::move(edges));
  g.extend_distinct_index_edges(drawn.size(), each_of(drawn), false);
  generator_rationale(policy, op, DecisionAction::allow, "generated gnm graph with " + tail, 0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

DiGraphReport gnm_random_digraph_kernel(RuntimePolicy& policy, std::uint64_t n, std::uint64_t m, PythonRandom& rng) {
  constexpr std::string_view op = "gnm_random_digraph";
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, op, n, kRandomLimit, warnings);
  const std::uint64_t max = saturating_mul(n, n == 0 ? 0 : n - 1);
  const std::string tail = "n=" + num(n) + ", m=" + num(m) + ", seed=" + rng.seed_label();
  if (m >= max) {
    Pairs all = all_ordered_pairs(n);
    qvx_classes::DiGraph g = integer_node_digraph(policy.mode(), n);
    g.extend_index_edges_unrecorded(all);
    generator_rationale(policy, op, DecisionAction::allow, "gnm digraph saturated to complete digraph: " + tail,
                        0.05);
    return finish_generator_report(policy, std::move(g), std::move(warnings));
  }
  SlotPairs edges;
  reserve_or_memory_error(edges, m, "the sampled edges");
  qvx_classes::DiGraph g = integer_node_digraph(policy.mode(), n);
  // Drawn pairs are kept only when new, and u != v: distinct arcs.
  const SlotPairs drawn = sample_gnm<true>(n, m, rng, std::move(edges));
  g.extend_distinct_index_edges(drawn.size(), each_of(drawn), false);
  generator_rationale(policy, op, DecisionAction::allow, "generated gnm digraph with " + tail, 0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

GraphReport gnp_random_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p) {
  constexpr std::string_view op = "gnp_random_graph";
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, op, n, kRandomLimit, warnings);
  p = guard_probability(policy, op, p, warnings);
  Pairs edges;
  reserve_or_memory_error(edges, gnp_reserve(p, n), "the gnp edges");
  qvx_classes::Graph g = integer_node_graph(policy.mode(), n);
  runtime::InterruptTicker ticker;
  for (std::uint64_t u = 0; u < n; ++u) {
    ticker.advance(n - u);
    for (std::uint64_t v = u + 1; v < n; ++v)
      if (rng.random() < p) edges.emplace_back(u, v);
  }
  // Each pair u < v at most once: distinct edges.
  g.extend_distinct_index_edges(edges.size(), each_of(edges), false);
  const bool warned = !warnings.empty();
  generator_rationale(policy, op, warned ? DecisionAction::full_validate : DecisionAction::allow,
                      "generated gnp graph with n=" + num(n) + ", p=" + real(p) + ", seed=" + rng.seed_label(),
                      warned ? 0.35 : 0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

DiGraphReport gnp_random_digraph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p) {
  constexpr std::string_view op = "gnp_random_digraph";
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, op, n, kRandomLimit, warnings);
  p = guard_probability(policy, op, p, warnings);
  qvx_classes::DiGraph g = integer_node_digraph(policy.mode(), n);
  Pairs edges;
  runtime::InterruptTicker ticker;
  for (std::uint64_t u = 0; u < n; ++u) {
    ticker.advance(n);
    for (std::uint64_t v = 0; v < n; ++v)
      if (u != v && rng.random() < p) edges.emplace_back(u, v);
  }
  // Each ordered pair at most once: distinct arcs.
  g.extend_distinct_index_edges(edges.size(), each_of(edges), false);
  const bool warned = !warnings.empty();
  generator_rationale(policy, op, warned ? DecisionAction::full_validate : DecisionAction::allow,
                      "generated gnp digraph with n=" + num(n) + ", p=" + real(p) + ", seed=" + rng.seed_label(),
                      warned ? 0.35 : 0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

namespace {

// The shared shape of both fast kernels; `Directed` runs the gap pass twice.
template <bool Directed, class Store>
GeneratorReport<Store> fast_gnp(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p,
                                std::string_view op, Store (*make)(qvx::runtime::CompatibilityMode, std::uint64_t)) {
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, op, n, kRandomLimit, warnings);
  p = guard_probability(policy, op, p, warnings);
  Store g = make(policy.mode(), n);
  const std::string what = Directed ? "fast_gnp digraph" : "fast_gnp";
  const std::string np = "n=" + num(n) + ", p=" + real(p);
  if (n < 2 || p <= 0.0) {
    generator_rationale(policy, op, DecisionAction::allow, what + " empty: " + np, 0.05);
    return finish_generator_report(policy, std::move(g), std::move(warnings));
  }
  if (p >= 1.0) {
    g.extend_index_edges_unrecorded(Directed ? all_ordered_pairs(n) : all_unordered_pairs(n));
    generator_rationale(policy, op, DecisionAction::allow, what + " complete: " + np, 0.05);
    return finish_generator_report(policy, std::move(g), std::move(warnings));
  }
  // Undirected: the nodes are made, so every pair fits in 32-bit slots.
  std::conditional_t<Directed, Pairs, SlotPairs> edges;
  // Room for about the expected count, so the list is not regrown and copied on the way; a
  // reserve beyond memory is only skipped (the list then grows as far as it can).
  try {
    const std::uint64_t want = saturating_mul(gnp_reserve(p, n), Directed ? 2 : 1);
    if (want <= edges.max_size() && runtime::items_fit(want, sizeof(edges[0]))) edges.reserve(want);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // For 0 < p <= 2^-54, 1 - p rounds to 1 and lp is 0: every gap is beyond the graph, so the
  // passes give no edge and are skipped without drawing.
  const double lp = std::log(1.0 - p);
  if (lp == 0.0) {
  } else if constexpr (Directed) {
    gap_pass(n, lp, rng, [&](std::uint64_t v, std::uint64_t w) { edges.emplace_back(w, v); });
    gap_pass(n, lp, rng, [&](std::uint64_t v, std::uint64_t w) { edges.emplace_back(v, w); });
  } else {
    gap_pass(n, lp, rng, [&](std::uint64_t v, std::uint64_t w) { edges.emplace_back(v, w); });
  }
  if constexpr (Directed) {
    // The first pass gives each arc w -> v with w < v at most once, the second each v -> w: distinct.
    g.extend_distinct_index_edges(edges.size(), each_of(edges), true);
  } else {
    // The pass visits the pairs w < v in increasing order, each at most once: distinct edges.
    g.extend_distinct_index_edges(edges.size(), each_of(edges), false);
  }
  const std::string text = Directed ? "generated fast_gnp digraph: " + np + ", seed=" + rng.seed_label()
                                    : "generated fast_gnp graph: " + np + ", directed=false, seed=" + rng.seed_label();
  generator_rationale(policy, op, DecisionAction::allow, text, 0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

}  // namespace

GraphReport fast_gnp_random_graph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p) {
  return fast_gnp<false, qvx_classes::Graph>(policy, n, rng, p, "fast_gnp_random_graph", &integer_node_graph);
}

DiGraphReport fast_gnp_random_digraph_kernel(RuntimePolicy& policy, std::uint64_t n, PythonRandom& rng, double p) {
  return fast_gnp<true, qvx_classes::DiGraph>(policy, n, rng, p, "fast_gnp_random_digraph", &integer_node_digraph);
}

}  // namespace qvx::gen
