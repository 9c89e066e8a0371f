#include <algorithm>

#include "algorithms/connectivity/connectivity.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/node_table.hpp"

namespace qvx::algo {

SplitPairs::SplitPairs(const qvx_classes::Graph& g)
    : order_(canonical_order(g)), names_(g.node_table().live_names()), net_(build_node_split_network(g, *order_)) {
  scratch_.fit(net_.copies());
}

SplitPairs::SplitPairs(const qvx_classes::DiGraph& g)
    : order_(canonical_order(g)),
      names_(g.node_table().live_names()),
      net_(build_node_split_network_directed(g, *order_)) {
  scratch_.fit(net_.copies());
}

void SplitPairs::start_pair() {
  if (!untouched_) net_.reset();
  untouched_ = false;
}

void SplitPairs::sort_by_key(std::vector<std::uint64_t>& cut) const {
  std::sort(cut.begin(), cut.end(), [&](std::uint64_t a, std::uint64_t b) { return order_->rank[a] < order_->rank[b]; });
}

std::uint64_t SplitPairs::connectivity(std::uint64_t s, std::uint64_t t, bool adjacent, FlowWorkCounters& work) {
  start_pair();
  std::uint64_t direct = 0;
  if (adjacent) {
    // The edge is one path by itself; closing its unbounded arc lets the flow count the others.
    const std::uint64_t a = net_.find_arc(out_copy(s), in_copy(t));
    if (a < net_.arc_count()) net_.capacity[a] = 0.0;
    direct = 1;
  }
  const double flow = node_split_max_flow(net_, out_copy(s), in_copy(t), work, scratch_);
  return flow_to_count(flow) + direct;
}

std::uint64_t SplitPairs::cycles_through(std::uint64_t x, FlowWorkCounters& work) {
  start_pair();
  return flow_to_count(node_split_max_flow(net_, out_copy(x), in_copy(x), work, scratch_));
}

std::vector<std::uint64_t> SplitPairs::sink_side_cut(std::uint64_t s, std::uint64_t t, FlowWorkCounters& work) {
  start_pair();
  node_split_max_flow(net_, out_copy(s), in_copy(t), work, scratch_);
  const std::uint64_t mark = mark_sink_side(net_, in_copy(t), scratch_);
  std::vector<std::uint64_t> cut;
  for (std::uint64_t v = 0; v < nodes(); ++v) {
    if (v == s || v == t) continue;
    if (scratch_.stamp[out_copy(v)] == mark && scratch_.stamp[in_copy(v)] != mark) cut.push_back(v);
  }
  sort_by_key(cut);
  return cut;
}

std::vector<std::uint64_t> SplitPairs::self_pair_cut(std::uint64_t x, FlowWorkCounters& work) {
  start_pair();
  node_split_max_flow(net_, out_copy(x), in_copy(x), work, scratch_);
  const std::uint64_t mark = mark_source_side(net_, out_copy(x), scratch_);
  std::vector<std::uint64_t> cut;
  for (std::uint64_t v = 0; v < nodes(); ++v) {
    if (v == x) continue;
    if (scratch_.stamp[in_copy(v)] == mark && scratch_.stamp[out_copy(v)] != mark) cut.push_back(v);
  }
  sort_by_key(cut);
  return cut;
}

NodeCut SplitPairs::keys_of(const std::vector<std::uint64_t>& cut) const {
  NodeCut keys;
  keys.reserve(cut.size());
  for (const std::uint64_t v : cut) keys.emplace_back(names_[v]);
  return keys;
}

}  // namespace qvx::algo
