// The blossom operations. Nesting can be as deep as n / 2 blossoms, so the operations that follow
// the nesting (dissolving at the end of a stage, rematching) keep their own stacks instead of
// recursing.

#include "algorithms/matching/blossom_state.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

// Grows alternating trees of vertices over a current matching, contracts odd cycles into blossoms,
// expands them again and flips the matching along augmenting paths. Labelling feeds the scan stack
// and records entry edges; tracing those edges back from both ends of an edge tells a new blossom
// from an augmenting path. Forming, dissolving, rematching and augmenting then rewrite the same
// shared maps: top blossom, label, entry edge, base and mate. Edge weights sit in one flat array
// addressed by slot, so slack and allowed flags share one index. Broken expectations, such as an
// absent key, end in an internal failure.
[[noreturn]] void missing_entry() { qvx::internal_failure("no entry found for key"); }

// Element j of a cyclic list, -length <= j < length.
template <class T>
const T& cyclic(const std::vector<T>& list, std::ptrdiff_t j) {
  const auto len = static_cast<std::ptrdiff_t>(list.size());
  // Negative positions count from the end: with five elements, -1 reads element 4 and -5 reads
  // element 0. The walks around a blossom rely on this to wrap past the base without a modulo.
  if (j < -len || j >= len) qvx::internal_failure("index within the list");
  return list[static_cast<std::size_t>(j < 0 ? j + len : j)];
}

std::ptrdiff_t position_in(const std::vector<std::size_t>& list, std::size_t x, const char* failure) {
  const auto it = std::find(list.begin(), list.end(), x);
  if (it == list.end()) qvx::internal_failure(failure);
  return it - list.begin();
}

}  // namespace

BlossomMatchingState::BlossomMatchingState(const MateRows& rows) : rows_(&rows), n_(rows.size()) {
  const std::size_t ids = 2 * n_;
  pair_begin_.assign(n_ + 1, 0);
  entry_begin_.assign(n_ + 1, 0);
  double most = 0.0;
  std::vector<std::pair<std::size_t, std::size_t>> order;  // (neighbour, entry) of one row
  for (std::size_t v = 0; v < n_; ++v) {
    const auto& row = rows[v];
    entry_begin_[v] = entry_slot_.size();
    order.clear();
    for (std::size_t k = 0; k < row.size(); ++k) {
      order.emplace_back(row[k].first, k);
      if (row[k].first != v && row[k].second > most) most = row[k].second;
    }
    // Stability keeps repeats of a neighbour in listing order. A first row (3, 1.0), (1, 2.0), (3,
    // 5.0) sorts to entries 1, 0, 2, which gives slot 0 for neighbour 1 with 2.0, slot 1 for
    // neighbour 3 with 5.0, and entry slots 1, 0, 1.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    pair_begin_[v] = pair_target_.size();
    entry_slot_.resize(entry_slot_.size() + row.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i == 0 || order[i].first != order[i - 1].first) {
        pair_target_.push_back(order[i].first);
        weight_.push_back(0.0);
      }
      // Entries come in listing order within a neighbour, so the last listing's weight stays.
      weight_.back() = row[order[i].second].second;
      entry_slot_[entry_begin_[v] + order[i].second] = pair_target_.size() - 1;
    }
  }
  pair_begin_[n_] = pair_target_.size();
  entry_begin_[n_] = entry_slot_.size();
  allowed_.assign(pair_target_.size(), 0);

  top_blossom.resize(n_);
  for (std::size_t v = 0; v < n_; ++v) top_blossom[v] = v;
  // Starting at the largest weight makes each slack between distinct vertices 2 * most - 2 *
  // weight, which is not negative. Self-entries are left out of the maximum, and it stays 0 when
  // no weight is positive.
  vertex_dual.assign(n_, most);
  parent_blossom.assign(ids, kNoVertex);
  blossom_z.assign(ids, 0.0);
  blossoms.resize(ids);
  tree_label.assign(ids, 0);
  entry_edge.assign(ids, kNoPair);
  base_vertex.assign(ids, kNoVertex);
  for (std::size_t v = 0; v < n_; ++v) base_vertex[v] = v;
  least_slack_edge.assign(ids, kNoPair);
  least_slack_slot.assign(ids, 0);
  mate_.assign(n_, kNoVertex);
  alive_.assign(ids, 0);
  candidate_pos_.assign(ids, kNoVertex);
  // Pushed from high to low so that the back of the list, which is taken first, is id n.
  for (std::size_t b = ids; b > n_; --b) free_ids_.push_back(b - 1);
}

std::size_t BlossomMatchingState::weight_slot(std::size_t v, std::size_t w) const {
  if (v >= n_) missing_entry();
  const auto first = pair_target_.begin() + static_cast<std::ptrdiff_t>(pair_begin_[v]);
  const auto last = pair_target_.begin() + static_cast<std::ptrdiff_t>(pair_begin_[v + 1]);
  // Works because the constructor stores each row's distinct neighbours in ascending order; the
  // result is an index into the whole weight array, not into the row.
  const auto it = std::lower_bound(first, last, w);
  if (it == last || *it != w) missing_entry();
  return static_cast<std::size_t>(it - pair_target_.begin());
}

double BlossomMatchingState::edge_slack(std::size_t v, std::size_t w) const {
  return slot_slack(v, w, weight_slot(v, w));
}

bool BlossomMatchingState::is_allowed(std::size_t v, std::size_t w) const { return slot_allowed(weight_slot(v, w)); }

void BlossomMatchingState::allow(std::size_t v, std::size_t w) { allow_slots(weight_slot(v, w), weight_slot(w, v)); }

void BlossomMatchingState::allow_slots(std::size_t slot, std::size_t reverse_slot) {
  for (const std::size_t s : {slot, reverse_slot}) {
    // Skipping flags that are already set puts a slot on the touched list once, so clearing costs
    // only as much as was set and not a pass over all slots.
    if (allowed_[s] != 0) continue;
    allowed_[s] = 1;
    allowed_touched_.push_back(s);
  }
}

void BlossomMatchingState::clear_allowed() {
  for (const std::size_t s : allowed_touched_) allowed_[s] = 0;
  allowed_touched_.clear();
}

// The least-slack slots are left as they are: a slot has meaning only while the matching
// least-slack edge is present.
void BlossomMatchingState::clear_stage_maps() {
  std::fill(tree_label.begin(), tree_label.end(), 0);
  std::fill(entry_edge.begin(), entry_edge.end(), kNoPair);
  std::fill(least_slack_edge.begin(), least_slack_edge.end(), kNoPair);
}

void BlossomMatchingState::set_mate(std::size_t v, std::size_t partner) {
  if (mate_[v] == kNoVertex) mate_order_.push_back(v);
  mate_[v] = partner;
}

std::size_t BlossomMatchingState::mate_of(std::size_t v) const {
  if (v >= n_ || mate_[v] == kNoVertex) missing_entry();
  return mate_[v];
}

std::vector<VertexPair> BlossomMatchingState::mate_entries() const {
  std::vector<VertexPair> out;
  out.reserve(mate_order_.size());
  for (const std::size_t v : mate_order_) out.emplace_back(v, mate_[v]);
  return out;
}

std::size_t BlossomMatchingState::new_blossom_id() {
  if (free_ids_.empty()) qvx::internal_failure("blossom ids exhausted");
  const std::size_t b = free_ids_.back();
  free_ids_.pop_back();
  alive_[b] = 1;
  live.push_back(b);
  // Ids are recycled, so the entries are reset here, before the caller fills them in.
  parent_blossom[b] = kNoVertex;
  blossom_z[b] = 0.0;
  blossoms[b] = BlossomRecord{};
  tree_label[b] = 0;
  entry_edge[b] = kNoPair;
  base_vertex[b] = kNoVertex;
  least_slack_edge[b] = kNoPair;
  return b;
}

BlossomRecord& BlossomMatchingState::record(std::size_t b) {
  if (!is_live_blossom(b)) missing_entry();
  return blossoms[b];
}

const BlossomRecord& BlossomMatchingState::record(std::size_t b) const {
  if (!is_live_blossom(b)) missing_entry();
  return blossoms[b];
}

// Expands nested blossoms with a stack, so the last child comes out first. With n = 5, blossom 5 =
// {1, 3, 4} and blossom 6 = {0, 5, 2}, blossom 6 yields 2, 4, 3, 1, 0. A plain vertex has no
// record and fails, so callers test the id against n first.
std::vector<std::size_t> BlossomMatchingState::blossom_vertices(std::size_t b) const {
  std::vector<std::size_t> stack = record(b).child_blossoms;
  std::vector<std::size_t> out;
  while (!stack.empty()) {
    const std::size_t x = stack.back();
    stack.pop_back();
    if (x < n_) {
      out.push_back(x);
    } else {
      const auto& children = record(x).child_blossoms;
      stack.insert(stack.end(), children.begin(), children.end());
    }
  }
  return out;
}

// Labels both the vertex and its top blossom. An S label ends the loop; a T label goes round once
// more to make the partner of the blossom's base S, so a T-blossom must have a matched base.
// Passing kNoVertex as v makes w's blossom the root of a tree.
void BlossomMatchingState::label_top_blossom(std::size_t w, std::uint8_t label, std::size_t v) {
  for (;;) {
    const std::size_t b = top_blossom[w];
    tree_label[w] = label;
    tree_label[b] = label;
    // The pair runs from the labelling vertex to the labelled one. Tracing and augmenting step
    // back through its first element and take kNoPair as the sign of a root.
    const VertexPair entry = v != kNoVertex ? VertexPair{v, w} : kNoPair;
    entry_edge[w] = entry;
    entry_edge[b] = entry;
    least_slack_edge[w] = kNoPair;
    least_slack_edge[b] = kNoPair;
    if (label == kLabelS) {
      if (b < n_) {
        scan_stack.push_back(b);
      } else {
        // The vertices inside an S-blossom become ready for scanning together, since edges may
        // leave it from each of them.
        const std::vector<std::size_t> inside = blossom_vertices(b);
        scan_stack.insert(scan_stack.end(), inside.begin(), inside.end());
      }
      return;
    }
    // The base's partner is reached through the matched edge and becomes S.
    const std::size_t base = base_vertex[b];
    if (base == kNoVertex) missing_entry();
    w = mate_of(base);
    label = kLabelS;
    v = base;
  }
}

// Walks back from v and w in turn, marking the S-blossoms it passes. The first one found already
// marked is where the traces meet, and its base is returned. An empty result means both reached
// different roots, so the edge closes an augmenting path instead of a blossom.
std::optional<std::size_t> BlossomMatchingState::find_blossom_base(std::size_t v, std::size_t w) {
  std::vector<std::size_t> path;
  std::optional<std::size_t> result;
  std::size_t current = v;
  std::size_t other = w;
  while (current != kNoVertex) {
    const std::size_t b = top_blossom[current];
    if ((tree_label[b] & kLabelMark) != 0) {
      result = base_vertex[b];
      break;
    }
    path.push_back(b);
    tree_label[b] = kLabelS | kLabelMark;
    if (entry_edge[b] == kNoPair) {
      current = kNoVertex;
    } else {
      // One step covers two tree edges, from an S-blossom through its T-parent to the next
      // S-blossom, so marks are put on S-blossoms only.
      const std::size_t b2 = top_blossom[entry_edge[b].first];
      if (entry_edge[b2] == kNoPair) missing_entry();
      current = entry_edge[b2].first;
    }
    // The two traces alternate until one ends.
    if (other != kNoVertex) std::swap(current, other);
  }
  // The marks must go before returning, or a later trace would stop at them; the label returns
  // from 5 to 1.
  for (const std::size_t b : path) tree_label[b] = kLabelS;
  return result;
}

// Contracts the cycle closed by edge (v, w), whose traces meet at base. The v side is collected
// backwards and reversed, then the w side is appended with its links turned round, so that link i
// leads from child i to child i + 1. With tree edges (0, 1), (1, 2) and closing edge (2, 0), the
// children are 0, 1, 2 and the links (0, 1), (1, 2), (2, 0).
void BlossomMatchingState::form_blossom(std::size_t base, std::size_t v, std::size_t w) {
  const std::size_t bb = top_blossom[base];
  std::size_t bv = top_blossom[v];
  std::size_t bw = top_blossom[w];
  const std::size_t b = new_blossom_id();
  base_vertex[b] = base;
  parent_blossom[bb] = b;
  std::vector<std::size_t> children;
  std::vector<VertexPair> links{{v, w}};
  while (bv != bb) {
    parent_blossom[bv] = b;
    children.push_back(bv);
    const VertexPair e = entry_edge[bv];
    if (e == kNoPair) qvx::internal_failure("labelled sub-blossom");
    links.push_back(e);
    bv = top_blossom[e.first];
  }
  children.push_back(bb);
  std::reverse(children.begin(), children.end());
  std::reverse(links.begin(), links.end());
  while (bw != bb) {
    parent_blossom[bw] = b;
    children.push_back(bw);
    const VertexPair e = entry_edge[bw];
    if (e == kNoPair) qvx::internal_failure("labelled sub-blossom");
    links.emplace_back(e.second, e.first);
    bw = top_blossom[e.first];
  }
  // Must be stored before blossom_vertices is called on b below. The children are copied, not
  // moved, because the candidate scan still walks them.
  blossoms[b].child_blossoms = children;
  blossoms[b].link_edges = std::move(links);
  tree_label[b] = kLabelS;
  // The new blossom takes the base child's place in the tree, including having no entry edge when
  // that child was the root.
  entry_edge[b] = entry_edge[bb];
  for (const std::size_t x : blossom_vertices(b)) {
    // Former T-vertices now lie in an S-blossom and must be scanned.
    if (tree_label[top_blossom[x]] == kLabelT) scan_stack.push_back(x);
    top_blossom[x] = b;
  }

  // The least-slack edges to other S-blossoms, one per target, targets in first-seen order.
  std::vector<std::pair<std::size_t, VertexPair>> found;
  const auto consider = [&](VertexPair k) {
    // An inherited edge may point either way, so it is turned to leave b before its target is
    // looked up.
    VertexPair oriented = top_blossom[k.second] == b ? VertexPair{k.second, k.first} : k;
    const std::size_t bj = top_blossom[oriented.second];
    if (bj == b || tree_label[bj] != kLabelS) return;
    // The scratch array acts as a map from target blossom to place in the found list. The
    // comparison is strict, so the first of equally slack edges stays.
    std::size_t& pos = candidate_pos_[bj];
    if (pos == kNoVertex) {
      pos = found.size();
      found.emplace_back(bj, k);
    } else if (edge_slack(oriented.first, oriented.second) <
               edge_slack(found[pos].second.first, found[pos].second.second)) {
      found[pos].second = k;
    }
  };
  const auto scan_row = [&](std::size_t x) {
    for (const auto& [y, weight] : (*rows_)[x])
      if (y != x) consider({x, y});
  };
  for (const std::size_t c : children) {
    // A child that already has a candidate list hands it over, which saves rescanning its rows.
    // Children without one, such as plain vertices, are scanned entry by entry.
    if (c >= n_ && record(c).candidate_edges) {
      std::vector<VertexPair> list = std::move(*blossoms[c].candidate_edges);
      blossoms[c].candidate_edges.reset();
      for (const VertexPair& k : list) consider(k);
    } else if (c >= n_) {
      for (const std::size_t x : blossom_vertices(c)) scan_row(x);
    } else {
      scan_row(c);
    }
    least_slack_edge[c] = kNoPair;
  }
  std::vector<VertexPair> candidates;
  candidates.reserve(found.size());
  VertexPair best = kNoPair;
  double best_slack = 0.0;
  for (const auto& [target, k] : found) {
    // Undoing just the touched positions leaves the scratch array all absent for the next
    // formation.
    candidate_pos_[target] = kNoVertex;
    candidates.push_back(k);
    const double slack = edge_slack(k.first, k.second);
    if (best == kNoPair || slack < best_slack) {
      best = k;
      best_slack = slack;
    }
  }
  blossoms[b].candidate_edges = std::move(candidates);
  least_slack_edge[b] = best;
  if (best != kNoPair) least_slack_slot[b] = weight_slot(best.first, best.second);
}

// Wipes the entries of b and frees its id. The links and entry edge are lost here, so whatever
// needs them has to run earlier.
void BlossomMatchingState::remove_blossom(std::size_t b) {
  tree_label[b] = 0;
  entry_edge[b] = kNoPair;
  least_slack_edge[b] = kNoPair;
  parent_blossom[b] = kNoVertex;
  base_vertex[b] = kNoVertex;
  blossom_z[b] = 0.0;
  blossoms[b] = BlossomRecord{};
  alive_[b] = 0;
  // Shifting keeps the order of the rest.
  live.erase(std::find(live.begin(), live.end(), b));
  free_ids_.push_back(b);
}

// Turns the children of b into top blossoms and frees b. At the end of a stage a child blossom
// whose dual is zero is dissolved as well; others stay whole. During a stage an expanded T-blossom
// has its children relabelled so that the tree stays connected.
void BlossomMatchingState::dissolve_blossom(std::size_t b, bool end_of_stage) {
  // Frames of nested end-of-stage dissolutions: the blossom, its children and the next child.
  struct Frame {
    std::size_t b;
    std::vector<std::size_t> children;
    std::size_t next = 0;
  };
  std::vector<Frame> frames;
  frames.push_back({b, record(b).child_blossoms});
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next == f.children.size()) {
      const std::size_t done = f.b;
      // The frame's contents are taken out before the pop destroys them. Relabelling comes after
      // the last child has its new top blossom and before removal, because it reads both.
      std::vector<std::size_t> children = std::move(f.children);
      frames.pop_back();
      if (frames.empty() && !end_of_stage && tree_label[done] == kLabelT) relabel_expanded(done, children);
      remove_blossom(done);
      continue;
    }
    const std::size_t s = f.children[f.next++];
    parent_blossom[s] = kNoVertex;
    if (s < n_) {
      top_blossom[s] = s;
    } else if (end_of_stage && is_live_blossom(s) && blossom_z[s] == 0.0) {
      // The nested dissolution finishes before the next child.
      frames.push_back({s, record(s).child_blossoms});
    } else {
      for (const std::size_t x : blossom_vertices(s)) top_blossom[x] = s;
    }
  }
}

// The expanded blossom sat in an alternating tree as a T-blossom: its children along the even
// path from the entry child to the base become T/S, the rest are relabelled from their own edges.
void BlossomMatchingState::relabel_expanded(std::size_t b, const std::vector<std::size_t>& children) {
  const std::vector<VertexPair>& links = blossoms[b].link_edges;
  auto [v, w] = entry_edge[b];
  if (v == kNoVertex) qvx::internal_failure("T-blossom has a label edge");
  const std::size_t entry = top_blossom[w];
  std::ptrdiff_t j = position_in(children, entry, "entry child");
  const auto len = static_cast<std::ptrdiff_t>(children.size());
  std::ptrdiff_t step;
  // The direction is chosen so that an even number of steps leads to the base. With five children,
  // entry 3 becomes -2 and walks forward over 4 to 0; entry 2 walks back over 1 to 0.
  if (j % 2 != 0) {
    j -= len;
    step = 1;
  } else {
    step = -1;
  }
  while (j != 0) {
    std::size_t p, q;
    if (step == 1) {
      std::tie(p, q) = cyclic(links, j);
    } else {
      std::tie(q, p) = cyclic(links, j - 1);
    }
    tree_label[w] = 0;
    tree_label[q] = 0;
    // Makes the current child T, and through its base's partner the next child on the path S. The
    // loop therefore moves two children at a time.
    label_top_blossom(w, kLabelT, v);
    allow(p, q);
    j += step;
    if (step == 1) {
      std::tie(v, w) = cyclic(links, j);
    } else {
      std::tie(w, v) = cyclic(links, j - 1);
    }
    allow(v, w);
    j += step;
  }
  const std::size_t bw = cyclic(children, j);
  // The base child is labelled by hand: its partner outside the blossom already became S when the
  // whole blossom was labelled T, and label_top_blossom would push that partner for scanning
  // again.
  tree_label[w] = kLabelT;
  tree_label[bw] = kLabelT;
  entry_edge[w] = {v, w};
  entry_edge[bw] = {v, w};
  least_slack_edge[bw] = kNoPair;
  j += step;
  // Goes on round the cycle to the entry child, over the children off the even path. One that
  // holds a labelled vertex rejoins the tree as T through that vertex's saved entry edge; one
  // without stays as it is.
  while (cyclic(children, j) != entry) {
    const std::size_t bv = cyclic(children, j);
    j += step;
    if (tree_label[bv] == kLabelS) continue;
    std::size_t x = kNoVertex;
    if (bv < n_) {
      if (tree_label[bv] != 0) x = bv;
    } else {
      for (const std::size_t y : blossom_vertices(bv))
        if (tree_label[y] != 0) {
          x = y;
          break;
        }
    }
    if (x == kNoVertex) continue;
    const std::size_t base = base_vertex[bv];
    if (base == kNoVertex) missing_entry();
    tree_label[x] = 0;
    tree_label[mate_of(base)] = 0;
    if (entry_edge[x] == kNoPair) qvx::internal_failure("labelled vertex");
    label_top_blossom(x, kLabelT, entry_edge[x].first);
  }
}

// Shifts the matching inside b so that v becomes its base, free to be matched outside. Pairs of
// children between v's child and the old base are rematched along their links, and nested blossoms
// are first rebased at the vertex the link uses.
void BlossomMatchingState::rematch_within_blossom(std::size_t b, std::size_t v) {
  // One frame per blossom being rematched; `phase` says where its loop stands.
  struct Frame {
    std::size_t b, v;
    int phase = 0;
    std::ptrdiff_t i = 0, j = 0, step = 0;
    std::size_t w = 0, x = 0;
  };
  std::vector<Frame> frames;
  frames.push_back({b, v});
  while (!frames.empty()) {
    Frame& f = frames.back();
    switch (f.phase) {
      case 0: {  // climb to the child of b holding v
        std::size_t t = f.v;
        while (parent_blossom[t] != f.b) {
          t = parent_blossom[t];
          if (t == kNoVertex) qvx::internal_failure("t lies inside b");
        }
        const auto& children = record(f.b).child_blossoms;
        f.i = f.j = position_in(children, t, "child of b");
        if (f.i % 2 != 0) {
          // As in relabelling, parity picks the way round with an even number of steps. For child
          // 3 of five, j runs -2, -1, 0: children 4 and 0 are matched through link 4, while the
          // pair 1 and 2 keeps its edge.
          f.j -= static_cast<std::ptrdiff_t>(children.size());
          f.step = 1;
        } else {
          f.step = -1;
        }
        // The phase is saved before the push, since a push may move the frames and the nested one
        // must finish before this one resumes.
        f.phase = 1;
        if (t >= n_) frames.push_back({t, f.v});
        break;
      }
      case 1: {  // the next pair of children, or the rotation
        if (f.j == 0) {
          BlossomRecord& r = blossoms[f.b];
          if (!is_live_blossom(f.b)) qvx::internal_failure("blossom");
          // Both lists turn by the same amount, keeping link i between children i and i + 1 and
          // putting v's child at index 0, where the base belongs.
          std::rotate(r.child_blossoms.begin(), r.child_blossoms.begin() + f.i, r.child_blossoms.end());
          std::rotate(r.link_edges.begin(), r.link_edges.begin() + f.i, r.link_edges.end());
          // The front child's own frame has finished by now, so its base is already v.
          base_vertex[f.b] = base_vertex[r.child_blossoms.front()];
          frames.pop_back();
          break;
        }
        const BlossomRecord& r = record(f.b);
        f.j += f.step;
        const std::size_t t = cyclic(r.child_blossoms, f.j);
        if (f.step == 1) {
          std::tie(f.w, f.x) = cyclic(r.link_edges, f.j);
        } else {
          std::tie(f.x, f.w) = cyclic(r.link_edges, f.j - 1);
        }
        f.phase = 2;
        if (t >= n_) frames.push_back({t, f.w});
        break;
      }
      case 2: {
        f.j += f.step;
        const std::size_t t = cyclic(record(f.b).child_blossoms, f.j);
        f.phase = 3;
        if (t >= n_) frames.push_back({t, f.x});
        break;
      }
      default: {
        set_mate(f.w, f.x);
        set_mate(f.x, f.w);
        f.phase = 1;
        break;
      }
    }
  }
}

// Flips matched and unmatched edges from (v, w) back to the root on each side. If 0 is a root, 1
// its T-child, 2 matched to 1 and 3 another root, edge (2, 3) sets 2 to 3, then 1 to 0 and 0 to 1
// on one side, and 3 to 2 on the other.
void BlossomMatchingState::augment_along_path(std::size_t v, std::size_t w) {
  for (auto [s, j] : {VertexPair{v, w}, VertexPair{w, v}}) {
    for (;;) {
      const std::size_t bs = top_blossom[s];
      if (bs >= n_) rematch_within_blossom(bs, s);
      set_mate(s, j);
      if (entry_edge[bs] == kNoPair) break;  // s was the free root of its tree
      const std::size_t bt = top_blossom[entry_edge[bs].first];
      if (entry_edge[bt] == kNoPair) qvx::internal_failure("T-blossom has a label edge");
      // Now s lies in the next S-blossom and j in the T-blossom. Here j gets its partner; s gets
      // its own at the top of the next round.
      std::tie(s, j) = entry_edge[bt];
      if (bt >= n_) rematch_within_blossom(bt, j);
      set_mate(j, s);
    }
  }
}

}  // namespace qvx::algo
