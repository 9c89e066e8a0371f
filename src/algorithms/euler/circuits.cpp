// Eulerian circuits: Hierholzer's walk over the undirected stores (used flags instead of removing
// edges) and along successor rows for the directed ones.

#include <algorithm>
#include <string_view>

#include "algorithms/euler/detail.hpp"
#include "algorithms/euler/euler.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace qvx::algo {

namespace {

using qvx::runtime::ReferenceAlgorithm;
using qvx::runtime::WitnessState;

// Feeds each traversal v -> w as w's key then v's, when the witness is active.
template <class Names>
auto witness_feed(WitnessState* witness, const Names& names) {
  // The lambda keeps names by reference, so the vector must outlive the walk that calls it. The
  // callers below hold it in a local for that reason.
  return [witness, &names](std::uint64_t v, std::uint64_t w) {
    // With an inactive witness the callers pass an empty names vector, so the indexing has to stay
    // behind the is_active test.
    if (witness != nullptr && witness->is_active()) witness->record_decision(names[w], names[v]);
  };
}

// The store travels as const void* so that one function pointer type serves several stores; the
// pointer must have the type that the chosen function casts back to. An inactive witness skips the
// call and with it the cost of listing the names.
std::vector<std::string_view> names_if(const WitnessState& w, std::vector<std::string_view> (*names)(const void*),
                                       const void* store) {
  return w.is_active() ? names(store) : std::vector<std::string_view>{};
}

// Consecutive pairs of a sequence, forwards or backwards.
EulerWalk pairs_of(const std::vector<std::uint64_t>& seq, bool reversed) {
  // A sequence of k nodes gives k - 1 pairs. For {0, 2, 1, 0} the forward reading is (0,2), (2,1),
  // (1,0) and the reversed one is (0,1), (1,2), (2,0).
  EulerWalk out;
  // Without this guard an empty sequence would wrap size() - 1 around to a huge unsigned value.
  if (seq.size() < 2) return out;
  out.reserve(seq.size() - 1);
  if (!reversed) {
    for (std::size_t i = 1; i < seq.size(); ++i) out.emplace_back(seq[i - 1], seq[i]);
  } else {
    for (std::size_t i = seq.size() - 1; i > 0; --i) out.emplace_back(seq[i], seq[i - 1]);
  }
  return out;
}

std::vector<std::string_view> graph_names(const void* g) {
  return static_cast<const qvx_classes::Graph*>(g)->node_table().live_names();
}
std::vector<std::string_view> multigraph_names(const void* g) {
  return static_cast<const qvx_classes::MultiGraph*>(g)->nodes_ordered();
}
std::vector<std::string_view> digraph_names(const void* g) {
  return static_cast<const qvx_classes::DiGraph*>(g)->node_table().live_names();
}
std::vector<std::string_view> multidigraph_names(const void* g) {
  return static_cast<const qvx_classes::MultiDiGraph*>(g)->node_table().live_names();
}

// The shared frame of every circuit: witness started before any work and emitted on every path.
template <class Check, class Walk>
std::optional<EulerWalk> witnessed_circuit(std::uint64_t n, std::uint64_t m, Check&& eulerian, Walk&& walk) {
  WitnessState witness = WitnessState::start(ReferenceAlgorithm::EulerianCircuit);
  std::optional<EulerWalk> out;
  // A failed test leaves out empty, which is distinct from the empty walk of an Eulerian store
  // with no edges. In that second case walk is not called, so start is not looked at either.
  if (eulerian()) out = m == 0 ? EulerWalk{} : walk(witness);
  // The walk feeds the witness through a pointer, so it may be moved away only after the walk has
  // returned.
  qvx::runtime::emit_complexity_witness(ReferenceAlgorithm::EulerianCircuit, n, m, std::move(witness));
  return out;
}

}  // namespace

std::vector<std::uint64_t> hierholzer_walk(const qvx_classes::Graph& g, std::uint64_t start, WitnessState* witness) {
  const euler_detail::Incidence inc = euler_detail::graph_incidence(g);
  // A null witness is allowed here and gets the same empty list as an inactive one.
  const auto names = witness != nullptr && witness->is_active() ? graph_names(&g) : std::vector<std::string_view>{};
  return euler_detail::undirected_walk(inc, start, witness_feed(witness, names));
}

KernelOutput<std::optional<EulerWalk>> hierholzer_circuit(const qvx_classes::Graph& g,
                                                          std::optional<std::uint64_t> start) {
  // The finishing sequence is read forwards: undirected edges may be taken either way, and a
  // closed walk has start at both ends of the sequence. On a triangle numbered 0-1, 0-2, 1-2 and
  // started at 0, the walk finishes 0, 2, 1, 0.
  auto out = witnessed_circuit(
      g.node_table().live_count(), g.edge_count(), [&] { return is_eulerian_kernel(g).value; },
      [&](WitnessState& w) { return pairs_of(hierholzer_walk(g, start.value_or(0), &w), false); });
  return kernel_output(std::move(out), "hierholzer_circuit", "O(|V| + |E|)");
}

std::optional<EulerWalk> multigraph_eulerian_circuit(const qvx_classes::MultiGraph& g,
                                                     std::optional<std::uint64_t> start) {
  euler_detail::Incidence inc;
  return witnessed_circuit(
      g.node_count(), g.key_total(), [&] { return multigraph_is_eulerian(g); },
      [&](WitnessState& w) {
        // The incidence lists are built only once the test has passed and there is at least one
        // key.
        inc = euler_detail::multigraph_incidence(g);
        const auto names = names_if(w, multigraph_names, &g);
        return pairs_of(euler_detail::undirected_walk(inc, start.value_or(0), witness_feed(&w, names)), false);
      });
}

std::optional<EulerWalk> directed_eulerian_circuit(const qvx_classes::DiGraph& g, std::optional<std::uint64_t> start) {
  const std::uint64_t n = g.node_table().live_count();
  return witnessed_circuit(
      n, g.edge_count(), [&] { return is_eulerian_directed(g); },
      [&](WitnessState& w) {
        const detail::IndexRows rows(g.node_table(), g.succ_rows());
        const auto names = names_if(w, digraph_names, &g);
        // Direction matters here, so the finishing sequence is reversed: for 0->1->2->0 from 0 it
        // is 0, 2, 1, 0, and read backwards its pairs follow the edges.
        return pairs_of(euler_detail::directed_walk(rows, n, g.edge_count(), start.value_or(0), witness_feed(&w, names)),
                        true);
      });
}

std::optional<EulerWalk> multidigraph_eulerian_circuit(const qvx_classes::MultiDiGraph& g,
                                                       std::optional<std::uint64_t> start) {
  const std::uint64_t n = g.node_count();
  return witnessed_circuit(
      n, g.edge_count(), [&] { return multidigraph_is_eulerian(g); },
      [&](WitnessState& w) {
        const euler_detail::FlatRows rows = euler_detail::multidigraph_successors(g);
        const auto names = names_if(w, multidigraph_names, &g);
        // heads holds one entry per key, so its size is the number of edges the walk will take.
        return pairs_of(
            euler_detail::directed_walk(rows, n, rows.heads.size(), start.value_or(0), witness_feed(&w, names)), true);
      });
}

}  // namespace qvx::algo
