// The MultiDiGraph store's full copy: its predecessor rows in the order the successor walk meets
// their sources (ascending slot), built straight from the source's rows.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "classes/detail/keyed_pred_rows.hpp"
#include "classes/detail/keyed_row_copies.hpp"
#include "classes/multidigraph_store.hpp"

namespace qvx_classes {

namespace detail {

bool keyed_pred_rows_agree(const NodeTable& nodes, const std::vector<KeyedRow>& succ, const std::vector<KeyedRow>& pred) {
  const std::uint64_t slots = nodes.slot_count();
  if (slots > pred.size() || slots > succ.size() || slots >= std::numeric_limits<std::uint32_t>::max()) return false;
  // Per target, the number of sources and their slot sum, from the successor side.
  std::vector<std::uint32_t> in_count(slots, 0);
  std::vector<std::uint64_t> in_sum(slots, 0);
  // Rows sit in blocks of their own: both passes load a few rows ahead.
  constexpr std::uint64_t kAhead = 8;
  const auto load_ahead = [&](const std::vector<KeyedRow>& rows, std::uint64_t i) {
    if (i + kAhead < slots && !rows[i + kAhead].empty()) __builtin_prefetch(&*rows[i + kAhead].begin());
  };
  for (std::uint64_t s = 0; s < slots; ++s) {
    load_ahead(succ, s);
    if (!nodes.is_live(s)) continue;
    for (const auto& [t, keys] : succ[s]) {
      if (t >= slots) return false;
      ++in_count[t];
      in_sum[t] += s;
    }
  }
  for (std::uint64_t t = 0; t < slots; ++t) {
    load_ahead(pred, t);
    if (!nodes.is_live(t)) {
      if (in_count[t] != 0) return false;
      continue;
    }
    std::uint64_t sum = 0;
    for (const auto& [s, keys] : pred[t]) sum += s;
    if (in_count[t] != pred[t].size() || in_sum[t] != sum) return false;
  }
  return true;
}

}  // namespace detail

namespace {

// The positions of `row`'s entries in ascending neighbour slot (each slot listed once), into `order`;
// `by_slot` is scratch.
void ascending_order(const KeyedRow& row, std::vector<std::uint32_t>& order,
                     std::vector<std::pair<std::uint64_t, std::uint32_t>>& by_slot) {
  const std::size_t n = row.size();
  order.resize(n);
  // Short rows are placed by rank, branch-free (the slots are distinct); longer ones sorted.
  constexpr std::size_t kRankLimit = 32;
  if (n <= kRankLimit) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t x = row.at_position(i).first;
      std::size_t rank = 0;
      for (std::size_t k = 0; k < n; ++k) rank += row.at_position(k).first < x;
      order[rank] = static_cast<std::uint32_t>(i);
    }
  } else {
    by_slot.clear();
    for (std::size_t i = 0; i < n; ++i) by_slot.emplace_back(row.at_position(i).first, static_cast<std::uint32_t>(i));
    std::sort(by_slot.begin(), by_slot.end());
    for (std::size_t i = 0; i < n; ++i) order[i] = by_slot[i].second;
  }
}

}  // namespace

// One pass over each side: the successor rows are copied while they are counted by target, and each
// predecessor row is checked against those counts (keyed_pred_rows_agree's test) while it is put in
// order. Rows that disagree take the slow road: the plain clone with its predecessor rows reordered.
MultiDiGraph MultiDiGraph::clone_canonical() const {
  const auto reordered_clone = [this] {
    MultiDiGraph g = clone();
    g.canonicalize_pred_rows();
    return g;
  };
  const std::uint64_t slots = nodes_.slot_count();
  if (slots > pred_.size() || slots > succ_.size() || slots >= std::numeric_limits<std::uint32_t>::max())
    return reordered_clone();
  MultiDiGraph g(mode_);
  g.nodes_ = nodes_;  // built rank tree and decimal flag come along
  g.node_attr_maps_ = node_attr_maps_;
  // Per target, the number of sources and their slot sum, from the successor side.
  std::vector<std::uint32_t> in_count(slots, 0);
  std::vector<std::uint64_t> in_sum(slots, 0);
  bool agree = true;
  g.succ_.resize(succ_.size());
  KeyedRow::ChunkCopier succ_copier(detail::keyed_row_entries(succ_));
  for (std::uint64_t s = 0; s < succ_.size(); ++s) {
    detail::load_keyed_row_ahead(succ_, s);
    const KeyedRow& row = succ_[s];
    succ_copier.copy(row, g.succ_[s]);
    if (s >= slots || !nodes_.is_live(s)) continue;
    for (const auto& [t, keys] : row) {
      if (t >= slots) {
        agree = false;
        break;
      }
      ++in_count[t];
      in_sum[t] += s;
    }
  }
  if (!agree) return reordered_clone();
  g.pred_.resize(pred_.size());
  KeyedRow::ChunkCopier pred_copier(detail::keyed_row_entries(pred_));
  std::vector<std::uint32_t> order;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_slot;
  for (std::uint64_t t = 0; t < pred_.size(); ++t) {
    detail::load_keyed_row_ahead(pred_, t);
    const KeyedRow& row = pred_[t];
    const bool live = t < slots && nodes_.is_live(t);
    if (t < slots && !live && in_count[t] != 0) return reordered_clone();
    if (row.empty()) {
      if (live && in_count[t] != 0) return reordered_clone();
      continue;
    }
    bool sorted = true;
    if (live) {
      std::uint64_t sum = row.at_position(0).first;
      for (std::size_t i = 1; i < row.size(); ++i) {
        sum += row.at_position(i).first;
        sorted &= row.at_position(i - 1).first < row.at_position(i).first;
      }
      if (in_count[t] != row.size() || in_sum[t] != sum) return reordered_clone();
    }
    if (sorted) {
      pred_copier.copy(row, g.pred_[t]);
    } else {
      ascending_order(row, order, by_slot);
      pred_copier.copy_in_order(row, order.data(), g.pred_[t]);
    }
  }
  g.edge_store_ = edge_store_;
  g.edge_count_ = edge_count_;
  g.revision_ = revision_;
  return g;
}

}  // namespace qvx_classes
