// Union, composition, difference, intersection and symmetric difference of two directed stores,
// arc by arc: (u, v) and (v, u) are different arcs.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algorithms/operators/detail.hpp"
#include "algorithms/operators/operators.hpp"

namespace qvx::algo {

using qvx_classes::DiGraph;
using operators_detail::LiveNodes;
using operators_detail::dense_pairs;

namespace {

// The result under construction: node names in insertion order, arcs by those positions.
class Builder {
 public:
  // Adds the names of `live` that the result lacks, in order (with `keep`, only those it marks), and
  // returns every name's position in the result (the kept ones').
  std::vector<std::uint64_t> add_nodes(const LiveNodes& live, const std::vector<std::uint8_t>* keep = nullptr) {
    std::vector<std::uint64_t> at(live.names.size(), 0);
    for (std::size_t i = 0; i < live.names.size(); ++i) {
      if (keep != nullptr && (*keep)[i] == 0) continue;
      const auto [it, fresh] = index_.try_emplace(std::string(live.names[i]), out_.names.size());
      if (fresh) out_.names.emplace_back(live.names[i]);
      at[i] = it->second;
    }
    return at;
  }
  void add_arc(std::uint64_t u, std::uint64_t v) { out_.arcs.emplace_back(u, v); }
  DirectedSetResult take() { return std::move(out_); }

 private:
  DirectedSetResult out_;
  std::unordered_map<std::string, std::uint64_t> index_;
};

// Dense index in `target` of each of `from`'s live names, none where `target` lacks it.
std::vector<std::optional<std::uint64_t>> indices_in(const LiveNodes& from, const DiGraph& target) {
  std::vector<std::optional<std::uint64_t>> out;
  out.reserve(from.names.size());
  for (std::string_view n : from.names) out.push_back(target.node_table().index_of(n));
  return out;
}

bool arc_in(const DiGraph& other, const std::vector<std::optional<std::uint64_t>>& at, std::uint64_t a,
            std::uint64_t b) {
  return at[a] && at[b] && other.has_edge_dense(*at[a], *at[b]);
}

// The arcs of `from` that `other` has (keep_shared) or lacks, added at `from`'s result positions.
void add_arcs(Builder& r, const DiGraph& from, const std::vector<std::uint64_t>& at, const DiGraph* other,
              const std::vector<std::optional<std::uint64_t>>& in_other, bool keep_shared) {
  for (const auto& [u, v] : dense_pairs(from))
    if (other == nullptr || arc_in(*other, in_other, u, v) == keep_shared) r.add_arc(at[u], at[v]);
}

}  // namespace

DirectedSetResult union_directed(const DiGraph& g, const DiGraph& h) {
  Builder r;
  const LiveNodes lg(g), lh(h);
  const auto g_at = r.add_nodes(lg);
  const auto h_at = r.add_nodes(lh);
  add_arcs(r, g, g_at, nullptr, {}, false);
  add_arcs(r, h, h_at, &g, indices_in(lh, g), false);
  return r.take();
}

DirectedSetResult compose_directed(const DiGraph& g, const DiGraph& h) {
  Builder r;
  const LiveNodes lg(g), lh(h);
  const auto h_at = r.add_nodes(lh);
  const auto g_at = r.add_nodes(lg);
  add_arcs(r, h, h_at, nullptr, {}, false);
  add_arcs(r, g, g_at, &h, indices_in(lg, h), false);  // an arc h gave keeps its place
  return r.take();
}

DirectedSetResult difference_directed(const DiGraph& g, const DiGraph& h) {
  Builder r;
  const LiveNodes lg(g);
  const auto g_at = r.add_nodes(lg);
  add_arcs(r, g, g_at, &h, indices_in(lg, h), false);
  return r.take();
}

DirectedSetResult intersection_directed(const DiGraph& g, const DiGraph& h) {
  Builder r;
  const LiveNodes lg(g);
  const auto g_in_h = indices_in(lg, h);
  std::vector<std::uint8_t> held(lg.names.size(), 0);
  for (std::size_t i = 0; i < lg.names.size(); ++i) held[i] = g_in_h[i].has_value();
  const auto g_at = r.add_nodes(lg, &held);
  add_arcs(r, g, g_at, &h, g_in_h, true);  // both ends of a shared arc are nodes of h
  return r.take();
}

DirectedSetResult symmetric_difference_directed(const DiGraph& g, const DiGraph& h) {
  Builder r;
  const LiveNodes lg(g), lh(h);
  const auto g_at = r.add_nodes(lg);
  const auto h_at = r.add_nodes(lh);
  add_arcs(r, g, g_at, &h, indices_in(lg, h), false);
  add_arcs(r, h, h_at, &g, indices_in(lh, g), false);
  return r.take();
}

}  // namespace qvx::algo
