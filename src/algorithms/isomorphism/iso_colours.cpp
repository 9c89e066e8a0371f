// Colour refinement of both graphs at once: classes split by their edge counts into a splitter class
// until every class is stable. A class that splits hands on all its parts but the largest as new
// splitters (counts into the largest follow from the others), so each node is a splitter member
// O(log n) times. A split that leaves a class with more nodes of one graph than of the other ends
// the refinement: no isomorphism exists (with the individualised pair, none maps u onto k).

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"

namespace qvx::algo {

using u64 = std::uint64_t;

IsoRefinement::IsoRefinement(const IsoSide& a, const IsoSide& b, const std::vector<u64>* extra)
    : a_(a), b_(b), extra_(extra), n_(a.n), total_(2 * a.n) {}

bool IsoRefinement::refine() {
  initial_classes();
  members_.reserve(total_);
  const bool balanced = settle();
  stable_classes_ = start_.size();
  std::iota(origin_.begin(), origin_.end(), u64{0});  // a later split descends from a stable class
  stable_start_ = start_;
  stable_end_ = end_;
  return balanced;
}

IsoColours IsoRefinement::colours() const {
  IsoColours out;
  out.of_a.assign(cls_.begin(), cls_.begin() + static_cast<std::ptrdiff_t>(n_));
  out.of_b.assign(cls_.begin() + static_cast<std::ptrdiff_t>(n_), cls_.end());
  out.size.assign(start_.size(), 0);
  std::vector<u64> of_b(start_.size(), 0);
  for (u64 v = 0; v < n_; ++v) {
    ++out.size[out.of_a[v]];
    ++of_b[out.of_b[v]];
  }
  out.agree = !unbalanced_ && out.size == of_b;
  return out;
}

bool IsoRefinement::individualise(u64 u, u64 k) {
  const u64 x = u, y = k + n_;
  const u64 d = cls_[x];
  if (cls_[y] != d) return false;
  if (end_[d] - start_[d] == 2) return true;  // already a class of its own
  // u and k move to the end of their class and split off; the stable rest needs no splitter.
  for (u64 w : {x, y}) {
    const u64 p = pos_[w], q = --end_[d];
    std::swap(elems_[p], elems_[q]);
    pos_[elems_[p]] = p;
    pos_[elems_[q]] = q;
  }
  const u64 id = new_class(end_[d], end_[d] + 2, origin_[d]);
  first_count_[id] = 1;
  --first_count_[d];
  cls_[x] = cls_[y] = id;
  queued_[id] = 1;
  queue_.push_back(id);
  return settle();
}

void IsoRefinement::reset() {
  for (u64 c : queue_) queued_[c] = 0;
  queue_.clear();
  for (u64 c = stable_classes_; c < start_.size(); ++c) {
    const u64 o = origin_[c];
    start_[o] = stable_start_[o];
    end_[o] = stable_end_[o];
    first_count_[o] = (end_[o] - start_[o]) / 2;
    for (u64 i = start_[c]; i < end_[c]; ++i) cls_[elems_[i]] = o;
  }
  start_.resize(stable_classes_);
  end_.resize(stable_classes_);
  queued_.resize(stable_classes_);
  split_at_.resize(stable_classes_);
  seen_.resize(stable_classes_);
  origin_.resize(stable_classes_);
  first_count_.resize(stable_classes_);
  unbalanced_ = false;
}

void IsoRefinement::initial_classes() {
  using Key = std::tuple<u64, u64, u64, u64, u64, u64>;
  std::vector<Key> key(total_);
  for (u64 v = 0; v < total_; ++v) {
    const IsoSide& s = side(v);
    const u64 x = v < n_ ? v : v - n_;
    const u64 in_len = s.directed ? s.in_start[x + 1] - s.in_start[x] : 0;
    key[v] = Key{s.directed ? s.deg_in[x] : 0, s.deg_out[x], s.out_start[x + 1] - s.out_start[x], in_len,
                 s.count(x, x), extra_ != nullptr ? (*extra_)[v] : 0};
  }
  // Number the records in record order, then place the nodes by number (ascending position within
  // a class). Few distinct degree records as a rule: a map; ball colours are mostly distinct: a sort.
  std::vector<u64> id_of(total_);
  u64 next = 0;
  if (extra_ == nullptr) {
    std::map<Key, u64> ids;
    for (const Key& k : key) ids.emplace(k, 0);
    for (auto& [k, id] : ids) id = next++;
    for (u64 v = 0; v < total_; ++v) id_of[v] = ids.find(key[v])->second;
  } else {
    std::vector<u64> by(total_);
    std::iota(by.begin(), by.end(), u64{0});
    std::sort(by.begin(), by.end(), [&](u64 x, u64 y) { return key[x] < key[y]; });
    for (u64 i = 0; i < total_; ++i) {
      if (i > 0 && key[by[i]] != key[by[i - 1]]) ++next;
      id_of[by[i]] = next;
    }
    next += total_ > 0 ? 1 : 0;
  }
  std::vector<u64> fill(next + 1, 0);
  for (u64 v = 0; v < total_; ++v) ++fill[id_of[v] + 1];
  std::partial_sum(fill.begin(), fill.end(), fill.begin());
  elems_.resize(total_);
  cls_.resize(total_);
  pos_.resize(total_);
  cnt_.assign(total_, 0);
  for (u64 c = 0; c < next; ++c) {
    new_class(fill[c], fill[c + 1], c);
    queue_.push_back(c);
    queued_[c] = 1;
  }
  for (u64 v = 0; v < total_; ++v) {
    const u64 i = fill[id_of[v]]++;
    elems_[i] = v;
    pos_[v] = i;
    cls_[v] = id_of[v];
  }
  // A class of one graph's nodes alone is unbalanced from the start.
  for (u64 c = 0; c < start_.size(); ++c) {
    u64 first = 0;
    for (u64 i = start_[c]; i < end_[c]; ++i) first += elems_[i] < n_ ? 1 : 0;
    first_count_[c] = first;
    if (2 * first != end_[c] - start_[c]) unbalanced_ = true;
  }
}

u64 IsoRefinement::new_class(u64 lo, u64 hi, u64 origin) {
  start_.push_back(lo);
  end_.push_back(hi);
  queued_.push_back(0);
  split_at_.push_back(hi);
  seen_.push_back(0);
  origin_.push_back(origin);
  first_count_.push_back(0);
  return start_.size() - 1;
}

bool IsoRefinement::settle() {
  while (!queue_.empty() && !unbalanced_) {
    const u64 c = queue_.back();
    queue_.pop_back();
    queued_[c] = 0;
    members_.assign(elems_.begin() + static_cast<std::ptrdiff_t>(start_[c]),
                    elems_.begin() + static_cast<std::ptrdiff_t>(end_[c]));
    split_by(false);
    if (a_.directed && !unbalanced_) split_by(true);
  }
  return !unbalanced_;
}

// Counts, for every node, its edges from the splitter's members (into them when `reverse`), then
// splits each touched class by those counts.
void IsoRefinement::split_by(bool reverse) {
  ++pass_;
  touched_.clear();
  touched_classes_.clear();
  for (u64 v : members_) {
    const IsoSide& s = side(v);
    const u64 x = v < n_ ? v : v - n_;
    const u64 off = v < n_ ? 0 : n_;
    const auto& start = reverse ? s.in_start : s.out_start;
    const auto& to = reverse ? s.in_to : s.out_to;
    const auto& count = reverse ? s.in_count : s.out_count;
    for (u64 e = start[x]; e < start[x + 1]; ++e) {
      const u64 w = to[e] + off;
      if (cnt_[w] == 0) touched_.push_back(w);
      cnt_[w] += count[e];
    }
  }
  // The touched nodes of each class gather at its end.
  for (u64 w : touched_) {
    const u64 d = cls_[w];
    if (seen_[d] != pass_) {
      seen_[d] = pass_;
      split_at_[d] = end_[d];
      touched_classes_.push_back(d);
    }
    const u64 p = pos_[w], q = --split_at_[d];
    std::swap(elems_[p], elems_[q]);
    pos_[elems_[p]] = p;
    pos_[elems_[q]] = q;
  }
  for (u64 d : touched_classes_) split_class(d);
  for (u64 w : touched_) cnt_[w] = 0;
}

void IsoRefinement::split_class(u64 d) {
  const u64 lo = start_[d], hi = end_[d], mid = split_at_[d];
  const auto first = elems_.begin() + static_cast<std::ptrdiff_t>(mid);
  const auto last = elems_.begin() + static_cast<std::ptrdiff_t>(hi);
  bool one_count = true;  // the usual case on sparse graphs: the touched nodes need no sort
  for (auto it = first; it != last && one_count; ++it) one_count = cnt_[*it] == cnt_[*first];
  if (!one_count)
    std::sort(first, last, [&](u64 x, u64 y) { return cnt_[x] != cnt_[y] ? cnt_[x] < cnt_[y] : x < y; });
  groups_.clear();
  if (mid > lo) groups_.push_back({lo, mid});
  for (u64 i = mid; i < hi;) {
    u64 j = i;
    while (j < hi && cnt_[elems_[j]] == cnt_[elems_[i]]) ++j;
    groups_.push_back({i, j});
    i = j;
  }
  for (u64 i = mid; i < hi; ++i) pos_[elems_[i]] = i;
  if (groups_.size() == 1) return;
  const bool was_queued = queued_[d] != 0;
  u64 largest = 0;
  for (u64 g = 1; g < groups_.size(); ++g)
    if (groups_[g].second - groups_[g].first > groups_[largest].second - groups_[largest].first) largest = g;
  // Balance: the G1 nodes of every part but the largest are counted, the largest's follow.
  u64 rest = first_count_[d];
  first_counts_.assign(groups_.size(), 0);
  for (u64 g = 0; g < groups_.size(); ++g) {
    if (g == largest) continue;
    u64 first_side = 0;
    for (u64 i = groups_[g].first; i < groups_[g].second; ++i) first_side += elems_[i] < n_ ? 1 : 0;
    first_counts_[g] = first_side;
    rest -= first_side;
    if (2 * first_side != groups_[g].second - groups_[g].first) unbalanced_ = true;
  }
  if (2 * rest != groups_[largest].second - groups_[largest].first) unbalanced_ = true;
  first_count_[d] = rest;
  // The largest part keeps the id, so the nodes whose class changes are the fewest.
  start_[d] = groups_[largest].first;
  end_[d] = groups_[largest].second;
  ids_.clear();
  for (u64 g = 0; g < groups_.size(); ++g) {
    if (g == largest) {
      ids_.push_back(d);
      continue;
    }
    const u64 id = new_class(groups_[g].first, groups_[g].second, origin_[d]);
    first_count_[id] = first_counts_[g];
    for (u64 i = groups_[g].first; i < groups_[g].second; ++i) cls_[elems_[i]] = id;
    ids_.push_back(id);
  }
  for (u64 g = 0; g < ids_.size(); ++g) {
    if (queued_[ids_[g]] != 0) continue;
    if (!was_queued && g == largest) continue;
    queued_[ids_[g]] = 1;
    queue_.push_back(ids_[g]);
  }
}

IsoColours iso_colours(const IsoSide& a, const IsoSide& b) {
  if (a.n != b.n || a.directed != b.directed) return IsoColours{};
  IsoRefinement r(a, b);
  r.refine();
  return r.colours();
}

}  // namespace qvx::algo
