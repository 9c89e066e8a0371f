// The name-keyed Dijkstra searches: the witnessed multi-source kernel, the single-source search
// with its path records, and the directed path search over a CSR snapshot.

#include "algorithms/shortest_paths/dijkstra_named.hpp"

#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "algorithms/common/node_state_map.hpp"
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
  // The two lists run in parallel in settle order, so position k of both speaks of the same node;
  // a source appears in the second with an empty predecessor.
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
  // Sources are put in the heap without a relaxation, so they are counted as reached here and not
  // in relaxed().
  void seeded(std::size_t heap) {
    reached = heap;
    peak = heap;
  }
  void scanned(std::size_t length) { scanned_entries += length; }
  void relaxed(std::uint32_t u, std::uint32_t v, std::uint32_t old_parent, bool first, std::size_t heap) {
    // If v is first lowered from u, the pair is (u, v); if it is then lowered from w, the pair is
    // (w, u).
    if (witness.is_active())
      witness.record_decision(rows.name(u), rows.name(old_parent == kNoSettledParent ? v : old_parent));
    if (first) ++reached;
    if (heap > peak) peak = heap;
  }
};

}  // namespace

namespace {

// The witnessed search over a Graph's rows and its work counters, the witness recorded.
struct WitnessedRun {
  SingleSourceSettled settled;
  std::uint64_t reached = 0, scanned = 0, peak = 0;
};

WitnessedRun witnessed_run(const GraphWeightRows& rows, const qvx_classes::Graph& g,
                           std::span<const std::string> sources) {
  WitnessedSearch<GraphWeightRows> work{rows,
                                        qvx::runtime::WitnessState::start(qvx::runtime::ReferenceAlgorithm::Dijkstra)};
  std::vector<std::uint32_t> ids;
  ids.reserve(sources.size());
  // Names that are not nodes are passed over without an error, so `ids` can be shorter than
  // `sources`, or empty.
  for (const std::string& name : sources)
    if (const auto i = g.node_table().index_of(name)) ids.push_back(static_cast<std::uint32_t>(*i));
  WitnessedRun out;
  out.settled = detail::settle_from(rows, ids, std::numeric_limits<double>::infinity(), std::nullopt, work);
  // Emitted after the search whatever its outcome, including one that stopped at an unusable edge.
  // The witness is moved out of `work`, while the plain counters read below are unaffected.
  qvx::runtime::emit_complexity_witness(qvx::runtime::ReferenceAlgorithm::Dijkstra, g.node_count(), g.edge_count(),
                                        std::move(work.witness));
  out.reached = work.reached;
  out.scanned = work.scanned_entries;
  out.peak = work.peak;
  return out;
}

}  // namespace

KernelOutput<NamedSettled> multi_source_dijkstra_kernel(const qvx_classes::Graph& g,
                                                        std::span<const std::string> sources, std::string_view weight) {
  const GraphWeightRows rows(g, weight);
  // The same rows serve the search and the naming, so the dense indexes in the settled entries
  // resolve against the store they came from.
  WitnessedRun run = witnessed_run(rows, g, sources);
  return KernelOutput<NamedSettled>{
      named_of(rows, run.settled), "multi_source_dijkstra", "O(|E| log |V|)", run.reached, run.scanned, run.peak};
}

namespace {

// Every settled node's path of names: its parent's path (settled before it) and the node.
template <class Rows>
std::vector<SourcePathRecord> path_records(const Rows& rows, const SingleSourceSettled& settled) {
  // Maps a node to its index in `out`; kNoSettledParent doubles as the mark of a node that has no
  // record yet.
  NodeStateMap<std::uint32_t> position(rows.node_count(), kNoSettledParent);
  std::vector<SourcePathRecord> out;
  out.reserve(settled.entries.size());
  for (const SettledEntry& e : settled.entries) {
    SourcePathRecord r{std::string(rows.name(e.node)), {}};
    const std::uint32_t at = e.parent == kNoSettledParent ? kNoSettledParent : position.get(e.parent);
    // The parent's record must already exist, since its path is copied from `out`; without this
    // check a wrong order would pass for a source and give a one-node path.
    if (e.parent != kNoSettledParent && at == kNoSettledParent)
      qvx::internal_failure("a predecessor is settled before its node");
    if (at != kNoSettledParent) {
      // Room for one more name is reserved first, so the push below need not reallocate. Each path
      // is a full copy: with a, b, c in a chain, c copies {a, b} and adds itself, and a chain of
      // 1000 nodes stores 500500 names.
      r.path.reserve(out[at].path.size() + 1);
      r.path = out[at].path;
    }
    r.path.push_back(r.node);
    // Set before the record is pushed, while out.size() is still the index it will get.
    position.set_u32(e.node, static_cast<std::uint32_t>(out.size()));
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
    // Only the count is checked. weights_[k] is read as the weight of succ_targets[k], so the
    // caller must supply the weights in the snapshot's own order.
    if (weights_.size() != csr_->succ_targets.size()) qvx::internal_failure("one weight per snapshot entry");
  }
  std::uint64_t node_count() const noexcept { return g_.node_count(); }
  std::string_view name(std::uint64_t i) const { return g_.node_table().name_at(i).value_or(std::string_view()); }
  // Nothing to prepare, as the weights were all read before construction.
  void read_in_place() const {}
  template <class F>
  bool row(std::uint64_t u, F&& f) const {
    // A node without a closing offset in the snapshot counts as having an empty row, which also
    // covers a snapshot with no offsets.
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

// path_records gives one record per settled entry in the same order, so index k pairs each
// distance with the right name.
template <class Rows>
SingleSourceSearch search_of(const Rows& rows, const SingleSourceSettled& settled) {
  SingleSourceSearch out;
  out.unusable = settled.unusable;
  out.paths = path_records(rows, settled);
  out.distances.reserve(settled.entries.size());
  for (std::size_t k = 0; k < settled.entries.size(); ++k)
    out.distances.push_back(SettledName{out.paths[k].node, settled.entries[k].distance});
  return out;
}

}  // namespace

SingleSourceSettled single_source_dijkstra_settled_witnessed(const qvx_classes::Graph& g, std::string_view source,
                                                             std::string_view weight) {
  // The span passed below points at this string, so it has to live until the search returns.
  const std::string one(source);
  const GraphWeightRows rows(g, weight);
  return witnessed_run(rows, g, std::span<const std::string>(&one, 1)).settled;
}

SingleSourceSearch single_source_dijkstra_search(const qvx_classes::Graph& g, std::string_view source,
                                                 std::string_view weight) {
  // These rows serve only for names and the node count here; the search builds its own.
  return search_of(GraphWeightRows(g, weight), single_source_dijkstra_settled_witnessed(g, source, weight));
}

SingleSourceSettled single_source_dijkstra_settled_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                            std::string_view weight) {
  const auto s = g.node_table().index_of(source);
  // A missing source gives an empty result before any weight is read, so an unusable edge is not
  // reported in that case.
  if (!s) return {};
  auto csr = g.csr_snapshot();
  // Every weight in CSR order: the successor rows in dense order, each in row order.
  const DiGraphWeightRows stored(g, weight);
  stored.read_in_place();
  std::vector<DijkstraWeight> weights;
  weights.reserve(csr->succ_targets.size());
  std::optional<UnusableEdge> refused;
  // The scan covers the whole graph, not just what the source reaches: from a, an unusable edge c
  // to d refuses the search even when c cannot be reached.
  for (std::uint64_t u = 0; u < g.node_count() && !refused; ++u)
    stored.row(u, [&](std::uint64_t v, const DijkstraWeight& w) {
      if (w.use == qvx::runtime::WeightUse::Unusable) {
        refused = UnusableEdge{u, v};
        return false;
      }
      // Blocked weights are kept here, unlike in picture_of, because dropping one would shift the
      // later weights against the snapshot's targets.
      weights.push_back(w);
      return true;
    });
  if (refused) {
    SingleSourceSettled out;
    out.unusable = refused;
    return out;
  }
  const CsrWeightRows rows(g, std::move(csr), std::move(weights));
  const std::uint32_t one = static_cast<std::uint32_t>(*s);
  return detail::settle_from(rows, std::span<const std::uint32_t>(&one, 1), std::numeric_limits<double>::infinity(),
                             std::nullopt, detail::UntracedSearch{});
}

SingleSourceSearch single_source_dijkstra_paths_directed(const qvx_classes::DiGraph& g, std::string_view source,
                                                         std::string_view weight) {
  const SingleSourceSettled settled = single_source_dijkstra_settled_directed(g, source, weight);
  // After a refusal there are no settled entries, so this returns empty paths and distances with
  // the edge carried over.
  return search_of(DiGraphWeightRows(g, weight), settled);
}

}  // namespace qvx::algo
