// The backtracking search shared by the exact tests and VF2++. One frame per depth holds where its
// candidates come from and how far it has got, so the depth is bounded by memory rather than by the
// thread's stack. A candidate's row is marked once and u's row read against the marks, so each test
// costs the two rows' lengths and no n x n table is needed.

#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace {

using u64 = std::uint64_t;
constexpr u64 kNone = std::numeric_limits<u64>::max();

u64 mix(u64 x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

struct Row {
  const u64* to;
  const u64* count;
  u64 len;
};

Row row(const std::vector<u64>& start, const std::vector<u64>& to, const std::vector<u64>& count, u64 v) {
  return Row{to.data() + start[v], count.data() + start[v], start[v + 1] - start[v]};
}

Row out_row(const IsoSide& s, u64 v) { return row(s.out_start, s.out_to, s.out_count, v); }
Row in_row(const IsoSide& s, u64 v) { return row(s.in_start, s.in_to, s.in_count, v); }

class Search {
 public:
  Search(const IsoSide& a, const IsoSide& b, const IsoColours& colours, const IsoOrder& order,
         IsoRefinement* refinement)
      : a_(a), b_(b), col_(colours), order_(order), n_(a.n), refinement_(refinement), of_a_(colours.of_a),
        of_b_(colours.of_b), image_(n_, kNone), preimage_(n_, kNone), touch_a_(n_, 0), touch_b_(n_, 0),
        mark_(n_, 0), mark_count_(n_, 0), frames_(n_) {
    // G2's nodes by class, ascending within a class: a part's first node draws from its class.
    const u64 classes = colours.size.size();
    class_start_.assign(classes + 1, 0);
    for (u64 k = 0; k < n_; ++k) ++class_start_[col_.of_b[k] + 1];
    std::partial_sum(class_start_.begin(), class_start_.end(), class_start_.begin());
    members_.resize(n_);
    std::vector<u64> fill(class_start_.begin(), class_start_.end() - 1);
    for (u64 k = 0; k < n_; ++k) members_[fill[col_.of_b[k]]++] = k;
    cursor_.assign(class_start_.begin(), class_start_.end() - 1);
  }

  void run(bool commit_parts, const IsoEach& each) {
    commit_parts_ = commit_parts;
    if (n_ == 0) {
      each(image_);
      return;
    }
    u64 depth = 0;
    open(0);
    for (;;) {
      Frame& f = frames_[depth];
      const u64 u = order_.node[depth];
      if (f.taken != kNone) {
        lift(u, f.taken);
        f.taken = kNone;
        undo_to(f.undo);
      }
      while (f.next != f.end && !(consistent(u, *f.next) && individualised(depth, u, *f.next))) ++f.next;
      if (f.next == f.end) {
        if (depth == 0 || (commit_parts && order_.root[depth] != 0)) return;
        --depth;
        continue;
      }
      f.taken = *f.next++;
      place(u, f.taken);
      if (depth + 1 == n_) {
        if (!each(image_)) return;
        continue;
      }
      ++depth;
      open(depth);
    }
  }

 private:
  struct Frame {
    const u64* next = nullptr;  // the candidates still to try, ascending
    const u64* end = nullptr;
    u64 taken = kNone;  // the candidate now assigned, kNone before the first
    u64 undo = 0;       // the class changes made for it start here
  };

  // A part's first node whose class is not a single node: the candidate must keep the partition
  // balanced with the pair individualised, and the part is then searched under the finer classes
  // (the old ones kept for undoing).
  bool individualised(u64 d, u64 u, u64 k) {
    if (refinement_ == nullptr || order_.root[d] == 0 || col_.size[col_.of_a[u]] < 2) return true;
    const bool balanced = refinement_->individualise(u, k);
    if (balanced) {
      refinement_->each_changed([&](u64 v, u64 c) {
        std::vector<u64>& of = v < n_ ? of_a_ : of_b_;
        const u64 x = v < n_ ? v : v - n_;
        undo_.push_back({v, of[x]});
        of[x] = c;
      });
    }
    refinement_->reset();
    return balanced;
  }

  void undo_to(u64 mark) {
    while (undo_.size() > mark) {
      const auto [v, c] = undo_.back();
      undo_.pop_back();
      (v < n_ ? of_a_[v] : of_b_[v - n_]) = c;
    }
  }

  // Every consistent candidate lies in u's class and in the row of each mapped neighbour's image:
  // take the shortest of these lists (each ascending).
  void open(u64 d) {
    const u64 u = order_.node[d];
    const u64 c = col_.of_a[u];
    // Placed parts stay placed when committed, and a part's first node opens when only they are
    // placed: their images are skipped once for all later parts.
    const bool skip = commit_parts_ && order_.root[d] != 0;
    u64& from = cursor_[c];
    if (skip)
      while (from < class_start_[c + 1] && preimage_[members_[from]] != kNone) ++from;
    const u64* best = members_.data() + (skip ? from : class_start_[c]);
    const u64* best_end = members_.data() + class_start_[c + 1];
    auto consider = [&](const Row& ra, bool b_in) {
      for (u64 i = 0; i < ra.len; ++i) {
        const u64 w = ra.to[i];
        if (w == u || image_[w] == kNone) continue;
        const Row rb = b_in ? in_row(b_, image_[w]) : out_row(b_, image_[w]);
        if (rb.len < static_cast<u64>(best_end - best)) {
          best = rb.to;
          best_end = rb.to + rb.len;
        }
      }
    };
    if (a_.directed) {
      consider(out_row(a_, u), true);   // u -> w: k -> image(w)
      consider(in_row(a_, u), false);   // w -> u: image(w) -> k
    } else {
      consider(out_row(a_, u), false);
    }
    frames_[d] = Frame{best, best_end, kNone, undo_.size()};
  }

  // u's row against k's: the edges to mapped nodes meet edges to their images in equal number and k
  // has no other mapped neighbour; the unmapped neighbours, frontier and the rest apart, agree as
  // multisets of (class, edge count), compared by count and a sum of hashes.
  bool rows_agree(const Row& ra, u64 u, const Row& rb, u64 k) {
    const u64 stamp = ++stamp_;
    u64 used = 0, front_b = 0, front_hash_b = 0, rest_hash_b = 0;
    for (u64 i = 0; i < rb.len; ++i) {
      const u64 y = rb.to[i];
      if (y == k) continue;
      if (preimage_[y] != kNone) {
        mark_[y] = stamp;
        mark_count_[y] = rb.count[i];
        ++used;
        continue;
      }
      const u64 h = mix(of_b_[y] ^ mix(rb.count[i]));
      if (touch_b_[y] != 0) {
        ++front_b;
        front_hash_b += h;
      } else {
        rest_hash_b += h;
      }
    }
    u64 mapped = 0, front_a = 0, front_hash_a = 0, rest_hash_a = 0;
    for (u64 i = 0; i < ra.len; ++i) {
      const u64 w = ra.to[i];
      if (w == u) continue;
      const u64 x = image_[w];
      if (x != kNone) {
        if (mark_[x] != stamp || mark_count_[x] != ra.count[i]) return false;
        ++mapped;
        continue;
      }
      const u64 h = mix(of_a_[w] ^ mix(ra.count[i]));
      if (touch_a_[w] != 0) {
        ++front_a;
        front_hash_a += h;
      } else {
        rest_hash_a += h;
      }
    }
    return mapped == used && front_a == front_b && front_hash_a == front_hash_b && rest_hash_a == rest_hash_b;
  }

  bool consistent(u64 u, u64 k) {
    if (preimage_[k] != kNone || of_b_[k] != of_a_[u]) return false;
    if (!rows_agree(out_row(a_, u), u, out_row(b_, k), k)) return false;
    return !a_.directed || rows_agree(in_row(a_, u), u, in_row(b_, k), k);
  }

  static void touch(const Row& r, u64 self, std::vector<u64>& touched, u64 by) {
    for (u64 i = 0; i < r.len; ++i)
      if (r.to[i] != self) touched[r.to[i]] += by;
  }

  void place(u64 u, u64 k) {
    image_[u] = k;
    preimage_[k] = u;
    adjust(u, k, 1);
  }

  void lift(u64 u, u64 k) {
    image_[u] = kNone;
    preimage_[k] = kNone;
    adjust(u, k, ~u64{0});  // wraps: subtracts one
  }

  void adjust(u64 u, u64 k, u64 by) {
    touch(out_row(a_, u), u, touch_a_, by);
    touch(out_row(b_, k), k, touch_b_, by);
    if (a_.directed) {
      touch(in_row(a_, u), u, touch_a_, by);
      touch(in_row(b_, k), k, touch_b_, by);
    }
  }

  const IsoSide& a_;
  const IsoSide& b_;
  const IsoColours& col_;
  const IsoOrder& order_;
  const u64 n_;
  IsoRefinement* refinement_;
  std::vector<u64> of_a_, of_b_;  // the classes now: the stable ones, finer inside individualised parts
  std::vector<std::pair<u64, u64>> undo_;
  std::vector<u64> image_, preimage_, touch_a_, touch_b_, mark_, mark_count_;
  std::vector<u64> class_start_, members_, cursor_;
  bool commit_parts_ = false;
  std::vector<Frame> frames_;
  u64 stamp_ = 0;
};

}  // namespace

void iso_search(const IsoSide& a, const IsoSide& b, const IsoColours& colours, const IsoOrder& order,
                bool commit_parts, const IsoEach& each, IsoRefinement* refinement) {
  if (b.n != a.n || order.node.size() != a.n || colours.of_a.size() != a.n || colours.of_b.size() != b.n)
    qvx::internal_failure("isomorphism search over unequal sides");
  Search(a, b, colours, order, refinement).run(commit_parts, each);
}

}  // namespace qvx::algo
