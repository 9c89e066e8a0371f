// The greedy clique and clique removal.

#include <algorithm>
#include <span>
#include <utility>

#include "algorithms/cliques/detail.hpp"
#include "algorithms/cliques/heuristic.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"

namespace qvx::algo {

std::vector<std::uint64_t> max_clique_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  std::vector<std::uint64_t> clique;
  if (n == 0) return clique;
  const detail::IndexRows rows(g.node_table(), g.row_table());
  const std::vector<std::uint32_t> rank = detail::key_ranks(g);
  std::uint64_t start = 0;
  for (std::uint64_t i = 1; i < n; ++i)
    if (rows.row(i).size() >= rows.row(start).size()) start = i;
  clique.push_back(start);
  std::vector<std::uint8_t> candidate(n, 0), marked(n, 0);
  std::vector<std::uint64_t> candidates;
  for (const auto x : rows.row(start)) {
    if (x >= n) qvx::internal_failure("adj_indices entries are valid node slots");
    if (x != start && candidate[x] == 0) {
      candidate[x] = 1;
      candidates.push_back(x);
    }
  }
  while (!candidates.empty()) {
    std::uint64_t best = candidates.front();
    std::uint64_t best_count = 0;
    bool first = true;
    for (const std::uint64_t x : candidates) {
      std::uint64_t count = 0;
      for (const auto y : rows.row(x)) count += candidate[y];
      if (first || count > best_count || (count == best_count && rank[x] > rank[best])) {
        best = x;
        best_count = count;
        first = false;
      }
    }
    candidate[best] = 0;
    clique.push_back(best);
    for (const auto y : rows.row(best)) marked[y] = 1;
    std::size_t kept = 0;
    for (const std::uint64_t x : candidates) {
      if (candidate[x] != 0 && marked[x] != 0)
        candidates[kept++] = x;
      else
        candidate[x] = 0;
    }
    candidates.resize(kept);
    for (const auto y : rows.row(best)) marked[y] = 0;
  }
  std::sort(clique.begin(), clique.end(), [&](std::uint64_t a, std::uint64_t b) { return rank[a] < rank[b]; });
  return clique;
}

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;

// The answers share their tails: a node list is a chain of cells in one pool, so adding the pivot
// to an answer is one new cell, and choosing between two answers copies nothing.
struct Cell {
  std::uint32_t node;
  std::uint32_t next;
};
struct Chain {
  std::uint32_t head = kNone;
  std::uint64_t size = 0;
};
struct CliqueAndSet {
  Chain clique;
  Chain independent;
};

Chain cons(std::vector<Cell>& pool, std::uint32_t node, Chain tail) {
  pool.push_back({node, tail.head});
  return {static_cast<std::uint32_t>(pool.size() - 1), tail.size + 1};
}

std::vector<std::uint32_t> members(const std::vector<Cell>& pool, Chain c) {
  std::vector<std::uint32_t> out;
  out.reserve(c.size);
  for (std::uint32_t at = c.head; at != kNone; at = pool[at].next) out.push_back(pool[at].node);
  return out;
}

// Node sets of the recursion as linked lists in ascending key order over one array pair, each list
// named by an owner number its members carry: the pivot is a list's head, and splitting off the
// pivot's neighbours unlinks them (the rest stays the same list, in order), so a split costs the
// pivot's row and the sort of its neighbours in the set, never a pass over the whole set.
class Parts {
 public:
  explicit Parts(std::uint64_t n) : next_(n, kNone), prev_(n, kNone), owner_(n, kDead) {}

  // A new list of `members`, given in ascending key order.
  std::uint32_t make(const std::vector<std::uint32_t>& members, std::uint64_t& owner) {
    owner = ++owners_;
    std::uint32_t last = kNone;
    for (const std::uint32_t v : members) {
      owner_[v] = owner;
      prev_[v] = last;
      next_[v] = kNone;
      if (last != kNone) next_[last] = v;
      last = v;
    }
    return members.empty() ? kNone : members.front();
  }
  bool in(std::uint32_t v, std::uint64_t owner) const noexcept { return owner_[v] == owner; }
  // Takes v out of its list, whose head is `head`.
  void unlink(std::uint32_t v, std::uint32_t& head) noexcept {
    if (prev_[v] != kNone) next_[prev_[v]] = next_[v]; else head = next_[v];
    if (next_[v] != kNone) prev_[next_[v]] = prev_[v];
    owner_[v] = kDead;
  }

 private:
  static constexpr std::uint64_t kDead = 0;
  std::vector<std::uint32_t> next_, prev_;
  std::vector<std::uint64_t> owner_;
  std::uint64_t owners_ = 0;
};

// The rows, each neighbour once, self-loops left out; a removed node is skipped where it is met, or
// dropped from the rows from time to time.
class LiveRows {
 public:
  explicit LiveRows(detail::CliqueRows rows) : rows_(std::move(rows)), end_(rows_.offsets.begin() + 1, rows_.offsets.end()) {}
  std::span<const std::uint32_t> row(std::uint32_t v) const noexcept {
    return {rows_.targets.data() + rows_.offsets[v], rows_.targets.data() + end_[v]};
  }
  // Drops the removed neighbours from the rows of `remaining`.
  void drop(const std::vector<std::uint32_t>& remaining, const std::vector<std::uint8_t>& removed) {
    for (const std::uint32_t v : remaining) {
      auto first = rows_.targets.begin() + static_cast<std::ptrdiff_t>(rows_.offsets[v]);
      const auto last = rows_.targets.begin() + static_cast<std::ptrdiff_t>(end_[v]);
      end_[v] = static_cast<std::uint64_t>(std::remove_if(first, last, [&](std::uint32_t x) { return removed[x] != 0; }) -
                                           rows_.targets.begin());
    }
  }

 private:
  detail::CliqueRows rows_;
  std::vector<std::uint64_t> end_;
};

// One clique and one independent set of `set` (ascending key order, so the pivot, the smallest
// key, comes first): a frame waits on the pivot's neighbours in the set and then on the rest, as
// the two recursive calls would.
// A pivot with a self-loop is adjacent to itself, so it joins the clique side only.
CliqueAndSet ramsey(const LiveRows& rows, const std::vector<std::uint32_t>& rank, const std::vector<std::uint8_t>& looped,
                    Parts& parts, const std::vector<std::uint32_t>& set, std::vector<Cell>& pool) {
  struct Frame {
    std::uint32_t pivot;
    std::uint32_t rest_head;
    std::uint64_t rest_owner;
    bool neighbours_done;
    CliqueAndSet first;
  };
  std::vector<Frame> stack;
  std::vector<std::uint32_t> neighbours;
  CliqueAndSet done;
  std::uint64_t owner = 0;
  std::uint32_t head = parts.make(set, owner);
  for (;;) {
    // Descend along the neighbour parts until a part is empty.
    while (head != kNone) {
      const std::uint32_t pivot = head;
      parts.unlink(pivot, head);
      neighbours.clear();
      for (const std::uint32_t x : rows.row(pivot))
        if (parts.in(x, owner)) {
          parts.unlink(x, head);
          neighbours.push_back(x);
        }
      std::sort(neighbours.begin(), neighbours.end(), [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
      stack.push_back({pivot, head, owner, false, {}});
      head = parts.make(neighbours, owner);
    }
    done = {};
    // Unwind: a frame whose neighbour part is done starts its rest; one whose rest is done
    // combines both answers.
    for (;;) {
      if (stack.empty()) return done;
      Frame& top = stack.back();
      if (!top.neighbours_done) {
        top.neighbours_done = true;
        top.first = done;
        head = top.rest_head;
        owner = top.rest_owner;
        break;
      }
      const Chain clique = cons(pool, top.pivot, top.first.clique);
      const Chain independent = looped[top.pivot] ? done.independent : cons(pool, top.pivot, done.independent);
      done.clique = clique.size < done.clique.size ? done.clique : clique;
      done.independent = top.first.independent.size >= independent.size ? top.first.independent : independent;
      stack.pop_back();
    }
  }
}

}  // namespace

namespace {

// The passes of clique removal without rerunning the recursion over the whole remaining set.
// Unrolled along its non-neighbour branch, the recursion on a set S walks a chain: the pivot p0 is
// S's least key, p1 the least key of what neither p0 nor its neighbours take, and so on, so the
// chain is the set's greedy independent set in key order and each non-chain node belongs to the
// level of its least chain neighbour (its owner). Level j answers the recursion on the nodes it
// owns, N_j, and the levels fold from the end: the clique is the first level's N_j clique plus p_j
// among those of the greatest size, and the independent set's size is the fold of
// s -> max(|I(N_j)|, s + [p_j has no self-loop]). A pass removes one clique, which changes the
// chain only near it: the chain and the owners are mended in key order from the removed nodes on,
// the levels whose N_j changed are answered again, and two segment trees over key ranks refold.
class Removal {
 public:
  Removal(const LiveRows& rows, const std::vector<std::uint32_t>& rank, const std::vector<std::uint8_t>& looped)
      : rows_(rows), rank_(rank), looped_(looped), n_(rank.size()), by_rank_(n_), parts_(n_),
        removed_(n_, 0), chain_(n_, 0), owner_(n_, kNone), dirty_(n_, 0), redo_(n_, 0) {
    for (std::uint64_t i = 0; i < n_; ++i) by_rank_[rank_[i]] = static_cast<std::uint32_t>(i);
    size_ = 1;
    while (size_ < n_) size_ *= 2;
    fold_.assign(2 * size_, Fold{});
    best_.assign(2 * size_, Best{});
    left_ = n_;
    // Settled in key order, every node sees its final smaller neighbours: nothing is left to mend.
    for (std::uint64_t r = 0; r < n_; ++r) settle(by_rank_[r]);
    for (const std::uint32_t v : heap_) dirty_[by_rank_[v]] = 0;
    heap_.clear();
    for (const std::uint32_t p : redo_list_) redo_[p] = 0;
    redo_list_.clear();
    for (std::uint64_t r = 0; r < n_; ++r)
      if (chain_[by_rank_[r]]) answer(by_rank_[r]);
  }

  bool done() const noexcept { return left_ == 0; }
  std::uint64_t independent_size() const noexcept { return static_cast<std::uint64_t>(std::max(fold_[1].a, fold_[1].b)); }

  // The clique this pass removes, in key order.
  std::vector<std::uint32_t> clique() {
    const std::uint32_t p = by_rank_[best_[1].at];
    std::vector<std::uint32_t> c = members(pool_, level(p).clique);
    c.push_back(p);
    std::sort(c.begin(), c.end(), [&](std::uint32_t a, std::uint32_t b) { return rank_[a] < rank_[b]; });
    return c;
  }

  // The independent set the recursion returns for the current set, in key order.
  std::vector<std::uint32_t> independent() {
    std::vector<std::uint32_t> chain;
    for (std::uint64_t r = 0; r < n_; ++r)
      if (!removed_[by_rank_[r]] && chain_[by_rank_[r]]) chain.push_back(by_rank_[r]);
    std::vector<std::int64_t> after(chain.size() + 1, 0);  // the fold's size from each level on
    for (std::size_t j = chain.size(); j-- > 0;) {
      const Fold& f = fold_[size_ + rank_[chain[j]]];
      after[j] = std::max(f.a, after[j + 1] + f.b);
    }
    std::vector<std::uint32_t> out;
    for (std::size_t j = 0; j < chain.size(); ++j) {
      const Fold& f = fold_[size_ + rank_[chain[j]]];
      if (f.a >= after[j + 1] + f.b) {
        const std::vector<std::uint32_t> tail = members(pool_, level(chain[j]).independent);
        out.insert(out.end(), tail.begin(), tail.end());
        break;
      }
      if (!looped_[chain[j]]) out.push_back(chain[j]);
    }
    std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) { return rank_[a] < rank_[b]; });
    return out;
  }

  void remove(const std::vector<std::uint32_t>& clique) {
    for (const std::uint32_t x : clique) {
      removed_[x] = 1;
      --left_;
      set_leaf(x, false, {});
      if (chain_[x]) {
        for (const std::uint32_t y : rows_.row(x)) mark_dirty(y);
      } else if (owner_[x] != kNone) {
        mark_redo(owner_[x]);
      }
    }
    while (!heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const std::uint32_t v = by_rank_[heap_.back()];
      heap_.pop_back();
      dirty_[v] = 0;
      if (!removed_[v]) settle(v);
    }
    for (const std::uint32_t p : redo_list_) {
      redo_[p] = 0;
      if (!removed_[p] && chain_[p]) answer(p);
    }
    redo_list_.clear();
  }

 private:
  struct Fold {  // s -> max(a, s + b); the identity is (-1, 0)
    std::int64_t a = -1, b = 0;
  };
  struct Best {  // the greatest clique size, at the least rank
    std::uint64_t size = 0, at = 0;
  };

  // The chain status and owner of v from its neighbours of smaller rank, all settled already.
  void settle(std::uint32_t v) {
    std::uint32_t own = kNone;
    for (const std::uint32_t u : rows_.row(v))
      if (!removed_[u] && chain_[u] && rank_[u] < rank_[v] && (own == kNone || rank_[u] < rank_[own])) own = u;
    const bool in = own == kNone;
    if (in != (chain_[v] != 0)) {
      chain_[v] = in;
      for (const std::uint32_t y : rows_.row(v))
        if (rank_[y] > rank_[v]) mark_dirty(y);
      if (in) mark_redo(v);
      else set_leaf(v, false, {});
    }
    const std::uint32_t was = owner_[v];
    owner_[v] = in ? kNone : own;
    if (was != owner_[v]) {
      if (was != kNone) mark_redo(was);
      if (owner_[v] != kNone) mark_redo(owner_[v]);
    }
  }

  void mark_dirty(std::uint32_t v) {
    if (removed_[v] || dirty_[v]) return;
    dirty_[v] = 1;
    heap_.push_back(rank_[v]);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  }
  void mark_redo(std::uint32_t p) {
    if (redo_[p]) return;
    redo_[p] = 1;
    redo_list_.push_back(p);
  }

  // The recursion on the nodes chain node p owns, in key order.
  CliqueAndSet level(std::uint32_t p) {
    owned_.clear();
    for (const std::uint32_t u : rows_.row(p))
      if (!removed_[u] && owner_[u] == p) owned_.push_back(u);
    std::sort(owned_.begin(), owned_.end(), [&](std::uint32_t a, std::uint32_t b) { return rank_[a] < rank_[b]; });
    pool_.clear();
    return ramsey(rows_, rank_, looped_, parts_, owned_, pool_);
  }

  void answer(std::uint32_t p) {
    const CliqueAndSet r = level(p);
    set_leaf(p, true, r);
  }

  void set_leaf(std::uint32_t v, bool live, const CliqueAndSet& r) {
    std::uint64_t at = size_ + rank_[v];
    fold_[at] = live ? Fold{static_cast<std::int64_t>(r.independent.size), looped_[v] ? 0 : 1} : Fold{};
    best_[at] = live ? Best{r.clique.size + 1, rank_[v]} : Best{0, rank_[v]};
    for (at /= 2; at >= 1; at /= 2) {
      const Fold& l = fold_[2 * at];
      const Fold& rr = fold_[2 * at + 1];
      fold_[at] = Fold{std::max(l.a, rr.a + l.b), l.b + rr.b};
      const Best& bl = best_[2 * at];
      const Best& br = best_[2 * at + 1];
      best_[at] = br.size > bl.size ? br : bl;
    }
  }

  const LiveRows& rows_;
  const std::vector<std::uint32_t>& rank_;
  const std::vector<std::uint8_t>& looped_;
  std::uint64_t n_;
  std::vector<std::uint32_t> by_rank_;
  Parts parts_;
  std::vector<std::uint8_t> removed_, chain_;
  std::vector<std::uint32_t> owner_;
  std::vector<std::uint8_t> dirty_, redo_;
  std::vector<std::uint32_t> heap_, redo_list_, owned_;
  std::vector<Cell> pool_;
  std::uint64_t size_ = 1, left_ = 0;
  std::vector<Fold> fold_;
  std::vector<Best> best_;
};

}  // namespace

namespace {

// Each pass runs the recursion over the whole remaining set: on dense graphs the passes are few and
// this costs less than mending the chain, whose levels are large there.
CliqueRemoval clique_removal_by_passes(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  CliqueRemoval out;
  if (n == 0) return out;
  std::vector<std::uint8_t> looped(n, 0);
  {
    const detail::IndexRows all(g.node_table(), g.row_table());
    for (std::uint64_t i = 0; i < n; ++i)
      for (const auto x : all.row(i))
        if (x == i) looped[i] = 1;
  }
  LiveRows rows(detail::clique_rows(g));
  const std::vector<std::uint32_t> rank = detail::key_ranks(g);
  const auto by_key = [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; };
  std::vector<std::uint32_t> remaining(n);
  for (std::uint64_t i = 0; i < n; ++i) remaining[rank[i]] = static_cast<std::uint32_t>(i);
  Parts parts(n);
  std::vector<std::uint8_t> removed(n, 0);
  std::vector<std::uint32_t> best;
  bool have_best = false;
  std::vector<Cell> pool;
  std::uint64_t dropped = 0;  // removed since the rows last dropped them
  while (!remaining.empty()) {
    pool.clear();
    const CliqueAndSet found = ramsey(rows, rank, looped, parts, remaining, pool);
    std::vector<std::uint32_t> clique = members(pool, found.clique);
    // A non-empty set always gives a clique; the smallest key alone keeps every pass moving anyway.
    if (clique.empty()) clique.push_back(remaining.front());
    std::sort(clique.begin(), clique.end(), by_key);
    for (const std::uint32_t v : clique) {
      removed[v] = 1;
      out.cliques.members.push_back(v);
    }
    out.cliques.offsets.push_back(out.cliques.members.size());
    if (found.independent.size > 0 && (!have_best || found.independent.size >= best.size())) {
      best = members(pool, found.independent);
      have_best = true;
    }
    std::erase_if(remaining, [&](std::uint32_t v) { return removed[v] != 0; });
    dropped += clique.size();
    if (dropped * 4 >= remaining.size()) {
      rows.drop(remaining, removed);
      dropped = 0;
    }
  }
  std::sort(best.begin(), best.end(), by_key);
  out.independent.assign(best.begin(), best.end());
  return out;
}

}  // namespace

CliqueRemoval clique_removal_kernel(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  CliqueRemoval out;
  if (n == 0) return out;
  if (g.edge_count() > 16 * n) return clique_removal_by_passes(g);
  if (n >= kNone) qvx::internal_failure("node count fits in u32");
  std::vector<std::uint8_t> looped(n, 0);
  {
    const detail::IndexRows all(g.node_table(), g.row_table());
    for (std::uint64_t i = 0; i < n; ++i)
      for (const auto x : all.row(i))
        if (x == i) looped[i] = 1;
  }
  const LiveRows rows(detail::clique_rows(g));
  const std::vector<std::uint32_t> rank = detail::key_ranks(g);
  // The passes run twice: once for the cliques and the pass whose independent set wins (the
  // longest, the last among equals), once more up to that pass to list its set.
  std::uint64_t best_size = 0, best_pass = 0, pass = 0;
  bool have_best = false;
  {
    Removal r(rows, rank, looped);
    for (; !r.done(); ++pass) {
      const std::uint64_t found = r.independent_size();
      if (found > 0 && (!have_best || found >= best_size)) {
        best_size = found;
        best_pass = pass;
        have_best = true;
      }
      const std::vector<std::uint32_t> clique = r.clique();
      out.cliques.members.insert(out.cliques.members.end(), clique.begin(), clique.end());
      out.cliques.offsets.push_back(out.cliques.members.size());
      r.remove(clique);
    }
  }
  if (have_best) {
    Removal r(rows, rank, looped);
    for (std::uint64_t p = 0; p < best_pass; ++p) {
      const std::uint64_t lo = out.cliques.offsets[p], hi = out.cliques.offsets[p + 1];
      r.remove(std::vector<std::uint32_t>(out.cliques.members.begin() + static_cast<std::ptrdiff_t>(lo),
                                          out.cliques.members.begin() + static_cast<std::ptrdiff_t>(hi)));
    }
    const std::vector<std::uint32_t> best = r.independent();
    out.independent.assign(best.begin(), best.end());
  }
  return out;
}

}  // namespace qvx::algo
