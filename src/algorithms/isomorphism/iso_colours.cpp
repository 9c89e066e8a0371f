// Colour refinement of both graphs at once: classes split by their edge counts into a splitter class
// until every class is stable. A class that splits hands on all its parts but the largest as new
// splitters (counts into the largest follow from the others), so each node is a splitter member
// O(log n) times.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <tuple>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"

namespace qvx::algo {

namespace {

using u64 = std::uint64_t;

class Refinement {
 public:
  Refinement(const IsoSide& a, const IsoSide& b) : a_(a), b_(b), n_(a.n), total_(2 * a.n) {}

  IsoColours run() {
    initial_classes();
    members_.reserve(total_);
    while (!queue_.empty()) {
      const u64 c = queue_.back();
      queue_.pop_back();
      queued_[c] = 0;
      members_.assign(elems_.begin() + static_cast<std::ptrdiff_t>(start_[c]),
                      elems_.begin() + static_cast<std::ptrdiff_t>(end_[c]));
      split_by(false);
      if (a_.directed) split_by(true);
    }
    IsoColours out;
    out.of_a.assign(cls_.begin(), cls_.begin() + static_cast<std::ptrdiff_t>(n_));
    out.of_b.assign(cls_.begin() + static_cast<std::ptrdiff_t>(n_), cls_.end());
    out.size.assign(start_.size(), 0);
    std::vector<u64> of_b(start_.size(), 0);
    for (u64 v = 0; v < n_; ++v) {
      ++out.size[out.of_a[v]];
      ++of_b[out.of_b[v]];
    }
    out.agree = out.size == of_b;
    return out;
  }

 private:
  const IsoSide& side(u64 v) const { return v < n_ ? a_ : b_; }

  void initial_classes() {
    using Key = std::tuple<u64, u64, u64, u64, u64>;
    std::vector<Key> key(total_);
    for (u64 v = 0; v < total_; ++v) {
      const IsoSide& s = side(v);
      const u64 x = v < n_ ? v : v - n_;
      const u64 in_len = s.directed ? s.in_start[x + 1] - s.in_start[x] : 0;
      key[v] = Key{s.directed ? s.deg_in[x] : 0, s.deg_out[x], s.out_start[x + 1] - s.out_start[x], in_len,
                   s.count(x, x)};
    }
    elems_.resize(total_);
    std::iota(elems_.begin(), elems_.end(), u64{0});
    std::sort(elems_.begin(), elems_.end(), [&](u64 x, u64 y) { return key[x] != key[y] ? key[x] < key[y] : x < y; });
    cls_.resize(total_);
    pos_.resize(total_);
    cnt_.assign(total_, 0);
    for (u64 i = 0; i < total_; ++i) {
      const u64 v = elems_[i];
      pos_[v] = i;
      if (i == 0 || key[v] != key[elems_[i - 1]]) {
        if (i > 0) end_.back() = i;
        new_class(i, total_);
        queue_.push_back(start_.size() - 1);
        queued_.back() = 1;
      }
      cls_[v] = start_.size() - 1;
    }
  }

  u64 new_class(u64 lo, u64 hi) {
    start_.push_back(lo);
    end_.push_back(hi);
    queued_.push_back(0);
    split_at_.push_back(hi);
    seen_.push_back(0);
    return start_.size() - 1;
  }

  // Counts, for every node, its edges from the splitter's members (into them when `reverse`), then
  // splits each touched class by those counts.
  void split_by(bool reverse) {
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

  void split_class(u64 d) {
    const u64 lo = start_[d], hi = end_[d], mid = split_at_[d];
    const auto first = elems_.begin() + static_cast<std::ptrdiff_t>(mid);
    const auto last = elems_.begin() + static_cast<std::ptrdiff_t>(hi);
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
    end_[d] = groups_[0].second;
    ids_.assign(1, d);
    for (u64 g = 1; g < groups_.size(); ++g) {
      const u64 id = new_class(groups_[g].first, groups_[g].second);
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

  const IsoSide& a_;
  const IsoSide& b_;
  const u64 n_, total_;
  std::vector<u64> elems_, pos_, cls_, cnt_;
  std::vector<u64> start_, end_, split_at_, seen_;
  std::vector<std::uint8_t> queued_;
  std::vector<u64> queue_, members_, touched_, touched_classes_, ids_;
  std::vector<std::pair<u64, u64>> groups_;
  u64 pass_ = 0;
};

}  // namespace

IsoColours iso_colours(const IsoSide& a, const IsoSide& b) {
  if (a.n != b.n || a.directed != b.directed) return IsoColours{};
  return Refinement(a, b).run();
}

}  // namespace qvx::algo
