// The undirected forms kept across calls, in a small process-wide table (rank_stamped_table.hpp).

#include "algorithms/structure/undirected_forms.hpp"

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "algorithms/common/node_key_order.hpp"
#include "algorithms/structure/cell_walk.hpp"
#include "algorithms/common/rank_stamped_table.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "classes/projections.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

bool undirected_pairs_repeat(const qvx_classes::MultiDiGraph& g) {
  if (qvx_classes::has_parallel_edges(g)) return true;
  // Each arc a -> b against the keys of b -> a, read from a's predecessor row: without parallel
  // arcs, a pair both ways repeats unless the one key of each direction is the same.
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::optional<std::vector<std::uint64_t>> dense = nodes.slot_dense_map();  // none: slots dense
  const auto dense_of = [&](std::uint64_t slot) { return dense ? (*dense)[slot] : slot; };
  std::vector<const qvx_classes::KeySet*> back(g.node_count(), nullptr);
  for (std::uint64_t a = 0; a < nodes.slot_count(); ++a) {
    if (!nodes.is_live(a)) continue;
    for (const auto& [t, k] : g.pred_rows()[a]) back[dense_of(t)] = &k;
    bool repeats = false;
    for (const auto& [t, keys] : g.succ_rows()[a]) {
      const qvx_classes::KeySet* b = t == a ? nullptr : back[dense_of(t)];
      if (b != nullptr) keys.for_each([&](std::uint64_t key) { repeats = repeats || !b->contains(key); });
    }
    for (const auto& [t, k] : g.pred_rows()[a]) back[dense_of(t)] = nullptr;
    if (repeats) return true;
  }
  return false;
}

namespace {

// The start of each row of `form` in its laid counts; the form must walk its rows densely and hold
// g's n nodes.
RowCounts empty_laid(const qvx_classes::Graph& form, std::uint64_t n) {
  if (!structure_detail::rows_walk_densely(form) || form.node_count() != n) qvx::internal_failure("form of the store");
  const std::vector<qvx_classes::Row>& rows = form.adj_indices();
  RowCounts out;
  out.start.resize(rows.size() + 1, 0);
  for (std::uint64_t s = 0; s < rows.size(); ++s) out.start[s + 1] = out.start[s] + rows[s].size();
  out.at.resize(out.start.back(), 0);
  return out;
}

std::uint32_t narrow_count(std::uint64_t c) {
  if (c == 0 || c > std::numeric_limits<std::uint32_t>::max()) qvx::internal_failure("pair count of a form's edge");
  return static_cast<std::uint32_t>(c);
}

}  // namespace

RowCounts lay_multigraph_counts(const qvx_classes::Graph& form, const qvx_classes::MultiGraph& g) {
  const std::uint64_t n = g.node_count();
  RowCounts out = empty_laid(form, n);
  const std::vector<std::uint64_t> dense = g.slot_dense_map();
  const std::vector<qvx_classes::Row>& rows = form.adj_indices();
  // Each row's keys by dense neighbour, read back along the form's row, then cleared.
  std::vector<std::uint64_t> keys(n, 0);
  std::uint64_t i = 0;
  for (const std::uint64_t s : g.nodes().order()) {
    if (s == qvx_classes::kNoSlot) continue;
    if (i >= n || s >= g.adjacency().size()) qvx::internal_failure("live entry");
    for (const auto& [t, k] : g.adjacency()[s]) keys[dense[t]] = k.size();
    std::uint32_t* at = out.at.data() + out.start[i];
    for (const qvx_classes::RowEntry j : rows[i]) *at++ = narrow_count(keys[j]);
    for (const auto& [t, k] : g.adjacency()[s]) keys[dense[t]] = 0;
    ++i;
  }
  return out;
}

RowCounts lay_multidigraph_counts(const qvx_classes::Graph& form, const qvx_classes::MultiDiGraph& g,
                                  const SharedKeyCount& shared) {
  const std::uint64_t n = g.node_count();
  RowCounts out = empty_laid(form, n);
  const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();  // none: slots dense
  const auto dense_of = [&](std::uint64_t slot) { return dense ? (*dense)[slot] : slot; };
  const std::vector<qvx_classes::Row>& rows = form.adj_indices();
  // The keys of each arc out of and into node i by dense neighbour, read along the form's row.
  std::vector<const qvx_classes::KeySet*> out_keys(n, nullptr), in_keys(n, nullptr);
  std::uint64_t i = 0;
  for (std::uint64_t s = 0; s < g.succ_rows().size(); ++s) {
    if (!g.node_table().is_live(s)) continue;
    if (i >= n || s >= g.pred_rows().size()) qvx::internal_failure("live entry");
    for (const auto& [t, k] : g.succ_rows()[s]) out_keys[dense_of(t)] = &k;
    for (const auto& [t, k] : g.pred_rows()[s]) in_keys[dense_of(t)] = &k;
    std::uint32_t* at = out.at.data() + out.start[i];
    for (const qvx_classes::RowEntry j : rows[i]) {
      const qvx_classes::KeySet* ab = out_keys[j];
      const qvx_classes::KeySet* ba = in_keys[j];
      std::uint64_t c;
      if (j == i) {
        c = ab != nullptr ? ab->size() : 0;
      } else if (ab == nullptr || ba == nullptr) {
        c = (ab != nullptr ? ab->size() : 0) + (ba != nullptr ? ba->size() : 0);
      } else {
        std::uint64_t both = 0;
        if (shared) both = shared(i, j);
        else ba->for_each([&](std::uint64_t k) { both += ab->contains(k) ? 1 : 0; });
        c = ab->size() + ba->size() - both;
      }
      *at++ = narrow_count(c);
    }
    for (const auto& [t, k] : g.succ_rows()[s]) out_keys[dense_of(t)] = nullptr;
    for (const auto& [t, k] : g.pred_rows()[s]) in_keys[dense_of(t)] = nullptr;
    ++i;
  }
  if (i != n) qvx::internal_failure("live entry");
  return out;
}

namespace {

std::atomic<bool> keep_forms{true};

template <class Form>
struct Kept {
  RankStamp stamp;
  std::uint64_t revision = 0;
  std::shared_ptr<const Form> form;
};

// Each entry holds a graph's whole form: a couple of graphs at once, the oldest goes first; one
// table for each kind of form.
template <class Form>
RankStampedTable<Kept<Form>>& table() {
  static auto* t = new RankStampedTable<Kept<Form>>();  // never destroyed: calls may run during interpreter exit
  return *t;
}

// The parts of a form as the mixing entries read it (its nodes by name in dense order, its rows,
// its edges), so that it is put together by dense index without the projection's attribute copies
// and name lookups.
struct FormParts {
  std::vector<std::string> names;
  std::vector<qvx_classes::Row> rows;  // by dense index; none: as the build appends them
  std::vector<std::tuple<std::uint64_t, std::uint64_t, qvx_classes::AttrMap>> edges;
};

// None when the store's rows do not give its edges (the caller then takes the projection's build).
std::optional<qvx_classes::Graph> assemble(FormParts&& parts, const qvx::runtime::RuntimePolicy& policy) {
  qvx_classes::Graph out = qvx_classes::Graph::with_policy(policy.clone());
  std::vector<qvx_classes::AttrMap> attrs(parts.names.size());
  out.add_fresh_nodes_and_edges_unrecorded(std::move(parts.names), std::move(attrs), parts.edges);
  if (!parts.rows.empty() && !out.set_row_orders(parts.rows)) return std::nullopt;
  // The build's records go with its policy, as the projections drop theirs.
  out.set_runtime_policy(policy.clone());
  return out;
}

// multigraph_to_graph's nodes and rows: the multigraph's own rows, each pair one edge.
std::optional<qvx_classes::Graph> rows_form(const qvx_classes::MultiGraph& g) {
  const std::uint64_t n = g.node_count();
  const std::vector<std::uint64_t> dense = g.slot_dense_map();
  FormParts parts;
  parts.names.reserve(n);
  parts.rows.resize(n);
  std::uint64_t keys = 0;
  for (const std::uint64_t s : g.nodes().order()) {
    if (s == qvx_classes::kNoSlot) continue;
    const auto name = g.nodes().name_in_slot(s);
    if (!name || s >= g.adjacency().size()) qvx::internal_failure("live entry");
    const std::uint64_t i = parts.names.size();
    parts.names.emplace_back(*name);
    for (const auto& [t, k] : g.adjacency()[s]) {
      const std::uint64_t j = dense[t];
      parts.rows[i].push_back(static_cast<qvx_classes::RowEntry>(j));
      if (j < i) continue;
      parts.edges.emplace_back(i, j, qvx_classes::AttrMap());
      keys += k.size();
    }
  }
  if (parts.names.size() != n || keys != g.edge_count()) return std::nullopt;
  return assemble(std::move(parts), g.runtime_policy());
}

// DiGraph::to_undirected's nodes and rows (for a MultiDiGraph, those of its directed collapse):
// the ordered pairs walked by source in node order, targets in successor-row order, each unordered
// pair an edge where first met. The build appends an edge's row entries as its edges come, as
// to_undirected's does, so the rows come out in that order with nothing to install. `target(e)`
// and `arcs(e)`: a row entry's target slot and the arcs it stands for.
template <class Store, class Target, class Arcs>
std::optional<qvx_classes::Graph> directed_rows_form(const Store& g, const auto& succ, const auto& pred,
                                                     Target&& target, Arcs&& arcs) {
  const qvx_classes::NodeTable& nodes = g.node_table();
  const std::uint64_t n = g.node_count();
  const std::optional<std::vector<std::uint64_t>> dense = nodes.slot_dense_map();  // none: slots dense
  const auto dense_of = [&](std::uint64_t slot) { return dense ? (*dense)[slot] : slot; };
  FormParts parts;
  parts.names.reserve(n);
  std::vector<std::uint8_t> from(n, 0);  // node i's sources, marked while i's arcs are walked
  std::uint64_t walked = 0;
  for (std::uint64_t s = 0; s < nodes.slot_count(); ++s) {
    const auto name = nodes.name_in_slot(s);
    if (!name) continue;
    if (s >= succ.size() || s >= pred.size()) qvx::internal_failure("live entry");
    const std::uint64_t i = parts.names.size();
    parts.names.emplace_back(*name);
    for (const auto& e : pred[s]) from[dense_of(target(e))] = 1;
    for (const auto& e : succ[s]) {
      const std::uint64_t j = dense_of(target(e));
      walked += arcs(e);
      if (j < i && from[j] != 0) continue;  // met as the arc j -> i
      parts.edges.emplace_back(i, j, qvx_classes::AttrMap());
    }
    for (const auto& e : pred[s]) from[dense_of(target(e))] = 0;
  }
  if (parts.names.size() != n || walked != g.edge_count()) return std::nullopt;
  return assemble(std::move(parts), g.runtime_policy());
}

std::optional<qvx_classes::Graph> rows_form(const qvx_classes::DiGraph& g) {
  if (g.succ_rows().size() < g.node_table().slot_count() || g.pred_rows().size() < g.node_table().slot_count())
    return std::nullopt;
  return directed_rows_form(
      g, g.succ_rows().rows(), g.pred_rows().rows(), [](qvx_classes::RowEntry t) { return std::uint64_t{t}; },
      [](qvx_classes::RowEntry) { return std::uint64_t{1}; });
}

std::optional<qvx_classes::Graph> rows_form(const qvx_classes::MultiDiGraph& g) {
  return directed_rows_form(
      g, g.succ_rows(), g.pred_rows(), [](const auto& e) { return e.first; },
      [](const auto& e) { return std::uint64_t{e.second.size()}; });
}

UndirectedForm build(const qvx_classes::DiGraph& g) {
  std::optional<qvx_classes::Graph> form = rows_form(g);
  return {form ? std::move(*form) : g.to_undirected(), false, {}};
}
UndirectedForm build(const qvx_classes::MultiGraph& g) {
  std::optional<qvx_classes::Graph> form = rows_form(g);
  return {form ? std::move(*form) : qvx_classes::multigraph_to_graph(g), qvx_classes::has_parallel_edges(g), {}};
}
UndirectedForm build(const qvx_classes::MultiDiGraph& g) {
  std::optional<qvx_classes::Graph> form = rows_form(g);
  return {form ? std::move(*form) : qvx_classes::multidigraph_to_digraph(g).to_undirected(), undirected_pairs_repeat(g),
          {}};
}

DirectedForm build_directed(const qvx_classes::MultiDiGraph& g) {
  DirectedForm out{qvx_classes::multidigraph_to_digraph(g), nullptr};
  if (!qvx_classes::has_parallel_edges(g)) return out;
  // The collapse holds g's nodes in dense order with fresh slots: its successor row i lists the
  // targets of g's row of dense node i; each entry's keys read from that row.
  const qvx_classes::DiGraph& d = out.store;
  const std::vector<qvx_classes::Row>& rows = d.succ_rows().rows();
  const std::uint64_t n = g.node_count();
  if (d.node_table().has_holes() || rows.size() != n) qvx::internal_failure("collapse of the store");
  const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
  const auto dense_of = [&](std::uint64_t slot) { return dense ? (*dense)[slot] : slot; };
  RowCounts laid;
  laid.start.resize(n + 1, 0);
  for (std::uint64_t i = 0; i < n; ++i) laid.start[i + 1] = laid.start[i] + rows[i].size();
  laid.at.resize(laid.start.back(), 0);
  std::vector<std::uint64_t> keys(n, 0);
  std::uint64_t i = 0;
  for (std::uint64_t s = 0; s < g.succ_rows().size(); ++s) {
    if (!g.node_table().is_live(s)) continue;
    if (i >= n) qvx::internal_failure("live entry");
    for (const auto& [t, k] : g.succ_rows()[s]) keys[dense_of(t)] = k.size();
    std::uint32_t* at = laid.at.data() + laid.start[i];
    for (const qvx_classes::RowEntry j : rows[i]) *at++ = narrow_count(keys[j]);
    for (const auto& [t, k] : g.succ_rows()[s]) keys[dense_of(t)] = 0;
    ++i;
  }
  out.laid = std::make_shared<const RowCounts>(std::move(laid));
  return out;
}

template <class Form, class Store, class Build>
std::shared_ptr<const Form> kept_form(const Store& g, Build&& build) {
  if (!keep_forms.load(std::memory_order_relaxed)) return std::make_shared<const Form>(build(g));
  auto& t = table<Form>();
  const std::uint64_t revision = g.revision();
  RankStamp stamp = g.node_key_rank_cell().load(revision);
  std::shared_ptr<const Form> found;
  if (stamp && t.find([&](const Kept<Form>& e) { return e.stamp == stamp && e.revision == revision; },
                      [&](const Kept<Form>& e) { found = e.form; }))
    return found;
  if (!stamp) {
    if (!t.asked_again_unstamped(&g, g.node_key_rank_cell().instance(), revision)) return std::make_shared<const Form>(build(g));
    stamp = node_key_ranks(g);
  }
  auto form = std::make_shared<const Form>(build(g));
  t.keep(Kept<Form>{std::move(stamp), revision, form});
  return form;
}

template <class Store>
std::shared_ptr<const UndirectedForm> kept_form(const Store& g) {
  return kept_form<UndirectedForm>(g, [](const Store& s) { return build(s); });
}

template <class Store>
bool form_kept(const Store& g) {
  if (!keep_forms.load(std::memory_order_relaxed)) return false;
  auto& t = table<UndirectedForm>();
  const std::uint64_t revision = g.revision();
  const RankStamp stamp = g.node_key_rank_cell().load(revision);
  return stamp && t.find([&](const Kept<UndirectedForm>& e) { return e.stamp == stamp && e.revision == revision; },
                         [](const Kept<UndirectedForm>&) {});
}


}  // namespace


bool undirected_form_kept(const qvx_classes::DiGraph& g) { return form_kept(g); }
bool undirected_form_kept(const qvx_classes::MultiGraph& g) { return form_kept(g); }
bool undirected_form_kept(const qvx_classes::MultiDiGraph& g) { return form_kept(g); }

void set_keep_undirected_forms(bool keep) noexcept { keep_forms.store(keep, std::memory_order_relaxed); }

std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::DiGraph& g) { return kept_form(g); }
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiGraph& g) { return kept_form(g); }
std::shared_ptr<const UndirectedForm> kept_undirected_form(const qvx_classes::MultiDiGraph& g) { return kept_form(g); }
std::shared_ptr<const DirectedForm> kept_directed_form(const qvx_classes::MultiDiGraph& g) {
  return kept_form<DirectedForm>(g, build_directed);
}

}  // namespace qvx::algo
