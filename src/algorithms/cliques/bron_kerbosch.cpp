// Maximal cliques by Bron-Kerbosch with pivoting, run on an explicit work stack.

#include <algorithm>
#include <numeric>
#include <string_view>

#include "algorithms/clustering/clustering.hpp"
#include "algorithms/cliques/detail.hpp"
#include "algorithms/traversal/detail.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace qvx::algo {

namespace detail {

CliqueRows clique_rows(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  const IndexRows rows(g.node_table(), g.row_table());
  CliqueRows out;
  out.offsets.assign(n + 1, 0);
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto r = rows.row(i);
    out.row_entries += r.size();
    for (const auto j : r) {
      if (j >= n) qvx::internal_failure("adj_indices entries are valid node slots");
      if (j != i) out.targets.push_back(static_cast<std::uint32_t>(j));
    }
    auto first = out.targets.begin() + static_cast<std::ptrdiff_t>(out.offsets[i]);
    std::sort(first, out.targets.end());
    out.targets.erase(std::unique(first, out.targets.end()), out.targets.end());
    out.offsets[i + 1] = out.targets.size();
  }
  return out;
}

std::vector<std::uint32_t> key_ranks(const qvx_classes::Graph& g) {
  const std::vector<std::uint64_t> by_key = key_byte_order(g);
  std::vector<std::uint32_t> rank(by_key.size());
  for (std::size_t r = 0; r < by_key.size(); ++r) rank[by_key[r]] = static_cast<std::uint32_t>(r);
  return rank;
}

CliqueList sort_cliques_by_rank(const CliqueList& cliques, const std::vector<std::uint32_t>& rank,
                                bool members_by_rank) {
  // Compared as rank sequences, stored end to end, so a comparison reads two short runs of integers.
  CliqueList ranked;
  ranked.members.reserve(cliques.members.size());
  ranked.offsets = cliques.offsets;
  for (const std::uint32_t v : cliques.members) ranked.members.push_back(rank[v]);
  if (members_by_rank)
    for (std::size_t k = 0; k < ranked.size(); ++k)
      std::sort(ranked.members.begin() + static_cast<std::ptrdiff_t>(ranked.offsets[k]),
                ranked.members.begin() + static_cast<std::ptrdiff_t>(ranked.offsets[k + 1]));
  // The first two members packed into one word decide most comparisons without reading the runs
  // (a second member shifted up by one, so that a clique that runs out sorts first).
  struct Keyed {
    std::uint64_t prefix;
    std::uint64_t index;
  };
  std::vector<Keyed> order(ranked.size());
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    const auto c = ranked[k];
    const std::uint64_t second = c.size() > 1 ? std::uint64_t{c[1]} + 1 : 0;
    order[k] = {(std::uint64_t{c[0]} << 32) | second, k};
  }
  std::sort(order.begin(), order.end(), [&](const Keyed& x, const Keyed& y) {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    const auto a = ranked[x.index], b = ranked[y.index];
    if (a.size() < 2 || b.size() < 2) return a.size() < b.size();
    return std::lexicographical_compare(a.begin() + 2, a.end(), b.begin() + 2, b.end());
  });
  std::vector<std::uint32_t> by_rank(rank.size());
  for (std::size_t v = 0; v < rank.size(); ++v) by_rank[rank[v]] = static_cast<std::uint32_t>(v);
  CliqueList out;
  out.members.reserve(ranked.members.size());
  out.offsets.reserve(ranked.offsets.size());
  for (const Keyed& k : order) {
    for (const std::uint32_t r : ranked[k.index]) out.members.push_back(by_rank[r]);
    out.offsets.push_back(out.members.size());
  }
  return out;
}

namespace {

struct Frame {
  DenseClique p, r, x;
};

// The members of `set` (those still marked in `in`) adjacent to v, iterating the smaller side.
void intersect_into(const CliqueRows& rows, std::uint32_t v, const DenseClique& set, std::uint64_t live,
                    const std::vector<std::uint8_t>& in, DenseClique& out) {
  if (rows.size(v) <= live) {
    for (const std::uint32_t w : rows.row(v))
      if (in[w] != 0) out.push_back(w);
  } else {
    for (const std::uint32_t w : set)
      if (in[w] != 0 && rows.adjacent(v, w)) out.push_back(w);
  }
}

// The pivot of (P, X) by the rule: most members of P among its neighbours, ties to the larger index.
template <class Count>
std::uint32_t choose_pivot(const DenseClique& p, const DenseClique& x, Count&& count) {
  std::uint32_t pivot = 0;
  std::uint64_t best = 0;
  bool found = false;
  auto consider = [&](std::uint32_t u) {
    const std::uint64_t c = count(u);
    if (!found || c > best || (c == best && u > pivot)) {
      pivot = u;
      best = c;
      found = true;
    }
  };
  for (const std::uint32_t u : p) consider(u);
  for (const std::uint32_t u : x) consider(u);
  return pivot;
}

// Frames of sorted index vectors over the whole graph, marks for membership: the search below one
// frame whose candidates are too many for a local bit matrix.
std::uint64_t search_sparse(const CliqueRows& rows, std::uint64_t n, Frame root,
                            const std::function<void(const DenseClique&)>& on_clique) {
  std::vector<std::uint8_t> in_p(n, 0), in_x(n, 0);
  std::vector<Frame> stack;
  stack.push_back(std::move(root));
  std::uint64_t peak = 1;
  DenseClique e;
  while (!stack.empty()) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    if (f.p.empty()) {
      if (f.x.empty()) on_clique(f.r);
      continue;
    }
    for (const std::uint32_t u : f.p) in_p[u] = 1;
    for (const std::uint32_t u : f.x) in_x[u] = 1;
    std::uint64_t p_live = f.p.size();
    const std::uint32_t pivot = choose_pivot(f.p, f.x, [&](std::uint32_t u) {
      std::uint64_t c = 0;
      if (rows.size(u) <= p_live) {
        for (const std::uint32_t w : rows.row(u)) c += in_p[w];
      } else {
        for (const std::uint32_t w : f.p) c += rows.adjacent(u, w) ? 1 : 0;
      }
      return c;
    });
    e.clear();
    for (const std::uint32_t v : f.p)
      if (!rows.adjacent(pivot, v)) e.push_back(v);
    for (const std::uint32_t v : e) {
      Frame child;
      intersect_into(rows, v, f.p, p_live, in_p, child.p);
      intersect_into(rows, v, f.x, f.x.size(), in_x, child.x);
      child.r.reserve(f.r.size() + 1);
      child.r = f.r;
      child.r.push_back(v);
      stack.push_back(std::move(child));
      peak = std::max<std::uint64_t>(peak, stack.size());
      in_p[v] = 0;
      --p_live;
      in_x[v] = 1;
      f.x.push_back(v);
    }
    for (const std::uint32_t u : f.p) in_p[u] = 0;
    for (const std::uint32_t u : f.x) in_x[u] = 0;
  }
  return peak;
}

// |a & b| over w words: with the processor's population count where it has one (chosen once, at
// load), the portable count elsewhere.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
std::uint64_t common_bits(const std::uint64_t* a, const std::uint64_t* b, std::uint64_t w) noexcept {
  std::uint64_t c = 0;
  for (std::uint64_t j = 0; j < w; ++j) c += static_cast<std::uint64_t>(__builtin_popcountll(a[j] & b[j]));
  return c;
}

// Above this many nodes a local universe is searched by index vectors (its bit matrix would pass
// 32 MiB).
constexpr std::uint64_t kBitUniverseLimit = 16384;

// The search below one frame within a universe U of k nodes (ascending dense indices, so a local
// index orders as the dense one), as bit sets of W words. The stack holds one level per member
// being added, each with its P, X and the members of E still to expand, so its depth is the clique
// size; the level storage is reused across calls.
class BitSearch {
 public:
  void reset(std::uint64_t k) {
    k_ = k;
    w_ = (k + 63) / 64;
    adj_.assign(k * w_, 0);
  }
  std::uint64_t* row(std::uint64_t a) noexcept { return adj_.data() + a * w_; }
  std::uint64_t* level(std::uint64_t d, int part) {
    const std::uint64_t need = (d + 1) * 3 * w_;
    if (levels_.size() < need) levels_.resize(std::max<std::uint64_t>(need, levels_.size() * 2));
    return levels_.data() + (d * 3 + static_cast<std::uint64_t>(part)) * w_;
  }
  std::uint64_t words() const noexcept { return w_; }

  // Runs from level 0, whose P and X the caller filled; report(path) hears each maximal clique as
  // the local indices added below the caller's prefix. Returns the deepest stack.
  template <class Report>
  std::uint64_t run(Report&& report) {
    path_.clear();
    if (empty(level(0, kP))) {
      if (empty(level(0, kX))) report(path_);
      return 1;
    }
    prepare(0);
    std::uint64_t depth = 0, peak = 1;
    for (;;) {
      std::uint64_t* p = level(depth, kP);
      std::uint64_t* x = level(depth, kX);
      std::uint64_t* e = level(depth, kE);
      const std::int64_t v = take_first(e);
      if (v < 0) {
        if (depth == 0) return peak;
        --depth;
        path_.pop_back();
        continue;
      }
      const std::uint64_t* nv = row(static_cast<std::uint64_t>(v));
      std::uint64_t* cp = level(depth + 1, kP);
      std::uint64_t* cx = level(depth + 1, kX);
      // level() may have moved the storage: take the parent's words again.
      p = level(depth, kP);
      x = level(depth, kX);
      bool any_p = false, any_x = false;
      for (std::uint64_t i = 0; i < w_; ++i) {
        cp[i] = p[i] & nv[i];
        cx[i] = x[i] & nv[i];
        any_p = any_p || cp[i] != 0;
        any_x = any_x || cx[i] != 0;
      }
      p[static_cast<std::uint64_t>(v) / 64] &= ~(std::uint64_t{1} << (v % 64));
      x[static_cast<std::uint64_t>(v) / 64] |= std::uint64_t{1} << (v % 64);
      path_.push_back(static_cast<std::uint32_t>(v));
      if (!any_p) {
        if (!any_x) report(path_);
        path_.pop_back();
        continue;
      }
      ++depth;
      peak = std::max(peak, depth + 1);
      prepare(depth);
    }
  }

 private:
  static constexpr int kP = 0, kX = 1, kE = 2;

  bool empty(const std::uint64_t* s) const noexcept {
    for (std::uint64_t i = 0; i < w_; ++i)
      if (s[i] != 0) return false;
    return true;
  }
  std::int64_t take_first(std::uint64_t* s) const noexcept {
    for (std::uint64_t i = 0; i < w_; ++i)
      if (s[i] != 0) {
        const int b = __builtin_ctzll(s[i]);
        s[i] &= s[i] - 1;
        return static_cast<std::int64_t>(i * 64 + static_cast<std::uint64_t>(b));
      }
    return -1;
  }
  // Pivot of the level (the rule of choose_pivot) and its E = P minus the pivot's neighbours.
  void prepare(std::uint64_t d) {
    std::uint64_t* e = level(d, kE);
    const std::uint64_t* p = level(d, kP);
    const std::uint64_t* x = level(d, kX);
    std::uint64_t pivot = 0, best = 0;
    bool found = false;
    for (std::uint64_t i = 0; i < w_; ++i) {
      std::uint64_t bits = p[i] | x[i];
      while (bits != 0) {
        const std::uint64_t u = i * 64 + static_cast<std::uint64_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        const std::uint64_t* nu = row(u);
        const std::uint64_t c = common_bits(p, nu, w_);
        if (!found || c >= best) {  // ascending u: a tie goes to the larger index
          pivot = u;
          best = c;
          found = true;
        }
      }
    }
    const std::uint64_t* np = row(pivot);
    for (std::uint64_t i = 0; i < w_; ++i) e[i] = p[i] & ~np[i];
  }

  std::uint64_t k_ = 0, w_ = 0;
  std::vector<std::uint64_t> adj_;
  std::vector<std::uint64_t> levels_;
  DenseClique path_;
};

}  // namespace

std::uint64_t each_maximal_clique(const CliqueRows& rows, std::uint64_t n,
                                  const std::function<void(const DenseClique&)>& on_clique) {
  if (n == 0) return 0;
  // The root frame P = every node, X = none, expanded as the rule says; each child's P and X lie
  // in its node's neighbourhood, which is then searched on its own.
  std::uint32_t root_pivot = 0;
  for (std::uint32_t u = 1; u < n; ++u)
    if (rows.size(u) >= rows.size(root_pivot)) root_pivot = u;
  DenseClique e;
  for (std::uint32_t v = 0; v < n; ++v)
    if (!rows.adjacent(root_pivot, v)) e.push_back(v);
  std::vector<std::uint8_t> done(n, 0);
  std::vector<std::uint32_t> local(n, 0);
  BitSearch bits;
  DenseClique clique;
  std::uint64_t peak = 1;
  for (std::size_t k = 0; k < e.size(); ++k) {
    const std::uint32_t v = e[k];
    const auto nv = rows.row(v);
    const std::uint64_t pending = e.size() - k;  // root children not yet searched, this one included
    if (nv.size() > kBitUniverseLimit) {
      Frame f;
      for (const std::uint32_t w : nv) (done[w] != 0 ? f.x : f.p).push_back(w);
      f.r.push_back(v);
      peak = std::max(peak, pending - 1 + search_sparse(rows, n, std::move(f), on_clique));
    } else {
      bits.reset(nv.size());
      for (std::uint32_t a = 0; a < nv.size(); ++a) local[nv[a]] = a + 1;
      for (std::uint32_t a = 0; a < nv.size(); ++a) {
        std::uint64_t* ra = bits.row(a);
        for (const std::uint32_t w : rows.row(nv[a]))
          if (local[w] != 0) ra[(local[w] - 1) / 64] |= std::uint64_t{1} << ((local[w] - 1) % 64);
      }
      std::uint64_t* p = bits.level(0, 0);
      std::uint64_t* x = bits.level(0, 1);
      std::fill(p, p + bits.words(), 0);
      std::fill(x, x + bits.words(), 0);
      // The side is chosen into a variable of its own: GCC 12 with -fsanitize=undefined compiles
      // `(c ? x : p)[a / 64] |= ...` so that the index is computed in the first arm only, and the
      // other arm indexes with a stale register.
      for (std::uint32_t a = 0; a < nv.size(); ++a) {
        std::uint64_t* const side = done[nv[a]] != 0 ? x : p;
        side[a / 64] |= std::uint64_t{1} << (a % 64);
      }
      const std::uint64_t depth = bits.run([&](const DenseClique& path) {
        clique.clear();
        clique.push_back(v);
        for (const std::uint32_t a : path) clique.push_back(nv[a]);
        on_clique(clique);
      });
      peak = std::max(peak, pending - 1 + depth);
      for (const std::uint32_t w : nv) local[w] = 0;
    }
    done[v] = 1;
  }
  return peak;
}

}  // namespace detail

KernelOutput<CliqueList> find_cliques_dense(const qvx_classes::Graph& g) {
  const std::uint64_t n = g.node_table().live_count();
  auto out = kernel_output(CliqueList{}, "find_cliques_bron_kerbosch", "O(3^(n/3))");
  if (n == 0) return out;
  const detail::CliqueRows rows = detail::clique_rows(g);
  CliqueList found;
  const std::uint64_t peak = detail::each_maximal_clique(rows, n, [&](const DenseClique& r) {
    found.members.insert(found.members.end(), r.begin(), r.end());
    found.offsets.push_back(found.members.size());
  });
  out.value = detail::sort_cliques_by_rank(found, detail::key_ranks(g), true);
  out.nodes_touched = n;
  out.edges_scanned = rows.row_entries;
  out.queue_peak = peak;
  return out;
}

KernelOutput<std::vector<std::vector<std::string>>> find_cliques_bron_kerbosch(const qvx_classes::Graph& g) {
  KernelOutput<CliqueList> dense = find_cliques_dense(g);
  KernelOutput<std::vector<std::vector<std::string>>> out{
      {}, std::move(dense.algorithm), std::move(dense.complexity), dense.nodes_touched, dense.edges_scanned,
      dense.queue_peak};
  if (dense.value.empty()) return out;
  const std::vector<std::string_view> names = g.node_table().live_names();
  out.value.reserve(dense.value.size());
  for (std::size_t k = 0; k < dense.value.size(); ++k) {
    std::vector<std::string> members;
    members.reserve(dense.value[k].size());
    for (const std::uint32_t i : dense.value[k]) members.emplace_back(names[i]);
    out.value.push_back(std::move(members));
  }
  return out;
}

}  // namespace qvx::algo
