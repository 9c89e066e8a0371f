// Lowest common ancestors: explicit ancestor sets for general directed graphs, Tarjan's offline
// method (post-order plus a disjoint-set forest) for arborescences. Both work on dense indices.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algorithms/traversal/detail.hpp"
#include "algorithms/trees/tree_queries.hpp"
#include "classes/digraph_store.hpp"

namespace qvx::algo {

namespace {

using AncestorSet = std::unordered_set<std::uint64_t>;

// The node itself and every node it can be reached from; filled once per node and call.
const AncestorSet& ancestor_set_with_self(std::uint64_t x, const detail::IndexRows& pred, std::uint64_t n,
                                          std::vector<std::optional<AncestorSet>>& memo) {
  // The memo vector is sized once by the caller and does not grow, so a returned reference stays
  // good while other slots are being filled. A filled set holds at least x itself.
  auto& slot = memo[x];
  if (slot) return *slot;
  AncestorSet set{x};
  std::vector<std::uint64_t> stack{x};
  while (!stack.empty()) {
    const std::uint64_t y = stack.back();
    stack.pop_back();
    // Inserting before pushing means a node enters the stack once, so the walk ends even when the
    // predecessors form a cycle.
    for (const auto p : pred.row(y))
      if (p < n && set.insert(p).second) stack.push_back(p);
  }
  slot = std::move(set);
  return *slot;
}

// Disjoint sets by union by size; find compresses the whole path without recursion.
struct IndexUnionFind {
  std::vector<std::uint64_t> parent;
  std::vector<std::uint64_t> size;
  // Only the entry at a set's root counts. It names the tree node that the merged set currently
  // hangs under, which need not be the root that union by size picked.
  std::vector<std::uint64_t> ancestor;

  explicit IndexUnionFind(std::uint64_t n) : parent(n), size(n, 1), ancestor(n) {
    for (std::uint64_t i = 0; i < n; ++i) parent[i] = ancestor[i] = i;
  }
  std::uint64_t find(std::uint64_t i) {
    std::uint64_t r = i;
    while (parent[r] != r) r = parent[r];
    // The second pass points every node on the walked path straight at r, so later lookups from
    // them take one step.
    while (parent[i] != r) {
      const std::uint64_t next = parent[i];
      parent[i] = r;
      i = next;
    }
    return r;
  }
  // On equal sizes `a` wins.
  void unite(std::uint64_t a, std::uint64_t b) {
    // Both arguments must be set roots, as returned by find; the sizes and links of other members
    // are not kept up to date.
    if (a == b) return;
    if (size[a] < size[b]) std::swap(a, b);
    parent[b] = a;
    size[a] += size[b];
  }
};

// Hashes ordered pairs: (u, v) and (v, u) are different keys, which lets the tree kernel tell
// which orientation was asked for.
struct PairHash {
  std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const noexcept {
    return std::hash<std::uint64_t>{}(p.first * 0x9E3779B97F4A7C15ULL ^ (p.second + 0x7F4A7C15ULL));
  }
};

}  // namespace

// Answers follow the order of the pairs, and a repeated pair is answered again. A pair with an
// unknown key or without a common ancestor yields no entry.
std::vector<LcaEntry> all_pairs_lca_kernel(const qvx_classes::DiGraph& g, const std::vector<KeyPair>& pairs) {
  std::vector<LcaEntry> out;
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n == 0) return out;
  const detail::IndexRows pred(nodes, g.pred_rows());
  std::vector<std::optional<AncestorSet>> memo(n);
  std::vector<std::uint64_t> common;
  for (const auto& [ku, kv] : pairs) {
    const auto iu = nodes.index_of(ku);
    const auto iv = nodes.index_of(kv);
    if (!iu || !iv) continue;
    const AncestorSet* a = &ancestor_set_with_self(*iu, pred, n, memo);
    const AncestorSet* b = &ancestor_set_with_self(*iv, pred, n, memo);
    // Walking the smaller set and probing the larger one keeps the intersection cheap.
    if (a->size() > b->size()) std::swap(a, b);
    common.clear();
    for (const auto x : *a)
      if (b->count(x) != 0) common.push_back(x);
    if (common.empty()) continue;
    // Node order, so that ties among equally large ancestor sets go to the first node.
    std::sort(common.begin(), common.end());
    std::optional<std::uint64_t> best;
    std::size_t best_size = 0;
    // A common ancestor c is lowest when no other common ancestor d has c among its own ancestors.
    // Two common ancestors on one cycle rule each other out, so a pair can end up with no answer.
    for (const auto c : common) {
      bool lowest = true;
      for (const auto d : common)
        if (d != c && ancestor_set_with_self(d, pred, n, memo).count(c) != 0) {
          lowest = false;
          break;
        }
      if (!lowest) continue;
      const std::size_t sz = ancestor_set_with_self(c, pred, n, memo).size();
      // The strict comparison keeps the first of equals. With edges 0->2, 0->3, 1->2 and 1->3, the
      // pair (2, 3) has candidates 0 and 1 with one-node sets, and 0 is chosen.
      if (!best || sz > best_size) {
        best = c;
        best_size = sz;
      }
    }
    if (best) out.push_back({*iu, *iv, *best});
  }
  return out;
}

std::vector<LcaEntry> tree_all_pairs_lca_kernel(const qvx_classes::DiGraph& g, std::string_view root,
                                                const std::vector<KeyPair>* pairs) {
  std::vector<LcaEntry> out;
  const auto& nodes = g.node_table();
  const std::uint64_t n = nodes.live_count();
  if (n == 0) return out;
  const auto root_index = nodes.index_of(root);
  if (!root_index) return out;
  const detail::IndexRows succ(nodes, g.succ_rows());
  const detail::IndexRows pred(nodes, g.pred_rows());

  // Iterative depth-first search: each frame is (node, next position in its successor row).
  std::vector<std::uint8_t> visited(n, 0);
  std::vector<std::uint64_t> post;
  std::vector<std::pair<std::uint64_t, std::size_t>> stack;
  visited[*root_index] = 1;
  stack.emplace_back(*root_index, 0);
  while (!stack.empty()) {
    auto& [x, cursor] = stack.back();
    const auto row = succ.row(x);
    if (cursor < row.size()) {
      // The cursor moves on before the push, because emplace_back may reallocate the stack and
      // leave x and cursor dangling.
      const std::uint64_t y = row[cursor++];
      if (y < n && visited[y] == 0) {
        visited[y] = 1;
        stack.emplace_back(y, 0);
      }
      continue;
    }
    // A node is appended once its row is used up, so children precede their parent. Nodes the root
    // does not reach never appear here and get no answers.
    post.push_back(x);
    stack.pop_back();
  }

  std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, PairHash> requested;
  std::vector<std::vector<std::uint64_t>> partners;
  if (pairs != nullptr) {
    partners.resize(n);
    for (const auto& [ku, kv] : *pairs) {
      const auto iu = nodes.index_of(ku);
      const auto iv = nodes.index_of(kv);
      if (!iu || !iv) continue;
      if (!requested.emplace(*iu, *iv).second) continue;
      // Already partners when the other orientation came first.
      if (*iu != *iv && requested.count({*iv, *iu}) != 0) continue;
      // Partners are stored on both ends, so whichever node finishes second finds the other one
      // already finished.
      partners[*iu].push_back(*iv);
      if (*iu != *iv) partners[*iv].push_back(*iu);
    }
  }

  IndexUnionFind uf(n);
  std::vector<std::uint8_t> finished(n, 0);
  for (const std::uint64_t p : post) {
    // Set before the partner scan so that a node paired with itself is answered too.
    finished[p] = 1;
    if (pairs != nullptr) {
      for (const auto w : partners[p]) {
        if (finished[w] == 0) continue;
        // The set of w has been merged upwards as far as its subtree is finished, so its ancestor
        // entry is the meeting point with p. For a root 0 with children 1 and 2, finishing 1
        // merges it under 0, and at 2 the lookup of 1 gives 0.
        const std::uint64_t a = uf.ancestor[uf.find(w)];
        if (requested.count({p, w}) != 0) out.push_back({p, w, a});
        if (requested.count({w, p}) != 0) out.push_back({w, p, a});
      }
    } else {
      for (std::uint64_t w = 0; w < n; ++w)
        if (finished[w] != 0) out.push_back({w, p, uf.ancestor[uf.find(w)]});
    }
    if (p == *root_index) continue;
    const auto prow = pred.row(p);
    if (prow.empty() || prow[0] >= n) continue;
    const std::uint64_t q = prow[0];
    uf.unite(uf.find(q), uf.find(p));
    // Union by size may have kept the root from p's side, whose entry still names p, so the entry
    // is rewritten at whichever root won.
    uf.ancestor[uf.find(q)] = q;
  }
  return out;
}

}  // namespace qvx::algo
