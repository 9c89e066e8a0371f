// The small-world generators: Watts–Strogatz (the ring lattice rewired in a working adjacency, then
// written to the store in one batch with its rows in the working order), Newman–Watts–Strogatz
// (shortcuts added to the lattice in the store) and connected Watts–Strogatz (tries from one stream).

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

#include "generators/generators.hpp"
#include "generators/pair_set.hpp"
#include "generators/small_world.hpp"
#include "runtime/error.hpp"
#include "runtime/float_text.hpp"

namespace qvx::gen {

namespace {

// Grows random graphs from a ring lattice, with all draws taken from the caller's stream. Each
// kernel first passes small_world_gates, which may rewrite n and p or return a complete graph;
// past it 2 <= k < n holds, so the half-width k / 2 is at least 1 and 2h < n keeps the lattice
// pairs distinct. The Watts–Strogatz kernels rewire in plain vectors and a pair set and then fill
// the store, while the Newman–Watts–Strogatz kernel adds edges to the store directly. The order of
// draws and of row entries is part of the result, so reordering steps changes the graph a seed
// gives.
constexpr std::uint64_t kSmallWorldLimit = 20000;

// The checks the three kernels share, in their order; the complete graph when k = n (no draw, the
// gates' warnings dropped). Otherwise nullopt, with n and p the effective values.
std::optional<GeneratorReport<qvx_classes::Graph>> small_world_gates(RuntimePolicy& policy, std::string_view op,
                                                                     std::uint64_t& n, std::uint64_t k, double& p,
                                                                     const char* k_above_n,
                                                                     std::vector<std::string>& warnings) {
  // Runs first because the k tests below must compare with the effective n, not the requested one.
  n = guard_generator_size(policy, op, n, kSmallWorldLimit, warnings);
  p = guard_probability(policy, op, p, warnings);
  if (k > n) throw qvx_classes::FailClosed(std::string(op), k_above_n);
  // Comes before the k < 2 test, so n = 1, k = 1 yields the complete graph on one node instead of
  // a refusal.
  if (k == n) return complete_graph_kernel(policy, n);
  if (k < 2) throw qvx_classes::FailClosed(std::string(op), "requires k >= 2, got k=" + std::to_string(k));
  return std::nullopt;
}

void small_world_record(RuntimePolicy& policy, std::string_view op, const std::string& text, bool warned) {
  if (warned)
    generator_rationale(policy, op, DecisionAction::full_validate, text, 0.35);
  else
    generator_rationale(policy, op, DecisionAction::allow, text, 0.08);
}

// Expects n and p as the gates left them, so the recorded text tells what was really built.
std::string shown_nkp(std::uint64_t n, std::uint64_t k, double p) {
  return "n=" + std::to_string(n) + ", k=" + std::to_string(k) + ", p=" + runtime::float_to_positional(p);
}

// Deletes one entry, keeping the order of the rest.
void remove_neighbor(std::vector<std::uint64_t>& row, std::uint64_t v) {
  const auto it = std::find(row.begin(), row.end(), v);
  // The rows and the pair set are updated together, so a missing entry means they have drifted
  // apart; stopping here avoids erasing at end().
  if (it == row.end()) qvx::internal_failure("a rewired lattice pair is in the working adjacency");
  row.erase(it);
}

// Every node reached from the first by a breadth-first walk over the store's neighbour names.
bool store_connected(const qvx_classes::Graph& g) {
  // The queue and the reached set hold views, not copies, so g has to stay unchanged during the
  // walk.
  const std::vector<std::string_view> names = g.nodes();
  // An empty graph counts as connected here, and the test also protects names.front() below.
  if (names.size() <= 1) return true;
  std::unordered_set<std::string_view> reached{names.front()};
  std::deque<std::string_view> queue{names.front()};
  while (!queue.empty()) {
    const std::string_view u = queue.front();
    queue.pop_front();
    if (auto nbrs = g.neighbors(u))
      for (std::string_view v : *nbrs)
        if (reached.insert(v).second) queue.push_back(v);
  }
  // The set holds each name once, so equal sizes mean that no node was missed.
  return reached.size() == names.size();
}

}  // namespace

EdgePairs ring_lattice_edges(std::uint64_t n, std::uint64_t h) {
  EdgePairs pairs;
  if (n == 0 || h == 0) return pairs;
  // The product saturates instead of wrapping, so an enormous n * h cannot turn into a small
  // reservation.
  reserve_or_memory_error(pairs, saturating_mul(n, h), "the lattice edges");
  // The wrap is done without forming i + j past n. With n = 5, j = 2: i = 2 gives 2 < 3, so 4; i =
  // 3 gives 2 < 2, false, so 3 - (5 - 2) = 0. It needs h < n, since j = n would pair i with
  // itself.
  for (std::uint64_t j = 1; j <= h; ++j)
    for (std::uint64_t i = 0; i < n; ++i) pairs.emplace_back(i, j < n - i ? i + j : i - (n - j));  // j < n
  return pairs;
}

qvx_classes::Graph build_watts_strogatz_store(qvx::runtime::CompatibilityMode mode, std::uint64_t n,
                                              std::uint64_t h, PythonRandom& rng, double p) {
  if (n >= kNodePairSetNodes) qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to hold the lattice edges");
  const EdgePairs lattice = ring_lattice_edges(n, h);
  std::vector<std::vector<std::uint64_t>> adj;
  reserve_or_memory_error(adj, n, "the working adjacency");
  adj.resize(static_cast<std::size_t>(n));
  for (auto& row : adj) row.reserve(static_cast<std::size_t>(2 * h + 2));  // the lattice's 2h and a little
  NodePairSet edges;
  // The number of pairs stays at the lattice's size, as each rewire erases one pair and inserts
  // one.
  edges.reserve(lattice.size() + lattice.size() / 4, n);
  for (const auto& [u, v] : lattice) {
    adj[u].push_back(v);
    adj[v].push_back(u);
    edges.insert(ordered_pair(u, v));
  }
  runtime::InterruptTicker ticker;
  // Walks the fixed lattice list, not the changing rows. A rewire removes just the pair being
  // visited, so every later lattice pair is still present when its turn comes and remove_neighbor
  // finds it.
  for (const auto& [u, v] : lattice) {
    ticker.tick();
    // One draw is spent per lattice pair even when it is kept. Draws lie in [0, 1), so p = 0
    // rewires nothing and p = 1 tries every pair.
    if (!(rng.random() < p)) continue;
    std::uint64_t w = rng.randbelow(n);
    while (true) {
      // The old pair is still in the set, so w = v is turned down like any other existing
      // neighbour.
      if (w != u && !edges.contains(ordered_pair(u, w))) {
        // Removal closes the gap and the new end goes last. With n = 6, h = 1, moving (0, 1) to
        // (0, 3) turns row 0 from [1, 5] into [5, 3] and row 3 from [2, 4] into [2, 4, 0].
        remove_neighbor(adj[u], v);
        remove_neighbor(adj[v], u);
        edges.erase(ordered_pair(u, v));
        adj[u].push_back(w);
        adj[w].push_back(u);
        edges.insert(ordered_pair(u, w));
        break;
      }
      w = rng.randbelow(n);  // drawn before the degree test, and then unused
      // A node joined to all n - 1 others has no free target, so the pair is kept; without this
      // exit the loop would never end.
      if (adj[u].size() + 1 >= n) break;
    }
  }
  EdgePairs out;
  reserve_or_memory_error(out, edges.size(), "the watts-strogatz edges");
  // Each pair stands in two rows, and taking it from its smaller end lists it once; no row holds
  // its own node because w = u is refused.
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t x : adj[u])
      if (x > u) out.emplace_back(u, x);
  qvx_classes::Graph g = integer_node_graph(mode, n);
  g.extend_index_edges_unrecorded(out);
  // The store's rows took the batch order; give every row the working order (fresh nodes: slot = index).
  qvx_classes::SlotRowOrders orders;
  orders.owners.reserve(static_cast<std::size_t>(n));
  orders.members.reserve(2 * out.size());
  // Every node gets an owner entry, even one whose row was emptied by rewiring.
  for (std::uint64_t u = 0; u < n; ++u) {
    orders.add_owner(u);
    for (std::uint64_t x : adj[u]) orders.add_member(x);
  }
  g.apply_slot_row_orders(orders);
  return g;
}

GeneratorReport<qvx_classes::Graph> watts_strogatz_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                               std::uint64_t k, PythonRandom& rng, double p) {
  constexpr std::string_view op = "watts_strogatz_graph";
  std::vector<std::string> warnings;
  if (auto complete = small_world_gates(policy, op, n, k, p, "k>n, choose smaller k or larger n", warnings))
    return std::move(*complete);
  // Odd k rounds down: k = 5 joins each node to 2 neighbours on either side, as k = 4 does.
  qvx_classes::Graph g = build_watts_strogatz_store(policy.mode(), n, k / 2, rng, p);
  small_world_record(policy, op, "generated watts-strogatz graph with " + shown_nkp(n, k, p) + ", seed=" + rng.seed_label(),
                     !warnings.empty());
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

GeneratorReport<qvx_classes::Graph> newman_watts_strogatz_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                      std::uint64_t k, PythonRandom& rng,
                                                                      double p) {
  constexpr std::string_view op = "newman_watts_strogatz_graph";
  std::vector<std::string> warnings;
  if (auto complete = small_world_gates(policy, op, n, k, p, "k>=n, choose smaller k or larger n", warnings))
    return std::move(*complete);
  qvx_classes::Graph g = integer_node_graph(policy.mode(), n);
  g.extend_index_edges_unrecorded(ring_lattice_edges(n, k / 2));
  // The lattice as the store lists it, before any shortcut.
  EdgePairs snapshot;
  reserve_or_memory_error(snapshot, g.edge_count(), "the lattice snapshot");
  // Copied out first, so shortcuts added below are not themselves visited. Pairs run by smaller
  // end: for n = 5, h = 1 the wrap pair (4, 0) becomes (0, 4), and its shortcut starts at 0.
  for (std::uint64_t u = 0; u < n; ++u)
    if (auto row = g.row_at_position(u))
      for (const auto x : *row)
        if (x > u) snapshot.emplace_back(u, x);
  runtime::InterruptTicker ticker;
  for (const auto& pair : snapshot) {
    ticker.tick();
    const std::uint64_t u = pair.first;
    if (!(rng.random() < p)) continue;
    std::uint64_t w = rng.randbelow(n);
    while (true) {
      // Nothing is removed in this model, so the edge count can only grow from the lattice's.
      if (w != u && !g.has_edge_dense(u, w)) {
        g.extend_index_edges_unrecorded(u, w);
        break;
      }
      w = rng.randbelow(n);
      // A self-loop would count twice, but the lattice has none and w = u is refused, so the extra
      // term stays 0 here.
      const std::uint64_t degree = g.neighbor_count_at(u) + (g.has_edge_dense(u, u) ? 1 : 0);
      if (degree + 1 >= n) break;
    }
  }
  generator_rationale(policy, op, DecisionAction::allow,
                      "generated newman-watts-strogatz graph with " + shown_nkp(n, k, p) + ", seed=" + rng.seed_label(),
                      0.08);
  return finish_generator_report(policy, std::move(g), std::move(warnings));
}

GeneratorReport<qvx_classes::Graph> connected_watts_strogatz_graph_kernel(RuntimePolicy& policy, std::uint64_t n,
                                                                         std::uint64_t k, std::uint64_t tries,
                                                                         PythonRandom& rng, double p) {
  constexpr std::string_view op = "connected_watts_strogatz_graph";
  std::vector<std::string> warnings;
  if (auto complete = small_world_gates(policy, op, n, k, p, "k>n, choose smaller k or larger n", warnings))
    return std::move(*complete);
  // The stream runs on from one try to the next, which is what makes the tries differ. With tries
  // = 0 nothing is drawn and the refusal below follows at once.
  for (std::uint64_t t = 1; t <= tries; ++t) {
    qvx_classes::Graph g = build_watts_strogatz_store(policy.mode(), n, k / 2, rng, p);
    if (!store_connected(g)) continue;
    // The recorded tries value is the limit given by the caller, not the number of the try that
    // succeeded.
    small_world_record(policy, op,
                       "generated connected watts-strogatz graph with " + shown_nkp(n, k, p) +
                           ", tries=" + std::to_string(tries) + ", seed=" + rng.seed_label(),
                       !warnings.empty());
    return finish_generator_report(policy, std::move(g), std::move(warnings));
  }
  throw qvx_classes::FailClosed(std::string(op), "Maximum number of tries exceeded");
}

}  // namespace qvx::gen
