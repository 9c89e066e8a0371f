// Edmonds-Karp maximum flow and the minimum s-t cut read from its final residual network.

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "algorithms/flow/detail.hpp"
#include "algorithms/flow/flow.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Runs Edmonds-Karp between two named nodes of a simple graph and reports the flow value, the
// per-edge flows or the final residual network, or else the minimum cut behind that value. Both
// templates go the same way: check the terminals, settle equal ones at once, fetch the network
// shared for this store and capacity, then augment on a private copy of its residuals. Store nodes
// carry dense indices while the network is indexed by key rank, so terminals are translated on the
// way in and cut sides on the way out. The public functions at the end only pick a store type and
// a report form.
constexpr const char* kFlowName = "edmonds_karp_max_flow";
constexpr const char* kCutName = "edmonds_karp_minimum_cut";
constexpr const char* kClaim = "O(|V| * |E|^2)";

// Checks the source before the sink, so when both are absent the source is the one named. The
// callers dereference index_of for both terminals without a further check, which holds only after
// this returned nullopt.
template <class Store>
std::optional<std::string> missing_terminal(const Store& g, std::string_view s, std::string_view t) {
  if (!g.node_table().index_of(s)) return std::string(s);
  if (!g.node_table().index_of(t)) return std::string(t);
  return std::nullopt;
}

// Flows fills edge_flows and entry_flows, Residual hands over the final network, and Value fills
// neither, leaving just flow_value and the counters.
enum class Report : std::uint8_t { Flows, Residual, Value };

template <class Store>
FlowOutcome<MaxFlow> max_flow(const Store& g, std::string_view s, std::string_view t, std::string_view capacity,
                              Report report) {
  const bool record_flows = report == Report::Flows;
  FlowOutcome<MaxFlow> out;
  out.missing = missing_terminal(g, s, t);
  if (out.missing) return out;
  // Augmenting requires distinct terminals, so this case must end here. It also returns before any
  // capacity is read, so an unusable capacity goes unreported.
  if (s == t) {
    out.output = KernelOutput<MaxFlow>{MaxFlow{}, kFlowName, kClaim, 1, 0, 1};
    return out;
  }
  const std::shared_ptr<const flow_detail::FlowNetwork> net = flow_detail::shared_network(g, capacity, out.unusable);
  if (out.unusable) return out;
  const std::uint64_t rs = net->rank_of_dense[*g.node_table().index_of(s)];
  const std::uint64_t rt = net->rank_of_dense[*g.node_table().index_of(t)];
  // The network is const and may serve other calls, so the search writes to this copy and takes
  // only the arc layout from net.
  std::vector<double> residual = net->residual.residual;
  flow_detail::SearchCounters c;
  MaxFlow result;
  result.flow_value = flow_detail::augment_to_maximum(net->residual, residual, rs, rt, c);
  if (record_flows) {
    result.entry_flows.resize(net->recorded.size());
    for (std::size_t k = 0; k < net->recorded.size(); ++k) {
      const auto& rec = net->recorded[k];
      const double left = residual[rec.arc];
      // Flow is the capacity used up. On an undirected edge of capacity 5 carrying 3 from u to v,
      // the residuals end at 2 and 8: the u entry gives 5 - 2 = 3, the v entry 5 - 8 = -3, which
      // becomes 0. A negative residual marks an arc that does not exist and counts as no room
      // left; subtracting it would inflate the amount.
      double amount = rec.capacity - (left < 0.0 ? 0.0 : left);
      // Written as a negated test so that a NaN also becomes 0.0.
      if (!(amount > 0.0)) amount = 0.0;
      // Rounding residue up to 1e-12 is dropped from both lists alike; entry_flows keeps the 0.0
      // that resize gave it.
      if (amount > 1e-12) {
        result.edge_flows.push_back({rec.u, rec.v, amount});
        result.entry_flows[k] = amount;
      }
    }
  } else if (report == Report::Residual) {
    result.residual = net->residual;
    result.residual->residual = std::move(residual);
  }
  out.output = KernelOutput<MaxFlow>{std::move(result), kFlowName, kClaim, c.nodes, c.arcs, c.peak};
  return out;
}

// Finds the maximum flow first, then splits the nodes by whether they can still reach the sink.
// With s -> a of capacity 3 and a -> t of 2, the flow is 2 and a -> t is exhausted, so the sink
// side is t alone and the source side s and a.
template <class Store>
FlowOutcome<MinimumCut> minimum_cut(const Store& g, std::string_view s, std::string_view t,
                                    std::string_view capacity) {
  FlowOutcome<MinimumCut> out;
  out.missing = missing_terminal(g, s, t);
  if (out.missing) return out;
  const std::uint64_t n = g.node_table().live_count();
  const std::uint64_t ds = *g.node_table().index_of(s);
  // Equal terminals have no separating cut: the node stands alone on the source side, the rest go
  // to the sink side, and the value stays 0.0.
  if (s == t) {
    MinimumCut cut;
    cut.source_side.push_back(ds);
    for (std::uint64_t i = 0; i < n; ++i)
      if (i != ds) cut.sink_side.push_back(i);
    out.output = KernelOutput<MinimumCut>{std::move(cut), kCutName, kClaim, 1, 0, 1};
    return out;
  }
  const std::shared_ptr<const flow_detail::FlowNetwork> net = flow_detail::shared_network(g, capacity, out.unusable);
  if (out.unusable) return out;
  flow_detail::SearchCounters f;
  std::vector<double> residual = net->residual.residual;
  const double flow_value = flow_detail::augment_to_maximum(net->residual, residual, net->rank_of_dense[ds],
                                                            net->rank_of_dense[*g.node_table().index_of(t)], f);
  const IndexedResidual& r = net->residual;
  const auto sink_rank = r.rank_of(t);
  if (!sink_rank) qvx::internal_failure("validated sink must exist in the indexed residual");

  // Backwards from the sink: u joins when its arc u -> x still has room. The arcs into x are the
  // reverses of x's own arcs, met in ascending u.
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> queue{*sink_rank};
  visited[*sink_rank] = 1;
  std::uint64_t nodes = 1, arcs = 0, peak = 1;
  // The vector is never popped; head marks the next node to expand, so queue.size() - head is the
  // number still waiting.
  for (std::size_t head = 0; head < queue.size();) {
    const std::uint64_t x = queue[head++];
    for (std::uint64_t a = r.offsets[x]; a < r.offsets[x + 1]; ++a) {
      const std::uint64_t into = r.reverse[a];
      if (residual[into] < 0.0) continue;  // not created by the flow
      const std::uint64_t u = r.heads[a];
      if (visited[u] != 0) continue;
      // Counts existing arcs from nodes not yet reached, including exhausted ones at 0.0, which
      // are scanned but not followed.
      ++arcs;
      if (residual[into] > 0.0) {
        visited[u] = 1;
        queue.push_back(u);
        peak = std::max<std::uint64_t>(peak, queue.size() - head);
        ++nodes;
      }
    }
  }
  MinimumCut cut;
  cut.cut_value = flow_value;
  // Going through dense indices keeps both sides in node order, though visited is indexed by rank.
  for (std::uint64_t i = 0; i < n; ++i) (visited[net->rank_of_dense[i]] != 0 ? cut.sink_side : cut.source_side).push_back(i);
  out.output = KernelOutput<MinimumCut>{std::move(cut), kCutName, kClaim, f.nodes + nodes, f.arcs + arcs,
                                        std::max(f.peak, peak)};
  return out;
}

}  // namespace

// record_flows chooses between the flows and the residual network; the result never holds both.
FlowOutcome<MaxFlow> edmonds_karp_max_flow(const qvx_classes::Graph& g, std::string_view source,
                                           std::string_view sink, std::string_view capacity, bool record_flows) {
  return max_flow(g, source, sink, capacity, record_flows ? Report::Flows : Report::Residual);
}
FlowOutcome<MaxFlow> edmonds_karp_max_flow(const qvx_classes::DiGraph& g, std::string_view source,
                                           std::string_view sink, std::string_view capacity, bool record_flows) {
  return max_flow(g, source, sink, capacity, record_flows ? Report::Flows : Report::Residual);
}
FlowOutcome<MaxFlow> maximum_flow_kernel(const qvx_classes::Graph& g, std::string_view source, std::string_view sink,
                                         std::string_view capacity) {
  return max_flow(g, source, sink, capacity, Report::Flows);
}
FlowOutcome<MaxFlow> maximum_flow_kernel(const qvx_classes::DiGraph& g, std::string_view source,
                                         std::string_view sink, std::string_view capacity) {
  return max_flow(g, source, sink, capacity, Report::Flows);
}
FlowOutcome<MaxFlow> maximum_flow_value_kernel(const qvx_classes::Graph& g, std::string_view source,
                                               std::string_view sink, std::string_view capacity) {
  return max_flow(g, source, sink, capacity, Report::Value);
}
FlowOutcome<MaxFlow> maximum_flow_value_kernel(const qvx_classes::DiGraph& g, std::string_view source,
                                               std::string_view sink, std::string_view capacity) {
  return max_flow(g, source, sink, capacity, Report::Value);
}
FlowOutcome<MinimumCut> edmonds_karp_minimum_cut(const qvx_classes::Graph& g, std::string_view source,
                                                 std::string_view sink, std::string_view capacity) {
  return minimum_cut(g, source, sink, capacity);
}
FlowOutcome<MinimumCut> edmonds_karp_minimum_cut(const qvx_classes::DiGraph& g, std::string_view source,
                                                 std::string_view sink, std::string_view capacity) {
  return minimum_cut(g, source, sink, capacity);
}

}  // namespace qvx::algo
