// Rotations at adjacency positions: cw_[p] and ccw_[p] are positions in the same row.

#include "algorithms/planarity/rotation_system.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Keeps, for each node, a circular doubly linked list of the half-edges placed so far, threaded
// through cw_ and ccw_ by adjacency position. The node-keyed calls translate neighbours into
// positions by scanning the row and then go through the position forms, which do the checking and
// linking. first_ marks where a clockwise listing starts, count_ bounds that walk, and present_
// tells placed entries from those still waiting. A node's first half-edge closes a cycle on
// itself, and later ones are spliced in beside a reference already placed.
[[noreturn]] void no_entry() { qvx::internal_failure("no entry found for key"); }

}  // namespace

RotationSystem::RotationSystem(const LrAdjacency& adjacency)
    : adj_(&adjacency),
      cw_(adjacency.to.size(), kLrNone),
      ccw_(adjacency.to.size(), kLrNone),
      first_(adjacency.n, kLrNone),
      count_(adjacency.n, 0),
      present_(adjacency.to.size(), 0) {}

// Finds the entry whether or not its half-edge has been placed, as a new half-edge needs its
// position before it is present.
std::uint64_t RotationSystem::position_of(std::uint64_t v, std::uint64_t w) const {
  if (v >= adj_->n) qvx::internal_failure("index out of bounds");
  for (std::uint64_t p = adj_->start[v]; p < adj_->start[v + 1]; ++p)
    if (adj_->to[p] == w) return p;
  qvx::internal_failure("half-edge target is not a neighbour of node index " + std::to_string(v));
}

std::uint64_t RotationSystem::present_position_of(std::uint64_t v, std::uint64_t w) const {
  if (v >= adj_->n) qvx::internal_failure("index out of bounds");
  for (std::uint64_t p = adj_->start[v]; p < adj_->start[v + 1]; ++p)
    if (adj_->to[p] == w && present_[p]) return p;
  no_entry();
}

// A reference from another row would join the cycles of two nodes, and one not yet placed has no
// links to splice into.
void RotationSystem::check_reference(std::uint64_t v, std::uint64_t ref) const {
  if (ref < adj_->start[v] || ref >= adj_->start[v + 1] || !present_[ref]) no_entry();
}

void RotationSystem::add_first_half_edge(std::uint64_t v, std::uint64_t w) {
  add_first_half_edge_at(v, position_of(v, w));
}

void RotationSystem::add_half_edge(std::uint64_t v, std::uint64_t w, std::optional<std::uint64_t> cw,
                                   std::optional<std::uint64_t> ccw) {
  const std::uint64_t p = position_of(v, w);
  // The refusals come in the order of the position form; a reference is looked up only when used.
  if (count_[v] == 0 || (cw && ccw)) {
    // The zeros only say that a reference was given. They are never read as positions, because the
    // position form refuses a reference at an empty node, and two references at any other, before
    // looking at their values.
    add_half_edge_at(v, p, cw ? 0 : kLrNone, ccw ? 0 : kLrNone);
    return;
  }
  add_half_edge_at(v, p, cw ? present_position_of(v, *cw) : kLrNone, ccw ? present_position_of(v, *ccw) : kLrNone);
}

void RotationSystem::add_first_half_edge_at(std::uint64_t v, std::uint64_t p) {
  if (v >= adj_->n || p < adj_->start[v] || p >= adj_->start[v + 1]) qvx::internal_failure("index out of bounds");
  if (count_[v] != 0) qvx::internal_failure("the first half-edge of a node that has half-edges");
  present_[p] = 1;
  count_[v] = 1;
  first_[v] = p;
  // Linked to itself in both directions, the lone half-edge is already a closed cycle, so later
  // insertions need no special case.
  cw_[p] = p;
  ccw_[p] = p;
}

void RotationSystem::add_half_edge_at(std::uint64_t v, std::uint64_t p, std::uint64_t cw_ref,
                                      std::uint64_t ccw_ref) {
  if (v >= adj_->n || p < adj_->start[v] || p >= adj_->start[v + 1]) qvx::internal_failure("index out of bounds");
  if (count_[v] == 0) {
    if (cw_ref != kLrNone || ccw_ref != kLrNone)
      qvx::internal_failure("reference node given for the first half-edge out of " + std::to_string(v));
    add_first_half_edge_at(v, p);
    return;
  }
  if (cw_ref != kLrNone && ccw_ref != kLrNone) qvx::internal_failure("only one of cw/ccw can be specified");
  if (cw_ref == kLrNone && ccw_ref == kLrNone)
    qvx::internal_failure("internal error: entered unreachable code: node already has half-edges; reference required");
  // The checks all precede the first write, so a refused insertion leaves the rotation as it was.
  if (present_[p]) qvx::internal_failure("half-edge added twice at node index " + std::to_string(v));
  if (cw_ref != kLrNone) {
    check_reference(v, cw_ref);
    // With the clockwise cycle a, b and reference b, prev is a and the result is a, p, b. With b
    // alone, prev is b itself, and the writes give the cycle p, b.
    const std::uint64_t prev = ccw_[cw_ref];
    present_[p] = 1;
    ++count_[v];
    cw_[p] = cw_ref;
    ccw_[p] = prev;
    cw_[prev] = p;
    ccw_[cw_ref] = p;
    // Inserting before the first half-edge makes the new one first. The other branch leaves first_
    // alone, so an insertion after the last one is listed at the end.
    if (first_[v] == cw_ref) first_[v] = p;
  } else {
    check_reference(v, ccw_ref);
    const std::uint64_t next = cw_[ccw_ref];
    present_[p] = 1;
    ++count_[v];
    cw_[p] = next;
    ccw_[p] = ccw_ref;
    cw_[ccw_ref] = p;
    ccw_[next] = p;
  }
}

std::optional<std::uint64_t> RotationSystem::first_neighbor(std::uint64_t v) const {
  if (first_[v] == kLrNone) return std::nullopt;
  return adj_->to[first_[v]];
}

std::uint64_t RotationSystem::cw(std::uint64_t v, std::uint64_t w) const {
  return adj_->to[cw_[present_position_of(v, w)]];
}

std::uint64_t RotationSystem::ccw(std::uint64_t v, std::uint64_t w) const {
  return adj_->to[ccw_[present_position_of(v, w)]];
}

void RotationSystem::append_clockwise(std::uint64_t v, std::vector<std::uint64_t>& out) const {
  const std::uint64_t f = first_[v];
  if (f == kLrNone) return;
  std::uint64_t listed = 1;
  out.push_back(adj_->to[f]);
  for (std::uint64_t x = cw_[f]; x != f; x = cw_[x]) {
    // More steps than v has half-edges means the walk entered a cycle that does not contain f and
    // would not end.
    if (++listed > count_[v])
      qvx::internal_failure("planar embedding rotation at node index " + std::to_string(v) +
                            " is not a single closed cw cycle");
    out.push_back(adj_->to[x]);
  }
}

}  // namespace qvx::algo
