// The planarity kernels: every verdict on random graphs certified independently (a planar answer by
// counting the faces of the returned rotations, a non-planar one by reducing the Kuratowski
// subgraph to K5 or K3,3), the orientation phase against a recursive reference, the out-edge
// order, the Euler bound, the rotation system's refusals and the internal failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/planarity/lr_planarity.hpp"
#include "algorithms/planarity/planarity.hpp"
#include "algorithms/planarity/rotation_system.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"
#include "simple_store_builders.hpp"

namespace {

using qvx::algo::kLrNone;
using qvx::runtime::CompatibilityMode;
using Edge = std::pair<std::uint64_t, std::uint64_t>;

// All n nodes are added before the edges, so dense index i is node i whatever the edge order, and
// nodes that no edge names stay in the graph as isolated ones.
qvx_classes::Graph numbered(std::uint64_t n, const std::vector<Edge>& edges) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  for (std::uint64_t i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
  for (const auto& [u, v] : edges) g.add_edge(std::to_string(u), std::to_string(v), {});
  return g;
}

// Pairs come out with a < b in lexicographic order, n(n-1)/2 of them. Callers rely on this:
// missing pairs are looked up in that form, and dropping the last entry of complete(5) drops (3,
// 4).
std::vector<Edge> complete(std::uint64_t n) {
  std::vector<Edge> out;
  for (std::uint64_t a = 0; a < n; ++a)
    for (std::uint64_t b = a + 1; b < n; ++b) out.emplace_back(a, b);
  return out;
}

// The sides are 0 to 2 and 3 to 5, giving nine edges.
std::vector<Edge> k33() {
  std::vector<Edge> out;
  for (std::uint64_t a = 0; a < 3; ++a)
    for (std::uint64_t b = 3; b < 6; ++b) out.emplace_back(a, b);
  return out;
}

// Node (r, c) has the number r * cols + c. The two bounds checks keep the last column and row from
// linking past the edge, so grid(3, 4) has 12 nodes and 9 + 8 = 17 edges.
std::vector<Edge> grid(std::uint64_t rows, std::uint64_t cols) {
  std::vector<Edge> out;
  for (std::uint64_t r = 0; r < rows; ++r)
    for (std::uint64_t c = 0; c < cols; ++c) {
      if (c + 1 < cols) out.emplace_back(r * cols + c, r * cols + c + 1);
      if (r + 1 < rows) out.emplace_back(r * cols + c, (r + 1) * cols + c);
    }
  return out;
}

// Node 0 is the hub and 1 to spokes form the rim, so the graph needs spokes + 1 nodes. The modulo
// closes the rim: with 8 spokes, node 8 links to 8 % 8 + 1 = 1.
std::vector<Edge> wheel(std::uint64_t spokes) {
  std::vector<Edge> out;
  for (std::uint64_t i = 1; i <= spokes; ++i) {
    out.emplace_back(0, i);
    out.emplace_back(i, i % spokes + 1);
  }
  return out;
}

// A stacked triangulation: every new node goes inside a random face and joins its three corners.
std::vector<Edge> maximal_planar(std::mt19937& rng, std::uint64_t n) {
  std::vector<Edge> out{{0, 1}, {1, 2}, {0, 2}};
  // The same triangle is listed twice, once for its inside and once for its outside.
  std::vector<std::array<std::uint64_t, 3>> faces{{0, 1, 2}, {0, 1, 2}};
  for (std::uint64_t v = 3; v < n; ++v) {
    const std::size_t f = std::uniform_int_distribution<std::size_t>(0, faces.size() - 1)(rng);
    // The corners are copied, not bound by reference: the next statements overwrite faces[f] and
    // may reallocate the vector while a, b and c are still needed.
    const auto [a, b, c] = faces[f];
    out.insert(out.end(), {{a, v}, {b, v}, {c, v}});
    // One face becomes three while three edges are added, so n nodes end with 3n - 6 edges and 2n
    // - 4 faces. For n = 4 that is 6 and 4.
    faces[f] = {a, b, v};
    faces.push_back({b, c, v});
    faces.push_back({a, c, v});
  }
  return out;
}

// Node labels permuted and edges shuffled and flipped, so that the searches start elsewhere.
std::vector<Edge> scrambled(std::mt19937& rng, std::uint64_t n, std::vector<Edge> edges) {
  std::vector<std::uint64_t> label(n);
  for (std::uint64_t i = 0; i < n; ++i) label[i] = i;
  std::shuffle(label.begin(), label.end(), rng);
  std::shuffle(edges.begin(), edges.end(), rng);
  // Both ends go through the same permutation, so the result is isomorphic to the input and
  // planarity cannot change. The flip alters just the order in which the ends are given.
  for (auto& [u, v] : edges) {
    u = label[u];
    v = label[v];
    if (rng() & 1) std::swap(u, v);
  }
  return edges;
}

// V - E + F per component with an edge, faces traced through the cw orders: from the dart (a, b)
// go on with (b, c), c following a clockwise around b. Fails the test when a cw list is not a
// permutation of the node's neighbours.
void expect_euler_characteristic_two(const qvx_classes::Graph& g, const qvx::algo::PlanarEmbeddingData& emb) {
  const std::uint64_t n = g.node_count();
  // This has to stop the function, as the rows below are cut out with start[b] and start[b + 1] up
  // to b = n - 1.
  ASSERT_EQ(emb.start.size(), n + 1);
  // Sets drop parallel edges, and the test below drops self-loops, since the rotations are
  // expected to list each distinct neighbour once.
  std::vector<std::set<std::uint64_t>> nbrs(n);
  for (const auto& [u, v] : g.dense_edge_pairs())
    if (u != v) {
      nbrs[u].insert(v);
      nbrs[v].insert(u);
    }
  std::map<Edge, std::uint64_t> next_cw;  // (b, a) -> the neighbour after a around b
  for (std::uint64_t b = 0; b < n; ++b) {
    const auto first = emb.neighbors.begin();
    const std::vector<std::uint64_t> row(first + emb.start[b], first + emb.start[b + 1]);
    // Equal sets alone would let a repeated neighbour through. Together with the equal sizes
    // checked next, the row must be a permutation of the neighbours.
    ASSERT_EQ(std::set<std::uint64_t>(row.begin(), row.end()), nbrs[b]) << "node " << b;
    ASSERT_EQ(row.size(), nbrs[b].size());
    // The modulo makes the row a cycle. A node with a single neighbour gets that neighbour as its
    // own successor, so a face walk turns round at a leaf.
    for (std::size_t i = 0; i < row.size(); ++i) next_cw[{b, row[i]}] = row[(i + 1) % row.size()];
  }
  // Components by union-find.
  std::vector<std::uint64_t> parent(n);
  for (std::uint64_t i = 0; i < n; ++i) parent[i] = i;
  // The lookup points the nodes it passes straight at the root. It is a std::function because the
  // lambda has to call itself.
  std::function<std::uint64_t(std::uint64_t)> find = [&](std::uint64_t x) {
    return parent[x] == x ? x : parent[x] = find(parent[x]);
  };
  for (std::uint64_t u = 0; u < n; ++u)
    for (std::uint64_t v : nbrs[u]) parent[find(u)] = find(v);
  // The sum is kept per component, because V - E + F is 2 for a connected plane drawing, while a
  // sum over several components would depend on how many there are.
  std::map<std::uint64_t, std::int64_t> chi;  // root -> V - E + F
  std::set<Edge> seen;
  for (std::uint64_t u = 0; u < n; ++u) {
    if (nbrs[u].empty()) continue;
    chi[find(u)] += 1;
    for (std::uint64_t v : nbrs[u]) {
      if (u < v) chi[find(u)] -= 1;
      // Each dart lies on exactly one face, so a dart already walked belongs to a face that has
      // been counted.
      if (seen.count({u, v})) continue;
      chi[find(u)] += 1;  // a new face
      // The walk marks darts until it is back at its first one. For the lone edge 0-1 it goes (0,
      // 1), (1, 0) and then meets (0, 1) again: one face, and 2 - 1 + 1 = 2.
      Edge d{u, v};
      while (seen.insert(d).second) d = {d.second, next_cw.at({d.second, d.first})};
    }
  }
  // Isolated nodes have no entry here. A rotation system that needs a surface with g handles would
  // give 2 - 2g, so any value below 2 shows that the orders do not describe a plane drawing.
  for (const auto& [root, value] : chi) EXPECT_EQ(value, 2) << "component of node " << root;
}

// Whether the subgraph is a subdivision of K5 or K3,3: no node of degree 0 or 1, nodes of degree 2
// suppressed, what remains is one of the two.
bool is_kuratowski_subdivision(const qvx_classes::Graph& h) {
  // Neighbours are kept by name, so the reduction can remove nodes without renumbering anything.
  std::map<std::string, std::set<std::string>> adj;
  for (const auto& e : h.edges_ordered()) {
    if (e.u == e.v) return false;
    adj[std::string(e.u)].insert(std::string(e.v));
    adj[std::string(e.v)].insert(std::string(e.u));
  }
  // The scan starts again after each suppression, since that changes the map and may bring later
  // nodes into play. Each pass removes one node, so the loop ends.
  bool changed = true;
  while (changed) {
    changed = false;
    for (auto it = adj.begin(); it != adj.end(); ++it) {
      if (it->second.size() < 2) return false;
      if (it->second.size() != 2) continue;
      // The names are copied because the sets they come from are edited just below.
      const std::string a = *it->second.begin(), b = *std::next(it->second.begin());
      // A node skipped here stays in the map. If it is never suppressed, the counts at the end
      // come out wrong for both target graphs and the answer is false, as for a plain triangle
      // with 3 nodes and 3 edges.
      if (adj[a].count(b)) continue;  // suppressing would make a parallel edge
      adj[a].erase(it->first);
      adj[b].erase(it->first);
      adj[a].insert(b);
      adj[b].insert(a);
      // The node goes last, because the lines above still read it->first. The iterator is invalid
      // from here on, hence the break.
      adj.erase(it);
      changed = true;
      break;
    }
  }
  std::uint64_t edges = 0;
  for (const auto& [v, s] : adj) edges += s.size();
  // Every edge was counted from both of its ends.
  edges /= 2;
  // Five nodes can have at most 5 * 4 / 2 = 10 distinct edges, so ten of them make K5 without
  // looking further.
  if (adj.size() == 5 && edges == 10) return true;
  // Six nodes with nine edges are not yet K3,3: the triangular prism has the same counts. The
  // two-colouring below tells them apart.
  if (adj.size() != 6 || edges != 9) return false;
  // Bipartite with sides of three.
  std::map<std::string, int> colour;
  std::vector<std::string> todo{adj.begin()->first};
  colour[adj.begin()->first] = 0;
  while (!todo.empty()) {
    const std::string v = todo.back();
    todo.pop_back();
    for (const auto& w : adj[v]) {
      if (!colour.count(w)) {
        colour[w] = 1 - colour[v];
        todo.push_back(w);
      } else if (colour[w] == colour[v]) {
        return false;
      }
    }
  }
  int ones = 0;
  for (const auto& [v, c] : colour) ones += c;
  // Six coloured nodes mean that the search reached everything. With three on each side there are
  // just 3 * 3 = 9 possible edges, and all nine are present.
  return colour.size() == 6 && ones == 3;
}

// Edges are looked up by name, because h may have fewer nodes than g and its dense indices need
// not agree with those of g.
bool is_subgraph_of(const qvx_classes::Graph& h, const qvx_classes::Graph& g) {
  for (const auto& e : h.edges_ordered())
    if (!g.has_edge(e.u, e.v)) return false;
  return true;
}

// The verdict, the embedding and the obstruction come from three separate calls and have to agree.
// The assertions leave this helper before an empty optional could be dereferenced, but the calling
// test goes on.
void expect_certified(const qvx_classes::Graph& g) {
  const bool planar = qvx::algo::is_planar_lr_kernel(g);
  const auto emb = qvx::algo::planar_embedding_data_kernel(g);
  const auto kura = qvx::algo::kuratowski_subgraph_kernel(g);
  ASSERT_EQ(emb.has_value(), planar);
  ASSERT_EQ(kura.has_value(), !planar);
  if (planar) {
    expect_euler_characteristic_two(g, *emb);
  } else {
    EXPECT_TRUE(is_kuratowski_subdivision(*kura));
    EXPECT_TRUE(is_subgraph_of(*kura, g));
  }
}

TEST(Planarity, PlanarFamiliesEmbedWithEulerCharacteristicTwo) {
  std::mt19937 rng(7);
  const std::vector<std::pair<std::uint64_t, std::vector<Edge>>> cases{
      {12, grid(3, 4)},
      {100, grid(10, 10)},
      {9, wheel(8)},
      {31, wheel(30)},
      {60, maximal_planar(rng, 60)},
      {300, maximal_planar(rng, 300)},
  };
  for (const auto& [n, edges] : cases) {
    // Round 0 takes the edges as built, and the other three relabel and shuffle them.
    for (int round = 0; round < 4; ++round) {
      const auto g = numbered(n, round == 0 ? edges : scrambled(rng, n, edges));
      ASSERT_TRUE(qvx::algo::is_planar_lr_kernel(g));
      const auto emb = qvx::algo::planar_embedding_data_kernel(g);
      ASSERT_TRUE(emb.has_value());
      expect_euler_characteristic_two(g, *emb);
    }
  }
}

TEST(Planarity, MaximalPlanarGraphsStopBeingPlanarWithAnyFurtherEdge) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    // Sizes start at 6 because the swap needs a missing pair: on 4 nodes the triangulation is
    // already complete, while on 6 it has 12 of 15 pairs.
    const std::uint64_t n = 6 + round;
    std::vector<Edge> edges = maximal_planar(rng, n);
    std::set<Edge> have;
    // Keys are put smaller end first, to match the pairs that complete() gives.
    for (auto [u, v] : edges) have.insert({std::min(u, v), std::max(u, v)});
    // A maximal planar graph plus one edge breaks Euler's bound; minus one and plus another is the
    // LR test's own work. Swap a random edge for a random missing pair.
    std::vector<Edge> missing;
    for (const auto& e : complete(n))
      if (!have.count(e)) missing.push_back(e);
    // The missing pairs were collected before the drop, so the dropped edge cannot be picked
    // again. The total stays at 3n - 6, which Euler's bound allows, and the verdict has to come
    // from the search.
    const std::size_t drop = rng() % edges.size();
    edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(drop));
    edges.push_back(missing[rng() % missing.size()]);
    expect_certified(numbered(n, scrambled(rng, n, edges)));
  }
}

TEST(Planarity, RandomGraphVerdictsAreCertifiedBothWays) {
  std::mt19937 rng(3);
  int planar = 0, nonplanar = 0;
  for (int round = 0; round < 400; ++round) {
    // Graphs have 5 to 11 nodes, and p runs from 0.25 to 0.745, which gives a mix of sparse and
    // dense graphs.
    const std::uint64_t n = 5 + rng() % 7;
    const auto all = complete(n);
    const double p = 0.25 + 0.5 * (rng() % 100) / 100.0;
    std::vector<Edge> edges;
    for (const auto& e : all)
      if (std::uniform_real_distribution<double>(0, 1)(rng) < p) edges.push_back(e);
    if (rng() % 4 == 0) edges.emplace_back(0, 0);  // self-loops change nothing
    const auto g = numbered(n, scrambled(rng, n, edges));
    (qvx::algo::is_planar_lr_kernel(g) ? planar : nonplanar) += 1;
    expect_certified(g);
  }
  // Both answers were exercised.
  EXPECT_GT(planar, 50);
  // These floors guard the generator: if nearly all the graphs fell on one side, the certificates
  // of the other would hardly be tested.
  EXPECT_GT(nonplanar, 50);
}

// K5 sits on nodes 9 to 13, behind a planar grid on 0 to 8, so a search that stopped after the
// first component would wrongly answer planar.
TEST(Planarity, DisconnectedGraphsTestEveryComponent) {
  std::vector<Edge> edges = grid(3, 3);
  for (const auto& [u, v] : complete(5)) edges.emplace_back(u + 9, v + 9);
  EXPECT_FALSE(qvx::algo::is_planar_lr_kernel(numbered(14, edges)));
  std::vector<Edge> planar = grid(3, 3);
  // The shift by 10 instead of 9 leaves node 9 without edges, and K4 ends at node 13, so node 14
  // is isolated too.
  for (const auto& [u, v] : complete(4)) planar.emplace_back(u + 10, v + 10);
  const auto g = numbered(15, planar);  // node 9 isolated
  expect_certified(g);
  const auto emb = qvx::algo::planar_embedding_data_kernel(g);
  // An isolated node still has its place in start, with an empty row, so the offsets of later
  // nodes stay right.
  EXPECT_EQ(emb->start[9], emb->start[10]);
}

// ---- the phases ----

// The orientation of the recursive description, run recursively on a small graph.
struct Reference {
  std::vector<std::vector<std::uint64_t>> adj;
  // The height is the depth in the search tree, and kLrNone marks a node not yet reached. The
  // parent is the id of the edge leading to the node, not a node number, and stays kLrNone for
  // roots.
  std::vector<std::uint64_t> height, parent;
  // Keys have the smaller end first, so an edge met again from its other end is recognised.
  std::set<Edge> oriented;
  std::vector<Edge> order;  // edge ids
  // These and nesting are indexed by edge id and grow together with order.
  std::vector<std::uint64_t> lowpt, lowpt2;
  std::vector<std::int64_t> nesting;
  std::vector<std::uint64_t> roots;

  // Depth-first from v: an unoriented edge takes the direction in which it is first walked and the
  // next free id. Its low points are folded into the parent edge e only after the subtree below it
  // is finished, when they are final.
  void visit(std::uint64_t v) {
    const std::uint64_t e = parent[v];
    for (std::uint64_t w : adj[v]) {
      if (oriented.count({std::min(v, w), std::max(v, w)})) continue;
      oriented.insert({std::min(v, w), std::max(v, w)});
      // The id is kept as an index, not as a reference, since the recursive call appends to all of
      // these vectors.
      const std::uint64_t k = order.size();
      order.emplace_back(v, w);
      lowpt.push_back(height[v]);
      lowpt2.push_back(height[v]);
      nesting.push_back(0);
      if (height[w] == kLrNone) {
        parent[w] = k;
        height[w] = height[v] + 1;
        visit(w);
      } else {
        // The target already has a height, so this is a back edge and returns to exactly that
        // height.
        lowpt[k] = height[w];
      }
      // Doubling leaves room for the extra 1 given to edges with a second return point below v. At
      // height 3, low points 1 and 2 give 3, while 1 and 3 give 2, so the edge with the single
      // return sorts first.
      nesting[k] = 2 * static_cast<std::int64_t>(lowpt[k]) + (lowpt2[k] < height[v] ? 1 : 0);
      if (e != kLrNone) {
        // The parent edge keeps the two lowest distinct return heights. With (2, 3) in e and (0,
        // 1) in k, lowpt2 becomes min(2, 1) = 1 before lowpt becomes 0. The old lowpt is needed
        // for that minimum, so the order of the two assignments matters.
        if (lowpt[k] < lowpt[e]) {
          lowpt2[e] = std::min(lowpt[e], lowpt2[k]);
          lowpt[e] = lowpt[k];
        } else if (lowpt[k] > lowpt[e]) {
          lowpt2[e] = std::min(lowpt2[e], lowpt[k]);
        } else {
          lowpt2[e] = std::min(lowpt2[e], lowpt2[k]);
        }
      }
    }
  }

  // The rows are copied in the adjacency's own order, because edge ids depend on it. Roots are
  // then tried in ascending node order, one for each component.
  explicit Reference(const qvx::algo::LrAdjacency& a) : adj(a.n), height(a.n, kLrNone), parent(a.n, kLrNone) {
    for (std::uint64_t v = 0; v < a.n; ++v) adj[v].assign(a.to.begin() + a.start[v], a.to.begin() + a.start[v + 1]);
    for (std::uint64_t r = 0; r < a.n; ++r)
      if (height[r] == kLrNone) {
        height[r] = 0;
        roots.push_back(r);
        visit(r);
      }
  }
};

// The pairs go in without a graph store, so a test fixes the row order directly and can also pass
// loops and repeats.
qvx::algo::LrAdjacency adjacency_of(std::uint64_t n, const std::vector<Edge>& edges) {
  std::vector<qvx_classes::DensePair> pairs;
  for (const auto& [u, v] : edges) pairs.push_back({u, v});
  qvx::algo::LrAdjacency a;
  a.assign(n, pairs);
  return a;
}

TEST(LrPlanarityState, OrientationMatchesTheRecursiveSearch) {
  std::mt19937 rng(5);
  for (int round = 0; round < 60; ++round) {
    const std::uint64_t n = 1 + rng() % 14;
    std::vector<Edge> edges;
    for (const auto& e : complete(n))
      if (rng() % 3 == 0) edges.push_back(e);
    auto a = adjacency_of(n, scrambled(rng, n, edges));
    // The reference has to be built first: the next statement moves the adjacency away.
    const Reference ref(a);
    auto state = qvx::algo::LrPlanarityState::new_state(std::move(a));
    state.orient();
    ASSERT_EQ(std::vector<std::uint64_t>(state.roots().begin(), state.roots().end()), ref.roots);
    // This stops the test on a different edge count, since the loops below index both sides by the
    // same id.
    ASSERT_EQ(state.edges().size(), ref.order.size());
    for (std::uint64_t v = 0; v < n; ++v) {
      EXPECT_EQ(state.height(v), ref.height[v]);
      EXPECT_EQ(state.parent_edge(v), ref.parent[v]);
    }
    for (std::uint64_t k = 0; k < ref.order.size(); ++k) {
      const auto& e = state.edges()[k];
      EXPECT_EQ(Edge(e.source, e.target), ref.order[k]);
      EXPECT_EQ(e.lowpt, ref.lowpt[k]);
      EXPECT_EQ(e.lowpt2, ref.lowpt2[k]);
      EXPECT_EQ(e.nesting_depth, ref.nesting[k]);
    }
    // The nesting sort: ascending, equal depths in orientation (id) order.
    state.sort_out_edges_by_nesting_depth();
    for (std::uint64_t v = 0; v < n; ++v) {
      const auto out = state.out_edges(v);
      for (std::size_t i = 1; i < out.size(); ++i) {
        const auto a0 = state.edges()[out[i - 1]].nesting_depth, a1 = state.edges()[out[i]].nesting_depth;
        EXPECT_TRUE(a0 < a1 || (a0 == a1 && out[i - 1] < out[i])) << "node " << v;
      }
    }
  }
}

// The testing phase driven recursively over the state's own constraint steps.
bool recursive_test(qvx::algo::LrPlanarityState& s, std::uint64_t v) {
  const std::uint64_t e = s.parent_edge(v);
  const auto out = s.out_edges(v);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t k = out[i];
    auto& edges = s.edges_mut();
    const std::uint64_t w = edges[k].target;
    // The stack size is noted before k or anything below it pushes a pair, so it marks where the
    // pairs of k begin.
    edges[k].stack_bottom = s.conflict_stack().size();
    // An edge is a tree edge exactly when it is the parent edge of its own target. Otherwise it is
    // a back edge, which is its own lowest return and pushes a pair holding just itself.
    if (k == s.parent_edge(w)) {
      if (!recursive_test(s, w)) return false;
    } else {
      s.edges_mut()[k].lowpt_edge = k;
      const auto id = static_cast<qvx::algo::LrId>(k);
      s.conflict_stack_mut().push_back(qvx::algo::LrConflictPair{kLrNone, kLrNone, id, id});
    }
    // Edges that do not return below v put no constraint on the edge into v.
    if (s.edges()[k].lowpt < s.height(v)) {
      // The first out-edge has no earlier sibling to conflict with, so it just hands its return
      // edge up to e. Later ones must be merged with what the earlier ones left on the stack.
      if (i == 0) {
        if (e != kLrNone) s.edges_mut()[e].lowpt_edge = s.edges()[k].lowpt_edge;
      } else if (!s.add_constraints(k, e)) {
        return false;
      }
    }
  }
  // This comes after all out-edges of v, since their return edges that end at v's parent matter
  // until then. A root has no parent edge and skips it.
  if (e != kLrNone) s.remove_back_edges(e);
  return true;
}

TEST(LrPlanarityState, TestingFollowsTheRecursiveEventOrder) {
  std::mt19937 rng(13);
  int planar = 0;
  for (int round = 0; round < 300; ++round) {
    const std::uint64_t n = 5 + rng() % 10;
    // Odd rounds take a stacked triangulation and even rounds a random graph with about a third of
    // all pairs. As n is at least 5, an empty list here means an even round.
    std::vector<Edge> edges = round % 2 ? maximal_planar(rng, n) : std::vector<Edge>{};
    if (edges.empty())
      for (const auto& e : complete(n))
        if (rng() % 3 == 0) edges.push_back(e);
    if (round % 4 == 1 && !edges.empty())
      edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(rng() % edges.size()));
    // Both states get the same scrambled list, because edge ids follow its order and are compared
    // one by one below.
    const auto mixed = scrambled(rng, n, edges);
    auto iterative = qvx::algo::LrPlanarityState::new_state(adjacency_of(n, mixed));
    auto recursive = qvx::algo::LrPlanarityState::new_state(adjacency_of(n, mixed));
    iterative.orient();
    iterative.sort_out_edges_by_nesting_depth();
    recursive.orient();
    recursive.sort_out_edges_by_nesting_depth();
    bool want = true;
    // The && skips the remaining roots after a failure. test() has to stop at the same point too,
    // or the edge fields and the stack compared below would differ.
    for (std::uint64_t r : recursive.roots()) want = want && recursive_test(recursive, r);
    ASSERT_EQ(iterative.test(), want);
    planar += want ? 1 : 0;
    for (std::uint64_t k = 0; k < recursive.edges().size(); ++k) {
      const auto &a = iterative.edges()[k], &b = recursive.edges()[k];
      EXPECT_EQ(a.ref, b.ref) << k;
      EXPECT_EQ(a.side, b.side) << k;
      EXPECT_EQ(a.lowpt_edge, b.lowpt_edge) << k;
      EXPECT_EQ(a.stack_bottom, b.stack_bottom) << k;
    }
    EXPECT_EQ(iterative.conflict_stack(), recursive.conflict_stack());
  }
  // The 150 odd rounds are planar by construction, with or without one edge removed. The upper
  // limit asks for at least one refusal among the random graphs.
  EXPECT_GT(planar, 100);
  EXPECT_LT(planar, 300);
}

TEST(LrPlanarityState, EqualNestingDepthsKeepOrientationOrder) {
  // A star: every edge is a tree edge out of the centre with lowpt 0 and depth 0.
  auto state = qvx::algo::LrPlanarityState::new_state(adjacency_of(6, {{0, 4}, {0, 2}, {0, 5}, {0, 1}, {0, 3}}));
  ASSERT_TRUE(state.orient_and_test());
  const auto out = state.out_edges(0);
  std::vector<std::uint64_t> targets;
  for (std::uint64_t k : out) targets.push_back(state.edges()[k].target);
  // The targets keep the order in which the pairs were given. Sorting by target, or letting equal
  // keys change places, would break this list.
  EXPECT_EQ(targets, (std::vector<std::uint64_t>{4, 2, 5, 1, 3}));
}

TEST(LrPlanarityState, AdjacencySkipsLoopsAndRepeatsAndPairsTwins) {
  const auto a = adjacency_of(3, {{0, 1}, {1, 1}, {1, 0}, {2, 1}, {0, 1}, {0, 2}});
  EXPECT_EQ(a.edge_count(), 3u);
  // The loop 1-1 and the two repeats of 0-1 leave three edges with two entries each, so the last
  // offset is 6. Neighbours stay in the order of their first pair: row 2 is 1, 0.
  EXPECT_EQ(a.start, (std::vector<qvx::algo::LrId>{0, 2, 4, 6}));
  EXPECT_EQ(a.to, (std::vector<qvx::algo::LrId>{1, 2, 0, 2, 1, 0}));
  for (std::uint64_t p = 0; p < a.to.size(); ++p) {
    EXPECT_EQ(a.twin[a.twin[p]], p);
    // The row owning position p is the last one whose start is not above p. For p = 3, upper_bound
    // in {0, 2, 4, 6} gives index 2, so the owner is node 1, and the twin entry must point back to
    // it.
    EXPECT_EQ(a.to[a.twin[p]], static_cast<std::uint64_t>(std::upper_bound(a.start.begin(), a.start.end(), p) -
                                                           a.start.begin() - 1));
  }
}

TEST(LrPlanarityState, EmptyGraphAndK5AndK33) {
  EXPECT_TRUE(qvx::algo::LrPlanarityState::new_state(adjacency_of(0, {})).orient_and_test());
  EXPECT_FALSE(qvx::algo::LrPlanarityState::new_state(adjacency_of(5, complete(5))).orient_and_test());
  // K3,3 has 9 edges, within the 3 * 6 - 6 = 12 allowed, so counting edges could not refuse it. K5
  // has 10 against 9.
  EXPECT_FALSE(qvx::algo::LrPlanarityState::new_state(adjacency_of(6, k33())).orient_and_test());
}

TEST(LrPlanarityState, ReusedStateGivesTheFreshAnswer) {
  std::mt19937 rng(9);
  // The state and the pair buffer live across all rounds. Sizes vary between 5 and 12, so smaller
  // graphs follow larger ones and anything left over would show as a different verdict.
  qvx::algo::LrPlanarityState reused;
  std::vector<qvx_classes::DensePair> pairs;
  for (int round = 0; round < 100; ++round) {
    const std::uint64_t n = 5 + rng() % 8;
    std::vector<Edge> edges;
    for (const auto& e : complete(n))
      if (rng() % 2 == 0) edges.push_back(e);
    const auto g = numbered(n, edges);
    EXPECT_EQ(qvx::algo::is_planar_lr_kernel(g, reused, pairs), qvx::algo::is_planar_lr_kernel(g));
  }
}

// Kind and text are compared exactly. Other exception types are not caught here and reach the test
// framework, which reports them as failures too.
void expect_internal(const std::function<void()>& f, const std::string& text) {
  try {
    f();
    ADD_FAILURE() << "no failure, expected: " << text;
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
    EXPECT_EQ(e.message(), text);
  }
}

TEST(LrPlanarityState, BrokenInvariantsAreInternalFailures) {
  auto state = qvx::algo::LrPlanarityState::new_state(adjacency_of(3, {{0, 1}, {1, 2}, {0, 2}}));
  state.orient();
  // After orient() alone no conflict pairs have been pushed, so merging constraints has nothing to
  // pop.
  expect_internal([&] { state.add_constraints(2, 1); }, "pop from an empty conflict-pair stack");
  // A triangle has the edge ids 0 to 2, so 7 is out of range, as is node 3 among three nodes
  // further down.
  expect_internal([&] { state.remove_back_edges(7); }, "index out of bounds");
  qvx::algo::LrAdjacency a;
  const std::vector<qvx_classes::DensePair> bad{{0, 3}};
  expect_internal([&] { a.assign(3, bad); }, "index out of bounds");
}

// ---- Euler's bound ----

TEST(Planarity, EulerBoundCountsDistinctPairsOnly) {
  // Five cycle edges and five loops make ten entries on five nodes, above the limit of 9, although
  // just five of them are distinct pairs.
  std::vector<Edge> cycle_loops{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}};
  for (std::uint64_t i = 0; i < 5; ++i) cycle_loops.emplace_back(i, i);
  // Again ten entries, but nine distinct pairs once the loop is left out: exactly 3 * 5 - 6, which
  // still passes.
  std::vector<Edge> k5_minus_loop = complete(5);
  k5_minus_loop.pop_back();
  k5_minus_loop.emplace_back(2, 2);
  std::vector<Edge> k5_loop = complete(5);
  k5_loop.emplace_back(0, 0);
  // Outer cycle, spokes and inner star give 15 edges on 10 nodes, under the limit of 24.
  std::vector<Edge> petersen;
  for (std::uint64_t i = 0; i < 5; ++i)
    petersen.insert(petersen.end(), {{i, (i + 1) % 5}, {i, i + 5}, {5 + i, 5 + (i + 2) % 5}});
  // K3,3 and the Petersen graph are not planar, yet true is expected for them: is_planar_kernel
  // answers from the edge bound alone, and a true from it does not prove planarity.
  const std::vector<std::pair<std::uint64_t, std::vector<Edge>>> yes{
      {0, {}}, {4, complete(4)}, {4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, {5, cycle_loops}, {5, k5_minus_loop},
      {6, k33()}, {10, petersen},
  };
  for (const auto& [n, edges] : yes) EXPECT_TRUE(qvx::algo::is_planar_kernel(numbered(n, edges))) << edges.size();
  EXPECT_FALSE(qvx::algo::is_planar_kernel(numbered(5, complete(5))));
  EXPECT_FALSE(qvx::algo::is_planar_kernel(numbered(5, k5_loop)));
  EXPECT_FALSE(qvx::algo::is_planar_lr_kernel(numbered(5, k5_loop)));
  EXPECT_TRUE(qvx::algo::is_planar_lr_kernel(numbered(5, cycle_loops)));
}

// ---- the embedding ----

std::vector<std::vector<std::uint64_t>> rows_of(const qvx::algo::PlanarEmbeddingData& e) {
  std::vector<std::vector<std::uint64_t>> out;
  // Writing the condition as v + 1 < size keeps an empty start array from wrapping the unsigned
  // subtraction.
  for (std::size_t v = 0; v + 1 < e.start.size(); ++v)
    out.emplace_back(e.neighbors.begin() + e.start[v], e.neighbors.begin() + e.start[v + 1]);
  return out;
}

TEST(PlanarEmbedding, SmallGraphsInTheirInsertionOrder) {
  using Rows = std::vector<std::vector<std::uint64_t>>;
  // The rows are compared as plain lists, so the neighbour each one starts with is fixed as well,
  // not just the cyclic order.
  EXPECT_EQ(rows_of(*qvx::algo::planar_embedding_data_kernel(numbered(3, {{0, 1}, {0, 2}, {1, 2}}))),
            (Rows{{1, 2}, {0, 2}, {1, 0}}));
  EXPECT_EQ(rows_of(*qvx::algo::planar_embedding_data_kernel(numbered(4, complete(4)))),
            (Rows{{1, 3, 2}, {0, 2, 3}, {1, 0, 3}, {2, 0, 1}}));
  // A self-loop takes no part in the embedding, so the node keeps an empty row.
  EXPECT_EQ(rows_of(*qvx::algo::planar_embedding_data_kernel(numbered(1, {{0, 0}}))), (Rows{{}}));
  EXPECT_EQ(rows_of(*qvx::algo::planar_embedding_data_kernel(numbered(2, {{0, 1}}))), (Rows{{1}, {0}}));
  EXPECT_TRUE(rows_of(*qvx::algo::planar_embedding_data_kernel(numbered(0, {}))).empty());
  EXPECT_FALSE(qvx::algo::planar_embedding_data_kernel(numbered(6, complete(5))).has_value());  // 10 <= 12
  // Nine edges are also within the bound of 12, so this refusal has to come from the search.
  EXPECT_FALSE(qvx::algo::planar_embedding_data_kernel(numbered(6, k33())).has_value());
}

TEST(RotationSystem, RefusalTexts) {
  const auto a = adjacency_of(4, {{0, 1}, {0, 2}, {0, 3}});
  qvx::algo::RotationSystem rot(a);
  const std::string first = "reference node given for the first half-edge out of 0";
  // The first half-edge has nothing to be placed against, so a reference on either side is
  // refused, even though 2 and 3 are neighbours of 0.
  expect_internal([&] { rot.add_half_edge(0, 1, 2, std::nullopt); }, first);
  expect_internal([&] { rot.add_half_edge(0, 1, std::nullopt, 3); }, first);
  rot.add_half_edge(0, 1, std::nullopt, std::nullopt);
  expect_internal([&] { rot.add_half_edge(0, 2, 1, 1); }, "only one of cw/ccw can be specified");
  expect_internal([&] { rot.add_half_edge(0, 2, std::nullopt, std::nullopt); },
                  "internal error: entered unreachable code: node already has half-edges; reference required");
  // Node 3 is a neighbour of 0 in the adjacency, but its half-edge has not been placed yet, so it
  // cannot serve as a reference.
  expect_internal([&] { rot.add_half_edge(0, 2, 3, std::nullopt); }, "no entry found for key");
  // The refused calls must leave nothing behind: only the one accepted half-edge counts.
  EXPECT_EQ(rot.half_edge_count(0), 1u);
}

TEST(RotationSystem, ReferencesPlaceHalfEdgesAndMoveTheFirstNeighbour) {
  const auto a = adjacency_of(5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  qvx::algo::RotationSystem rot(a);
  rot.add_first_half_edge(0, 1);
  rot.add_half_edge(0, 2, std::nullopt, 1);  // after 1: 1 2
  rot.add_half_edge(0, 3, 1, std::nullopt);  // before 1, and first: 3 1 2
  rot.add_half_edge(0, 4, std::nullopt, 1);  // after 1: 3 1 4 2
  std::vector<std::uint64_t> order;
  rot.append_clockwise(0, order);
  EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 1, 4, 2}));
  EXPECT_EQ(rot.first_neighbor(0), std::optional<std::uint64_t>(3));
  // The order is cyclic: after the last entry, 2, clockwise leads back to 3, and counterclockwise
  // from 3 leads to 2.
  EXPECT_EQ(rot.cw(0, 2), 3u);
  EXPECT_EQ(rot.ccw(0, 3), 2u);
  // Adding 0 -> 1 does not add 1 -> 0. Each direction is placed by itself, so node 1 is still
  // empty.
  EXPECT_EQ(rot.first_neighbor(1), std::nullopt);
}

// ---- Kuratowski subgraphs ----

std::vector<std::string> names_of(const qvx_classes::Graph& g) {
  std::vector<std::string> out;
  for (auto n : g.nodes()) out.emplace_back(n);
  return out;
}

TEST(Kuratowski, KeepsOnlyTheObstruction) {
  // K3,3 with a tree hanging off node 0, and K5 with a self-loop.
  std::vector<Edge> hung = k33();
  // The four extra edges form a tree, and no cycle runs through them. They and nodes 6 to 9 must
  // vanish, taking 13 edges down to 9.
  hung.insert(hung.end(), {{0, 6}, {6, 7}, {6, 8}, {8, 9}});
  const auto h = qvx::algo::kuratowski_subgraph_kernel(numbered(10, hung));
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->node_count(), 6u);
  EXPECT_EQ(h->edge_count(), 9u);
  EXPECT_TRUE(is_kuratowski_subdivision(*h));
  std::vector<Edge> k5_loop = complete(5);
  k5_loop.emplace_back(3, 3);
  const auto k = qvx::algo::kuratowski_subgraph_kernel(numbered(5, k5_loop));
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->edge_count(), 10u);
  EXPECT_FALSE(k->has_edge("3", "3"));
  // The result keeps the node order of the input, which the comparisons with the per-edge kernel
  // also rely on.
  EXPECT_EQ(names_of(*k), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  for (const auto& planar : {grid(3, 3), complete(4), std::vector<Edge>{{0, 1}, {1, 2}}})
    EXPECT_FALSE(qvx::algo::kuratowski_subgraph_kernel(numbered(9, planar)).has_value());
}

// Records without their clocks: the two searches run at different times.
std::vector<qvx::runtime::DecisionRecord> unclocked(const qvx_classes::Graph& g) {
  std::vector<qvx::runtime::DecisionRecord> out;
  // Records are taken by value, so clearing the time stamp does not touch the graph's own log.
  for (auto r : g.runtime_policy().decision_log().records()) {
    r.ts_unix_ms = 0;
    out.push_back(r);
  }
  return out;
}

// Both the order of the edges and the order of their ends are kept, so equal lists mean more than
// equal edge sets.
std::vector<std::pair<std::string, std::string>> edge_names(const qvx_classes::Graph& g) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : g.edges_ordered()) out.emplace_back(std::string(e.u), std::string(e.v));
  return out;
}

// A random simple graph for the deletion: subdivided K5 or K3,3 with chords, loops and hanging
// trees, or a sparse random graph; nodes named out of order, some removed to leave holes.
qvx_classes::Graph deletion_case(std::mt19937_64& rng) {
  // The argument must be at least 1, since n - 1 would wrap at 0. The callers below keep to that.
  auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
  std::vector<Edge> edges;
  std::uint64_t n = 0;
  if (below(2) == 0) {
    const std::vector<Edge> base = below(2) == 0 ? complete(5) : k33();
    // Both bases start numbering new nodes at 6. For K5 this leaves node 5 without a base edge,
    // though the random edges may still use it.
    n = 6;
    for (const auto& [a, b] : base) {
      std::uint64_t prev = a;
      // Each base edge becomes a path with 0 to 3 inner nodes. With two of them and n = 6, the
      // edge a-b turns into a-6, 6-7, 7-b.
      for (std::uint64_t k = below(4); k > 0; --k, ++n) {
        edges.emplace_back(prev, n);
        prev = n;
      }
      edges.emplace_back(prev, b);
    }
    // Both ends are drawn freely, so chords, loops and repeats of existing edges can all come up.
    for (std::uint64_t k = below(4); k > 0; --k) edges.emplace_back(below(n), below(n));
    // Every step ties a new node to an older one, so the hanging parts cannot close a cycle.
    for (std::uint64_t k = below(4); k > 0; --k, ++n) edges.emplace_back(below(n), n);
  } else {
    n = 5 + below(8);
    for (std::uint64_t k = n + below(3 * n); k > 0; --k) edges.emplace_back(below(n), below(n));
  }
  // Three more nodes than the edges use are created, so that one can be removed at the end.
  std::vector<std::uint64_t> order(n + 3);
  for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  std::shuffle(edges.begin(), edges.end(), rng);
  qvx_classes::Graph g(CompatibilityMode::strict);
  // The first number scatters the names, and the second keeps them unique: v = 3 gives 21 % 31, so
  // "n21_3".
  for (const auto v : order) g.add_node("n" + std::to_string(v * 7 % 31) + "_" + std::to_string(v), {});
  auto name = [&](std::uint64_t v) { return "n" + std::to_string(v * 7 % 31) + "_" + std::to_string(v); };
  for (const auto& [u, v] : edges) {
    if (below(2) == 0) g.add_edge(name(u), name(v), {});
    else g.add_edge(name(v), name(u), {});
  }
  // The node removed is one of the three that no edge touches, so the numbering gets a hole while
  // the edges stay as they are.
  g.remove_node(name(n + below(3)));
  return g;
}

TEST(Kuratowski, BatchedDeletionMatchesTheTestPerEdge) {
  std::mt19937_64 rng(140);
  int witnesses = 0, refusals = 0;
  for (int round = 0; round < 300; ++round) {
    const qvx_classes::Graph g = deletion_case(rng);
    const auto got = qvx::algo::kuratowski_subgraph_kernel(g);
    // The two kernels must agree on more than the edge set: node order, edge order, decision
    // records and posterior are compared as well, so a change in the order of the deletions would
    // show up.
    const auto want = qvx::algo::kuratowski_subgraph_retest_kernel(g);
    ASSERT_EQ(got.has_value(), want.has_value()) << "round " << round;
    if (!got) {
      ++refusals;
      continue;
    }
    ++witnesses;
    EXPECT_EQ(names_of(*got), names_of(*want)) << "round " << round;
    EXPECT_EQ(edge_names(*got), edge_names(*want)) << "round " << round;
    EXPECT_EQ(unclocked(*got), unclocked(*want)) << "round " << round;
    EXPECT_EQ(got->runtime_policy().posterior(), want->runtime_policy().posterior()) << "round " << round;
    EXPECT_TRUE(is_kuratowski_subdivision(*got)) << "round " << round;
    EXPECT_TRUE(is_subgraph_of(*got, g)) << "round " << round;
  }
  // Both outcomes must come up often enough among the 300 rounds for the comparison to mean
  // something.
  EXPECT_GT(witnesses, 50);
  EXPECT_GT(refusals, 20);
}

// A stacked triangulation of n nodes (each new node inside a random face) with `extra` edges more,
// nodes added in a shuffled order: the witness is small and its edges are spread far apart in the
// order of the search, among many edges whose removal keeps the rest non-planar.
qvx_classes::Graph near_planar_case(std::mt19937_64& rng, std::uint64_t n, std::uint64_t extra) {
  auto below = [&](std::uint64_t k) { return std::uniform_int_distribution<std::uint64_t>(0, k - 1)(rng); };
  std::vector<Edge> edges = {{0, 1}, {1, 2}, {0, 2}};
  std::vector<std::array<std::uint64_t, 3>> faces = {{0, 1, 2}, {0, 1, 2}};
  for (std::uint64_t v = 3; v < n; ++v) {
    const std::uint64_t f = below(faces.size());
    const auto [a, b, c] = faces[f];
    edges.insert(edges.end(), {{a, v}, {b, v}, {c, v}});
    faces[f] = {a, b, v};
    faces.push_back({b, c, v});
    faces.push_back({a, c, v});
  }
  std::vector<std::uint64_t> order(n);
  for (std::uint64_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  qvx_classes::Graph g(CompatibilityMode::strict);
  for (const auto v : order) g.add_node(std::to_string(v), {});
  for (const auto& [u, v] : edges) g.add_edge(std::to_string(u), std::to_string(v), {});
  // A loop or an existing edge is drawn again without being counted, so this ends only if enough
  // pairs are missing. The smallest size used, 6 nodes, has 15 - 12 = 3 of them.
  while (extra > 0) {
    const std::uint64_t u = below(n), v = below(n);
    if (u == v || g.has_edge(std::to_string(u), std::to_string(v))) continue;
    g.add_edge(std::to_string(u), std::to_string(v), {});
    --extra;
  }
  return g;
}

TEST(Kuratowski, NearPlanarGraphsMatchTheTestPerEdge) {
  std::mt19937_64 rng(141);
  for (int round = 0; round < 120; ++round) {
    // Sizes run from 6 to 65 with 1 to 3 extra edges.
    const qvx_classes::Graph g = near_planar_case(rng, 6 + round % 60, 1 + round % 3);
    const auto got = qvx::algo::kuratowski_subgraph_kernel(g);
    const auto want = qvx::algo::kuratowski_subgraph_retest_kernel(g);
    // The triangulation already has 3n - 6 edges, so a single extra one makes the graph non-planar
    // and a witness must exist in every round.
    ASSERT_TRUE(got.has_value() && want.has_value()) << "round " << round;
    EXPECT_EQ(names_of(*got), names_of(*want)) << "round " << round;
    EXPECT_EQ(edge_names(*got), edge_names(*want)) << "round " << round;
    EXPECT_EQ(unclocked(*got), unclocked(*want)) << "round " << round;
    EXPECT_TRUE(is_kuratowski_subdivision(*got)) << "round " << round;
    EXPECT_TRUE(is_subgraph_of(*got, g)) << "round " << round;
  }
}

}  // namespace
