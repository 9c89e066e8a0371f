// Greedy modularity merges (Clauset-Newman-Moore): a gain table of adjacent communities, one indexed
// heap per row and a head heap of the rows' tops. The candidate order is total (gain, then row id,
// then column id) and NaN gains are refused, so the merge sequence depends on the inputs alone.

#include <cmath>
#include <cstdint>
#include <vector>

#include "algorithms/community/community.hpp"
#include "runtime/error.hpp"

namespace qvx::algo::community {

namespace {

bool less(const MergeCandidate& x, const MergeCandidate& y) noexcept {
  if (x.priority < y.priority) return true;
  if (x.priority == y.priority) return x.row < y.row || (x.row == y.row && x.col < y.col);
  return false;
}

bool same(const MergeCandidate& x, const MergeCandidate& y) noexcept {
  return x.row == y.row && x.col == y.col && x.priority == y.priority;
}

}  // namespace

// ---- the indexed heap ----

void IndexedGainHeap::set_at(std::size_t pos, const MergeCandidate& c) {
  items_[pos] = c;
  positions_[key(c.row, c.col)] = pos;
}

// Fills the hole at `pos` and restores the order in both directions. A `lower` equal to `pos`
// keeps the item inside its own subtree, as heapify needs while the parents are still unordered; 0
// lets it climb to the root.
void IndexedGainHeap::sift(std::size_t pos, std::size_t lower) {
  const std::size_t end = items_.size();
  const MergeCandidate item = items_[pos];
  // The smaller child moves up until pos is a leaf, then the item bubbles up above `lower`.
  std::size_t child = 2 * pos + 1;
  while (child < end) {
    const std::size_t right = child + 1;
    if (right < end && !less(items_[child], items_[right])) child = right;
    set_at(pos, items_[child]);
    pos = child;
    child = 2 * pos + 1;
  }
  while (pos > lower) {
    const std::size_t parent = (pos - 1) / 2;
    if (!less(item, items_[parent])) break;
    set_at(pos, items_[parent]);
    pos = parent;
  }
  // Until this write the item's recorded position is stale, since only the displaced entries were
  // recorded on the way.
  set_at(pos, item);
}

void IndexedGainHeap::heapify(std::vector<MergeCandidate> items) {
  items_ = std::move(items);
  positions_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) positions_[key(items_[i].row, items_[i].col)] = i;
  // Starts at the last entry with a child and works back to the root, so both subtrees are heaps
  // before their parent is sifted. With 5 items it visits 1, then 0.
  for (std::size_t i = items_.size() / 2; i-- > 0;) sift(i, i);
}

void IndexedGainHeap::push(const MergeCandidate& c) {
  // A key already present keeps its old priority; changing one goes through `update`.
  if (positions_.contains(key(c.row, c.col))) return;
  std::size_t pos = items_.size();
  items_.push_back(c);
  positions_[key(c.row, c.col)] = pos;
  while (pos > 0) {
    const std::size_t parent = (pos - 1) / 2;
    if (!less(c, items_[parent])) break;
    set_at(pos, items_[parent]);
    pos = parent;
  }
  set_at(pos, c);
}

std::optional<MergeCandidate> IndexedGainHeap::top() const {
  if (items_.empty()) return std::nullopt;
  return items_.front();
}

std::optional<MergeCandidate> IndexedGainHeap::pop() {
  if (items_.empty()) return std::nullopt;
  const MergeCandidate out = items_.front();
  positions_.erase(key(out.row, out.col));
  const MergeCandidate last = items_.back();
  items_.pop_back();
  if (!items_.empty()) {
    // With one entry left, `last` is `out` itself, so this is skipped and its key stays erased.
    set_at(0, last);
    sift(0, 0);
  }
  return out;
}

bool IndexedGainHeap::remove(std::uint64_t row, std::uint64_t col) {
  const std::size_t* at = positions_.find(key(row, col));
  if (at == nullptr) return false;
  // Copied out because `at` points into the position table, which the erase below may shift.
  const std::size_t pos = *at;
  positions_.erase(key(row, col));
  const MergeCandidate last = items_.back();
  items_.pop_back();
  if (pos < items_.size()) {
    set_at(pos, last);
    // The filler comes from the end of the heap, perhaps from another subtree, and can be smaller
    // than the parent of `pos`, so it may have to rise as well as sink.
    sift(pos, 0);
  }
  return true;
}

bool IndexedGainHeap::update(std::uint64_t row, std::uint64_t col, const MergeCandidate& c) {
  const std::size_t* at = positions_.find(key(row, col));
  if (at == nullptr) return false;
  const std::size_t pos = *at;
  // The old key goes first because `c` may carry a different one: `set_gain` replaces a row's
  // former top in the head heap with a top of another column.
  positions_.erase(key(row, col));
  set_at(pos, c);
  sift(pos, 0);
  return true;
}

bool IndexedGainHeap::contains(std::uint64_t row, std::uint64_t col) const { return positions_.contains(key(row, col)); }

void IndexedGainHeap::clear() noexcept {
  items_.clear();
  positions_.clear();
}

// ---- the merge sequence ----

namespace {

// Thrown from inside the merge steps and turned into the result's `error` by the kernel function.
struct Failure {
  GreedyMergeError error;
};

// Keeps three views of the gains in step: `rows_[c]` maps each neighbour community to its gain,
// `heaps_[c]` holds the same pairs with negated gains, and `head_` holds the top of each non-empty
// heap. Between merges every pair stands in both communities' rows. A run consumes this state and
// the copied totals, so an instance serves one run.
class Merger {
 public:
  Merger(const std::vector<double>& a, const std::vector<double>* b, double resolution)
      : a_(a),
        b_(b ? *b : std::vector<double>{}),
        has_b_(b != nullptr),
        resolution_(resolution),
        rows_(a.size()),
        heaps_(a.size()) {}

  GreedyMergeResult run(const std::vector<GreedyEdge>& edges, double q0, double cutoff, double best_n) {
    const std::uint64_t n = a_.size();
    // Parallel edges add up, in both rows: weights 1 and 2 between 0 and 1 give 3 in each.
    for (const GreedyEdge& e : edges) {
      if (e.source == e.target) continue;
      *rows_[e.source].try_emplace(e.target, 0.0).first += e.weight;
      *rows_[e.target].try_emplace(e.source, 0.0).first += e.weight;
    }
    for (std::uint64_t c = 0; c < n; ++c) {
      rows_[c].for_each_mut([&](std::uint64_t d, double& g) {
        // Turns the summed weight into a gain. With weight 1, q0 0.5, both totals 0.25, no `b` and
        // resolution 1: 0.5 - (0.0625 + 0.0625) = 0.375, queued as priority -0.375.
        g = g * q0 - (a_[d] * bv(c) + bv(d) * a_[c]) * resolution_;
        if (std::isnan(g)) throw Failure{GreedyMergeError::NanGain};
      });
    }
    std::vector<MergeCandidate> tops;
    tops.reserve(n);
    for (std::uint64_t c = 0; c < n; ++c) {
      std::vector<MergeCandidate> items;
      items.reserve(rows_[c].size());
      rows_[c].for_each([&](std::uint64_t d, double g) { items.push_back(MergeCandidate{-g, c, d}); });
      heaps_[c].heapify(std::move(items));
      if (auto t = heaps_[c].top()) tops.push_back(*t);
    }
    head_.heapify(std::move(tops));

    GreedyMergeResult out;
    double k = static_cast<double>(n);
    if (!(cutoff < k)) return out;
    for (;;) {
      // An adjacent pair puts a top in the head heap for both of its rows, so fewer than two tops
      // means no pair is left to merge.
      if (head_.size() < 2) {
        out.exhausted = true;
        return out;
      }
      const MergeCandidate best = *head_.pop();
      const std::uint64_t u = best.row, v = best.col;
      // A positive priority is a loss. Losing merges go on while more than `best_n` communities
      // remain: with `best_n` 3 one is still made at 4 communities, but not at 3.
      if (best_n >= k && best.priority > 0) return out;
      if (!heaps_[u].pop()) throw Failure{GreedyMergeError::Inconsistent};
      if (auto t = heaps_[u].top()) head_.push(*t);
      // Read before the removal, because the head heap needs a new entry for v only if (v, u) was
      // v's top.
      const std::optional<MergeCandidate> v_top = heaps_[v].top();
      if (!v_top) throw Failure{GreedyMergeError::Inconsistent};
      if (!heaps_[v].remove(v, u)) throw Failure{GreedyMergeError::Inconsistent};
      if (v_top->row == v && v_top->col == u) {
        if (!head_.remove(v, u)) throw Failure{GreedyMergeError::Inconsistent};
        if (auto t = heaps_[v].top()) head_.push(*t);
      }
      out.merges.emplace_back(u, v);
      // u is absorbed and v's id survives. This must run before the totals are added below, since
      // the gain formulas read the separate totals of u and v.
      merge_rows(u, v);
      // Removes u from its neighbours' rows and heaps. Row u itself is not changed during the
      // walk; for v the heap entries are already gone, so only the row entry is erased.
      rows_[u].for_each([&](std::uint64_t w, double) {
        if (!rows_[w].erase(u)) throw Failure{GreedyMergeError::Inconsistent};
        if (w == v) return;
        drop(w, u);
        drop(u, w);
      });
      rows_[u].clear();
      heaps_[u].clear();
      a_[v] = a_[u] + a_[v];
      a_[u] = 0.0;
      if (has_b_) {
        b_[v] = b_[u] + b_[v];
        b_[u] = 0.0;
      }
      k = k - 1.0;
      if (k <= cutoff) return out;
    }
  }

 private:
  // b[x] is a[x] when b is absent, the merged totals included.
  double bv(std::uint64_t x) const { return has_b_ ? b_[x] : a_[x]; }

  void merge_rows(std::uint64_t u, std::uint64_t v) {
    auto& row_u = rows_[u];
    auto& row_v = rows_[v];
    struct Update {
      std::uint64_t w;
      double gain;
      bool in_v;
    };
    // Collected first and applied afterwards, because `set_gain` may insert into row v and grow
    // the table being walked.
    std::vector<Update> updates;
    updates.reserve(row_u.size() + row_v.size());
    row_v.for_each([&](std::uint64_t w, double g) {
      if (w == u) return;
      const double* in_u = row_u.find(w);
      // A neighbour of both gets the sum of the two gains. A neighbour of v alone has no weight to
      // u, so only the total term is subtracted: gain 0.3, totals 0.2 for u and 0.25 for w, no
      // `b`, resolution 1 give 0.3 - 0.1 = 0.2.
      const double fresh = in_u != nullptr ? *in_u + g : g - (bv(u) * a_[w] + bv(w) * a_[u]) * resolution_;
      updates.push_back(Update{w, fresh, true});
    });
    row_u.for_each([&](std::uint64_t w, double g) {
      if (w == v || row_v.contains(w)) return;
      updates.push_back(Update{w, g - (bv(v) * a_[w] + bv(w) * a_[v]) * resolution_, false});
    });
    for (const Update& up : updates) {
      if (std::isnan(up.gain)) throw Failure{GreedyMergeError::NanGain};
      set_gain(v, up.w, up.gain, up.in_v);
      set_gain(up.w, v, up.gain, up.in_v);
    }
  }

  // Writes one direction of a gain and repairs the head heap; `merge_rows` calls it twice to keep
  // the pair symmetric. `existed` must be right, as `push` ignores a known key and `update` fails
  // on an unknown one.
  void set_gain(std::uint64_t row, std::uint64_t col, double gain, bool existed) {
    rows_[row][col] = gain;
    IndexedGainHeap& h = heaps_[row];
    const std::optional<MergeCandidate> noted = h.top();
    const MergeCandidate c{-gain, row, col};
    if (existed) {
      if (!h.update(row, col, c)) throw Failure{GreedyMergeError::Inconsistent};
    } else {
      h.push(c);
    }
    // An empty heap had no entry in the head heap, so the new candidate is added there instead of
    // replacing one.
    if (!noted) {
      head_.push(c);
    } else if (!same(*h.top(), *noted)) {
      if (!head_.update(noted->row, noted->col, *h.top())) throw Failure{GreedyMergeError::Inconsistent};
    }
  }

  // Removes one direction of a pair from its row's heap; the head heap changes only if that entry
  // was the row's top.
  void drop(std::uint64_t row, std::uint64_t col) {
    IndexedGainHeap& h = heaps_[row];
    const std::optional<MergeCandidate> before = h.top();
    if (!h.remove(row, col)) throw Failure{GreedyMergeError::Inconsistent};
    if (before && before->row == row && before->col == col) {
      if (!head_.remove(row, col)) throw Failure{GreedyMergeError::Inconsistent};
      if (auto t = h.top()) head_.push(*t);
    }
  }

  std::vector<double> a_;
  std::vector<double> b_;
  bool has_b_;
  double resolution_;
  std::vector<FlatU64Map<double>> rows_;
  std::vector<IndexedGainHeap> heaps_;
  IndexedGainHeap head_;
};

}  // namespace

GreedyMergeResult rodozezu_greedy_modularity_merges_kernel(const std::vector<GreedyEdge>& edges,
                                                           const std::vector<double>& a,
                                                           const std::vector<double>* b, double q0,
                                                           double resolution, double cutoff, double best_n) {
  // The heap key packs the row into the high 32 bits and the column into the low 32, so larger ids
  // would make different pairs share a key.
  if (a.size() > UINT32_MAX) qvx::internal_failure("community ids fit 32 bits");
  try {
    Merger m(a, b, resolution);
    return m.run(edges, q0, cutoff, best_n);
  } catch (const Failure& f) {
    // A fresh result, so merges made before the failure are not returned.
    GreedyMergeResult out;
    out.error = f.error;
    return out;
  }
}

}  // namespace qvx::algo::community
