// Random d-regular graphs by stub pairing with repair passes: stubs are shuffled and paired, the
// pairs that would make a self-loop or repeat an edge go back into the pool, until the pool is empty
// or can no longer be placed (then the attempt starts afresh).

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>

#include "generators/pair_set.hpp"
#include "generators/small_world.hpp"

namespace qvx::gen {

namespace {

constexpr std::uint64_t kRegularLimit = 20000;
constexpr int kRegularAttempts = 100;

struct RegularRules {
  bool node_major;           // stubs d copies of 0, then of 1, ...; else 0..n-1 repeated d times
  bool ascending_leftovers;  // the pool rebuilt by ascending node; else in first-seen order
};

// Whether some two distinct nodes of the pool can still be joined.
bool placeable(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pool, const NodePairSet& edges) {
  if (pool.size() < 2) return false;
  if (edges.empty()) return true;
  for (std::size_t i = 1; i < pool.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (!edges.contains(ordered_pair(pool[i].first, pool[j].first))) return true;
  return false;
}

// One attempt: true with the accepted pairs in `accepted` (in acceptance order), false when the pool
// could not be placed.
bool regular_attempt(std::uint64_t n, std::uint64_t d, PythonRandom& rng, RegularRules rules,
                     std::vector<std::uint64_t>& stubs, EdgePairs& accepted, NodePairSet& edges) {
  stubs.clear();
  if (rules.node_major) {
    for (std::uint64_t v = 0; v < n; ++v) stubs.insert(stubs.end(), d, v);
  } else {
    for (std::uint64_t r = 0; r < d; ++r)
      for (std::uint64_t v = 0; v < n; ++v) stubs.push_back(v);
  }
  accepted.clear();
  edges.clear();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pool;  // (node, unused stubs), first seen first
  std::unordered_map<std::uint64_t, std::size_t> pool_at;
  auto put_back = [&](std::uint64_t v) {
    const auto [it, fresh] = pool_at.try_emplace(v, pool.size());
    if (fresh)
      pool.emplace_back(v, 1);
    else
      ++pool[it->second].second;
  };
  runtime::InterruptTicker ticker;
  while (!stubs.empty()) {
    ticker.advance(stubs.size());
    rng.shuffle(std::span<std::uint64_t>(stubs));
    pool.clear();
    pool_at.clear();
    // An odd last stub belongs to no pair.
    for (std::size_t i = 0; i + 1 < stubs.size(); i += 2) {
      const auto e = ordered_pair(stubs[i], stubs[i + 1]);
      if (e.first == e.second || edges.contains(e)) {
        put_back(e.first);
        put_back(e.second);
      } else {
        edges.insert(e);
        accepted.push_back(e);
      }
    }
    if (pool.empty()) return true;
    if (rules.ascending_leftovers) std::sort(pool.begin(), pool.end());
    if (!placeable(pool, edges)) return false;
    stubs.clear();
    for (const auto& [v, c] : pool) stubs.insert(stubs.end(), c, v);
  }
  return true;
}

}  // namespace

GeneratorReport<qvx_classes::Graph> random_regular_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                               std::uint64_t d, PythonRandom& rng) {
  constexpr std::string_view op = "random_regular_graph";
  std::vector<std::string> warnings;
  n = guard_generator_size(policy, op, n, kRegularLimit, warnings);
  const std::string shown = "n=" + std::to_string(n) + ", d=" + std::to_string(d);
  if ((n & d & 1) != 0) throw qvx_classes::FailClosed(std::string(op), "n*d must be even, got " + shown);
  if (d >= n) throw qvx_classes::FailClosed(std::string(op), "d must be < n, got " + shown);
  std::vector<std::uint64_t> stubs;
  if (n >= kNodePairSetNodes) reserve_or_memory_error(stubs, ~std::uint64_t{0}, "the stub list");
  reserve_or_memory_error(stubs, saturating_mul(n, d), "the stub list");
  EdgePairs accepted;
  reserve_or_memory_error(accepted, saturating_mul(n, d) / 2, "the regular graph edges");
  NodePairSet edges;
  edges.reserve(static_cast<std::size_t>(saturating_mul(n, d) / 2));
  bool done = false;
  for (int attempt = 1; attempt <= kRegularAttempts && !done; ++attempt)
    done = regular_attempt(n, d, rng, RegularRules{true, true}, stubs, accepted, edges);
  if (!done)
    throw qvx_classes::FailClosed(std::string(op), "failed to generate a valid regular graph after " +
                                                       std::to_string(kRegularAttempts) + " attempts");
  qvx_classes::Graph g = integer_node_graph(policy.mode(), n);
  g.extend_index_edges_unrecorded(accepted);
  generator_rationale(policy, op, DecisionAction::allow,
                      "generated random regular graph with " + shown + ", seed=" + rng.seed_label(), 0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

EdgePairs random_regular_edges_kernel(std::uint64_t n, std::uint64_t d, PythonRandom& rng) {
  EdgePairs accepted;
  if (n == 0 || d == 0) return accepted;
  std::vector<std::uint64_t> stubs;
  if (n >= kNodePairSetNodes) reserve_or_memory_error(stubs, ~std::uint64_t{0}, "the stub list");
  reserve_or_memory_error(stubs, saturating_mul(n, d), "the stub list");
  reserve_or_memory_error(accepted, saturating_mul(n, d) / 2, "the regular graph edges");
  NodePairSet edges;
  edges.reserve(static_cast<std::size_t>(saturating_mul(n, d) / 2));
  while (!regular_attempt(n, d, rng, RegularRules{false, false}, stubs, accepted, edges)) {
  }
  return accepted;
}

}  // namespace qvx::gen
