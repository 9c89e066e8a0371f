#pragma once
// The left-right planarity test over flat arrays: the simple adjacency (rows with each entry's
// twin in the other endpoint's row), the per-edge records of the orientation, and the conflict-pair
// stack. Both depth-first searches run on explicit stacks, in the event order of the recursive
// algorithm, so depth never reaches the thread's stack. A state is reusable: loading new
// adjacency keeps every buffer's capacity (the Kuratowski search runs about m tests on one state).

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "classes/dense_edge.hpp"

namespace qvx::algo {

// Node, edge and entry ids of one run: 32 bits halve the memory a large run touches; the store
// sizes that would not fit are refused before anything is built.
using LrId = std::uint32_t;
inline constexpr LrId kLrNone = ~LrId{0};
// The largest node count and the largest number of adjacency entries a run takes.
inline constexpr std::uint64_t kLrMaxEntries = kLrNone - 1;

// One list per node of its distinct neighbours (no self-loops), in CSR form: node v's entries are
// positions start[v] .. start[v + 1] - 1; twin[p] is the entry of the same edge in the other row.
struct LrAdjacency {
  std::uint64_t n = 0;
  std::vector<LrId> start, to, twin;
  std::uint64_t edge_count() const noexcept { return to.size() / 2; }
  std::uint64_t degree(std::uint64_t v) const noexcept { return start[v + 1] - start[v]; }

  // Rebuilds from position pairs taken in order: a self-loop or a pair already taken is skipped,
  // otherwise v goes to the end of u's list, then u to the end of v's. Internal failure for an
  // index not below n; MemoryError for more nodes or entries than ids. Complexity: O(n + pairs).
  void assign(std::uint64_t nodes, std::span<const qvx_classes::DensePair> pairs);

 private:
  std::vector<LrId> fill_, order_, stamp_;
  std::vector<std::uint8_t> kept_;
};

// Four edge ids (none allowed): the left interval (left_low, left_high), then the right one.
struct LrConflictPair {
  LrId left_low = kLrNone, left_high = kLrNone, right_low = kLrNone, right_high = kLrNone;
  bool left_empty() const noexcept { return left_low == kLrNone && left_high == kLrNone; }
  bool right_empty() const noexcept { return right_low == kLrNone && right_high == kLrNone; }
  void swap_sides() noexcept;
  friend bool operator==(const LrConflictPair&, const LrConflictPair&) = default;
};

// An edge as oriented: ids in orientation order.
struct LrEdge {
  LrId source = kLrNone, target = kLrNone;
  LrId position = kLrNone;  // the entry of target in source's adjacency row
  LrId lowpt = 0, lowpt2 = 0;
  LrId ref = kLrNone, lowpt_edge = kLrNone, stack_bottom = kLrNone;
  std::int64_t nesting_depth = 0;
  std::int8_t side = 1;
};

class LrPlanarityState {
 public:
  LrPlanarityState() = default;
  // Takes the adjacency over; every per-node vector gets n entries (heights and parent edges none,
  // cursors 0, out-edge lists empty), the per-edge vectors and the stack start empty.
  explicit LrPlanarityState(LrAdjacency adjacency) : adj_(std::move(adjacency)) { reset(); }
  static LrPlanarityState new_state(LrAdjacency adjacency) { return LrPlanarityState(std::move(adjacency)); }

  // The adjacency to fill in place before reset(); the state's buffers keep their capacity.
  LrAdjacency& adjacency() noexcept { return adj_; }
  const LrAdjacency& adjacency() const noexcept { return adj_; }
  void reset();

  // Orientation, the nesting-depth sort and testing; true when planar. On true the state holds
  // what the embedding needs. Complexity: O(n + m).
  bool orient_and_test();

  // The phases one by one (orient_and_test runs them in this order).
  void orient();
  void sort_out_edges_by_nesting_depth();
  bool test();
  // One step of testing each: false when the constraints cannot be met.
  bool add_constraints(std::uint64_t k, std::uint64_t e);
  void remove_back_edges(std::uint64_t e);

  // ---- read by the embedding and by tests ----
  std::uint64_t node_count() const noexcept { return adj_.n; }
  std::uint64_t height(std::uint64_t v) const { return height_[v]; }
  std::uint64_t parent_edge(std::uint64_t v) const { return parent_edge_[v]; }
  std::span<const LrId> out_edges(std::uint64_t v) const {
    return {out_.data() + adj_.start[v], static_cast<std::size_t>(out_count_[v])};
  }
  std::span<LrId> out_edges_mut(std::uint64_t v) {
    return {out_.data() + adj_.start[v], static_cast<std::size_t>(out_count_[v])};
  }
  const std::vector<LrEdge>& edges() const noexcept { return edges_; }
  std::vector<LrEdge>& edges_mut() noexcept { return edges_; }
  const std::vector<LrId>& roots() const noexcept { return roots_; }
  const std::vector<LrConflictPair>& conflict_stack() const noexcept { return stack_; }
  std::vector<LrConflictPair>& conflict_stack_mut() noexcept { return stack_; }

  // Every node's out-edges reordered stably by key(edge id). Complexity: O(m log m) at worst,
  // O(m) while out-degrees stay small.
  template <class Key>
  void sort_out_edges_by(Key&& key);

 private:
  bool conflicting(std::uint64_t high, std::uint64_t k) const {
    return high != kLrNone && edges_[high].lowpt > edges_[k].lowpt;
  }
  std::uint64_t lowest(const LrConflictPair& p) const;
  // Bounds-checked: an id of none here is a broken invariant.
  LrEdge& at(std::uint64_t k);
  const LrEdge& at(std::uint64_t k) const;

  LrAdjacency adj_;
  std::vector<LrId> height_, parent_edge_, out_count_, cursor_, out_, roots_, dfs_;
  std::vector<std::uint8_t> oriented_, resuming_;
  std::vector<LrEdge> edges_;
  std::vector<LrConflictPair> stack_;
};

template <class Key>
void LrPlanarityState::sort_out_edges_by(Key&& key) {
  // Rows are short in sparse graphs: insertion sort there (stable, no buffer), a merge sort beyond.
  auto before = [&](std::uint64_t a, std::uint64_t b) { return key(a) < key(b); };
  for (std::uint64_t v = 0; v < adj_.n; ++v) {
    const std::span<LrId> row = out_edges_mut(v);
    if (row.size() > 24) {
      std::stable_sort(row.begin(), row.end(), before);
      continue;
    }
    for (std::size_t i = 1; i < row.size(); ++i) {
      const LrId k = row[i];
      std::size_t j = i;
      for (; j > 0 && before(k, row[j - 1]); --j) row[j] = row[j - 1];
      row[j] = k;
    }
  }
}

}  // namespace qvx::algo
