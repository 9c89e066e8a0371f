// Weighted matchings over the solver adapter: edges with their weights in key order, the endpoints
// numbered by key order, the weights scaled to 32-bit integers and handed to the blossom engine.
// Integer weights stay exact in doubles, so the engine's slacks and halved duals are exact too.

#include <algorithm>
#include <cmath>
#include <string_view>

#include "algorithms/common/undirected_edges.hpp"
#include "algorithms/matching/blossom_state.hpp"
#include "algorithms/matching/matching.hpp"
#include "classes/graph_store.hpp"
#include "runtime/attr_weight.hpp"
#include "runtime/reference_algorithms.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kClaim = "O(|V|^3)";

// One non-loop edge between key numbers, with i < j.
struct SolverEdge {
  std::size_t i;
  std::size_t j;
  std::int32_t w;
  double weight;  // as given, for the total
};

// Scales and rounds a weight, clamping it to the 32-bit range. With two nodes and a largest weight
// of 1.0 the scale is 268435455.875, so 0.5 becomes 134217728. The checks come before the cast
// because converting NaN or an out-of-range double to an integer is undefined.
std::int32_t scaled_weight(double weight, double scale) {
  const double product = weight * scale;
  if (!std::isfinite(product)) return 0;
  const double rounded = std::round(product);  // halves away from zero
  if (rounded <= -2147483648.0) return INT32_MIN;
  if (rounded >= 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(rounded);
}

// The weight of the edge between dense positions u and v: nullopt when it is not usable.
std::optional<double> edge_weight_at(const qvx_classes::Graph& g, std::uint64_t u, std::uint64_t v,
                                     std::string_view weight) {
  const qvx::runtime::WeightReading r = qvx::runtime::read_weight(g.edge_attrs_at_positions(u, v), weight);
  if (r.status == qvx::runtime::WeightStatus::Unusable) return std::nullopt;
  return r.value;
}

// Counts one item per pair, so an active witness ends up with the size of the matching. An
// inactive one skips the walk.
void feed_pairs(qvx::runtime::WitnessState& witness, const std::vector<KeyPair>& pairs) {
  if (!witness.is_active()) return;
  for (const auto& [low, high] : pairs) {
    witness.feed_text(low);
    witness.feed_text(high);
    witness.count_item();
  }
}

// The full answer for a graph without edges, and the shell that the callers fill in otherwise.
WeightedMatching empty_matching(const qvx_classes::Graph& g, const char* name) {
  WeightedMatching m;
  m.out = KernelOutput<std::vector<KeyPair>>{{}, name, kClaim, g.node_count(), 0, 0};
  return m;
}

}  // namespace

// Returns the edges sorted by key with low <= high, or a fault holding the dense positions of the
// first unusable edge.
std::variant<std::vector<WeightedMatchingEdge>, MatchingWeightFault> weighted_matching_edges(
    const qvx_classes::Graph& g, std::string_view weight) {
  const std::vector<std::string_view> names = g.node_table().live_names();
  std::vector<WeightedMatchingEdge> edges;
  for (const auto& [u, v] : undirected_index_edges_in_adjacency_order(g)) {
    const std::optional<double> w = edge_weight_at(g, u, v, weight);
    // Runs before the sort, so the edge reported is the first in adjacency order, not in key
    // order.
    if (!w) return MatchingWeightFault{u, v};
    std::string_view a = names[u];
    std::string_view b = names[v];
    if (b < a) std::swap(a, b);
    // Copies the names, so the list does not depend on the graph's storage.
    edges.push_back({std::string(a), std::string(b), *w});
  }
  std::sort(edges.begin(), edges.end(), [](const WeightedMatchingEdge& x, const WeightedMatchingEdge& y) {
    if (x.low != y.low) return x.low < y.low;
    return x.high < y.high;
  });
  return edges;
}

// Numbers the endpoints by sorted key, runs the engine on scaled weights and translates the mates
// back to keys. Pairs come out ascending by their lower key, and the total sums the weights as
// given, not the scaled ones.
SolverMatching solver_max_weight_matching(const std::vector<WeightedMatchingEdge>& edges, bool maxcardinality) {
  SolverMatching out;
  out.edges = edges.size();
  if (edges.empty()) return out;
  std::vector<std::string_view> keys;
  keys.reserve(2 * edges.size());
  double largest = 0.0;
  for (const WeightedMatchingEdge& e : edges) {
    keys.push_back(e.low);
    keys.push_back(e.high);
    largest = std::max(largest, std::fabs(e.weight));
  }
  // Sorting must come first: `unique` removes only adjacent duplicates, and `number` searches by
  // bisection.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  const std::size_t nv = keys.size();
  const auto number = [&](std::string_view key) {
    return static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
  };
  // The largest magnitude lands on 2^31 / (4 nv): no floor and no cap, so tiny weights keep their
  // differences and huge ones do not saturate.
  const double scale = (largest == 0.0 || !std::isfinite(largest))
                           ? 1.0
                           : 2147483647.0 / (4.0 * static_cast<double>(nv)) / largest;
  std::vector<SolverEdge> solver;
  solver.reserve(edges.size());
  for (const WeightedMatchingEdge& e : edges) {
    const std::size_t a = number(e.low);
    const std::size_t b = number(e.high);
    // The loop's node keeps its number, so it still counts in nv and thus in the scale.
    if (a == b) continue;  // self-loops never reach the solver
    solver.push_back({std::min(a, b), std::max(a, b), scaled_weight(e.weight, scale), e.weight});
  }
  // The (i, j) order serves the binary search for the total below, and it also leaves each row
  // ascending: edges (0,2), (1,2), (2,3) give row 2 the neighbours 0, 1, 3.
  std::sort(solver.begin(), solver.end(), [](const SolverEdge& x, const SolverEdge& y) {
    if (x.i != y.i) return x.i < y.i;
    if (x.j != y.j) return x.j < y.j;
    return x.w < y.w;
  });
  MateRows rows(nv);
  for (const SolverEdge& e : solver) {
    rows[e.i].emplace_back(e.j, static_cast<double>(e.w));
    rows[e.j].emplace_back(e.i, static_cast<double>(e.w));
  }
  // Vertices that the engine does not report stay at kNoVertex.
  std::vector<std::size_t> partner(nv, kNoVertex);
  for (const auto& [v, p] : rodozezu_max_weight_matching_mate_kernel(rows, maxcardinality)) partner[v] = p;
  for (std::size_t k = 0; k < nv; ++k) {
    const std::size_t p = partner[k];
    // A pair is taken from its lower end only, so it is listed once.
    if (p == kNoVertex || p <= k || p >= nv) continue;
    out.pairs.emplace_back(std::string(keys[k]), std::string(keys[p]));
    const auto it = std::lower_bound(solver.begin(), solver.end(), std::pair(k, p), [](const SolverEdge& e, auto key) {
      return std::pair(e.i, e.j) < key;
    });
    out.total += (it != solver.end() && it->i == k && it->j == p) ? it->weight : 1.0;
  }
  return out;
}

// An unusable weight returns the fault at once, before any complexity witness is emitted.
WeightedMatchingResult blossom_max_weight_matching(const qvx_classes::Graph& g, bool maxcardinality,
                                                   std::string_view weight) {
  using qvx::runtime::ReferenceAlgorithm;
  qvx::runtime::WitnessState witness = qvx::runtime::WitnessState::start(ReferenceAlgorithm::MaxWeightMatching);
  const char* name = maxcardinality ? "blossom_max_weight_matching_maxcardinality" : "blossom_max_weight_matching";
  auto edges = weighted_matching_edges(g, weight);
  if (auto* fault = std::get_if<MatchingWeightFault>(&edges)) return *fault;
  const auto& list = std::get<std::vector<WeightedMatchingEdge>>(edges);
  WeightedMatching m = empty_matching(g, name);
  if (!list.empty()) {
    SolverMatching solved = solver_max_weight_matching(list, maxcardinality);
    m.out.value = std::move(solved.pairs);
    m.out.edges_scanned = solved.edges;
    m.total = solved.total;
    feed_pairs(witness, m.out.value);
  }
  emit_complexity_witness(ReferenceAlgorithm::MaxWeightMatching, g.node_count(), g.edge_count(), std::move(witness));
  return m;
}

// Turns the minimum into a maximum by replacing each weight w with 1 + most - w, so weights 1, 4,
// 6 become 6, 3, 1. For k pairs the new total is k(1 + most) minus the old one, so among matchings
// of equal size the heaviest new one is the lightest old one. Maximum cardinality is therefore
// requested from the solver.
WeightedMatchingResult blossom_min_weight_matching(const qvx_classes::Graph& g, std::string_view weight) {
  using qvx::runtime::ReferenceAlgorithm;
  qvx::runtime::WitnessState witness = qvx::runtime::WitnessState::start(ReferenceAlgorithm::MinWeightMatching);
  auto edges = weighted_matching_edges(g, weight);
  if (auto* fault = std::get_if<MatchingWeightFault>(&edges)) return *fault;
  auto& list = std::get<std::vector<WeightedMatchingEdge>>(edges);
  WeightedMatching m = empty_matching(g, "blossom_min_weight_matching");
  if (!list.empty()) {
    // Starts below any weight, so all-negative lists work too: -5 and -2 become 4 and 1.
    double most = -std::numeric_limits<double>::infinity();
    for (const WeightedMatchingEdge& e : list) most = std::max(most, e.weight);
    // Needs the finished maximum, hence a second loop.
    for (WeightedMatchingEdge& e : list) e.weight = (1.0 + most) - e.weight;
    SolverMatching solved = solver_max_weight_matching(list, true);
    const auto& nodes = g.node_table();
    // `solved.total` sums the inverted weights, so the real total is read again from the graph.
    for (const auto& [low, high] : solved.pairs) {
      // The keys came from the live names of this same graph, so the lookup finds them.
      const std::uint64_t u = *nodes.index_of(low);
      const std::uint64_t v = *nodes.index_of(high);
      const std::optional<double> w = edge_weight_at(g, u, v, weight);
      if (!w) return MatchingWeightFault{u, v};
      m.total += *w;
    }
    m.out.value = std::move(solved.pairs);
    m.out.edges_scanned = solved.edges;
    feed_pairs(witness, m.out.value);
  }
  emit_complexity_witness(ReferenceAlgorithm::MinWeightMatching, g.node_count(), g.edge_count(), std::move(witness));
  return m;
}

}  // namespace qvx::algo
