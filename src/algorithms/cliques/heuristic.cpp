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

// The rows of the nodes still to be removed, each neighbour once, self-loops left out; dropping the
// removed neighbours from time to time keeps a pass's row reads near the edges among the nodes
// that remain.
class LiveRows {
 public:
  explicit LiveRows(detail::CliqueRows rows) : rows_(std::move(rows)), end_(rows_.offsets.begin() + 1, rows_.offsets.end()) {}
  std::span<const std::uint32_t> row(std::uint32_t v) const noexcept {
    return {rows_.targets.data() + rows_.offsets[v], rows_.targets.data() + end_[v]};
  }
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

CliqueRemoval clique_removal_kernel(const qvx_classes::Graph& g) {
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

}  // namespace qvx::algo
