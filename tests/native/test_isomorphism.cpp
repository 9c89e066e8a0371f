// The isomorphism kernels against a brute force over all permutations on small random graphs of
// every kind (self-loops and parallel edges included), the count lookup on the sorted rows,
// the triangle counts, and a path deep enough to end a recursive search.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "algorithms/isomorphism/isomorphism.hpp"
#include "classes/projections.hpp"
#include "simple_store_builders.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using Counts = std::vector<std::vector<std::uint64_t>>;  // [a][b]: edges a -> b (a - b both ways)
using Edge = std::pair<std::uint64_t, std::uint64_t>;

struct Drawn {
  std::uint64_t n;
  std::vector<Edge> edges;  // repeats are parallel edges for the multigraph kinds
};

Drawn draw(std::mt19937& rng, std::uint64_t n, std::uint64_t m) {
  Drawn d{n, {}};
  std::uniform_int_distribution<std::uint64_t> node(0, n - 1);
  for (std::uint64_t k = 0; k < m; ++k) d.edges.push_back({node(rng), node(rng)});
  return d;
}

// The same graph with its nodes renamed by a random permutation and its edges shuffled.
Drawn relabelled(std::mt19937& rng, const Drawn& d) {
  std::vector<std::uint64_t> p(d.n);
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  std::shuffle(p.begin(), p.end(), rng);
  Drawn out{d.n, {}};
  for (auto [u, v] : d.edges) out.edges.push_back({p[u], p[v]});
  std::shuffle(out.edges.begin(), out.edges.end(), rng);
  return out;
}

Counts counts(const Drawn& d, bool directed, bool multi) {
  Counts c(d.n, std::vector<std::uint64_t>(d.n, 0));
  for (auto [u, v] : d.edges) {
    if (!multi && c[u][v] != 0) continue;
    if (!multi && !directed && c[v][u] != 0) continue;
    ++c[u][v];
    if (!directed && u != v) ++c[v][u];
  }
  return c;
}

// Every permutation that carries the counts of a onto those of b, in lexicographic order.
std::vector<std::vector<std::uint64_t>> brute(const Counts& a, const Counts& b) {
  const std::uint64_t n = a.size();
  std::vector<std::uint64_t> p(n);
  std::iota(p.begin(), p.end(), std::uint64_t{0});
  std::vector<std::vector<std::uint64_t>> out;
  do {
    bool ok = true;
    for (std::uint64_t i = 0; ok && i < n; ++i)
      for (std::uint64_t j = 0; ok && j < n; ++j) ok = a[i][j] == b[p[i]][p[j]];
    if (ok) out.push_back(p);
  } while (std::next_permutation(p.begin(), p.end()));
  return out;
}

std::vector<std::string> names(std::uint64_t n) {
  std::vector<std::string> out;
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(std::to_string(i));
  return out;
}

store_builders::Pairs pairs_of(const Drawn& d) {
  store_builders::Pairs out;
  for (auto [u, v] : d.edges) out.push_back({std::to_string(u), std::to_string(v)});
  return out;
}

template <class Multi>
Multi multi_store(const Drawn& d) {
  Multi g(CompatibilityMode::strict);
  for (const auto& s : names(d.n)) g.add_node(s, {});
  for (const auto& [u, v] : pairs_of(d)) g.add_edge(u, v, std::nullopt, {});
  return g;
}

// A second graph: often a relabelled copy, else an independent draw of the same size.
Drawn partner(std::mt19937& rng, const Drawn& d, int round) {
  return round % 3 == 0 ? draw(rng, d.n, d.edges.size()) : relabelled(rng, d);
}

TEST(IsomorphismKernels, UndirectedAgreeWithBruteForce) {
  std::mt19937 rng(104);
  int isomorphic = 0;
  for (int round = 0; round < 150; ++round) {
    const Drawn d1 = draw(rng, 1 + round % 6, round % 9);
    const Drawn d2 = partner(rng, d1, round);
    const auto g1 = store_builders::graph(pairs_of(d1), names(d1.n));
    const auto g2 = store_builders::graph(pairs_of(d2), names(d2.n));
    const auto want = brute(counts(d1, false, false), counts(d2, false, false));
    isomorphic += want.empty() ? 0 : 1;
    EXPECT_EQ(qvx::algo::is_isomorphic_kernel(g1, g2), !want.empty()) << round;
    EXPECT_EQ(qvx::algo::vf2pp_mappings(g1, g2, false), want) << round;
    const auto first = qvx::algo::vf2pp_mappings(g1, g2, true);
    ASSERT_EQ(first.size(), want.empty() ? 0u : 1u);
    if (!want.empty()) {
      EXPECT_NE(std::find(want.begin(), want.end(), first.front()), want.end()) << round;
    }
  }
  EXPECT_GT(isomorphic, 50);
}

TEST(IsomorphismKernels, DirectedAgreeWithBruteForce) {
  std::mt19937 rng(7);
  for (int round = 0; round < 150; ++round) {
    const Drawn d1 = draw(rng, 1 + round % 6, round % 10);
    const Drawn d2 = partner(rng, d1, round);
    const auto g1 = store_builders::digraph(pairs_of(d1), names(d1.n));
    const auto g2 = store_builders::digraph(pairs_of(d2), names(d2.n));
    const auto want = brute(counts(d1, true, false), counts(d2, true, false));
    EXPECT_EQ(qvx::algo::is_isomorphic_directed_kernel(g1, g2), !want.empty()) << round;
    EXPECT_EQ(qvx::algo::vf2pp_mappings_directed(g1, g2, false), want) << round;
  }
}

TEST(IsomorphismKernels, MultigraphsMatchEdgeMultiplicities) {
  std::mt19937 rng(11);
  int simple_forms_alone_would_say_yes = 0;
  for (int round = 0; round < 150; ++round) {
    const Drawn d1 = draw(rng, 1 + round % 5, round % 8);
    const Drawn d2 = partner(rng, d1, round);
    const auto m1 = multi_store<qvx_classes::MultiGraph>(d1);
    const auto m2 = multi_store<qvx_classes::MultiGraph>(d2);
    const auto s1 = qvx_classes::multigraph_to_graph(m1);
    const auto s2 = qvx_classes::multigraph_to_graph(m2);
    const auto want = brute(counts(d1, false, true), counts(d2, false, true));
    if (want.empty() && qvx::algo::is_isomorphic_kernel(s1, s2)) ++simple_forms_alone_would_say_yes;
    EXPECT_EQ(qvx::algo::is_isomorphic_kernel(s1, s2, &m1, &m2), !want.empty()) << round;
    EXPECT_EQ(qvx::algo::vf2pp_mappings(s1, s2, false, &m1, &m2), want) << round;
  }
  EXPECT_GT(simple_forms_alone_would_say_yes, 0);
}

TEST(IsomorphismKernels, MultiDiGraphsMatchArcMultiplicities) {
  std::mt19937 rng(13);
  for (int round = 0; round < 150; ++round) {
    const Drawn d1 = draw(rng, 1 + round % 5, round % 8);
    const Drawn d2 = partner(rng, d1, round);
    const auto m1 = multi_store<qvx_classes::MultiDiGraph>(d1);
    const auto m2 = multi_store<qvx_classes::MultiDiGraph>(d2);
    const auto s1 = qvx_classes::multidigraph_to_digraph(m1);
    const auto s2 = qvx_classes::multidigraph_to_digraph(m2);
    const auto want = brute(counts(d1, true, true), counts(d2, true, true));
    EXPECT_EQ(qvx::algo::is_isomorphic_directed_kernel(s1, s2, &m1, &m2), !want.empty()) << round;
    EXPECT_EQ(qvx::algo::vf2pp_mappings_directed(s1, s2, false, &m1, &m2), want) << round;
  }
}

// A Graph against a MultiGraph: the Graph's edges count once each.
TEST(IsomorphismKernels, SimpleAgainstMultigraph) {
  qvx_classes::MultiGraph m(CompatibilityMode::strict);
  m.add_edge("a", "b", std::nullopt, {});
  m.add_edge("a", "b", std::nullopt, {});
  const auto s = qvx_classes::multigraph_to_graph(m);
  const auto g = store_builders::graph({{"x", "y"}});
  EXPECT_FALSE(qvx::algo::is_isomorphic_kernel(s, g, &m, nullptr));
  EXPECT_TRUE(qvx::algo::vf2pp_mappings(g, s, false, nullptr, &m).empty());
  EXPECT_TRUE(qvx::algo::is_isomorphic_kernel(s, g));  // the simple forms alone agree
}

// The lookup reads edge counts from the sorted rows, and the search finds the relabelled copy.
TEST(IsomorphismKernels, RowLookupCountsParallelArcs) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    const Drawn d1 = draw(rng, 2 + round % 7, 3 + round % 11);
    const Drawn d2 = relabelled(rng, d1);
    const auto m1 = multi_store<qvx_classes::MultiDiGraph>(d1);
    const auto m2 = multi_store<qvx_classes::MultiDiGraph>(d2);
    const auto s1 = qvx_classes::multidigraph_to_digraph(m1);
    const auto s2 = qvx_classes::multidigraph_to_digraph(m2);
    const auto rows = qvx::algo::iso_side(s1, &m1, true);
    const Counts want = counts(d1, true, true);
    for (std::uint64_t a = 0; a < d1.n; ++a)
      for (std::uint64_t b = 0; b < d1.n; ++b) EXPECT_EQ(rows.count(a, b), want[a][b]);
    const auto other = qvx::algo::iso_side(s2, &m2, true);
    EXPECT_TRUE(qvx::algo::isomorphism_backtrack_directed(rows, other));
  }
}

// Shapes whose degrees and colour classes say little: unions of cycles, the cube against the other
// cubic graphs on 8 nodes, K3,3 against the prism, random cubic graphs, each with a looped variant.
std::vector<Drawn> structured_shapes(std::mt19937& rng) {
  auto cycles = [](std::vector<std::uint64_t> lengths) {
    Drawn d{0, {}};
    for (std::uint64_t k : lengths) {
      for (std::uint64_t i = 0; i < k; ++i) d.edges.push_back({d.n + i, d.n + (i + 1) % k});
      d.n += k;
    }
    return d;
  };
  std::vector<Drawn> out = {cycles({8}), cycles({4, 4}), cycles({5, 3}), cycles({3, 3, 2}), cycles({6}),
                            cycles({3, 3})};
  out.push_back({6, {{0, 3}, {0, 4}, {0, 5}, {1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}}});  // K3,3
  out.push_back({6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}}});  // prism
  out.push_back({8, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}});
  for (int k = 0; k < 6; ++k) {  // random cubic graphs on 8 nodes (pairings; repeats and loops kept)
    std::vector<std::uint64_t> stubs;
    for (std::uint64_t v = 0; v < 8; ++v) stubs.insert(stubs.end(), 3, v);
    std::shuffle(stubs.begin(), stubs.end(), rng);
    Drawn d{8, {}};
    for (std::size_t i = 0; i < stubs.size(); i += 2) d.edges.push_back({stubs[i], stubs[i + 1]});
    out.push_back(d);
  }
  const std::size_t plain = out.size();
  for (std::size_t i = 0; i < plain; ++i) {
    Drawn looped = out[i];
    looped.edges.push_back({0, 0});
    out.push_back(looped);
  }
  return out;
}

// Every pair of shapes of one size, the second relabelled, on all four store kinds: the answer, every
// mapping in order, and a first mapping among them.
TEST(IsomorphismKernels, StructuredShapesAgreeWithBruteForce) {
  std::mt19937 rng(132);
  const auto shapes = structured_shapes(rng);
  int pairs = 0, isomorphic = 0;
  for (const Drawn& x : shapes)
    for (const Drawn& y : shapes) {
      if (x.n != y.n || x.edges.size() != y.edges.size()) continue;
      const Drawn d2 = relabelled(rng, y);
      ++pairs;
      for (int kind = 0; kind < 4; ++kind) {
        const bool directed = kind % 2 == 1, multi = kind >= 2;
        const auto want = brute(counts(x, directed, multi), counts(d2, directed, multi));
        if (kind == 0) isomorphic += want.empty() ? 0 : 1;
        std::vector<qvx::algo::IsoMapping> all, first;
        bool answer = false;
        if (kind == 0) {
          const auto g1 = store_builders::graph(pairs_of(x), names(x.n));
          const auto g2 = store_builders::graph(pairs_of(d2), names(d2.n));
          answer = qvx::algo::is_isomorphic_kernel(g1, g2);
          all = qvx::algo::vf2pp_mappings(g1, g2, false);
          first = qvx::algo::vf2pp_mappings(g1, g2, true);
        } else if (kind == 1) {
          const auto g1 = store_builders::digraph(pairs_of(x), names(x.n));
          const auto g2 = store_builders::digraph(pairs_of(d2), names(d2.n));
          answer = qvx::algo::is_isomorphic_directed_kernel(g1, g2);
          all = qvx::algo::vf2pp_mappings_directed(g1, g2, false);
          first = qvx::algo::vf2pp_mappings_directed(g1, g2, true);
        } else if (kind == 2) {
          const auto m1 = multi_store<qvx_classes::MultiGraph>(x), m2 = multi_store<qvx_classes::MultiGraph>(d2);
          const auto s1 = qvx_classes::multigraph_to_graph(m1), s2 = qvx_classes::multigraph_to_graph(m2);
          answer = qvx::algo::is_isomorphic_kernel(s1, s2, &m1, &m2);
          all = qvx::algo::vf2pp_mappings(s1, s2, false, &m1, &m2);
          first = qvx::algo::vf2pp_mappings(s1, s2, true, &m1, &m2);
        } else {
          const auto m1 = multi_store<qvx_classes::MultiDiGraph>(x), m2 = multi_store<qvx_classes::MultiDiGraph>(d2);
          const auto s1 = qvx_classes::multidigraph_to_digraph(m1), s2 = qvx_classes::multidigraph_to_digraph(m2);
          answer = qvx::algo::is_isomorphic_directed_kernel(s1, s2, &m1, &m2);
          all = qvx::algo::vf2pp_mappings_directed(s1, s2, false, &m1, &m2);
          first = qvx::algo::vf2pp_mappings_directed(s1, s2, true, &m1, &m2);
        }
        EXPECT_EQ(answer, !want.empty()) << pairs << " kind " << kind;
        EXPECT_EQ(all, want) << pairs << " kind " << kind;
        ASSERT_EQ(first.size(), want.empty() ? 0u : 1u) << pairs << " kind " << kind;
        if (!want.empty()) {
          EXPECT_NE(std::find(want.begin(), want.end(), first.front()), want.end()) << pairs << " kind " << kind;
        }
      }
    }
  EXPECT_GT(isomorphic, 20);
  EXPECT_GT(pairs - isomorphic, 20);
}

// Graphs made of many shapes from the table above (several of one class, since degrees and classes
// do not tell them apart) against the same shapes in another order, relabelled: the search places
// one part after another and must keep every image a later part may need.
TEST(IsomorphismKernels, ManyPartsOfEqualClasses) {
  std::mt19937 rng(57);
  const auto shapes = structured_shapes(rng);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::size_t> picked;
    for (int k = 0; k < 3 + round % 9; ++k) picked.push_back(rng() % shapes.size());
    auto joined = [&](const std::vector<std::size_t>& which) {
      Drawn d{0, {}};
      for (std::size_t i : which) {
        for (auto [u, v] : shapes[i].edges) d.edges.push_back({d.n + u, d.n + v});
        d.n += shapes[i].n;
      }
      return d;
    };
    const Drawn d1 = joined(picked);
    std::shuffle(picked.begin(), picked.end(), rng);
    const Drawn d2 = relabelled(rng, joined(picked));
    const auto g1 = store_builders::graph(pairs_of(d1), names(d1.n));
    const auto g2 = store_builders::graph(pairs_of(d2), names(d2.n));
    EXPECT_TRUE(qvx::algo::is_isomorphic_kernel(g1, g2)) << round;
    const auto first = qvx::algo::vf2pp_mappings(g1, g2, true);
    ASSERT_EQ(first.size(), 1u) << round;
    const Counts a = counts(d1, false, false), b = counts(d2, false, false);
    for (std::uint64_t i = 0; i < d1.n; ++i)
      for (std::uint64_t j = 0; j < d1.n; ++j) ASSERT_EQ(a[i][j], b[first[0][i]][first[0][j]]) << round;
    const auto h1 = store_builders::digraph(pairs_of(d1), names(d1.n));
    const auto h2 = store_builders::digraph(pairs_of(d2), names(d2.n));
    EXPECT_TRUE(qvx::algo::is_isomorphic_directed_kernel(h1, h2)) << round;
  }
}

// Individualising a pair and resetting gives back the stable classes exactly, and an unbalanced
// pair is one no isomorphism joins.
TEST(IsomorphismKernels, IndividualisedPairsResetToTheStableClasses) {
  std::mt19937 rng(29);
  std::vector<std::pair<Drawn, Drawn>> cases;
  for (int round = 0; round < 60; ++round) {
    const Drawn d1 = draw(rng, 2 + round % 7, 2 + round % 12);
    cases.push_back({d1, round % 2 == 0 ? relabelled(rng, d1) : draw(rng, d1.n, d1.edges.size())});
  }
  const auto shapes = structured_shapes(rng);
  for (const Drawn& x : shapes)
    for (const Drawn& y : shapes)
      if (x.n == y.n && x.edges.size() == y.edges.size()) cases.push_back({x, relabelled(rng, y)});
  int rejected = 0, round = 0;
  for (const auto& [d1, d2] : cases) {
    ++round;
    const auto g1 = store_builders::graph(pairs_of(d1), names(d1.n));
    const auto g2 = store_builders::graph(pairs_of(d2), names(d2.n));
    const auto a = qvx::algo::iso_side(g1, nullptr, false), b = qvx::algo::iso_side(g2, nullptr, false);
    qvx::algo::IsoRefinement r(a, b);
    if (!r.refine()) continue;
    const auto stable = r.colours();
    const auto want = brute(counts(d1, false, false), counts(d2, false, false));
    for (std::uint64_t u = 0; u < d1.n; ++u)
      for (std::uint64_t k = 0; k < d1.n; ++k) {
        if (stable.of_a[u] != stable.of_b[k]) continue;
        const bool balanced = r.individualise(u, k);
        const bool joined = std::any_of(want.begin(), want.end(), [&](const auto& p) { return p[u] == k; });
        if (joined) {
          EXPECT_TRUE(balanced) << round;
        }
        rejected += balanced ? 0 : 1;
        r.reset();
        const auto again = r.colours();
        ASSERT_EQ(again.of_a, stable.of_a) << round;
        ASSERT_EQ(again.of_b, stable.of_b) << round;
        ASSERT_EQ(again.size, stable.size) << round;
      }
  }
  EXPECT_GT(rejected, 0);
}

// The match order: a permutation, one root per connected part (edges read both ways), every other
// node after a neighbour, and each root of the rarest class left.
TEST(IsomorphismKernels, MatchOrderIsConnected) {
  std::mt19937 rng(31);
  for (int round = 0; round < 60; ++round) {
    const Drawn d = draw(rng, 1 + round % 12, round % 15);
    const auto g = store_builders::digraph(pairs_of(d), names(d.n));
    const auto a = qvx::algo::iso_side(g, nullptr, false);
    const auto colours = qvx::algo::iso_colours(a, a);
    const auto order = qvx::algo::iso_match_order(a, colours);
    ASSERT_EQ(order.node.size(), d.n);
    std::vector<std::uint64_t> part(d.n);
    std::iota(part.begin(), part.end(), std::uint64_t{0});
    std::function<std::uint64_t(std::uint64_t)> find = [&](std::uint64_t v) {
      return part[v] == v ? v : part[v] = find(part[v]);
    };
    for (auto [u, v] : d.edges) part[find(u)] = find(v);
    std::vector<std::uint8_t> placed(d.n, 0);
    std::uint64_t roots = 0;
    for (std::uint64_t i = 0; i < d.n; ++i) {
      const std::uint64_t v = order.node[i];
      ASSERT_EQ(placed[v], 0) << round;
      bool joined = false;
      for (auto [x, y] : d.edges)
        if ((x == v && y != v && placed[y]) || (y == v && x != v && placed[x])) joined = true;
      EXPECT_EQ(order.root[i] != 0, !joined) << round << " at " << i;
      if (order.root[i] != 0) {
        ++roots;
        for (std::uint64_t w = 0; w < d.n; ++w)
          if (!placed[w]) {
            EXPECT_LE(colours.size[colours.of_a[v]], colours.size[colours.of_a[w]]) << round;
          }
      }
      placed[v] = 1;
    }
    std::set<std::uint64_t> parts;
    for (std::uint64_t v = 0; v < d.n; ++v) parts.insert(find(v));
    EXPECT_EQ(roots, parts.size()) << round;
  }
}

// A MultiGraph read from its own rows gives the picture its simple projection gives with the counts.
TEST(IsomorphismKernels, MultigraphPictureWithoutProjection) {
  std::mt19937 rng(61);
  for (int round = 0; round < 60; ++round) {
    const Drawn d = draw(rng, 1 + round % 9, round % 20);
    auto m = multi_store<qvx_classes::MultiGraph>(d);
    if (round % 3 == 0 && d.n > 1) m.remove_node("0");  // a hole before the live nodes
    const auto direct = qvx::algo::iso_side(m);
    const auto projected = qvx::algo::iso_side(qvx_classes::multigraph_to_graph(m), &m, true);
    EXPECT_EQ(direct.n, projected.n) << round;
    EXPECT_EQ(direct.out_start, projected.out_start) << round;
    EXPECT_EQ(direct.out_to, projected.out_to) << round;
    EXPECT_EQ(direct.out_count, projected.out_count) << round;
    EXPECT_EQ(direct.deg_out, projected.deg_out) << round;
  }
}

// A MultiDiGraph read from its own rows gives the picture its simple projection gives with the
// counts, holes before and among the live nodes included.
TEST(IsomorphismKernels, MultiDiGraphPictureWithoutProjection) {
  std::mt19937 rng(67);
  for (int round = 0; round < 60; ++round) {
    const Drawn d = draw(rng, 1 + round % 9, round % 20);
    auto m = multi_store<qvx_classes::MultiDiGraph>(d);
    if (round % 3 == 0 && d.n > 1) m.remove_node("0");
    if (round % 4 == 1 && d.n > 3) m.remove_node("2");
    const auto direct = qvx::algo::iso_side(m);
    const auto projected = qvx::algo::iso_side(qvx_classes::multidigraph_to_digraph(m), &m, true);
    EXPECT_EQ(direct.n, projected.n) << round;
    EXPECT_TRUE(direct.directed) << round;
    EXPECT_EQ(direct.out_start, projected.out_start) << round;
    EXPECT_EQ(direct.out_to, projected.out_to) << round;
    EXPECT_EQ(direct.out_count, projected.out_count) << round;
    EXPECT_EQ(direct.in_start, projected.in_start) << round;
    EXPECT_EQ(direct.in_to, projected.in_to) << round;
    EXPECT_EQ(direct.in_count, projected.in_count) << round;
    EXPECT_EQ(direct.deg_out, projected.deg_out) << round;
    EXPECT_EQ(direct.deg_in, projected.deg_in) << round;
  }
}

TEST(IsomorphismKernels, TriangleCounts) {
  // A triangle with a self-loop on its first corner: that corner also counts its two neighbours.
  const auto looped = store_builders::graph({{"a", "b"}, {"b", "c"}, {"c", "a"}, {"a", "a"}});
  EXPECT_EQ(qvx::algo::per_node_triangle_counts(looped), (std::vector<std::uint64_t>{3, 1, 1}));
  const auto looped_last = store_builders::graph({{"a", "b"}, {"b", "c"}, {"c", "a"}, {"c", "c"}});
  EXPECT_EQ(qvx::algo::per_node_triangle_counts(looped_last), (std::vector<std::uint64_t>{1, 1, 3}));
  const auto k4 = store_builders::graph({{"0", "1"}, {"0", "2"}, {"0", "3"}, {"1", "2"}, {"1", "3"}, {"2", "3"}});
  EXPECT_EQ(qvx::algo::per_node_triangle_counts(k4), (std::vector<std::uint64_t>(4, 3)));
  const auto hexagon = store_builders::graph({{"0", "1"}, {"1", "2"}, {"2", "3"}, {"3", "4"}, {"4", "5"}, {"5", "0"}});
  const auto triangles = store_builders::graph({{"0", "1"}, {"1", "2"}, {"2", "0"}, {"3", "4"}, {"4", "5"}, {"5", "3"}});
  EXPECT_TRUE(qvx::algo::fast_could_be_isomorphic_kernel(hexagon, triangles));
  EXPECT_FALSE(qvx::algo::could_be_isomorphic_kernel(hexagon, triangles));
  EXPECT_TRUE(qvx::algo::could_be_isomorphic_kernel(looped, looped_last));
}

// The search keeps its depth off the call stack: a path of 300,000 nodes against its reverse.
TEST(IsomorphismKernels, DeepPathNeedsNoCallStack) {
  const std::uint64_t n = 300000;
  store_builders::Pairs forward, backward;
  std::vector<std::string> order = names(n), reversed(order.rbegin(), order.rend());
  for (std::uint64_t i = 0; i + 1 < n; ++i) forward.push_back({order[i], order[i + 1]});
  for (std::uint64_t i = 0; i + 1 < n; ++i) backward.push_back({reversed[i], reversed[i + 1]});
  const auto g1 = store_builders::graph(forward, order);
  const auto g2 = store_builders::graph(backward, reversed);
  EXPECT_TRUE(qvx::algo::is_isomorphic_kernel(g1, g2));
  const auto first = qvx::algo::vf2pp_mappings(g1, g2, true);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first.front().front(), 0u);  // node 0 of g1 onto g2's first node, an end of its path
}

// ---- ball colours ----

// The search picture of a drawn graph as one of the four store kinds takes it (0 Graph, 1 DiGraph,
// 2 MultiGraph from its own rows, 3 MultiDiGraph through its simple form).
qvx::algo::IsoSide picture(const Drawn& d, int kind) {
  if (kind == 0) return qvx::algo::iso_side(store_builders::graph(pairs_of(d), names(d.n)), nullptr, false);
  if (kind == 1) return qvx::algo::iso_side(store_builders::digraph(pairs_of(d), names(d.n)), nullptr, false);
  if (kind == 2) return qvx::algo::iso_side(multi_store<qvx_classes::MultiGraph>(d));
  const auto m = multi_store<qvx_classes::MultiDiGraph>(d);
  return qvx::algo::iso_side(qvx_classes::multidigraph_to_digraph(m), &m, true);
}

// A random graph with d edge ends per node (pairs of ends drawn at random: loops and repeats kept).
Drawn ends_paired(std::mt19937& rng, std::uint64_t n, std::uint64_t d) {
  std::vector<std::uint64_t> stubs;
  for (std::uint64_t v = 0; v < n; ++v) stubs.insert(stubs.end(), d, v);
  std::shuffle(stubs.begin(), stubs.end(), rng);
  Drawn out{n, {}};
  for (std::size_t i = 0; i + 1 < stubs.size(); i += 2) out.edges.push_back({stubs[i], stubs[i + 1]});
  return out;
}

// With ball colours on every class (however small), the answer, every mapping in order and the
// first mapping agree with the brute force, on all four kinds: relabelled copies, independent
// draws, one edge end moved, regular shapes and unions of cycles.
TEST(IsomorphismBalls, SmallGraphsAgreeWithBruteForce) {
  std::mt19937 rng(137);
  std::vector<std::pair<Drawn, Drawn>> cases;
  for (int round = 0; round < 90; ++round) {
    const Drawn d1 = round % 3 == 2 ? ends_paired(rng, 2 + round % 6, 2 + round % 2) : draw(rng, 1 + round % 7, round % 11);
    Drawn d2 = round % 4 == 3 ? draw(rng, d1.n, d1.edges.size()) : relabelled(rng, d1);
    if (round % 5 == 4 && !d2.edges.empty()) d2.edges.front().second = (d2.edges.front().second + 1) % d2.n;
    cases.push_back({d1, d2});
  }
  const auto shapes = structured_shapes(rng);
  for (const Drawn& x : shapes)
    for (const Drawn& y : shapes)
      if (x.n == y.n && x.edges.size() == y.edges.size() && x.n <= 7) cases.push_back({x, relabelled(rng, y)});
  int isomorphic = 0, pairs = 0;
  for (const auto& [d1, d2] : cases)
    for (int kind = 0; kind < 4; ++kind) {
      ++pairs;
      const bool directed = kind % 2 == 1, multi = kind >= 2;
      const auto want = brute(counts(d1, directed, multi), counts(d2, directed, multi));
      isomorphic += want.empty() ? 0 : 1;
      const auto a = picture(d1, kind), b = picture(d2, kind);
      EXPECT_EQ(qvx::algo::isomorphic_sides(a, b, 1), !want.empty()) << pairs;
      EXPECT_EQ(qvx::algo::mappings_of_sides(a, b, false, 1), want) << pairs;
      const auto first = qvx::algo::mappings_of_sides(a, b, true, 1);
      ASSERT_EQ(first.size(), want.empty() ? 0u : 1u) << pairs;
      if (!want.empty()) {
        EXPECT_NE(std::find(want.begin(), want.end(), first.front()), want.end()) << pairs;
      }
    }
  EXPECT_GT(isomorphic, 150);
  EXPECT_GT(pairs - isomorphic, 100);
}

// A node and its image under a relabelling take equal ball colours at every budget, on all four
// kinds with loops and parallel edges; on random graphs the colours tell many nodes apart.
TEST(IsomorphismBalls, ColoursFollowTheRelabelling) {
  std::mt19937 rng(71);
  for (int round = 0; round < 24; ++round) {
    const int kind = round % 4;
    const std::uint64_t n = 40 + 7 * round;
    const Drawn d1 = round % 8 < 4 ? ends_paired(rng, n, 3 + round % 2) : draw(rng, n, 2 * n);
    std::vector<std::uint64_t> p(n);
    std::iota(p.begin(), p.end(), std::uint64_t{0});
    std::shuffle(p.begin(), p.end(), rng);
    Drawn d2{n, {}};
    for (auto [u, v] : d1.edges) d2.edges.push_back({p[u], p[v]});
    std::shuffle(d2.edges.begin(), d2.edges.end(), rng);
    const auto a = picture(d1, kind), b = picture(d2, kind);
    const auto colours = qvx::algo::iso_colours(a, b);
    ASSERT_TRUE(colours.agree) << round;
    std::vector<std::uint64_t> extra(2 * n, 0);
    for (std::uint64_t budget : {24u, 96u, 384u}) {
      qvx::algo::iso_ball_invariants(a, colours.of_a, colours.size, 1, budget, extra.data());
      qvx::algo::iso_ball_invariants(b, colours.of_b, colours.size, 1, budget, extra.data() + n);
      for (std::uint64_t v = 0; v < n; ++v) ASSERT_EQ(extra[v], extra[n + p[v]]) << round << " budget " << budget;
    }
    std::set<std::uint64_t> distinct(extra.begin(), extra.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_GT(distinct.size(), n / 2) << round;
  }
}

// Graphs large enough to take ball colours by default give what the search gives without them:
// every mapping in order (cycles and unions of cycles: many automorphisms), the answer on copies
// with one edge end moved, a valid first mapping.
TEST(IsomorphismBalls, DefaultMatchesTheSearchWithoutBalls) {
  std::mt19937 rng(59);
  std::vector<Drawn> shapes;
  auto cycles = [](std::vector<std::uint64_t> lengths) {
    Drawn d{0, {}};
    for (std::uint64_t k : lengths) {
      for (std::uint64_t i = 0; i < k; ++i) d.edges.push_back({d.n + i, d.n + (i + 1) % k});
      d.n += k;
    }
    return d;
  };
  shapes.push_back(cycles({40}));
  shapes.push_back(cycles({12, 12}));
  shapes.push_back(cycles({16, 16}));
  for (int k = 0; k < 6; ++k) shapes.push_back(ends_paired(rng, 150 + 30 * k, 3 + k % 2));
  const auto none = std::numeric_limits<std::uint64_t>::max();
  int compared = 0;
  for (const Drawn& x : shapes)
    for (int variant = 0; variant < 2; ++variant) {
      Drawn y = relabelled(rng, x);
      if (variant == 1) y.edges.front().second = (y.edges.front().second + 1) % y.n;
      for (int kind = 0; kind < 4; ++kind) {
        const auto a = picture(x, kind), b = picture(y, kind);
        const auto plain = qvx::algo::mappings_of_sides(a, b, false, none);
        EXPECT_EQ(qvx::algo::mappings_of_sides(a, b, false), plain) << compared;
        EXPECT_EQ(qvx::algo::isomorphic_sides(a, b), !plain.empty()) << compared;
        const auto first = qvx::algo::mappings_of_sides(a, b, true);
        ASSERT_EQ(first.size(), plain.empty() ? 0u : 1u) << compared;
        if (!plain.empty()) {
          EXPECT_NE(std::find(plain.begin(), plain.end(), first.front()), plain.end()) << compared;
        }
        ++compared;
      }
    }
  EXPECT_EQ(compared, 72);
}

}  // namespace
