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

#include "algorithms/operators/set_plan_parts.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

using qvx_classes::Graph;
using namespace set_plan_parts;

namespace {

using Pair = std::pair<std::uint64_t, std::uint64_t>;
using Pairs = std::vector<Pair>;

// The canonical walk (Graph::emit_dense_edge_pairs), rows loaded ahead; false when the rows list
// other than the store's edges.
template <class Emit>
bool each_edge(const Graph& s, const Operand& op, Emit&& emit) {
  return each_row_entry<true>(s.adj_indices(), op, s.edge_count(), emit);
}

// Whether a store's rows list exactly its edges (the rows then answer edge membership).
bool rows_agree(const Graph& s, const Operand& op) {
  return each_edge(s, op, [](std::uint64_t, std::uint64_t) {});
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
    if (at_ < second_.size() && second_[at_].first < u) flush_below(u);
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

}  // namespace

std::optional<SetOperatorPlan> undirected_set_plan(SetOperator op, const Graph& g, const Graph& h) {
  const Operand G(g.node_table()), H(h.node_table());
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
      const auto h_at = append_missing(plan.names, plan.in_g, G, H, h_in_g, false);
      {
        EdgeTest in_g(g.adj_indices(), h_in_g);
        agree = each_edge(h, H, [&](std::uint64_t a, std::uint64_t b) {
          if (!in_g.has(a, b)) second.push_back(oriented(h_at[a], h_at[b]));
        });
      }
      if (op == SetOperator::Union) {
        merge_into_plan(g.edge_count(), [&](MergedEdges& m) {
          return each_edge(g, G, [&](std::uint64_t u, std::uint64_t v) { m.first(u, v); });
        });
        break;
      }
      const auto g_in_h = inverted(h_in_g, G, H);
      EdgeTest in_h(h.adj_indices(), g_in_h);
      merge_into_plan(g.edge_count(), [&](MergedEdges& m) {
        return each_edge(g, G, [&](std::uint64_t u, std::uint64_t v) {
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
      const auto g_at = append_missing(plan.names, plan.in_g, H, G, g_in_h, true);
      {
        // An edge h gave already keeps its place.
        EdgeTest in_h(h.adj_indices(), g_in_h);
        agree = each_edge(g, G, [&](std::uint64_t a, std::uint64_t b) {
          if (!in_h.has(a, b)) second.push_back(oriented(g_at[a], g_at[b]));
        });
      }
      merge_into_plan(h.edge_count(), [&](MergedEdges& m) {
        return each_edge(h, H, [&](std::uint64_t u, std::uint64_t v) { m.first(u, v); });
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
      EdgeTest in_h(h.adj_indices(), g_in_h);
      agree = rows_agree(h, H);
      merge_into_plan(keep_shared ? 0 : g.edge_count(), [&](MergedEdges& m) {
        return each_edge(g, G, [&](std::uint64_t u, std::uint64_t v) {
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
