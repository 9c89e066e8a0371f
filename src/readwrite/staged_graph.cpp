// Staged reads: walk orders by stable counting, and the fill of a store from a staged graph.

#include "readwrite/staged_graph.hpp"

#include <algorithm>
#include <string>

#include "classes/detail/simple_store_rules.hpp"
#include "runtime/error.hpp"

namespace qvx::io {

namespace {

// Moves the edges into buckets by key(edge), stable; `oriented` turns each as the walk lists it.
template <class Key, class Orient>
std::vector<StagedEdge> bucket_by(std::vector<StagedEdge>&& edges, std::size_t n, Key&& key, Orient&& oriented) {
  std::vector<std::size_t> start(n + 1, 0);
  for (const auto& e : edges) {
    const std::uint64_t k = key(e);
    if (k >= n) qvx::internal_failure("a staged edge names a node of the read");
    ++start[k + 1];
  }
  for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  std::vector<StagedEdge> out(edges.size());
  for (auto& e : edges) {
    const std::uint64_t k = key(e);
    StagedEdge& slot = out[start[k]++];
    const auto [a, b] = oriented(std::get<0>(e), std::get<1>(e));
    std::get<0>(slot) = a;
    std::get<1>(slot) = b;
    std::get<2>(slot) = std::move(std::get<2>(e));
  }
  return out;
}

}  // namespace

std::vector<StagedEdge> undirected_walk_order(std::vector<StagedEdge>&& edges, std::size_t n, bool may_repeat) {
  std::vector<StagedEdge> out = bucket_by(
      std::move(edges), n, [](const StagedEdge& e) { return std::min(std::get<0>(e), std::get<1>(e)); },
      [](std::uint64_t a, std::uint64_t b) { return std::pair{std::min(a, b), std::max(a, b)}; });
  std::vector<StagedEdge>().swap(edges);
  if (!may_repeat || out.empty()) return out;
  // Within a group every edge shares its lower end: a repeat is found by its higher end alone,
  // stamped with the group it was last seen in.
  std::vector<std::uint64_t> seen_in(n, ~std::uint64_t{0});
  std::vector<std::size_t> kept_at(n, 0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t lo = std::get<0>(out[i]);
    const std::uint64_t hi = std::get<1>(out[i]);
    if (seen_in[hi] == lo) {
      qvx_classes::detail::merge_into(std::get<2>(out[kept_at[hi]]), std::move(std::get<2>(out[i])));
      continue;
    }
    seen_in[hi] = lo;
    kept_at[hi] = kept;
    if (kept != i) out[kept] = std::move(out[i]);
    ++kept;
  }
  out.resize(kept);
  return out;
}

std::vector<StagedEdge> directed_walk_order(std::vector<StagedEdge>&& edges, std::size_t n) {
  return bucket_by(
      std::move(edges), n, [](const StagedEdge& e) { return std::get<0>(e); },
      [](std::uint64_t a, std::uint64_t b) { return std::pair{a, b}; });
}

namespace {

template <class Store>
void fill(ReadReport<Store>& report) {
  if (!report.staged) return;
  StagedGraph g = std::move(*report.staged);
  report.staged.reset();
  if (report.store.node_count() != 0) qvx::internal_failure("a staged graph fills an empty store");
  // The batches below write their records into the store's policy: the reader's is put back after.
  qvx::runtime::RuntimePolicy policy = report.store.runtime_policy().clone();
  std::vector<std::pair<std::string, AttrMap>> nodes;
  nodes.reserve(g.names.size());
  for (std::size_t i = 0; i < g.names.size(); ++i)
    nodes.emplace_back(std::string(g.names[i]), i < g.node_attrs.size() ? std::move(g.node_attrs[i]) : AttrMap());
  report.store.extend_nodes_with_attrs_unrecorded(std::move(nodes));
  report.store.extend_index_attr_edges_unrecorded(std::move(g.edges));
  report.store.set_runtime_policy(std::move(policy));
}

}  // namespace

void fill_store_from_staged(ReadReport<qvx_classes::Graph>& report) { fill(report); }
void fill_store_from_staged(ReadReport<qvx_classes::DiGraph>& report) { fill(report); }

}  // namespace qvx::io
