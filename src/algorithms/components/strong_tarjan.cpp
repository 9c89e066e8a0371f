// Tarjan's search over a simple directed store: the name-sorted components, their count, and the
// witness both feed identically.

#include <algorithm>

#include "algorithms/components/strong.hpp"
#include "algorithms/components/strong_detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

namespace strong_detail {

// `names` is indexed by dense index, and no component may be empty because front() is read. With
// names c, a, b, the components {0}, {2, 1} become {1, 2}, {0}.
void sort_by_keys(Components<std::uint64_t>& comps, const std::vector<std::string_view>& names) {
  const auto by_key = [&](std::uint64_t a, std::uint64_t b) { return names[a] < names[b]; };
  for (auto& c : comps)
    if (c.size() > 1) std::sort(c.begin(), c.end(), by_key);
  // Components are disjoint and sorted, so their order is that of their first keys.
  std::sort(comps.begin(), comps.end(), [&](const auto& a, const auto& b) { return by_key(a.front(), b.front()); });
}

// Inverts the list: {2}, {0, 1} with n = 3 gives [1, 1, 0]. A node in no component would keep 0,
// the same as a member of component 0.
std::vector<std::uint64_t> component_numbers(const Components<std::uint64_t>& comps, std::uint64_t n) {
  std::vector<std::uint64_t> comp(n, 0);
  for (std::uint64_t c = 0; c < comps.size(); ++c)
    for (const std::uint64_t i : comps[c]) comp[checked_target(i, n)] = c;
  return comp;
}

// Returns true the first time a pair is seen. Packing is unique only while b < k_: with k_ = 10,
// (3, 4) becomes 34. When k_ * k_ would overflow 64 bits, pairs are stored whole instead; the zero
// test guards the division.
bool PairSet::insert(std::uint64_t a, std::uint64_t b) {
  if (k_ != 0 && k_ > (std::numeric_limits<std::uint64_t>::max() / k_)) return wide_.emplace(a, b).second;
  return packed_.insert(a * k_ + b).second;
}

}  // namespace strong_detail

namespace {

using qvx::runtime::ReferenceAlgorithm;
using qvx::runtime::WitnessState;

detail::IndexRows succ_of(const qvx_classes::DiGraph& g) { return detail::IndexRows(g.node_table(), g.succ_rows()); }

// The search with its witness: `done(members)` per finished component.
template <class Done>
void witnessed_search(const qvx_classes::DiGraph& g, Done&& done) {
  WitnessState witness = WitnessState::start(ReferenceAlgorithm::StronglyConnectedComponents);
  const std::uint64_t n = g.node_table().live_count();
  if (n != 0) {
    // Names are gathered only for an active witness; otherwise the vector is empty, which is why
    // the callback repeats the test before indexing it.
    const std::vector<std::string_view> names =
        witness.is_active() ? g.node_table().live_names() : std::vector<std::string_view>{};
    strong_detail::tarjan_search(
        succ_of(g), n,
        [&](std::uint64_t v, std::uint64_t w) {
          if (witness.is_active()) witness.record_decision(names[w], names[v]);
        },
        done);
  }
  // Emitted for an empty graph as well, after the search has recorded its decisions.
  qvx::runtime::emit_complexity_witness(ReferenceAlgorithm::StronglyConnectedComponents, n, g.edge_count(),
                                        std::move(witness));
}

}  // namespace

// Components arrive in completion order and are then sorted by name, so the result does not depend
// on where the search started.
Components<std::uint64_t> tarjan_component_indices(const qvx_classes::DiGraph& g) {
  Components<std::uint64_t> comps;
  witnessed_search(g, [&](std::vector<std::uint64_t>&& c) { comps.push_back(std::move(c)); });
  if (!comps.empty()) strong_detail::sort_by_keys(comps, g.node_table().live_names());
  return comps;
}

Components<std::string> tarjan_strongly_connected_components(const qvx_classes::DiGraph& g) {
  const Components<std::uint64_t> comps = tarjan_component_indices(g);
  Components<std::string> out;
  out.reserve(comps.size());
  const auto& nodes = g.node_table();
  for (const auto& c : comps) {
    auto& named = out.emplace_back();
    named.reserve(c.size());
    // Copies each name into a string the result owns, keeping the sorted order.
    for (const std::uint64_t i : c) named.emplace_back(*nodes.name_at(i));
  }
  return out;
}

// Counts finished components without keeping or sorting their members.
std::uint64_t count_strongly_connected_components(const qvx_classes::DiGraph& g) {
  std::uint64_t count = 0;
  witnessed_search(g, [&](std::vector<std::uint64_t>&&) { ++count; });
  return count;
}

// Numbers follow completion, and a component finishes after those it reaches, so an arc between
// components leads to a smaller number. The single arc 0 -> 1 gives [1, 0] and count 2. Any value
// the caller left in `count` is overwritten.
std::vector<std::uint64_t> strong_detail::tarjan_completion_numbers(const qvx_classes::DiGraph& g,
                                                                   std::uint64_t& count) {
  std::vector<std::uint64_t> comp(g.node_table().live_count(), 0);
  count = 0;
  witnessed_search(g, [&](std::vector<std::uint64_t>&& c) {
    for (const std::uint64_t i : c) comp[i] = count;
    ++count;
  });
  return comp;
}

std::uint64_t number_attracting_components_kernel(const qvx_classes::DiGraph& g) {
  std::uint64_t k = 0;
  const auto comp = strong_detail::tarjan_completion_numbers(g, k);
  // Needs the call above first, since that fills both `comp` and k.
  const auto leaves = strong_detail::leaving_flags(succ_of(g), g.node_table().live_count(), comp, k);
  // A flag still 0 marks a component that no arc leaves; for 0 -> 1 that is {1} alone, so the
  // result is 1.
  return static_cast<std::uint64_t>(std::count(leaves.begin(), leaves.end(), std::uint8_t{0}));
}

}  // namespace qvx::algo
