#include <algorithm>
#include <optional>

#include "algorithms/components/components.hpp"
#include "algorithms/components/strong_detail.hpp"
#include "algorithms/connectivity/connectivity.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"

namespace qvx::algo {

namespace {

constexpr const char* kPairClaim = "O(|V| * |E|^2)";
constexpr const char* kAllPairsClaim = "O(|V|^2 * |V| * |E|^2)";

using DenseCut = std::vector<std::uint64_t>;

// The row entries of k other than k itself.
std::uint64_t loopless_size(const detail::IndexRows& rows, std::uint64_t k) {
  std::uint64_t c = 0;
  for (const auto e : rows.row(k)) c += e != k ? 1 : 0;
  return c;
}

// The smallest cut seen so far under the candidate order: fewer nodes first, then the keys
// compared in turn; an equal cut leaves the kept one.
class KeptCut {
 public:
  KeptCut(DenseCut first, const std::vector<std::uint32_t>& ranks) : cut_(std::move(first)), ranks_(ranks) {}
  // A candidate is given only when it holds at most size() nodes: a larger one could not win.
  void offer(std::optional<DenseCut> candidate, const FlowWorkCounters& work) {
    scanned_ += work.edges_scanned;
    peak_ = std::max(peak_, work.queue_peak);
    if (candidate && smaller(*candidate)) cut_ = std::move(*candidate);
  }
  std::uint64_t size() const noexcept { return cut_.size(); }
  const DenseCut& cut() const noexcept { return cut_; }
  std::uint64_t scanned() const noexcept { return scanned_; }
  std::uint64_t peak() const noexcept { return peak_; }

 private:
  bool smaller(const DenseCut& c) const {
    if (c.size() != cut_.size()) return c.size() < cut_.size();
    for (std::size_t i = 0; i < c.size(); ++i)
      if (c[i] != cut_[i]) return ranks_[c[i]] < ranks_[cut_[i]];
    return false;
  }
  DenseCut cut_;
  const std::vector<std::uint32_t>& ranks_;
  std::uint64_t scanned_ = 0;
  std::uint64_t peak_ = 0;
};

KernelOutput<NodeCut> cut_answer(NodeCut cut, const char* name, const char* claim, std::uint64_t n,
                                 std::uint64_t scanned, std::uint64_t peak) {
  return KernelOutput<NodeCut>{std::move(cut), name, claim, n, scanned, peak};
}

void sort_by_rank(DenseCut& c, const std::vector<std::uint32_t>& ranks) {
  std::sort(c.begin(), c.end(), [&](std::uint64_t a, std::uint64_t b) { return ranks[a] < ranks[b]; });
}

// The s-t cut of two dense nodes on a shared network; the caller has ruled out equal and adjacent
// terminals.
template <class Store>
KernelOutput<NodeCut> st_cut(const Store& g, std::string_view s, std::string_view t, const char* name) {
  const auto si = g.node_table().index_of(s);
  const auto ti = g.node_table().index_of(t);
  if (!si || !ti || *si == *ti) return cut_answer({}, name, kPairClaim, 0, 0, 0);
  const std::uint64_t n = g.node_table().live_count();
  // Undirected: an edge either way; directed: only the arc s -> t makes the pair inseparable.
  if (g.has_edge_dense(*si, *ti)) return cut_answer({}, name, kPairClaim, n, 0, 0);
  SplitPairs pairs(g);
  FlowWorkCounters work;
  const DenseCut cut = pairs.sink_side_cut(*si, *ti, work);
  return cut_answer(pairs.keys_of(cut), name, kPairClaim, n, work.edges_scanned, work.queue_peak);
}

}  // namespace

KernelOutput<NodeCut> minimum_node_cut_kernel(const qvx_classes::Graph& g, std::string_view s, std::string_view t) {
  return st_cut(g, s, t, "minimum_node_cut");
}

KernelOutput<NodeCut> minimum_node_cut_directed(const qvx_classes::DiGraph& g, std::string_view s,
                                                std::string_view t) {
  return st_cut(g, s, t, "minimum_node_cut_directed");
}

KernelOutput<NodeCut> global_minimum_node_cut(const qvx_classes::Graph& g) {
  const char* name = "global_minimum_node_cut";
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n < 2 || !bfs_is_connected(g).value) return cut_answer({}, name, kAllPairsClaim, n, 0, 0);
  const detail::IndexRows rows(nodes, g.row_table());
  // A self-loop joins v to no other node: it counts neither in the degree nor in the first cut.
  std::uint64_t v = 0;
  for (std::uint64_t k = 1; k < n; ++k)
    if (loopless_size(rows, k) < loopless_size(rows, v)) v = k;
  SplitPairs pairs(g);
  const std::vector<std::uint32_t>& ranks = pairs.ranks();
  std::vector<std::uint8_t> in_nv(n, 0);
  DenseCut nv;
  for (const auto e : rows.row(v)) {
    if (e == v) continue;
    if (in_nv[e] == 0) nv.push_back(e);
    in_nv[e] = 1;
  }
  sort_by_rank(nv, ranks);
  KeptCut kept(nv, ranks);
  for (std::uint64_t w = 0; w < n; ++w) {
    if (w == v || in_nv[w] != 0) continue;
    FlowWorkCounters work;
    kept.offer(pairs.sink_side_cut_within(v, w, kept.size(), work), work);
  }
  for (std::size_t i = 0; i < nv.size(); ++i) {
    for (std::size_t j = i + 1; j < nv.size(); ++j) {
      if (g.has_edge_dense(nv[i], nv[j])) continue;
      FlowWorkCounters work;
      kept.offer(pairs.sink_side_cut_within(nv[i], nv[j], kept.size(), work), work);
    }
  }
  return cut_answer(pairs.keys_of(kept.cut()), name, kAllPairsClaim, n, kept.scanned(), kept.peak());
}

KernelOutput<NodeCut> global_minimum_node_cut_directed(const qvx_classes::DiGraph& g) {
  const char* name = "global_minimum_node_cut_directed";
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n < 2 || !bfs_is_weakly_connected(g)) return cut_answer({}, name, kPairClaim, n, 0, 0);
  const detail::IndexRows succ(nodes, g.succ_rows());
  const detail::IndexRows pred(nodes, g.pred_rows());
  // A digraph that is not strongly connected is apart already: the empty set is its cut.
  if (!strong_detail::reaches_all(succ, n) || !strong_detail::reaches_all(pred, n))
    return cut_answer({}, name, kPairClaim, n, 0, 0);
  SplitPairs pairs(g);
  const std::vector<std::uint32_t>& ranks = pairs.ranks();
  auto degree = [&](std::uint64_t k) { return loopless_size(succ, k) + loopless_size(pred, k); };
  std::uint64_t v = 0;
  for (std::uint64_t k = 1; k < n; ++k)
    if (degree(k) < degree(v) || (degree(k) == degree(v) && ranks[k] < ranks[v])) v = k;
  // Without its successors v reaches no other node (or is the only one left).
  DenseCut first;
  for (const auto e : succ.row(v))
    if (e != v) first.push_back(e);
  sort_by_rank(first, ranks);
  first.erase(std::unique(first.begin(), first.end()), first.end());
  KeptCut kept(std::move(first), ranks);
  DenseCut around;
  for (const auto e : pred.row(v))
    if (e != v) around.push_back(e);
  for (const auto e : succ.row(v))
    if (e != v) around.push_back(e);
  // A smallest cut that spares v leaves some w that v cannot reach or that cannot reach v: both
  // directions are asked wherever no arc joins that way.
  auto offer_pair = [&](std::uint64_t x, std::uint64_t y) {
    FlowWorkCounters work;
    kept.offer(pairs.sink_side_cut_within(x, y, kept.size(), work), work);
  };
  for (std::uint64_t w = 0; w < n; ++w) {
    if (w == v) continue;
    if (!g.has_edge_dense(v, w)) offer_pair(v, w);
    if (!g.has_edge_dense(w, v)) offer_pair(w, v);
  }
  sort_by_rank(around, ranks);
  for (std::size_t i = 0; i < around.size(); ++i) {
    for (std::size_t j = 0; j < around.size(); ++j) {
      if (i == j) continue;
      const std::uint64_t x = around[i];
      const std::uint64_t y = around[j];
      if (g.has_edge_dense(x, y)) continue;
      FlowWorkCounters work;
      kept.offer(x == y ? pairs.self_pair_cut_within(x, kept.size(), work)
                        : pairs.sink_side_cut_within(x, y, kept.size(), work),
                 work);
    }
  }
  return cut_answer(pairs.keys_of(kept.cut()), name, kPairClaim, n, kept.scanned(), kept.peak());
}

}  // namespace qvx::algo
