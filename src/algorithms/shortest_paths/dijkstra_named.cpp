// The name-keyed Dijkstra searches: the witnessed multi-source kernel, the single-source search
// with its path records, and the directed path search over a CSR snapshot.

#include "algorithms/shortest_paths/dijkstra_named.hpp"

#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "algorithms/shortest_paths/dijkstra_rows.hpp"
#include "algorithms/shortest_paths/dijkstra_settle.hpp"
#include "classes/digraph_store.hpp"
#include "classes/digraph_store_csr.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "runtime/witness.hpp"

namespace qvx::algo {

namespace {

// The settled entries by name, with the refused edge if the search met one.
template <class Rows>
NamedSettled named_of(const Rows& rows, const SingleSourceSettled& settled) {
  NamedSettled out;
  out.unusable = settled.unusable;
  out.distances.reserve(settled.entries.size());
  out.predecessors.reserve(settled.entries.size());
  for (const SettledEntry& e : settled.entries) {
    out.distances.push_back(SettledName{std::string(rows.name(e.node)), e.distance});
    std::optional<std::string> pred;
    if (e.parent != kNoSettledParent) pred = std::string(rows.name(e.parent));
    out.predecessors.push_back(SettledPredecessor{std::string(rows.name(e.node)), std::move(pred)});
  }
  return out;
}

// The work counters of the name-keyed search and its witness: one decision per relaxation, the
// node lowered from and the node's previous predecessor (itself when it had none).
template <class Rows>
struct WitnessedSearch {
  static constexpr bool kTraced = false;
  const Rows& rows;
  qvx::runtime::WitnessState witness;
  std::uint64_t reached = 0, scanned_entries = 0, peak = 0;
  void seeded(std::size_t heap) {
    reached = heap;
    peak = heap;
  }
  void scanned(std::size_t length) { scanned_entries += length; }
  void relaxed(std::uint32_t u, std::uint32_t v, std::uint32_t old_parent, bool first, std::size_t heap) {
    if (witness.is_active()) witness.record_decision(rows.name(u), rows.name(old_parent == kNoSettledParent ? v : old_parent));
    if (first) ++reached;
    if (heap > peak) peak = heap;
  }
};

}  // namespace

KernelOutput<NamedSettled> multi_source_dijkstra_kernel(const qvx_classes::Graph& g,
                                                        std::span<const std::string> sources,
                                                        std::string_view weight) {
  const GraphWeightRows rows(g, weight);
  WitnessedSearch<GraphWeightRows> work{rows, qvx::runtime::WitnessState::start(qvx::runtime::ReferenceAlgorithm::Dijkstra)};
  std::vector<std::uint32_t> ids;
  ids.reserve(sources.size());
  for (const std::string& name : sources)
    if (const auto i = g.node_table().index_of(name)) ids.push_back(static_cast<std::uint32_t>(*i));
  SingleSourceSettled settled =
      detail::settle_from(rows, ids, std::numeric_limits<double>::infinity(), std::nullopt, work);
  NamedSettled value = named_of(rows, settled);
  qvx::runtime::emit_complexity_witness(qvx::runtime::ReferenceAlgorithm::Dijkstra, g.node_count(), g.edge_count(),
                                        std::move(work.witness));
  return KernelOutput<NamedSettled>{std::move(value), "multi_source_dijkstra", "O(|E| log |V|)", work.reached,
                                    work.scanned_entries, work.peak};
}

namespace {

// Every settled node's path of names, walking predecessors to a source and reversing.
std::vector<SourcePathRecord> path_records(const std::vector<SettledPredecessor>& preds) {
  std::unordered_map<std::string_view, const SettledPredecessor*> by_name;
  by_name.reserve(preds.size());
  for (const SettledPredecessor& p : preds) by_name.emplace(p.node, &p);
  std::vector<SourcePathRecord> out;
  out.reserve(preds.size());
  for (const SettledPredecessor& p : preds) {
    SourcePathRecord r{p.node, {}};
    for (const SettledPredecessor* at = &p;;) {
      r.path.push_back(at->node);
      if (!at->predecessor) break;
      auto it = by_name.find(*at->predecessor);
      if (it == by_name.end()) qvx::internal_failure("a predecessor is settled before its node");
      at = it->second;
    }
    for (std::size_t i = 0, j = r.path.size() - 1; i < j; ++i, --j) std::swap(r.path[i], r.path[j]);
    out.push_back(std::move(r));
  }
  return out;
}

// A DiGraph's successor rows from its CSR snapshot with every weight read once, up front.
class CsrWeightRows {
 public:
  static constexpr bool kIncoming = false;
  CsrWeightRows(const qvx_classes::DiGraph& g, std::shared_ptr<const qvx_classes::CsrSnapshot> csr,
                std::vector<DijkstraWeight> weights)
      : g_(g), csr_(std::move(csr)), weights_(std::move(weights)) {
    if (weights_.size() != csr_->succ_targets.size()) qvx::internal_failure("one weight per snapshot entry");
  }
  std::uint64_t node_count() const noexcept { return g_.node_count(); }
  std::string_view name(std::uint64_t i) const { return g_.node_table().name_at(i).value_or(std::string_view()); }
  void read_in_place() const {}
  template <class F>
  bool row(std::uint64_t u, F&& f) const {
    if (u + 1 >= csr_->succ_offsets.size()) return true;
    for (std::uint64_t k = csr_->succ_offsets[u]; k < csr_->succ_offsets[u + 1]; ++k)
      if (!f(csr_->succ_targets[k], weights_[k])) return false;
    return true;
  }

 private:
  const qvx_classes::DiGraph& g_;
  std::shared_ptr<const qvx_classes::CsrSnapshot> csr_;
  std::vector<DijkstraWeight> weights_;
};

SingleSourceSearch search_of(NamedSettled&& named) {
  SingleSourceSearch out;
  out.unusable = named.unusable;
  out.paths = path_records(named.predecessors);
  out.distances = std::move(named.distances);
  return out;
}

}  // namespace

SingleSourceSearch single_source_dijkstra_search(const qvx_classes::Graph& g, std::string_view source,
                                                 std::string_view weight) {
  const std::string one(source);
  return search_of(std::move(multi_source_dijkstra_kernel(g, std::span<const std::string>(&one, 1), weight).value));
}

SingleSourceSearch single_source_dijkstra_paths_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                         std::string_view weight) {
  const auto s = g.node_table().index_of(source);
  if (!s) return {};
  auto csr = g.csr_snapshot();
  // Every weight in CSR order: the successor rows in dense order, each in row order.
  const DiGraphWeightRows stored(g, weight);
  stored.read_in_place();
  std::vector<DijkstraWeight> weights;
  weights.reserve(csr->succ_targets.size());
  std::optional<UnusableEdge> refused;
  for (std::uint64_t u = 0; u < g.node_count() && !refused; ++u)
    stored.row(u, [&](std::uint64_t v, const DijkstraWeight& w) {
      if (w.use == qvx::runtime::WeightUse::Unusable) {
        refused = UnusableEdge{u, v};
        return false;
      }
      weights.push_back(w);
      return true;
    });
  if (refused) {
    SingleSourceSearch out;
    out.unusable = refused;
    return out;
  }
  const CsrWeightRows rows(g, std::move(csr), std::move(weights));
  const std::uint32_t one = static_cast<std::uint32_t>(*s);
  SingleSourceSettled settled = detail::settle_from(rows, std::span<const std::uint32_t>(&one, 1),
                                                    std::numeric_limits<double>::infinity(), std::nullopt,
                                                    detail::UntracedSearch{});
  NamedSettled named = named_of(rows, settled);
  return search_of(std::move(named));
}

}  // namespace qvx::algo
