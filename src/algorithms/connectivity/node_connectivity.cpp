#include <algorithm>
#include <limits>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/components/components.hpp"
#include "algorithms/components/strong_detail.hpp"
#include "algorithms/connectivity/connectivity.hpp"
#include "algorithms/connectivity/preflow.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kPairClaim = "O(|V| * |E|^2)";
constexpr const char* kAllPairsClaim = "O(|V|^2 * |V| * |E|^2)";

KernelOutput<std::uint64_t> answer(std::uint64_t value, const char* name, const char* claim, std::uint64_t n,
                                   std::uint64_t scanned, std::uint64_t peak) {
  return KernelOutput<std::uint64_t>{value, name, claim, n, scanned, peak};
}

// Adds one pair's work to a whole-graph computation's counters.
struct Totals {
  std::uint64_t scanned = 0;
  std::uint64_t peak = 0;
  void add(std::uint64_t s, std::uint64_t p) {
    scanned += s;
    peak = std::max(peak, p);
  }
};

// The dense indices of two distinct live nodes, or nothing.
template <class Store>
bool terminals(const Store& g, std::string_view s, std::string_view t, std::uint64_t& si, std::uint64_t& ti) {
  if (s == t) return false;
  const auto a = g.node_table().index_of(s);
  const auto b = g.node_table().index_of(t);
  if (!a || !b) return false;
  si = *a;
  ti = *b;
  return true;
}

// One directed pair on a shared network: the arc s -> t closed and counted once; the count stops
// at `limit`, the least value so far, which a larger one could not lower.
std::uint64_t directed_pair(const qvx_classes::DiGraph& g, SplitPairs& pairs, std::uint64_t s, std::uint64_t t,
                            Totals& totals, std::uint64_t limit) {
  FlowWorkCounters work;
  const std::uint64_t value = pairs.connectivity(s, t, g.has_edge_dense(s, t), work, limit);
  totals.add(work.edges_scanned, work.queue_peak);
  return value;
}

// The row entries of k other than k itself.
std::uint64_t loopless_size(const detail::IndexRows& rows, std::uint64_t k) {
  std::uint64_t c = 0;
  for (const auto e : rows.row(k)) c += e != k ? 1 : 0;
  return c;
}

bool strongly_connected(const detail::IndexRows& succ, const detail::IndexRows& pred, std::uint64_t n) {
  return strong_detail::reaches_all(succ, n) && strong_detail::reaches_all(pred, n);
}

}  // namespace

KernelOutput<std::uint64_t> node_connectivity_kernel(const qvx_classes::Graph& g, std::string_view s,
                                                     std::string_view t) {
  std::uint64_t si = 0, ti = 0;
  if (!terminals(g, s, t, si, ti)) return answer(0, "node_connectivity", kPairClaim, 0, 0, 0);
  SplitPairs pairs(g);
  FlowWorkCounters work;
  const std::uint64_t value = pairs.connectivity(si, ti, g.has_edge_dense(si, ti), work);
  return answer(value, "node_connectivity", kPairClaim, pairs.nodes(), work.edges_scanned, work.queue_peak);
}

KernelOutput<std::uint64_t> node_connectivity_directed(const qvx_classes::DiGraph& g, std::string_view s,
                                                       std::string_view t) {
  std::uint64_t si = 0, ti = 0;
  if (!terminals(g, s, t, si, ti)) return answer(0, "node_connectivity_directed", kPairClaim, 0, 0, 0);
  SplitPairs pairs(g);
  FlowWorkCounters work;
  const std::uint64_t value = pairs.connectivity(si, ti, g.has_edge_dense(si, ti), work);
  return answer(value, "node_connectivity_directed", kPairClaim, pairs.nodes(), work.edges_scanned,
                work.queue_peak);
}

KernelOutput<std::uint64_t> global_node_connectivity_kernel(const qvx_classes::Graph& g) {
  const char* name = "global_node_connectivity";
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n <= 1 || !bfs_is_connected(g).value) return answer(0, name, kAllPairsClaim, n, 0, 0);
  const detail::IndexRows rows(nodes, g.row_table());
  // A self-loop is no path to another node: neither the degree bound nor N(v) counts it.
  std::uint64_t v = 0;
  for (std::uint64_t k = 1; k < n; ++k)
    if (loopless_size(rows, k) < loopless_size(rows, v)) v = k;
  std::vector<std::uint8_t> in_nv(n, 0);
  std::vector<std::uint64_t> nv;
  for (const auto entry : rows.row(v)) {
    const std::uint64_t w = entry;
    if (w == v) continue;
    if (in_nv[w] == 0) nv.push_back(w);
    in_nv[w] = 1;
  }
  std::uint64_t k_bound = nv.size();
  // A connected graph of two or more nodes has connectivity at least 1, so a bound of 1 is the
  // answer: no pair could lower it.
  if (k_bound <= 1) return answer(k_bound, name, kAllPairsClaim, n, 0, 0);
  const IndexedSplitNetwork net = build_indexed_split_network(g, static_cast<double>(std::max<std::uint64_t>(k_bound, 1)));
  PreflowScratch scratch;
  Totals totals;
  auto local = [&](std::uint64_t x, std::uint64_t y) {
    const LocalFlowAnswer r = preflow_push_local_connectivity(net, x, y, k_bound, scratch);
    totals.add(r.edges_scanned, r.queue_peak);
    k_bound = std::min(k_bound, r.value);
  };
  for (std::uint64_t w = 0; w < n && k_bound > 0; ++w)
    if (w != v && in_nv[w] == 0) local(v, w);
  if (k_bound > 0) {
    const auto rank = node_key_ranks(g);
    std::sort(nv.begin(), nv.end(), [&](std::uint64_t a, std::uint64_t b) { return (*rank)[a] < (*rank)[b]; });
    for (std::size_t i = 0; i < nv.size() && k_bound > 0; ++i)
      for (std::size_t j = i + 1; j < nv.size() && k_bound > 0; ++j)
        if (!g.has_edge_dense(nv[i], nv[j])) local(nv[i], nv[j]);
  }
  return answer(k_bound, name, kAllPairsClaim, n, totals.scanned, totals.peak);
}

KernelOutput<std::uint64_t> node_connectivity_directed_global(const qvx_classes::DiGraph& g) {
  const char* name = "node_connectivity_directed_global";
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n <= 1) return answer(0, name, kPairClaim, n, 0, 0);
  const detail::IndexRows succ(nodes, g.succ_rows());
  const detail::IndexRows pred(nodes, g.pred_rows());
  // Removing no node already leaves a digraph that is not strongly connected apart.
  if (!strongly_connected(succ, pred, n)) return answer(0, name, kPairClaim, n, 0, 0);
  SplitPairs pairs(g);
  const std::vector<std::uint32_t>& ranks = pairs.ranks();
  auto degree = [&](std::uint64_t k) { return loopless_size(succ, k) + loopless_size(pred, k); };
  std::uint64_t v = 0;
  for (std::uint64_t k = 1; k < n; ++k)
    if (degree(k) < degree(v) || (degree(k) == degree(v) && ranks[k] < ranks[v])) v = k;
  // Without its successors (or its predecessors) a node is cut off from the rest, so the least of
  // those counts bounds the value; only the complete digraph keeps n - 1, as every other one loses
  // its strong connectivity once the n - 2 nodes besides an unjoined ordered pair are gone.
  std::uint64_t k_bound = n - 1;
  for (std::uint64_t k = 0; k < n; ++k)
    k_bound = std::min({k_bound, loopless_size(succ, k), loopless_size(pred, k)});
  // A strongly connected digraph of two or more nodes needs one node taken away at least.
  if (k_bound <= 1) return answer(k_bound, name, kPairClaim, n, 0, 0);
  std::vector<std::uint64_t> around;
  for (const auto e : pred.row(v))
    if (e != v) around.push_back(e);
  for (const auto e : succ.row(v))
    if (e != v) around.push_back(e);
  Totals totals;
  // A smallest separating set that spares v leaves some w that v cannot reach or that cannot
  // reach v, so both directions are asked wherever no arc joins that way.
  for (std::uint64_t w = 0; w < n && k_bound > 1; ++w) {
    if (w == v) continue;
    if (!g.has_edge_dense(v, w)) k_bound = std::min(k_bound, directed_pair(g, pairs, v, w, totals, k_bound));
    if (!g.has_edge_dense(w, v) && k_bound > 1) k_bound = std::min(k_bound, directed_pair(g, pairs, w, v, totals, k_bound));
  }
  std::sort(around.begin(), around.end(),
            [&](std::uint64_t a, std::uint64_t b) { return ranks[a] < ranks[b]; });
  for (std::size_t i = 0; i < around.size() && k_bound > 1; ++i) {
    for (std::size_t j = 0; j < around.size() && k_bound > 1; ++j) {
      if (i == j) continue;
      const std::uint64_t x = around[i];
      const std::uint64_t y = around[j];
      if (g.has_edge_dense(x, y)) continue;
      if (x == y) {
        FlowWorkCounters work;
        k_bound = std::min(k_bound, pairs.cycles_through(x, work, k_bound));
        totals.add(work.edges_scanned, work.queue_peak);
      } else {
        k_bound = std::min(k_bound, directed_pair(g, pairs, x, y, totals, k_bound));
      }
    }
  }
  return answer(k_bound, name, kPairClaim, n, totals.scanned, totals.peak);
}

KernelOutput<std::uint64_t> global_node_connectivity_directed(const qvx_classes::DiGraph& g) {
  const char* name = "global_node_connectivity_directed";
  const std::uint64_t n = g.node_table().live_count();
  if (n <= 1) return answer(0, name, kAllPairsClaim, n, 0, 0);
  // A pair answers 0 exactly when t is out of s's reach, so the least value is 0 exactly when the
  // graph is not strongly connected; otherwise every pair answers at least 1 and at most s's
  // out-degree and t's in-degree (self-loops aside), so a node with one of them equal to 1 decides.
  const qvx_classes::NodeTable& nodes = g.node_table();
  const detail::IndexRows succ(nodes, g.succ_rows());
  const detail::IndexRows pred(nodes, g.pred_rows());
  if (!strongly_connected(succ, pred, n)) return answer(0, name, kAllPairsClaim, n, 0, 0);
  for (std::uint64_t k = 0; k < n; ++k)
    if (loopless_size(succ, k) == 1 || loopless_size(pred, k) == 1) return answer(1, name, kAllPairsClaim, n, 0, 0);
  SplitPairs pairs(g);
  Totals totals;
  std::uint64_t k_bound = std::numeric_limits<std::uint64_t>::max();
  for (std::uint64_t s = 0; s < n; ++s) {
    for (std::uint64_t t = 0; t < n; ++t) {
      if (t == s) continue;
      const std::uint64_t r = directed_pair(g, pairs, s, t, totals, k_bound);
      k_bound = std::min(k_bound, r);
      if (r == 0) return answer(0, name, kAllPairsClaim, n, totals.scanned, totals.peak);
    }
  }
  return answer(k_bound, name, kAllPairsClaim, n, totals.scanned, totals.peak);
}

}  // namespace qvx::algo
