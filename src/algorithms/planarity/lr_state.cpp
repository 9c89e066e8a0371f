// The orientation and testing phases of the left-right planarity test. Each depth-first search
// keeps a cursor per node and a "resuming" flag per node: a node pushed back under the child whose
// tree edge it just entered finds the flag set when it is popped again, and finishes that edge's
// remaining steps before its cursor moves on, exactly as the recursive search would after return.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

// Decides planarity with two depth-first searches that share the per-node cursors, the resuming
// flags and the explicit stack dfs_. The first directs each edge once and records how far up it
// returns; a sort then puts each node's lowest-returning edges first; the second pushes back edges
// as conflict pairs, merges them sibling by sibling and drops those that end at the parent. The
// adjacency must be filled before reset, which sizes the arrays from it, and each run needs its
// own reset, since orientation skips nodes that already have a height.
void LrPlanarityState::reset() {
  const std::uint64_t n = adj_.n;
  height_.assign(n, kLrNone);
  parent_edge_.assign(n, kLrNone);
  out_count_.assign(n, 0);
  cursor_.assign(n, 0);
  resuming_.assign(n, 0);
  out_.resize(adj_.to.size());
  oriented_.assign(adj_.to.size(), 0);
  roots_.clear();
  dfs_.clear();
  edges_.clear();
  edges_.reserve(adj_.edge_count());
  stack_.clear();
}

bool LrPlanarityState::orient_and_test() {
  orient();
  sort_out_edges_by_nesting_depth();
  return test();
}

void LrPlanarityState::orient() {
  const std::uint64_t n = adj_.n;
  for (std::uint64_t r = 0; r < n; ++r) {
    if (height_[r] != kLrNone) continue;
    height_[r] = 0;
    roots_.push_back(r);
    dfs_.push_back(r);
    while (!dfs_.empty()) {
      const std::uint64_t v = dfs_.back();
      dfs_.pop_back();
      const std::uint64_t e = parent_edge_[v];
      const std::uint64_t row = adj_.start[v], deg = adj_.degree(v);
      while (cursor_[v] < deg) {
        const std::uint64_t p = row + cursor_[v];
        const std::uint64_t w = adj_.to[p];
        std::uint64_t k;
        if (resuming_[v]) {
          resuming_[v] = 0;
          // The cursor has not moved since the descent, so w is the child just finished and its
          // parent edge is the one to complete.
          k = parent_edge_[w];
        } else {
          if (oriented_[p]) {
            ++cursor_[v];
            continue;
          }
          oriented_[p] = 1;
          // Marking the twin too keeps w from orienting the same edge back towards v.
          oriented_[adj_.twin[p]] = 1;
          k = edges_.size();
          LrEdge& ed = edges_.emplace_back();
          ed.source = v;
          ed.target = w;
          ed.position = p;
          ed.lowpt = ed.lowpt2 = height_[v];
          out_[row + out_count_[v]++] = k;
          if (height_[w] == kLrNone) {
            parent_edge_[w] = k;
            height_[w] = height_[v] + 1;
            resuming_[v] = 1;
            dfs_.push_back(v);
            dfs_.push_back(w);
            break;
          }
          ed.lowpt = height_[w];
        }
        LrEdge& ek = edges_[k];
        // Doubling leaves room for a tie-break: at height 3, lowpt 1 with lowpt2 3 gives 2, while
        // lowpt2 2 gives 3, so an edge with a second return height sorts after one without.
        ek.nesting_depth = 2 * static_cast<std::int64_t>(ek.lowpt) + (ek.lowpt2 < height_[v] ? 1 : 0);
        // The parent edge keeps its two smallest distinct return heights: from (2, 2), a child
        // edge (0, 3) makes it (0, 2), and then (1, 3) makes it (0, 1).
        if (e != kLrNone) {
          LrEdge& ee = edges_[e];
          if (ek.lowpt < ee.lowpt) {
            ee.lowpt2 = std::min(ee.lowpt, ek.lowpt2);
            ee.lowpt = ek.lowpt;
          } else if (ek.lowpt > ee.lowpt) {
            ee.lowpt2 = std::min(ee.lowpt2, ek.lowpt);
          } else {
            ee.lowpt2 = std::min(ee.lowpt2, ek.lowpt2);
          }
        }
        ++cursor_[v];
      }
    }
  }
}

// Runs after orient because a tree edge's depth is final only once its subtree is done. Ascending
// order puts a smallest lowpt first, which test relies on at cursor 0.
void LrPlanarityState::sort_out_edges_by_nesting_depth() {
  sort_out_edges_by([&](std::uint64_t k) { return edges_[k].nesting_depth; });
}

bool LrPlanarityState::test() {
  for (std::uint64_t v = 0; v < adj_.n; ++v) cursor_[v] = 0;
  for (const std::uint64_t root : roots_) {
    dfs_.push_back(root);
    while (!dfs_.empty()) {
      const std::uint64_t v = dfs_.back();
      dfs_.pop_back();
      const std::uint64_t e = parent_edge_[v];
      const std::uint64_t row = adj_.start[v];
      bool descended = false;
      while (cursor_[v] < out_count_[v]) {
        const std::uint64_t k = out_[row + cursor_[v]];
        const std::uint64_t w = edges_[k].target;
        if (resuming_[v]) {
          resuming_[v] = 0;
        } else {
          edges_[k].stack_bottom = stack_.size();
          if (k == parent_edge_[w]) {
            resuming_[v] = 1;
            dfs_.push_back(v);
            dfs_.push_back(w);
            descended = true;
            break;
          }
          edges_[k].lowpt_edge = k;
          stack_.push_back(LrConflictPair{kLrNone, kLrNone, static_cast<LrId>(k), static_cast<LrId>(k)});
        }
        if (edges_[k].lowpt < height_[v]) {
          if (cursor_[v] == 0) {
            // The first edge has no earlier sibling to be reconciled with, so it only supplies e's
            // lowpt edge. A root has height 0 and no lowpt is below that, so add_constraints is
            // not reached without a parent edge.
            if (e != kLrNone) edges_[e].lowpt_edge = edges_[k].lowpt_edge;
          } else if (!add_constraints(k, e)) {
            return false;
          }
        }
        ++cursor_[v];
      }
      if (!descended && e != kLrNone) remove_back_edges(e);
    }
  }
  return true;
}

LrEdge& LrPlanarityState::at(std::uint64_t k) {
  if (k >= edges_.size()) qvx::internal_failure("index out of bounds");
  return edges_[k];
}

const LrEdge& LrPlanarityState::at(std::uint64_t k) const {
  if (k >= edges_.size()) qvx::internal_failure("index out of bounds");
  return edges_[k];
}

bool LrPlanarityState::add_constraints(std::uint64_t k, std::uint64_t e) {
  LrConflictPair p;
  // Merge the return edges of k into p's right interval.
  do {
    if (stack_.empty()) qvx::internal_failure("pop from an empty conflict-pair stack");
    LrConflictPair q = stack_.back();
    stack_.pop_back();
    if (!q.left_empty()) q.swap_sides();
    // Both sides are filled, yet all return edges of k must fit on one side.
    if (!q.left_empty()) return false;
    if (at(q.right_low).lowpt > at(e).lowpt) {
      if (p.right_empty()) p.right_high = q.right_high;
      else at(p.right_low).ref = q.right_high;
      p.right_low = q.right_low;
    } else {
      // An interval whose low end returns as low as e is tied to e's lowpt edge and does not go
      // back on the stack.
      at(q.right_low).ref = at(e).lowpt_edge;
    }
  } while (stack_.size() != at(k).stack_bottom);
  // Merge the pairs conflicting with k into p's left interval.
  while (!stack_.empty() && (conflicting(stack_.back().left_high, k) || conflicting(stack_.back().right_high, k))) {
    LrConflictPair q = stack_.back();
    stack_.pop_back();
    // The conflicting side is moved to the left; if the right still conflicts, both did. With k's
    // lowpt at 2, an interval whose high edge has lowpt 3 conflicts, and one with 2 does not.
    if (conflicting(q.right_high, k)) q.swap_sides();
    if (conflicting(q.right_high, k)) return false;
    if (p.right_low != kLrNone) at(p.right_low).ref = q.right_high;
    if (q.right_low != kLrNone) p.right_low = q.right_low;
    if (p.left_empty()) p.left_high = q.left_high;
    else at(p.left_low).ref = q.left_high;
    p.left_low = q.left_low;
  }
  if (!p.left_empty() || !p.right_empty()) stack_.push_back(p);
  return true;
}

// The pair needs a non-empty interval: with both empty, right_low is none and the checked access
// fails.
std::uint64_t LrPlanarityState::lowest(const LrConflictPair& p) const {
  if (p.left_empty()) return at(p.right_low).lowpt;
  if (p.right_empty()) return at(p.left_low).lowpt;
  return std::min(at(p.left_low).lowpt, at(p.right_low).lowpt);
}

void LrPlanarityState::remove_back_edges(std::uint64_t e) {
  const std::uint64_t u = at(e).source;
  // Back edges ending at u leave the stack.
  while (!stack_.empty() && lowest(stack_.back()) == height_[u]) {
    const LrConflictPair p = stack_.back();
    stack_.pop_back();
    // Edges start with side 1, so only the left interval needs a mark, set on its low edge, where
    // the ref chain from the high edge ends.
    if (p.left_low != kLrNone) at(p.left_low).side = -1;
  }
  if (!stack_.empty()) {
    // Trim the top pair's intervals of the edges returning to u.
    LrConflictPair& p = stack_.back();
    while (p.left_high != kLrNone && at(p.left_high).target == u) p.left_high = at(p.left_high).ref;
    if (p.left_high == kLrNone && p.left_low != kLrNone) {
      // The left interval has just run out, so its low edge is tied to the right one, with -1
      // meaning the opposite side. An interval that was already empty has no low edge and is
      // skipped.
      at(p.left_low).ref = p.right_low;
      at(p.left_low).side = -1;
      p.left_low = kLrNone;
    }
    while (p.right_high != kLrNone && at(p.right_high).target == u) p.right_high = at(p.right_high).ref;
    if (p.right_high == kLrNone && p.right_low != kLrNone) {
      at(p.right_low).ref = p.left_low;
      at(p.right_low).side = -1;
      p.right_low = kLrNone;
    }
  }
  // The side of e's own interval follows the highest return edge.
  if (at(e).lowpt < height_[u] && !stack_.empty()) {
    const std::uint64_t hl = stack_.back().left_high, hr = stack_.back().right_high;
    // If the left high edge returns to height 3 and the right one to height 1, e refers to the
    // left; a tie goes to the right.
    at(e).ref = (hl != kLrNone && (hr == kLrNone || at(hl).lowpt > at(hr).lowpt)) ? hl : hr;
  }
}

}  // namespace qvx::algo
