// The set operators' results without the intermediate store. The intermediate store (the kernels of
// set_operators.cpp) receives its nodes in a fixed order and its edges as one insertion list L; the
// frame then rebuilds it edge by edge in the order of its canonical walk: node by node, each row in
// row order, an edge from its earlier endpoint. A row lists the edges of its node in insertion
// order, so that walk is L (repeats dropped, each edge oriented earlier endpoint first) stably
// sorted by the earlier endpoint. Every L below is a run already sorted that way (an operand's own
// walk, or a filtered part of it under an order-keeping renumbering) followed, for union, compose and
// symmetric difference, by a second run that a counting sort orders; one stable merge joins them.

#include "algorithms/operators/set_plans.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::algo {

using qvx_classes::Graph;

namespace {

constexpr std::uint64_t kNone = ~std::uint64_t{0};
using Pair = std::pair<std::uint64_t, std::uint64_t>;
using Pairs = std::vector<Pair>;

// An operand's live names by dense index, and its slot <-> dense translations while it has holes.
struct Operand {
  const Graph& store;
  std::vector<std::string_view> names;
  std::vector<std::uint64_t> slot_to_dense;  // empty: slots are dense indices
  std::vector<std::uint64_t> dense_to_slot;

  explicit Operand(const Graph& s) : store(s), names(s.node_table().live_names()) {
    const auto& table = s.node_table();
    if (!table.has_holes()) return;
    slot_to_dense.assign(table.slot_count(), kNone);
    dense_to_slot.reserve(names.size());
    for (std::uint64_t slot = 0; slot < table.slot_count(); ++slot) {
      if (!table.is_live(slot)) continue;
      slot_to_dense[slot] = dense_to_slot.size();
      dense_to_slot.push_back(slot);
    }
    if (dense_to_slot.size() != names.size()) qvx::internal_failure("one live slot per live name");
  }
  std::uint64_t dense(std::uint64_t slot) const { return slot_to_dense.empty() ? slot : slot_to_dense[slot]; }
  std::uint64_t slot(std::uint64_t dense) const { return dense_to_slot.empty() ? dense : dense_to_slot[dense]; }
  std::size_t size() const noexcept { return names.size(); }
};

// The slot in y of each of x's nodes (by x's dense index), kNone where y lacks it. Two tables of
// integers in their own slots answer by number, no name read; otherwise names of y's integer
// prefix are found by parsing, the others through y's index.
std::vector<std::uint64_t> slots_in(const Operand& x, const Operand& y) {
  std::vector<std::uint64_t> out(x.size(), kNone);
  const auto& yt = y.store.node_table();
  if (x.store.node_table().all_identity() && yt.all_identity()) {
    const std::uint64_t common = std::min<std::uint64_t>(x.size(), yt.slot_count());
    for (std::uint64_t k = 0; k < common; ++k) out[k] = k;
    return out;
  }
  constexpr std::size_t kAhead = 8;
  std::vector<std::uint64_t> hashes;
  const bool indexed = yt.indexed_count() != 0;
  if (indexed) {
    hashes.resize(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) hashes[k] = qvx_classes::NodeTable::name_hash(x.names[k]);
  }
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (indexed && k + kAhead < x.size()) yt.prefetch_name(hashes[k + kAhead]);
    const auto s = indexed ? yt.slot_of_hashed(x.names[k], hashes[k]) : yt.slot_of(x.names[k]);
    if (s) out[k] = *s;
  }
  return out;
}

// x's canonical pairs, read one owner at a time, tested against y's rows: each owner's y-row is
// marked once, then each of its pairs is one mark read. at[k]: y's slot of x's node k, or kNone.
class EdgeTest {
 public:
  EdgeTest(const Graph& y, const std::vector<std::uint64_t>& at)
      : rows_(y.adj_indices()), at_(at), mark_(rows_.size(), 0) {}
  bool has(std::uint64_t a, std::uint64_t b) {
    if (a != owner_) {
      owner_ = a;
      ++epoch_;
      if (at_[a] != kNone)
        for (const auto t : rows_[at_[a]]) {
          if (t >= mark_.size()) qvx::internal_failure("index out of bounds");
          mark_[t] = epoch_;
        }
    }
    return at_[a] != kNone && at_[b] != kNone && mark_[at_[b]] == epoch_;
  }

 private:
  const std::vector<qvx_classes::Row>& rows_;
  const std::vector<std::uint64_t>& at_;
  std::vector<std::uint32_t> mark_;
  std::uint64_t owner_ = kNone;
  std::uint32_t epoch_ = 0;
};

// Whether a store's rows list exactly its edges (the rows then answer edge membership).
bool rows_agree(const Graph& s) {
  return s.emit_dense_edge_pairs([](std::uint64_t, std::uint64_t) {});
}

Pair oriented(std::uint64_t a, std::uint64_t b) { return a <= b ? Pair{a, b} : Pair{b, a}; }

// A stable sort by first endpoint (counting sort over n nodes); a run already in order is kept.
Pairs by_first(Pairs&& v, std::size_t n) {
  if (std::is_sorted(v.begin(), v.end(), [](const Pair& x, const Pair& y) { return x.first < y.first; }))
    return std::move(v);
  std::vector<std::uint64_t> start(n + 1, 0);
  for (const Pair& p : v) {
    if (p.first >= n) qvx::internal_failure("index out of bounds");
    ++start[p.first + 1];
  }
  for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
  Pairs out(v.size());
  for (const Pair& p : v) out[start[p.first]++] = p;
  return out;
}

// The plan's edge list as one stable merge, written straight into the list the store takes: the
// first run's edges, handed to first() in order as an operand's walk meets them, go before the
// second run's at the same earlier endpoint, as they were inserted first.
class MergedEdges {
 public:
  MergedEdges(Pairs&& second, std::size_t n, std::size_t first_count, SetOperatorPlan::Edges& out)
      : second_(by_first(std::move(second), n)), out_(out) {
    out_.reserve(first_count + second_.size());
  }
  void first(std::uint64_t u, std::uint64_t v) {
    flush_below(u);
    out_.emplace_back(u, v, qvx::runtime::AttrMap());
  }
  void finish() { flush_below(kNone); }

 private:
  void flush_below(std::uint64_t key) {
    for (; at_ < second_.size() && second_[at_].first < key; ++at_)
      out_.emplace_back(second_[at_].first, second_[at_].second, qvx::runtime::AttrMap());
  }
  Pairs second_;
  std::size_t at_ = 0;
  SetOperatorPlan::Edges& out_;
};

// The node list of `from` followed by the nodes of `other` that `from` lacks; at[k] is other's node
// k's place in the list. other_in_from[k]: from's slot of other's node k, or kNone.
std::vector<std::uint64_t> append_missing(SetOperatorPlan& plan, const Operand& from, const Operand& other,
                                          const std::vector<std::uint64_t>& other_in_from, bool other_is_g) {
  std::vector<std::uint64_t> at(other.size());
  for (std::size_t k = 0; k < other.size(); ++k) {
    if (other_in_from[k] != kNone) {
      at[k] = from.dense(other_in_from[k]);
      continue;
    }
    at[k] = plan.names.size();
    plan.names.push_back(other.names[k]);
    plan.in_g.push_back(other_is_g ? 1 : 0);
  }
  return at;
}

// Derives x's slots in y from y's slots in x (the same shared names, read the other way).
std::vector<std::uint64_t> inverted(const std::vector<std::uint64_t>& y_in_x, const Operand& x, const Operand& y) {
  std::vector<std::uint64_t> out(x.size(), kNone);
  for (std::size_t k = 0; k < y_in_x.size(); ++k)
    if (y_in_x[k] != kNone) out[x.dense(y_in_x[k])] = y.slot(k);
  return out;
}

}  // namespace

std::optional<SetOperatorPlan> undirected_set_plan(SetOperator op, const Graph& g, const Graph& h) {
  const Operand G(g), H(h);
  SetOperatorPlan plan;
  bool agree = true;
  // The second run is made first, so that the first streams straight into the merge.
  Pairs second;
  auto merge_into_plan = [&](std::size_t first_count, auto&& walk_first) {
    MergedEdges merge(std::move(second), plan.names.size(), first_count, plan.edges);
    agree = agree && walk_first(merge);
    merge.finish();
  };
  switch (op) {
    case SetOperator::Union:
    case SetOperator::SymmetricDifference: {
      const auto h_in_g = slots_in(H, G);
      plan.names = G.names;
      plan.in_g.assign(G.size(), 1);
      const auto h_at = append_missing(plan, G, H, h_in_g, false);
      {
        EdgeTest in_g(g, h_in_g);
        agree = h.emit_dense_edge_pairs([&](std::uint64_t a, std::uint64_t b) {
          if (!in_g.has(a, b)) second.push_back(oriented(h_at[a], h_at[b]));
        });
      }
      if (op == SetOperator::Union) {
        merge_into_plan(g.edge_count(), [&](MergedEdges& m) {
          return g.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) { m.first(u, v); });
        });
        break;
      }
      const auto g_in_h = inverted(h_in_g, G, H);
      EdgeTest in_h(h, g_in_h);
      merge_into_plan(g.edge_count(), [&](MergedEdges& m) {
        return g.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) {
          if (!in_h.has(u, v)) m.first(u, v);
        });
      });
      break;
    }
    case SetOperator::Compose: {
      const auto g_in_h = slots_in(G, H);
      plan.names = H.names;
      plan.in_g.assign(H.size(), 0);
      for (std::size_t k = 0; k < G.size(); ++k)
        if (g_in_h[k] != kNone) plan.in_g[H.dense(g_in_h[k])] = 1;
      const auto g_at = append_missing(plan, H, G, g_in_h, true);
      {
        // An edge h gave already keeps its place.
        EdgeTest in_h(h, g_in_h);
        agree = g.emit_dense_edge_pairs([&](std::uint64_t a, std::uint64_t b) {
          if (!in_h.has(a, b)) second.push_back(oriented(g_at[a], g_at[b]));
        });
      }
      merge_into_plan(h.edge_count(), [&](MergedEdges& m) {
        return h.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) { m.first(u, v); });
      });
      break;
    }
    case SetOperator::Difference:
    case SetOperator::Intersection: {
      const bool keep_shared = op == SetOperator::Intersection;
      const auto g_in_h = slots_in(G, H);
      // The kept nodes keep their order, so a kept edge keeps its earlier endpoint.
      std::vector<std::uint64_t> at(G.size(), kNone);
      for (std::size_t k = 0; k < G.size(); ++k) {
        if (keep_shared && g_in_h[k] == kNone) continue;
        at[k] = plan.names.size();
        plan.names.push_back(G.names[k]);
      }
      plan.in_g.assign(plan.names.size(), 1);
      EdgeTest in_h(h, g_in_h);
      agree = rows_agree(h);
      merge_into_plan(keep_shared ? 0 : g.edge_count(), [&](MergedEdges& m) {
        return g.emit_dense_edge_pairs([&](std::uint64_t u, std::uint64_t v) {
          if (in_h.has(u, v) == keep_shared) m.first(at[u], at[v]);
        });
      });
      break;
    }
  }
  if (!agree) return std::nullopt;
  return plan;
}

}  // namespace qvx::algo
