// The directed set operators' node lists and arc lists, straight from the two operands: the arcs of
// each operand in its source-major walk (sources in node order, each successor row in row order),
// an arc of one counting as the other's when the other has it in the same direction.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "algorithms/operators/set_plan_parts.hpp"
#include "algorithms/operators/set_plans.hpp"

namespace qvx::algo {

using qvx_classes::DiGraph;
using namespace set_plan_parts;

namespace {

// The source-major walk by dense indices; false when the rows list other than the stored arcs.
template <class Emit>
bool each_arc(const DiGraph& s, const Operand& op, Emit&& emit) {
  return each_row_entry<false>(s.succ_rows().rows(), op, s.edge_count(), emit);
}

// Whether the successor rows hold as many entries as the store holds arcs.
bool rows_agree(const DiGraph& s, const Operand& op) {
  const std::vector<qvx_classes::Row>& rows = s.succ_rows().rows();
  std::uint64_t entries = 0;
  for (std::uint64_t slot = 0; slot < rows.size(); ++slot)
    if (op.table.is_live(slot)) entries += rows[slot].size();
  return entries == s.edge_count();
}

}  // namespace

std::optional<DirectedSetPlan> directed_set_plan(SetOperator op, const DiGraph& g, const DiGraph& h) {
  const Operand G(g.node_table()), H(h.node_table());
  const auto& g_rows = g.succ_rows().rows();
  const auto& h_rows = h.succ_rows().rows();
  DirectedSetPlan plan;
  auto& arcs = plan.arcs;
  auto arc = [&arcs](std::uint64_t u, std::uint64_t v) { arcs.emplace_back(u, v); };
  bool agree = true;
  switch (op) {
    case SetOperator::Union:
    case SetOperator::SymmetricDifference: {
      const auto h_in_g = slots_in(H, G);
      plan.names = G.names;
      plan.in_g.assign(G.size(), 1);
      const auto h_at = append_missing(plan.names, plan.in_g, G, H, h_in_g, false);
      arcs.reserve(g.edge_count() + h.edge_count());
      if (op == SetOperator::Union) {
        agree = each_arc(g, G, arc);
      } else {
        const auto g_in_h = inverted(h_in_g, G, H);
        EdgeTest in_h(h_rows, g_in_h);
        agree = each_arc(g, G, [&](std::uint64_t u, std::uint64_t v) {
          if (!in_h.has(u, v)) arc(u, v);
        });
      }
      EdgeTest in_g(g_rows, h_in_g);
      agree = agree && each_arc(h, H, [&](std::uint64_t a, std::uint64_t b) {
        if (!in_g.has(a, b)) arc(h_at[a], h_at[b]);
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
      arcs.reserve(g.edge_count() + h.edge_count());
      agree = each_arc(h, H, arc);
      // An arc h gave keeps its place.
      EdgeTest in_h(h_rows, g_in_h);
      agree = agree && each_arc(g, G, [&](std::uint64_t a, std::uint64_t b) {
        if (!in_h.has(a, b)) arc(g_at[a], g_at[b]);
      });
      break;
    }
    case SetOperator::Difference:
    case SetOperator::Intersection: {
      const bool keep_shared = op == SetOperator::Intersection;
      const auto g_in_h = slots_in(G, H);
      std::vector<std::uint64_t> at(G.size(), kNone);
      for (std::size_t k = 0; k < G.size(); ++k) {
        if (keep_shared && g_in_h[k] == kNone) continue;
        at[k] = plan.names.size();
        plan.names.push_back(G.names[k]);
      }
      plan.in_g.assign(plan.names.size(), 1);
      if (!keep_shared) arcs.reserve(g.edge_count());
      EdgeTest in_h(h_rows, g_in_h);
      agree = rows_agree(h, H) && each_arc(g, G, [&](std::uint64_t u, std::uint64_t v) {
        if (in_h.has(u, v) == keep_shared) arc(at[u], at[v]);
      });
      break;
    }
  }
  if (!agree) return std::nullopt;
  return plan;
}

}  // namespace qvx::algo
