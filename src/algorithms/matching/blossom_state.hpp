#pragma once
// The working state of the primal-dual blossom method and its eight operations. Vertices are
// 0 .. n-1; non-trivial blossoms take ids from n up. A blossom's id is a slot in [n, 2n) taken from a
// free list (at most (n - 1) / 2 blossoms live at once); where the order of blossoms matters it is
// `live` (order of formation), so recycling a slot never shows. `mate`, the parent entries and the
// blossom duals keep insertion order; a dissolved blossom leaves `live` by shifting, never by
// swap-with-last, since that order drives the choice of adjustments.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace qvx::algo {

// Row v: (neighbour, weight) in the order given; repeats and self-entries allowed.
using MateRows = std::vector<std::vector<std::pair<std::size_t, double>>>;
using VertexPair = std::pair<std::size_t, std::size_t>;

inline constexpr std::size_t kNoVertex = std::numeric_limits<std::size_t>::max();
inline constexpr VertexPair kNoPair{kNoVertex, kNoVertex};
inline constexpr std::uint8_t kLabelS = 1;
inline constexpr std::uint8_t kLabelT = 2;
inline constexpr std::uint8_t kLabelMark = 4;

struct BlossomRecord {
  std::vector<std::size_t> child_blossoms;  // cyclic; index 0 holds the base
  std::vector<VertexPair> link_edges;       // entry i joins child i to child i + 1
  std::optional<std::vector<VertexPair>> candidate_edges;
};

class BlossomMatchingState {
 public:
  // The rows must outlive the state and be validated: every neighbour below rows.size() and every
  // listed pair listed in reverse too.
  explicit BlossomMatchingState(const MateRows& rows);

  std::size_t n() const noexcept { return n_; }
  const MateRows& rows() const noexcept { return *rows_; }

  // ---- the operations ----
  double edge_slack(std::size_t v, std::size_t w) const;
  std::vector<std::size_t> blossom_vertices(std::size_t b) const;
  void label_top_blossom(std::size_t w, std::uint8_t label, std::size_t v);
  std::optional<std::size_t> find_blossom_base(std::size_t v, std::size_t w);
  void form_blossom(std::size_t base, std::size_t v, std::size_t w);
  void dissolve_blossom(std::size_t b, bool end_of_stage);
  void rematch_within_blossom(std::size_t b, std::size_t v);
  void augment_along_path(std::size_t v, std::size_t w);

  // ---- mate: insertion-ordered, overwrites keep their place ----
  void set_mate(std::size_t v, std::size_t partner);
  std::size_t mate_of(std::size_t v) const;  // "no entry found for key" when v has none
  bool has_mate(std::size_t v) const noexcept { return mate_[v] != kNoVertex; }
  std::vector<VertexPair> mate_entries() const;

  // ---- allowed edges (both orientations at once) ----
  bool is_allowed(std::size_t v, std::size_t w) const;
  void allow(std::size_t v, std::size_t w);

  // A new blossom id with every per-id entry absent (used by formation and by tests).
  std::size_t new_blossom_id();
  bool is_live_blossom(std::size_t b) const noexcept { return b >= n_ && b < alive_.size() && alive_[b] != 0; }

  // Position of (v, w) among the stored weights; "no entry found for key" when not listed.
  std::size_t weight_slot(std::size_t v, std::size_t w) const;
  // The slots of row v's entries, entry by entry.
  std::size_t entry_slot(std::size_t v, std::size_t k) const noexcept { return entry_slot_[entry_begin_[v] + k]; }
  double slot_slack(std::size_t v, std::size_t w, std::size_t slot) const noexcept {
    return (vertex_dual[v] + vertex_dual[w]) - (weight_[slot] + weight_[slot]);
  }
  bool slot_allowed(std::size_t slot) const noexcept { return allowed_[slot] != 0; }
  void allow_slots(std::size_t slot, std::size_t reverse_slot);
  void clear_allowed();

  // Clears the per-stage maps: labels, entry edges, least-slack edges.
  void clear_stage_maps();

  // Per-id state, indexed by vertex or blossom id; absent entries hold kNoVertex / kNoPair / 0.
  std::vector<std::size_t> top_blossom;     // by vertex
  std::vector<double> vertex_dual;          // by vertex, twice the dual
  std::vector<std::size_t> parent_blossom;  // by id
  std::vector<double> blossom_z;            // by blossom id
  std::vector<std::size_t> live;            // live blossoms in order of formation
  std::vector<std::size_t> scan_stack;
  std::vector<BlossomRecord> blossoms;  // by blossom id (slots below n unused)
  std::vector<std::uint8_t> tree_label;
  std::vector<VertexPair> entry_edge;
  std::vector<std::size_t> base_vertex;
  std::vector<VertexPair> least_slack_edge;
  // The weight slot of each present least-slack edge, so that its slack needs no lookup.
  std::vector<std::size_t> least_slack_slot;

 private:
  BlossomRecord& record(std::size_t b);
  const BlossomRecord& record(std::size_t b) const;
  void remove_blossom(std::size_t b);
  void relabel_expanded(std::size_t b, const std::vector<std::size_t>& children);

  const MateRows* rows_;
  std::size_t n_;
  // The weights by ordered pair: per vertex its distinct neighbours ascending (the last listing's
  // weight), looked up by binary search; entry_slot_ maps each row entry to its pair's slot.
  std::vector<std::size_t> pair_begin_;
  std::vector<std::size_t> pair_target_;
  std::vector<double> weight_;
  std::vector<std::size_t> entry_begin_;
  std::vector<std::size_t> entry_slot_;
  std::vector<std::uint8_t> allowed_;
  std::vector<std::size_t> allowed_touched_;
  std::vector<std::size_t> mate_;
  std::vector<std::size_t> mate_order_;
  std::vector<std::uint8_t> alive_;
  std::vector<std::size_t> free_ids_;
  // Scratch of form_blossom's candidate map: target id -> position, kNoVertex when absent.
  std::vector<std::size_t> candidate_pos_;
};

// The stage driver: a maximum-weight matching (maximum cardinality first when asked) of validated
// rows, as the entries of `mate` in the order vertices first got a partner.
// Complexity: O(n^3) substages' work in the worst case, O(n · m log deg) typical.
std::vector<VertexPair> rodozezu_max_weight_matching_mate_kernel(const MateRows& rows, bool maxcardinality);

}  // namespace qvx::algo
