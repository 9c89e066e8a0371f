// Balanced, binomial and full r-ary trees and the Dorogovtsev-Goltsev-Mendes graph.

#include "classes/graph_store_distinct_edges.hpp"
#include "generators/named/named_detail.hpp"

namespace qvx::gen::named {

using namespace detail;

namespace {

// Parent p's children are p r + 1 .. p r + r: numbered in turn, they are the next free numbers, so
// walking them with one counter never forms a product that could overflow.
template <class Emit>
void each_rary_edge(U64 r, U64 count, Emit&& emit) {
  if (r == 0) return;  // n isolated nodes
  for (U64 p = 0, child = 1; child < count; ++p)
    for (U64 c = 0; c < r && child < count; ++c, ++child) emit(p, child);
}

}  // namespace

Graph balanced_tree_kernel(U64 r, U64 h) {
  if (r == 0 || h == 0) {
    Graph g = strict_store();
    g.add_node("0", {});
    return g;
  }
  bool ok = true;
  U64 count = 0;
  if (r == 1) {
    count = add(h, 1, ok);
  } else {
    // r^(h+1) itself must fit; h + 1 < 64 whenever it does, as r >= 2.
    U64 power = 1;
    for (U64 i = 0; ok && i <= h; ++i) power = mul(power, r, ok);
    count = (power - 1) / (r - 1);
  }
  if (!ok) overflow("node count", {{"r", r}, {"h", h}});
  return build_or_memory_error("the balanced tree", [&] {
    Graph g = integer_store(count);
    g.extend_distinct_index_edges(count - 1, [&](auto&& emit) { each_rary_edge(r, count, emit); }, false);
    return g;
  });
}

namespace {

Graph binomial_tree_build(U64 n, bool each_recorded) {
  if (n >= 64) overflow("node count", {{"n", n}});
  const U64 count = U64{1} << n;
  return build_or_memory_error("the binomial tree", [&] {
    Graph g = integer_store(count);
    g.extend_distinct_index_edges(
        count - 1,
        [&](auto&& emit) {
          for (U64 i = 1; i < count; ++i) {
            const U64 top = U64{1} << (63 - __builtin_clzll(i));
            emit(i & ~top, i);
          }
        },
        each_recorded);
    return g;
  });
}

Graph full_rary_tree_build(U64 r, U64 n, bool each_recorded) {
  if (n == 0) return strict_store();
  return build_or_memory_error("the full r-ary tree", [&] {
    Graph g = integer_store(n);
    // One record per edge, as edge-by-edge inserts make them, the edges placed in one batch.
    g.extend_distinct_index_edges(r == 0 ? 0 : n - 1, [&](auto&& emit) { each_rary_edge(r, n, emit); }, each_recorded);
    return g;
  });
}

}  // namespace

Graph binomial_tree_kernel(U64 n) { return binomial_tree_build(n, true); }
Graph binomial_tree_batch_recorded(U64 n) { return binomial_tree_build(n, false); }
Graph full_rary_tree_kernel(U64 r, U64 n) { return full_rary_tree_build(r, n, true); }
Graph full_rary_tree_batch_recorded(U64 r, U64 n) { return full_rary_tree_build(r, n, false); }

Graph dorogovtsev_goltsev_mendes_graph_kernel(U64 n) {
  if (n >= 41) refuse("edge count overflow for generation n=" + dec(n));
  U64 edges = 1;
  for (U64 i = 0; i < n; ++i) edges *= 3;  // 3^40 fits
  const U64 count = (edges + 3) / 2;
  return build_or_memory_error("the Dorogovtsev-Goltsev-Mendes graph", [&] {
    Graph g = integer_store(count);
    g.extend_index_edges_unrecorded(0, 1);
    IndexPairs pairs;
    // The last generation lists two pairs for each of the 3^(n-1) edges before it.
    reserve_pairs(pairs, n == 0 ? 0 : edges / 3 * 2);
    U64 w = 2;
    for (U64 gen = 1; gen <= n; ++gen) {
      pairs.clear();
      for (const auto& e : g.dense_edge_pairs()) {
        pairs.emplace_back(e.u, w);
        pairs.emplace_back(e.v, w);
        ++w;
      }
      g.extend_index_edges_unrecorded(pairs);
    }
    return g;
  });
}

}  // namespace qvx::gen::named
