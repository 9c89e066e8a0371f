// Barabási–Albert preferential attachment from the star on m + 1 nodes.

#include <algorithm>
#include <bit>
#include <optional>

#include "classes/graph_store_distinct_edges.hpp"
#include "generators/generators.hpp"
#include "generators/growth_models.hpp"
#include "runtime/detail/prefetch.hpp"

namespace qvx::gen {

namespace {

constexpr std::uint64_t kBaLimit = 20000;

// The distinct values of the whole list, counted anew (the literal form).
template <class T>
std::uint64_t count_distinct(const std::vector<T>& list, std::uint64_t n) {
  std::vector<bool> seen(static_cast<std::size_t>(n), false);
  std::uint64_t d = 0;
  for (const T v : list)
    if (!seen[v]) {
      seen[v] = true;
      ++d;
    }
  return d;
}

}  // namespace

namespace {

// What next_u32 gives `ahead` outputs from now, when that output is in the twister's current block
// (no twist before it); only a hint for prefetching, the stream is not touched.
std::optional<std::uint32_t> peek_u32(const PythonRandom& rng, std::uint32_t ahead) noexcept {
  const std::uint32_t at = rng.position() + ahead;
  if (at >= static_cast<std::uint32_t>(PythonRandom::kN)) return std::nullopt;
  std::uint32_t y = rng.words()[at];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= (y >> 18);
  return y;
}

// How far ahead the draws are read: the list entry first, then (once it is in cache) the mark of
// the node it names. Each draw below 2^32 is one output of the stream.
constexpr std::uint32_t kListAhead = 12, kMarkAhead = 4;
constexpr std::size_t kPrefetchListBytes = std::size_t{16} << 20;

// Node numbers of type T (32 bits where they fit: the list's random reads touch half the memory).
// Hands each source and its targets, sorted, to out(source, targets) in source order.
template <class T, class Out>
void ba_draw(std::uint64_t n, std::uint64_t m, PythonRandom& rng, bool literal, Out&& out) {
  // The star's ends: m copies of the hub, then each spoke once; the sources add 2 m ends each.
  std::vector<T> repeated;
  reserve_or_memory_error(repeated, saturating_mul(2 * m, n - m), "the repeated node list");
  repeated.insert(repeated.end(), m, 0);
  for (std::uint64_t v = 1; v <= m; ++v) repeated.push_back(static_cast<T>(v));
  // Every value of the list is a node below n; a node enters the list with its first edge, so the
  // distinct count is the number of nodes that have one.
  std::uint64_t distinct = m + 1;
  // in_set[v] == source: v is a target of `source` already (no source is 0).
  std::vector<T> in_set;
  reserve_or_memory_error(in_set, n, "the target marks");
  in_set.assign(static_cast<std::size_t>(n), 0);
  std::vector<T> targets;
  reserve_or_memory_error(targets, m, "the targets");
  // A list that stays in cache gains nothing from the hints and pays for the peeks.
  const bool list_beyond_cache = repeated.capacity() * sizeof(T) >= kPrefetchListBytes;
  runtime::InterruptTicker ticker;
  for (std::uint64_t source = m + 1; source < n; ++source) {
    ticker.advance(literal ? repeated.size() : m);
    if (literal) distinct = count_distinct(repeated, n);
    const std::uint64_t cap = std::min(m, distinct);
    const T mark = static_cast<T>(source);
    targets.clear();
    const std::uint64_t size = repeated.size();
    // Draws of randbelow(size) take one output each (size < 2^32) and keep its top bits; a guess
    // that is rejected later only loads a line for nothing.
    const bool one_output = size <= 0xffffffffu && list_beyond_cache;
    const unsigned drop = 32u - static_cast<unsigned>(std::bit_width(size));
    while (targets.size() < cap) {
      if (one_output) {
        if (const auto y = peek_u32(rng, kListAhead); y && (*y >> drop) < size)
          runtime::detail::prefetch_line(&repeated[*y >> drop]);
        if (const auto y = peek_u32(rng, kMarkAhead); y && (*y >> drop) < size)
          runtime::detail::prefetch_line(&in_set[static_cast<std::size_t>(repeated[*y >> drop])]);
      }
      const T t = repeated[static_cast<std::size_t>(rng.randbelow(size))];
      if (in_set[t] == mark) continue;
      in_set[t] = mark;
      targets.push_back(t);
    }
    std::sort(targets.begin(), targets.end());
    out(source, targets);
    repeated.insert(repeated.end(), targets.begin(), targets.end());
    repeated.insert(repeated.end(), m, mark);
    ++distinct;  // the source, new to the list
  }
}

template <class T>
IndexPairs ba_edges(std::uint64_t n, std::uint64_t m, PythonRandom& rng, bool literal) {
  IndexPairs edges;
  reserve_or_memory_error(edges, saturating_mul(m, n - m - 1), "the barabasi-albert edges");
  ba_draw<T>(n, m, rng, literal, [&](std::uint64_t source, const std::vector<T>& targets) {
    for (const T t : targets) edges.emplace_back(source, t);
  });
  return edges;
}

}  // namespace

IndexPairs barabasi_albert_edges(std::uint64_t n, std::uint64_t m, PythonRandom& rng, bool literal) {
  if (n <= (std::uint64_t{1} << 32)) return ba_edges<std::uint32_t>(n, m, rng, literal);
  return ba_edges<std::uint64_t>(n, m, rng, literal);
}

GeneratorReport<qvx_classes::Graph> barabasi_albert_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                std::uint64_t m, PythonRandom& rng) {
  constexpr std::string_view op = "barabasi_albert_graph";
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, op, n, kBaLimit, warnings);
  if (m == 0 || m >= n)
    throw qvx_classes::FailClosed(std::string(op),
                                  "requires 1 <= m < n, got m=" + std::to_string(m) + ", n=" + std::to_string(n));
  GraphReport star = star_graph_kernel(policy, m);
  for (auto& w : star.warnings) warnings.push_back(std::move(w));
  qvx_classes::Graph g = std::move(star.graph);
  // Each source is new and its targets distinct (marked as drawn), so the edges are distinct from
  // each other and from the star's, whose ends are all below the first source.
  if (n <= (std::uint64_t{1} << 32)) {
    // Every source draws m targets (at least m + 1 nodes are in the list before it), so the
    // targets alone tell the edges: a quarter of the memory of the pairs.
    std::vector<std::uint32_t> targets;
    ba_draw<std::uint32_t>(n, m, rng, false, [&](std::uint64_t, const std::vector<std::uint32_t>& drawn) {
      // The lists are made before the nodes (a count beyond memory fails before the store grows),
      // the repeated list first.
      if (targets.capacity() == 0)
        reserve_or_memory_error(targets, saturating_mul(m, n - m - 1), "the barabasi-albert edges");
      if (drawn.size() != m) qvx::internal_failure("m targets for every source");
      targets.insert(targets.end(), drawn.begin(), drawn.end());
    });
    insert_or_memory_error([&] { g.extend_nodes_unrecorded(n); }, "the nodes");
    g.extend_distinct_index_edges(
        targets.size(),
        [&](auto&& emit) {
          std::uint64_t source = m + 1, left = m;
          for (const std::uint32_t t : targets) {
            emit(source, std::uint64_t{t});
            if (--left == 0) {
              left = m;
              ++source;
            }
          }
        },
        false);
  } else {
    const IndexPairs edges = barabasi_albert_edges(n, m, rng, false);
    insert_or_memory_error([&] { g.extend_nodes_unrecorded(n); }, "the nodes");
    g.extend_distinct_index_edges(
        edges.size(),
        [&](auto&& emit) {
          for (const auto& [u, v] : edges) emit(u, v);
        },
        false);
  }
  generator_rationale(policy, op, DecisionAction::allow,
                      "generated barabasi-albert graph with n=" + std::to_string(n) + ", m=" + std::to_string(m) +
                          ", seed=" + rng.seed_label(),
                      0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

}  // namespace qvx::gen
