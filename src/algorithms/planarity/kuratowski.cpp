// Kuratowski subgraphs by edge deletion. The deletion visits nodes in node order and each node's row
// as it stands then; removing an edge keeps every other row's order and putting one back appends
// it, so the first visits of the edges come in a fixed order (each edge from its endpoint earlier in
// node order, rows in their initial order) and the answers can all be found before the visits are
// replayed. Between two kept edges the removals are taken in doubling batches, each proved by one
// left-right test that the rest stays non-planar, and an edge on a path of degree-2 nodes with a
// kept edge is kept without a test, so that a long subdivision costs a test per branch path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "algorithms/planarity/planarity.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

enum class Fate : std::uint8_t { Open, Removed, Kept };

// The greedy deletion over a fixed edge order: edge i is kept exactly when the kept edges before it
// and every edge from i + 1 on form a planar graph. The set of edges not removed stays non-planar.
class DeletionSearch {
 public:
  DeletionSearch(std::uint64_t n, const std::vector<qvx_classes::DensePair>& edges, LrPlanarityState& state)
      : n_(n), edges_(edges), state_(state), fate_(edges.size(), Fate::Open), degree_(n, 0), start_(n + 1, 0) {
    for (const auto& e : edges_) {
      ++start_[e.u + 1];
      ++start_[e.v + 1];
    }
    for (std::uint64_t v = 0; v < n_; ++v) start_[v + 1] += start_[v];
    incident_.resize(start_[n_]);
    std::vector<std::uint64_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint64_t i = 0; i < edges_.size(); ++i) {
      incident_[fill[edges_[i].u]++] = static_cast<LrId>(i);
      incident_[fill[edges_[i].v]++] = static_cast<LrId>(i);
    }
    for (std::uint64_t v = 0; v < n_; ++v) degree_[v] = start_[v + 1] - start_[v];
  }

  void run() {
    const std::uint64_t m = edges_.size();
    // Doubling after each proved batch until a batch holds a kept edge; then halving finds it.
    std::uint64_t batch_size = 1;
    bool grow = true;
    std::uint64_t walked = m;  // the edge whose chain `chain_` holds
    std::vector<LrId> batch;
    for (std::uint64_t p = 0; p < m;) {
      if (fate_[p] == Fate::Kept) {
        ++p;
        continue;
      }
      if (walked != p) {
        chain_through(p);
        walked = p;
      }
      bool beside_kept = false;
      for (const LrId c : chain_) beside_kept = beside_kept || fate_[c] == Fate::Kept;
      if (beside_kept) {
        keep_chain();
        ++p;
        grow = true;
        continue;
      }
      batch.clear();
      for (std::uint64_t q = p; q < m && batch.size() < batch_size; ++q)
        if (fate_[q] == Fate::Open) batch.push_back(static_cast<LrId>(q));
      if (!planar_without(batch)) {
        for (const LrId q : batch) remove(q);
        p = batch.back() + 1;
        if (grow) batch_size *= 2;
      } else if (batch_size == 1) {
        keep_chain();
        ++p;
        grow = true;
      } else {
        batch_size /= 2;
        grow = false;
      }
    }
  }

  bool kept(std::uint64_t i) const { return fate_[i] == Fate::Kept; }

 private:
  // Removing any edge of a path whose inner nodes have degree 2 leaves the rest of the path hanging,
  // which does not change planarity: every edge of the path gets the same answer, and once one is
  // kept the others are kept whenever they come (the graph only shrinks).
  void chain_through(std::uint64_t first) {
    chain_.assign(1, static_cast<LrId>(first));
    const std::uint64_t ends[2] = {edges_[first].v, edges_[first].u};
    for (const std::uint64_t end : ends) {
      std::uint64_t x = end, via = first;
      while (degree_[x] == 2) {
        std::uint64_t next = via;
        for (std::uint64_t k = start_[x]; k < start_[x + 1]; ++k) {
          const LrId e = incident_[k];
          if (e != via && fate_[e] != Fate::Removed) next = e;
        }
        if (next == first) return;  // a cycle: walked all round
        chain_.push_back(static_cast<LrId>(next));
        x = edges_[next].u == x ? edges_[next].v : edges_[next].u;
        via = next;
      }
    }
  }

  void keep_chain() {
    for (const LrId c : chain_) fate_[c] = Fate::Kept;
  }

  void remove(std::uint64_t i) {
    fate_[i] = Fate::Removed;
    --degree_[edges_[i].u];
    --degree_[edges_[i].v];
  }

  bool planar_without(const std::vector<LrId>& batch) {
    for (const LrId q : batch) fate_[q] = Fate::Removed;
    pairs_.clear();
    for (std::uint64_t i = 0; i < edges_.size(); ++i)
      if (fate_[i] != Fate::Removed) pairs_.push_back(edges_[i]);
    for (const LrId q : batch) fate_[q] = Fate::Open;
    if (n_ < 5) return true;
    if (pairs_.size() > 3 * n_ - 6) return false;
    state_.adjacency().assign(n_, pairs_);
    state_.reset();
    return state_.orient_and_test();
  }

  std::uint64_t n_;
  const std::vector<qvx_classes::DensePair>& edges_;
  LrPlanarityState& state_;
  std::vector<Fate> fate_;
  std::vector<std::uint64_t> degree_, start_;
  std::vector<LrId> incident_, chain_;
  std::vector<qvx_classes::DensePair> pairs_;
};

}  // namespace

std::optional<qvx_classes::Graph> kuratowski_subgraph_kernel(const qvx_classes::Graph& g) {
  LrPlanarityState state;
  std::vector<qvx_classes::DensePair> pairs;
  if (is_planar_lr_kernel(g, state, pairs)) return std::nullopt;
  const qvx_classes::NodeTable& table = g.node_table();
  const auto& rows = g.adj_indices();
  std::vector<std::uint64_t> slot_at, rank(table.slot_count(), 0);
  for (std::uint64_t s = 0; s < table.slot_count(); ++s)
    if (table.is_live(s)) {
      rank[s] = slot_at.size();
      slot_at.push_back(s);
    }
  const std::uint64_t n = slot_at.size();
  // First visits by rank in node order: a self-loop is removed without changing planarity, and an
  // edge to an earlier node was decided at that node.
  std::vector<qvx_classes::DensePair> first;
  first.reserve(g.edge_count());
  for (std::uint64_t r = 0; r < n; ++r)
    for (const auto t : rows[slot_at[r]])
      if (rank[t] > r) first.push_back({r, rank[t]});
  DeletionSearch search(n, first, state);
  search.run();

  // The replay: a kept edge is added from its earlier end at its first visit; put back, it moved to
  // the end of the later end's row, where its second visit adds it again, in the order of keeping.
  auto name = [&](std::uint64_t r) {
    const auto shown = table.name_in_slot(slot_at[r]);
    if (!shown) qvx::internal_failure("kuratowski_subgraph: live slot without a name");
    return *shown;
  };
  std::vector<std::uint64_t> again_start(n + 1, 0);
  for (std::uint64_t i = 0; i < first.size(); ++i)
    if (search.kept(i)) ++again_start[first[i].v + 1];
  for (std::uint64_t r = 0; r < n; ++r) again_start[r + 1] += again_start[r];
  std::vector<std::uint64_t> again(again_start[n]), fill(again_start.begin(), again_start.end() - 1);
  for (std::uint64_t i = 0; i < first.size(); ++i)
    if (search.kept(i)) again[fill[first[i].v]++] = first[i].u;
  qvx_classes::Graph found(g.mode());
  std::uint64_t next = 0;
  for (std::uint64_t r = 0; r < n; ++r) {
    const std::string_view u = name(r);
    for (const auto t : rows[slot_at[r]]) {
      if (rank[t] <= r) continue;
      if (first[next].v != rank[t]) qvx::internal_failure("kuratowski_subgraph: replay out of step");
      if (search.kept(next)) found.add_edge(u, name(rank[t]), {});
      ++next;
    }
    for (std::uint64_t k = again_start[r]; k < again_start[r + 1]; ++k) found.add_edge(u, name(again[k]), {});
  }
  return found;
}

std::optional<qvx_classes::Graph> kuratowski_subgraph_retest_kernel(const qvx_classes::Graph& g) {
  LrPlanarityState state;
  std::vector<qvx_classes::DensePair> pairs;
  if (is_planar_lr_kernel(g, state, pairs)) return std::nullopt;
  // Same slots, row orders and edge order as g: the rows at each snapshot decide the subdivision.
  qvx_classes::Graph work = g.clone();
  qvx_classes::Graph found(g.mode());
  const std::vector<std::string_view> views = work.nodes();
  const std::vector<std::string> names(views.begin(), views.end());
  std::vector<std::string> row;
  for (const std::string& u : names) {
    const auto members = work.neighbors(u);
    if (!members) continue;
    row.assign(members->begin(), members->end());
    for (const std::string& v : row) {
      if (!work.has_edge(u, v)) continue;
      work.remove_edge(u, v);
      if (is_planar_lr_kernel(work, state, pairs)) {
        work.add_edge(u, v, {});
        found.add_edge(u, v, {});
      }
    }
  }
  return found;
}

}  // namespace qvx::algo
