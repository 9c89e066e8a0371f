// Barbell, lollipop, tadpole, windmill, ring of cliques, wheel, Turán and complete bipartite and
// multipartite graphs.

#include <string>
#include <vector>

#include "generators/named/named_detail.hpp"

namespace qvx::gen::named {

using namespace detail;

namespace {

// The tail m..m+n-1 hung from m - 1.
void append_tail(IndexPairs& pairs, U64 m, U64 n) {
  // With n = 0 there is no node m, so even the linking pair has to be left out. Otherwise n pairs
  // follow: m = 4, n = 2 gives (3, 4) and (4, 5).
  if (n == 0) return;
  pairs.emplace_back(m - 1, m);
  for (U64 a = m; a + 1 < m + n; ++a) pairs.emplace_back(a, a + 1);
}

// The store holding nodes 0..count-1 and `pairs`, listed by `fill` into a list of `edges` pairs.
template <class Fill>
Graph index_batch(const char* what, U64 count, U64 edges, Fill&& fill) {
  return build_or_memory_error(what, [&] {
    IndexPairs pairs;
    // `edges` has to cover what `fill` lists, since the list is sized before any pair exists.
    reserve_pairs(pairs, edges);
    Graph g = integer_store(count);
    fill(pairs);
    g.extend_index_edges_unrecorded(pairs);
    return g;
  });
}

}  // namespace

// The first clique takes 0..n1-1, the path the next n2 nodes, the second clique the last n1. n1 =
// 3, n2 = 2 gives 8 nodes and 3 * 2 + 2 + 1 = 9 edges: two triangles, one path edge, two links.
Graph barbell_graph_kernel(U64 n1, U64 n2) {
  if (n1 <= 1) refuse("n1 must be >= 2");
  bool ok = true;
  const U64 count = add(mul(n1, 2, ok), n2, ok);
  if (!ok) overflow("node count", {{"n1", n1}, {"n2", n2}});
  const U64 edges = add(add(mul(n1, n1 - 1, ok), n2, ok), 1, ok);
  if (!ok) overflow("edge count", {{"n1", n1}, {"n2", n2}});
  return index_batch("the barbell graph", count, edges, [&](IndexPairs& pairs) {
    append_clique(pairs, 0, n1 - 1);
    for (U64 l = 0; l + 1 < n2; ++l) pairs.emplace_back(n1 + l, n1 + l + 1);
    append_clique(pairs, n1 + n2, 2 * n1 + n2 - 1);
    // When n2 = 0, node n1 already belongs to the second clique, so this pair joins the cliques
    // directly; the next one would repeat it and is skipped.
    pairs.emplace_back(n1 - 1, n1);
    if (n2 > 0) pairs.emplace_back(n1 + n2 - 1, n1 + n2);
  });
}

Graph lollipop_graph_kernel(U64 m, U64 n) {
  if (m <= 1) refuse("m must be >= 2");
  bool ok = true;
  const U64 count = add(m, n, ok);
  if (!ok) overflow("node count", {{"m", m}, {"n", n}});
  const U64 edges = add(pairs_among(m, ok), n, ok);
  if (!ok) overflow("edge count", {{"m", m}, {"n", n}});
  return index_batch("the lollipop graph", count, edges, [&](IndexPairs& pairs) {
    append_clique(pairs, 0, m - 1);
    append_tail(pairs, m, n);
  });
}

// A cycle of m edges and a tail of n give as many edges as nodes, so `count` serves for both. m =
// 2 is refused because its cycle would be (0, 1) and (1, 0), one edge twice.
Graph tadpole_graph_kernel(U64 m, U64 n) {
  if (m <= 2) refuse("m must be >= 3");
  bool ok = true;
  const U64 count = add(m, n, ok);
  if (!ok) overflow("node count", {{"m", m}, {"n", n}});
  return index_batch("the tadpole graph", count, count, [&](IndexPairs& pairs) {
    for (U64 i = 0; i < m; ++i) pairs.emplace_back(i, i + 1 == m ? 0 : i + 1);
    append_tail(pairs, m, n);
  });
}

Graph windmill_graph_kernel(U64 k, U64 n) {
  if (k <= 1) refuse("k must be >= 2");
  bool ok = true;
  const U64 count = add(mul(n, k - 1, ok), 1, ok);
  if (!ok) overflow("node count", {{"k", k}, {"n", n}});
  const U64 edges = mul(n, pairs_among(k, ok), ok);
  if (!ok) overflow("edge count", {{"k", k}, {"n", n}});
  return index_batch("the windmill graph", count, edges, [&](IndexPairs& pairs) {
    for (U64 c = 0; c < n; ++c) {
      // Copy c owns the k - 1 nodes s..t and shares hub 0 with the other copies: k = 4, c = 1
      // gives 4..6, whose three spokes and three clique pairs make one 4-clique.
      const U64 s = c * (k - 1) + 1, t = c * (k - 1) + k - 1;
      for (U64 x = s; x <= t; ++x) pairs.emplace_back(0, x);
      append_clique(pairs, s, t);
    }
  });
}

Graph ring_of_cliques_kernel(U64 num_cliques, U64 clique_size) {
  if (num_cliques <= 1) refuse("num_cliques must be >= 2");
  if (clique_size <= 1) refuse("clique_size must be >= 2");
  const U64 s = clique_size;
  bool ok = true;
  const U64 count = mul(num_cliques, s, ok);
  if (!ok) overflow("node count", {{"num_cliques", num_cliques}, {"clique_size", clique_size}});
  const U64 edges = add(mul(num_cliques, pairs_among(s, ok), ok), num_cliques, ok);
  if (!ok) overflow("edge count", {{"num_cliques", num_cliques}, {"clique_size", clique_size}});
  return build_or_memory_error("the ring of cliques", [&] {
    IndexPairs pairs;
    reserve_pairs(pairs, edges);
    std::vector<std::string> names;
    names.reserve(count);
    for (U64 c = 0; c < num_cliques; ++c) {
      const std::string head = dec(c) + '_';
      // Names go in clique by clique, so "c_j" gets index c * s + j, which the index pairs below
      // count on.
      for (U64 j = 0; j < s; ++j) names.push_back(str_key(head + dec(j)));
    }
    Graph g = strict_store();
    g.extend_nodes_unrecorded(std::move(names));
    for (U64 c = 0; c < num_cliques; ++c) append_clique(pairs, c * s, c * s + s - 1);
    // From the last node of clique j to the first of the next: s = 3, j = 0 gives (2, 3). The pair
    // after the loop closes the ring.
    for (U64 j = 0; j + 1 < num_cliques; ++j) pairs.emplace_back(s * (j + 1) - 1, s * (j + 1));
    pairs.emplace_back(count - 1, 0);
    g.extend_index_edges_unrecorded(pairs);
    return g;
  });
}

Graph wheel_graph_kernel(U64 n) {
  // These sizes have no rim, and leaving here keeps n - 1 below from wrapping round at n = 0.
  if (n <= 2) {
    Graph g = integer_store(n);
    if (n == 2) g.extend_index_edges_unrecorded(0, 1);
    return g;
  }
  bool ok = true;
  const U64 edges = mul(n - 1, 2, ok);
  if (!ok) overflow("edge count", {{"n", n}});
  return index_batch("the wheel graph", n, edges, [&](IndexPairs& pairs) {
    for (U64 j = 1; j < n; ++j) pairs.emplace_back(0, j);
    for (U64 k = 2; k < n; ++k) pairs.emplace_back(k - 1, k);
    // At n = 3 this is (2, 1), a repeat of the rim pair (1, 2), so `edges` = 4 counts the pairs
    // offered, one more than the distinct ones.
    pairs.emplace_back(n - 1, 1);
  });
}

// Node u belongs to part u % r, so the parts interleave: n = 7, r = 3 gives {0, 3, 6}, {1, 4} and
// {2, 5}.
Graph turan_graph_kernel(U64 n, U64 r) {
  if (r == 0) refuse("r must be > 0");
  if (r > n) refuse("r must be <= n");
  if (r == 1) return build_or_memory_error("the Turán graph", [&] { return integer_store(n); });  // no edges
  // All pairs less those inside a part: n mod r parts of q + 1 nodes, the others of q.
  const U64 q = n / r, big = n % r;
  bool ok = true;
  const U64 all = pairs_among(n, ok);
  if (!ok) overflow("edge count", {{"n", n}, {"r", r}});
  // For n = 7, r = 3: 3 * 1 + 1 * 2 = 5 inside, leaving 21 - 5 = 16. As r >= 2 here, q + 1 is at
  // most n, so these counts fit because pairs_among(n) did.
  const U64 inside = pairs_among(q + 1, ok) * big + pairs_among(q, ok) * (r - big);  // at most `all`
  return index_batch("the Turán graph", n, all - inside, [&](IndexPairs& pairs) {
    runtime::InterruptTicker ticker;
    for (U64 u = 0; u < n; ++u) {
      ticker.advance(n - u);
      for (U64 v = u + 1; v < n; ++v)
        if (u % r != v % r) pairs.emplace_back(u, v);
    }
  });
}

Graph complete_bipartite_graph_kernel(U64 n1, U64 n2) {
  bool ok = true;
  const U64 count = add(n1, n2, ok);
  if (!ok) overflow("node count", {{"n1", n1}, {"n2", n2}});
  const U64 edges = mul(n1, n2, ok);
  if (!ok) overflow("edge count", {{"n1", n1}, {"n2", n2}});
  return index_batch("the complete bipartite graph", count, edges, [&](IndexPairs& pairs) {
    for (U64 b = 0; b < n1; ++b)
      for (U64 i = 0; i < n2; ++i) pairs.emplace_back(b, n1 + i);
  });
}

Graph complete_multipartite_graph_kernel(std::span<const U64> block_sizes) {
  bool ok = true;
  U64 count = 0, edges = 0;
  for (U64 size : block_sizes) {
    // The new block is paired with the nodes of the blocks before it, so `count` may grow only
    // afterwards. Sizes 2, 3, 1 add 0, 6 and 5: 11 edges on 6 nodes.
    edges = add(edges, mul(count, size, ok), ok);
    count = add(count, size, ok);
    if (!ok) refuse("node or edge count overflow for block_sizes");
  }
  return index_batch("the complete multipartite graph", count, edges, [&](IndexPairs& pairs) {
    U64 start_c = 0;
    for (std::size_t c = 0; c < block_sizes.size(); ++c) {
      const U64 end_c = start_c + block_sizes[c];
      // Blocks lie back to back, so each later block starts where the one before it ended; a block
      // of size 0 moves no boundary and adds no pair.
      U64 start_d = end_c;
      for (std::size_t d = c + 1; d < block_sizes.size(); ++d) {
        const U64 end_d = start_d + block_sizes[d];
        for (U64 u = start_c; u < end_c; ++u)
          for (U64 v = start_d; v < end_d; ++v) pairs.emplace_back(u, v);
        start_d = end_d;
      }
      start_c = end_c;
    }
  });
}

}  // namespace qvx::gen::named
