// The stage driver of the blossom method: label the free vertices, grow the alternating trees by
// scanning rows, and when nothing is left to scan adjust the duals by the least amount on offer
// (kinds 1 to 4). A stage ends with an augmentation; a kind-1 adjustment ends the computation.

#include <limits>

#include "algorithms/matching/blossom_state.hpp"

namespace qvx::algo {

namespace {

enum class Adjustment { None, VertexDual, FreeEdge, SEdge, TBlossom };

double least_slack(const BlossomMatchingState& st, std::size_t b) {
  const VertexPair e = st.least_slack_edge[b];
  return st.slot_slack(e.first, e.second, st.least_slack_slot[b]);
}

void keep_least(BlossomMatchingState& st, std::size_t b, std::size_t v, std::size_t w, std::size_t slot, double slack) {
  if (st.least_slack_edge[b] != kNoPair && !(least_slack(st, b) > slack)) return;
  st.least_slack_edge[b] = {v, w};
  st.least_slack_slot[b] = slot;
}

// Scans the stack until it is empty (false) or an augmentation ends the stage (true).
bool scan_until_stuck(BlossomMatchingState& st) {
  const MateRows& rows = st.rows();
  while (!st.scan_stack.empty()) {
    const std::size_t v = st.scan_stack.back();
    st.scan_stack.pop_back();
    const auto& row = rows[v];
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::size_t w = row[k].first;
      if (w == v) continue;
      const std::size_t bv = st.top_blossom[v];
      const std::size_t bw = st.top_blossom[w];
      if (bv == bw) continue;
      const std::size_t slot = st.entry_slot(v, k);
      double slack = 0.0;
      if (!st.slot_allowed(slot)) {
        slack = st.slot_slack(v, w, slot);
        if (slack <= 0.0) st.allow_slots(slot, st.weight_slot(w, v));
      }
      if (st.slot_allowed(slot)) {
        const std::uint8_t label = st.tree_label[bw];
        if (label == 0) {
          st.label_top_blossom(w, kLabelT, v);
        } else if (label == kLabelS) {
          if (const std::optional<std::size_t> base = st.find_blossom_base(v, w)) {
            st.form_blossom(*base, v, w);
            continue;
          }
          st.augment_along_path(v, w);
          return true;
        } else if (st.tree_label[w] == 0) {
          // w is reached inside a T-blossom; needed when that blossom is dissolved.
          st.tree_label[w] = kLabelT;
          st.entry_edge[w] = {v, w};
        }
      } else if (st.tree_label[bw] == kLabelS) {
        keep_least(st, bv, v, w, slot, slack);
      } else if (st.tree_label[w] == 0) {
        keep_least(st, w, v, w, slot, slack);
      }
    }
  }
  return false;
}

}  // namespace

std::vector<VertexPair> rodozezu_max_weight_matching_mate_kernel(const MateRows& rows, bool maxcardinality) {
  const std::size_t n = rows.size();
  if (n == 0) return {};
  BlossomMatchingState st(rows);
  for (;;) {
    st.clear_stage_maps();
    for (const std::size_t b : st.live) st.blossoms[b].candidate_edges.reset();
    st.clear_allowed();
    st.scan_stack.clear();
    for (std::size_t v = 0; v < n; ++v)
      if (!st.has_mate(v) && st.tree_label[st.top_blossom[v]] == 0) st.label_top_blossom(v, kLabelS, kNoVertex);

    bool augmented = false;
    while (!augmented) {
      if (scan_until_stuck(st)) {
        augmented = true;
        break;
      }
      Adjustment kind = Adjustment::None;
      double delta = 0.0;
      VertexPair edge = kNoPair;
      std::size_t blossom = kNoVertex;
      // Equal amounts keep the earlier kind, and within a kind the first found.
      const auto offer = [&](Adjustment k, double amount) {
        if (kind != Adjustment::None && !(amount < delta)) return false;
        kind = k;
        delta = amount;
        return true;
      };
      // One pass over the vertices finds the least dual and the first least kind-2 and kind-3
      // offers; they are then taken in kind order, so ties resolve as kind by kind would.
      double least_dual = std::numeric_limits<double>::infinity();
      bool has2 = false, has3 = false;
      double amount2 = 0.0, amount3 = 0.0;
      VertexPair edge2 = kNoPair, edge3 = kNoPair;
      for (std::size_t v = 0; v < n; ++v) {
        const double d = st.vertex_dual[v];
        if (d < least_dual) least_dual = d;
        if (st.least_slack_edge[v] == kNoPair) continue;
        const std::uint8_t top_label = st.tree_label[st.top_blossom[v]];
        if (top_label == 0) {
          const double a = least_slack(st, v);
          if (!has2 || a < amount2) has2 = true, amount2 = a, edge2 = st.least_slack_edge[v];
        } else if (top_label == kLabelS && st.parent_blossom[v] == kNoVertex && st.tree_label[v] == kLabelS) {
          const double a = least_slack(st, v) * 0.5;
          if (!has3 || a < amount3) has3 = true, amount3 = a, edge3 = st.least_slack_edge[v];
        }
      }
      if (!maxcardinality) offer(Adjustment::VertexDual, least_dual);
      if (has2 && offer(Adjustment::FreeEdge, amount2)) edge = edge2;
      if (has3 && offer(Adjustment::SEdge, amount3)) edge = edge3;
      const auto offer_s_edge = [&](std::size_t b) {
        const VertexPair e = st.least_slack_edge[b];
        if (st.parent_blossom[b] == kNoVertex && st.tree_label[b] == kLabelS && e != kNoPair)
          if (offer(Adjustment::SEdge, least_slack(st, b) * 0.5)) edge = e;
      };
      for (const std::size_t b : st.live) offer_s_edge(b);
      for (const std::size_t b : st.live)
        if (st.parent_blossom[b] == kNoVertex && st.tree_label[b] == kLabelT)
          if (offer(Adjustment::TBlossom, st.blossom_z[b])) blossom = b;
      if (kind == Adjustment::None) {
        kind = Adjustment::VertexDual;
        delta = least_dual > 0.0 ? least_dual : 0.0;
      }

      for (std::size_t v = 0; v < n; ++v) {
        const std::uint8_t label = st.tree_label[st.top_blossom[v]];
        if (label == kLabelS) st.vertex_dual[v] -= delta;
        if (label == kLabelT) st.vertex_dual[v] += delta;
      }
      for (const std::size_t b : st.live) {
        if (st.parent_blossom[b] != kNoVertex) continue;
        if (st.tree_label[b] == kLabelS) st.blossom_z[b] += delta;
        if (st.tree_label[b] == kLabelT) st.blossom_z[b] -= delta;
      }

      switch (kind) {
        case Adjustment::VertexDual:
          return st.mate_entries();
        case Adjustment::FreeEdge:
        case Adjustment::SEdge:
          st.allow(edge.first, edge.second);
          st.scan_stack.push_back(edge.first);
          break;
        case Adjustment::TBlossom:
          st.dissolve_blossom(blossom, false);
          break;
        case Adjustment::None:
          break;
      }
    }

    // S-blossoms whose dual fell to zero are dissolved before the next stage.
    const std::vector<std::size_t> snapshot = st.live;
    for (const std::size_t b : snapshot)
      if (st.is_live_blossom(b) && st.parent_blossom[b] == kNoVertex && st.tree_label[b] == kLabelS &&
          st.blossom_z[b] == 0.0)
        st.dissolve_blossom(b, true);
  }
}

}  // namespace qvx::algo
