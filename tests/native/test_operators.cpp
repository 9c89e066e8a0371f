// The operator kernels against plain set arithmetic over node and edge names, on stores with and
// without holes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/operators/operators.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using Names = std::vector<std::string>;
using Edge = std::pair<std::string, std::string>;
using EdgeSet = std::set<Edge>;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;

AttrMap attrs(const std::string& key, std::int64_t v) {
  AttrMap m;
  m.insert(key, CgseValue::from_int(v));
  return m;
}

// A null map and a missing key both give -1, so two absent values compare equal. The stores from
// random_store carry tags counted up from 0, so -1 cannot be mistaken for one of their tags.
std::int64_t int_attr(const AttrMap* m, const std::string& key) {
  if (m == nullptr) return -1;
  const CgseValue* v = m->get(key);
  return v == nullptr ? -1 : v->as_int();
}

// Puts the smaller name first by string comparison, so a-b and b-a become one entry in an EdgeSet.
// The order is by text, not by number: "x10" sorts before "x2". A loop stays {a, a}.
Edge undirected(std::string a, std::string b) { return a < b ? Edge{a, b} : Edge{b, a}; }

// A random simple graph over `prefix`0.. with node attributes {tag: i} and edge attributes
// {tag: k}; every third graph loses a node, leaving a hole.
template <class Store>
Store random_store(std::mt19937& rng, const std::string& prefix, const std::string& tag, int n, double p) {
  Store g(kStrict);
  std::bernoulli_distribution edge(p);
  for (int i = 0; i < n; ++i) g.add_node(prefix + std::to_string(i), attrs(tag, i));
  int k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // An undirected pair is drawn once, with j >= i. A directed store draws both (i, j) and (j,
      // i). The diagonal i == j stays in for both kinds, so loops occur and the expectations below
      // must cope with them.
      if constexpr (std::is_same_v<Store, qvx_classes::Graph>)
        if (j < i) continue;
      // k advances only when an edge is really added, so the tags are 0, 1, 2, ... in insertion
      // order and tell the edges apart.
      if (edge(rng)) g.add_edge(prefix + std::to_string(i), prefix + std::to_string(j), attrs(tag, k++));
    }
  // With n > 2 the removal leaves at least two nodes. The removed index may be anywhere, so live
  // positions can differ from the numbers in the names.
  if (n > 2 && rng() % 3 == 0) g.remove_node(prefix + std::to_string(rng() % n));
  return g;
}

template <class Store>
Names names(const Store& g) {
  Names out;
  // Only live nodes are listed, in table order. Tests compare the whole vector, so a kernel that
  // returns the right nodes in another order fails.
  for (auto n : g.node_table().live_names()) out.emplace_back(n);
  return out;
}

EdgeSet edges(const qvx_classes::Graph& g) {
  EdgeSet out;
  // The set forgets order and orientation. Tests that care about insertion order compare rows() or
  // edges_ordered() instead.
  for (const auto& e : g.edges_ordered()) out.insert(undirected(std::string(e.u), std::string(e.v)));
  return out;
}

// Unlike edges(), this keeps each pair as source and target, so a reversed arc counts as a
// different one.
EdgeSet arcs(const qvx_classes::DiGraph& g) {
  EdgeSet out;
  for (const auto& e : g.edges_ordered()) out.emplace(std::string(e.u), std::string(e.v));
  return out;
}

// Every node's row, by names, in row order.
std::vector<Names> rows(const qvx_classes::Graph& g) {
  std::vector<Names> out;
  for (auto n : g.node_table().live_names()) {
    Names row;
    // The result is dereferenced unchecked because n was just listed as a live node of the same
    // store.
    const auto members = g.neighbors(n);
    for (auto m : *members) row.emplace_back(m);
    out.push_back(std::move(row));
  }
  return out;
}

// Lists the operation names in the store's decision log, oldest first, so a test can pin which
// records a result inherits and which it adds.
std::vector<std::string> ops(const qvx_classes::Graph& g) {
  std::vector<std::string> out;
  for (const auto& r : g.runtime_policy().decision_log().records()) out.emplace_back(r.operation.view());
  return out;
}

bool has(const Names& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

class SetOperators : public ::testing::TestWithParam<int> {};

TEST_P(SetOperators, MatchSetArithmetic) {
  // The test parameter is the only source of randomness, so a failing seed rebuilds the same two
  // stores.
  std::mt19937 rng(GetParam());
  // Overlapping names: "x" nodes in both, prefixes chosen so some pairs are edges of both.
  auto g = random_store<qvx_classes::Graph>(rng, "x", "g", 6, 0.4);
  // h has eight nodes against g's six, so x6 and x7 can only come from h. The tag key is "h" here
  // and "g" above, which lets a merged attribute map show where each value came from.
  auto h = random_store<qvx_classes::Graph>(rng, "x", "h", 8, 0.4);
  const Names gn = names(g), hn = names(h);
  const EdgeSet ge = edges(g), he = edges(h);
  // Two expected node orders, because the kernels differ in which store comes first. If g lost x1
  // and h is whole, g_then_h is x0, x2, x3, x4, x5, x1, x6, x7, while h_then_g is simply x0 to x7.
  Names g_then_h = gn, h_then_g = hn;
  for (const auto& n : hn)
    if (!has(gn, n)) g_then_h.push_back(n);
  for (const auto& n : gn)
    if (!has(hn, n)) h_then_g.push_back(n);
  EdgeSet both, g_only, h_only, all = ge;
  all.insert(he.begin(), he.end());
  // Splits g's edges by whether h has them too. Together with h_only below, this gives three
  // disjoint parts from which the later edge sets are built.
  for (const auto& e : ge) (he.count(e) ? both : g_only).insert(e);
  for (const auto& e : he)
    if (!ge.count(e)) h_only.insert(e);

  const auto u = union_kernel(g, h);
  EXPECT_EQ(names(u), g_then_h);
  EXPECT_EQ(edges(u), all);
  // An edge of both stores must carry g's tag. An edge found only in h is looked up there, so the
  // ternary picks the same store for the key and for the expected value.
  for (const auto& [a, b] : all)
    EXPECT_EQ(int_attr(u.edge_attrs(a, b), ge.count({a, b}) ? "g" : "h"),
              int_attr((ge.count({a, b}) ? g : h).edge_attrs(a, b), ge.count({a, b}) ? "g" : "h"));

  const auto c = compose_kernel(g, h);
  // Compose starts from h, so h's nodes come first and g's new ones follow, the reverse of the
  // union above.
  EXPECT_EQ(names(c), h_then_g);
  EXPECT_EQ(edges(c), all);
  for (const auto& n : names(c)) {
    // g's keys over h's: a node of both holds both tags
    EXPECT_EQ(int_attr(c.node_attrs(n), "g"), int_attr(g.node_attrs(n), "g"));
    EXPECT_EQ(int_attr(c.node_attrs(n), "h"), int_attr(h.node_attrs(n), "h"));
  }
  // On a shared edge both tags must survive. Had one store's map replaced the other's, one of the
  // two lookups would give -1.
  for (const auto& [a, b] : both) {
    EXPECT_EQ(int_attr(c.edge_attrs(a, b), "g"), int_attr(g.edge_attrs(a, b), "g"));
    EXPECT_EQ(int_attr(c.edge_attrs(a, b), "h"), int_attr(h.edge_attrs(a, b), "h"));
  }

  const auto d = difference_kernel(g, h);
  // All of g's nodes stay, also those that h lacks or that lose their last edge; only the edges
  // are subtracted.
  EXPECT_EQ(names(d), gn);
  EXPECT_EQ(edges(d), g_only);

  const auto i = intersection_kernel(g, h);
  Names common;
  for (const auto& n : gn)
    if (has(hn, n)) common.push_back(n);
  EXPECT_EQ(names(i), common);
  EXPECT_EQ(edges(i), both);

  const auto s = symmetric_difference_kernel(g, h);
  EXPECT_EQ(names(s), g_then_h);
  EdgeSet either = g_only;
  either.insert(h_only.begin(), h_only.end());
  EXPECT_EQ(edges(s), either);
}

// Range leaves out its end, so the seeds are 1 to 24.
INSTANTIATE_TEST_SUITE_P(Seeds, SetOperators, ::testing::Range(1, 25));

TEST(SetOperators, StartWithGsRecordsAndOneRecordPerBatch) {
  qvx_classes::Graph g(kStrict), h(kStrict);
  g.add_edge("1", "2", {});
  h.add_edge("2", "3", {});
  const auto u = union_kernel(g, h);
  // The single add_edge is g's own history; h's add_edge does not appear. After it come two node
  // batches and one edge batch, however many nodes or edges each batch holds.
  EXPECT_EQ(ops(u), (std::vector<std::string>{"add_edge", "extend_nodes_with_attrs_unrecorded",
                                              "extend_nodes_with_attrs_unrecorded", "extend_edges_unrecorded"}));
  // g minus itself leaves no edges, and then no edge batch is recorded at all.
  EXPECT_EQ(ops(difference_kernel(g, g)), (std::vector<std::string>{"add_edge", "extend_nodes_with_attrs_unrecorded"}));
}

TEST(SetOperators, NodeFilters) {
  qvx_classes::Graph x(kStrict), y(kStrict);
  for (const char* n : {"a", "b", "c", "d"}) x.add_node(n, attrs("v", n[0]));
  // Leaves a hole between a and c, which both filters have to step over without yielding b.
  x.remove_node("b");
  y.add_node("c", {});
  // Both results are pulled one node at a time through next(), which gives an empty optional at
  // the end. Each item pairs the name with its attribute map.
  auto absent = nodes_absent_from(x, y), present = nodes_present_in(x, y);
  Names got;
  while (auto it = absent.next()) {
    got.push_back(it->first);
    EXPECT_EQ(int_attr(&it->second, "v"), it->first[0]);
  }
  EXPECT_EQ(got, (Names{"a", "d"}));
  auto c = present.next();
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->first, "c");
  EXPECT_FALSE(present.next().has_value());
}

// ---- pair results ----

std::map<std::string, std::pair<std::string, std::string>> member_names(const Names& first, const Names& second,
                                                                       const std::vector<std::pair<std::uint64_t, std::uint64_t>>& m) {
  std::map<std::string, std::pair<std::string, std::string>> out;
  // Keyed by the merged name, so two index pairs with the same text fall into one entry. That is
  // why comparing the map's size with the edge count also shows that every edge got a name of its
  // own.
  for (const auto& [i, j] : m) out[pair_node_name(first[i], second[j])] = {first[i], second[j]};
  return out;
}

class PairResults : public ::testing::TestWithParam<int> {};

TEST_P(PairResults, LineGraphsMatchSharedEndpoints) {
  std::mt19937 rng(GetParam());
  const auto g = random_store<qvx_classes::Graph>(rng, "", "w", 7, 0.35);
  const auto lg = line_graph_kernel(g);
  const Names gn = names(g);
  std::vector<Edge> es;
  // The endpoints are sorted before naming, since the line graph names each node by its smaller
  // endpoint first.
  for (const auto& e : g.edges_ordered()) es.push_back(undirected(std::string(e.u), std::string(e.v)));
  Names expected_nodes;
  for (const auto& [a, b] : es) expected_nodes.push_back(pair_node_name(a, b));
  EXPECT_EQ(names(lg.store), expected_nodes);
  EXPECT_EQ(member_names(gn, gn, lg.members).size(), es.size());
  EdgeSet expected;
  for (std::size_t i = 0; i < es.size(); ++i)
    for (std::size_t j = i + 1; j < es.size(); ++j) {
      const auto& [a, b] = es[i];
      const auto& [c, d] = es[j];
      if (a == c || a == d || b == c || b == d) expected.insert(undirected(expected_nodes[i], expected_nodes[j]));
    }
  EXPECT_EQ(edges(lg.store), expected);
  // The pairwise scan's own order, row by row.
  qvx_classes::Graph scan(kStrict);
  // The reference store gets the same nodes in the same order, then the index pairs in scan order.
  // Its rows therefore show the neighbour order that the kernel must reproduce and that the edge
  // set above cannot show.
  scan.extend_nodes_unrecorded(std::vector<std::string>(expected_nodes));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> scanned;
  for (std::size_t i = 0; i < es.size(); ++i)
    for (std::size_t j = i + 1; j < es.size(); ++j) {
      const auto& [a, b] = es[i];
      const auto& [c, d] = es[j];
      if (a == c || a == d || b == c || b == d) scanned.emplace_back(i, j);
    }
  scan.extend_index_edges_unrecorded(scanned);
  EXPECT_EQ(rows(lg.store), rows(scan));
  EXPECT_TRUE(lg.store.runtime_policy().decision_log().records().size() >= g.runtime_policy().decision_log().records().size());

  const auto dg = random_store<qvx_classes::DiGraph>(rng, "", "w", 6, 0.3);
  const auto dl = line_graph_directed(dg);
  std::vector<Edge> as;
  for (const auto& e : dg.edges_ordered()) as.emplace_back(std::string(e.u), std::string(e.v));
  EdgeSet expected_arcs;
  // Here f and k may be the same arc: for a loop a-a the target equals the source, so its line
  // graph node gets a loop too.
  for (const auto& f : as)
    for (const auto& k : as)
      if (f.second == k.first)
        expected_arcs.emplace(pair_node_name(f.first, f.second), pair_node_name(k.first, k.second));
  EXPECT_EQ(names(dl.store).size(), as.size());
  EXPECT_EQ(arcs(dl.store), expected_arcs);
  std::vector<std::pair<std::string, std::string>> in_order, scanned_arcs;
  for (const auto& e : dl.store.edges_ordered()) in_order.emplace_back(std::string(e.u), std::string(e.v));
  for (const auto& f : as)
    for (const auto& k : as)
      if (f.second == k.first) scanned_arcs.emplace_back(pair_node_name(f.first, f.second), pair_node_name(k.first, k.second));
  // Compared as vectors: arcs must come grouped by their first arc f, and within it by k, both in
  // the order of dg's edges.
  EXPECT_EQ(in_order, scanned_arcs);
}

TEST_P(PairResults, ProductsMatchTheirDefinitions) {
  std::mt19937 rng(GetParam());
  const auto g = random_store<qvx_classes::Graph>(rng, "a", "w", 4, 0.5);
  const auto h = random_store<qvx_classes::Graph>(rng, "b", "w", 5, 0.4);
  const Names gn = names(g), hn = names(h);
  const EdgeSet ge = edges(g), he = edges(h);
  // Sorting the pair here lets callers ask in either order. For a == b it is true only when the
  // store has that loop.
  auto adj = [](const EdgeSet& e, const std::string& a, const std::string& b) { return e.count(undirected(a, b)) > 0; };
  Names order;
  EdgeSet tensor, cartesian;
  // g's nodes are the outer loop, so the pair at positions (i, j) is product node i * hn.size() +
  // j.
  for (const auto& u : gn)
    for (const auto& v : hn) order.push_back(pair_node_name(u, v));
  for (const auto& u : gn)
    for (const auto& v : hn)
      for (const auto& x : gn)
        for (const auto& y : hn) {
          const auto p = pair_node_name(u, v), q = pair_node_name(x, y);
          // The tensor product needs a step along an edge in both factors at once. The Cartesian
          // product holds one side still and steps in the other, so a loop in one factor becomes
          // loops in the product.
          if (adj(ge, u, x) && adj(he, v, y)) tensor.insert(undirected(p, q));
          if ((u == x && adj(he, v, y)) || (v == y && adj(ge, u, x))) cartesian.insert(undirected(p, q));
        }
  const auto t = tensor_product_kernel(g, h);
  EXPECT_EQ(names(t.store), order);
  EXPECT_EQ(edges(t.store), tensor);
  const auto c = cartesian_product_kernel(g, h);
  EXPECT_EQ(names(c.store), order);
  EXPECT_EQ(edges(c.store), cartesian);
  // Stops the test on a wrong size, because the next check indexes the vector. With whole factors
  // of 4 and 5 nodes, that check reads member 19 and expects {3, 4}.
  ASSERT_EQ(t.members.size(), order.size());
  EXPECT_EQ(t.members[gn.size() * hn.size() - 1], (std::pair<std::uint64_t, std::uint64_t>{gn.size() - 1, hn.size() - 1}));

  const auto dg = random_store<qvx_classes::DiGraph>(rng, "a", "w", 3, 0.5);
  const auto dh = random_store<qvx_classes::DiGraph>(rng, "b", "w", 4, 0.4);
  const EdgeSet dge = arcs(dg), dhe = arcs(dh);
  EdgeSet dt, dc;
  for (const auto& u : names(dg))
    for (const auto& v : names(dh))
      for (const auto& x : names(dg))
        for (const auto& y : names(dh)) {
          const auto p = pair_node_name(u, v), q = pair_node_name(x, y);
          if (dge.count({u, x}) && dhe.count({v, y})) dt.emplace(p, q);
          if ((u == x && dhe.count({v, y})) || (v == y && dge.count({u, x}))) dc.emplace(p, q);
        }
  EXPECT_EQ(arcs(tensor_product_directed(dg, dh).store), dt);
  EXPECT_EQ(arcs(cartesian_product_directed(dg, dh).store), dc);
}

// Seeds 1 to 19 for both tests of this suite.
INSTANTIATE_TEST_SUITE_P(Seeds, PairResults, ::testing::Range(1, 20));

TEST(PairResults, MemberTextsNameTheNodesAndMergedNamesShareANode) {
  qvx_classes::Graph g(kStrict), h(kStrict);
  g.add_edge("x1", "x2", {});
  h.add_edge("y1", "y2", {});
  // The texts are chosen to collide: "A, B" with "C" and "A" with "B, C" both read "(A, B, C)".
  const std::vector<std::string> gt{"A, B", "A"}, ht{"C", "B, C"};
  const auto c = cartesian_product_kernel(g, h, gt, ht);
  EXPECT_EQ(names(c.store), (Names{"(A, B, C)", "(A, B, B, C)", "(A, C)"}));
  // The four pairs give three nodes, and the shared one keeps its first pair {0, 0}; {1, 1} is not
  // listed. The four product edges likewise fall together into two.
  EXPECT_EQ(c.members, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {0, 1}, {1, 0}}));
  EXPECT_EQ(edges(c.store), (EdgeSet{undirected("(A, B, C)", "(A, B, B, C)"), undirected("(A, B, C)", "(A, C)")}));
}

TEST(PairResults, LineGraphOrdersEndpointsByKeyBytes) {
  qvx_classes::Graph g(kStrict);
  g.add_edge("9", "10", {});
  // "10" sorts before "9" because the byte '1' is less than '9'; numeric order would give "(9,
  // 10)".
  EXPECT_EQ(names(line_graph_kernel(g).store), (Names{"(10, 9)"}));
}

TEST(PairResults, ProductsRefuseWhatTheMachineCannotHold) {
  // 1000 nodes, all pairs joined: the tensor product's edge list is 10^12 pairs.
  qvx_classes::Graph big(kStrict);
  big.extend_nodes_unrecorded(std::uint64_t{1000});
  std::vector<std::pair<std::uint64_t, std::uint64_t>> all;
  for (std::uint64_t i = 0; i < 1000; ++i)
    for (std::uint64_t j = i + 1; j < 1000; ++j) all.emplace_back(i, j);
  big.extend_index_edges_unrecorded(all);
  try {
    (void)tensor_product_kernel(big, big);
    // Reached only if the kernel returns instead of throwing. An exception of another type passes
    // the handler by and fails the test as well.
    FAIL() << "expected a MemoryError";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

// ---- complement ----

TEST(Complement, MatchesTheMissingPairs) {
  for (int seed = 1; seed < 30; ++seed) {
    std::mt19937 rng(seed);
    const auto g = random_store<qvx_classes::Graph>(rng, "n", "w", 7, 0.4);
    const Names gn = names(g);
    const EdgeSet ge = edges(g);
    std::vector<std::pair<std::string, std::string>> expected;
    for (std::size_t i = 0; i < gn.size(); ++i)
      for (std::size_t j = i + 1; j < gn.size(); ++j)
        if (!ge.count(undirected(gn[i], gn[j]))) expected.emplace_back(gn[i], gn[j]);
    // Vectors are compared, so the order is fixed too: by first node, then second, in live order,
    // each pair once. Loops in g neither add nor remove a pair.
    EXPECT_EQ(complement_name_pairs(g), expected);

    const auto d = random_store<qvx_classes::DiGraph>(rng, "n", "w", 6, 0.4);
    const Names dn = names(d);
    const EdgeSet de = arcs(d);
    std::vector<std::pair<std::string, std::string>> expected_arcs;
    for (const auto& a : dn)
      for (const auto& b : dn)
        if (a != b && !de.count({a, b})) expected_arcs.emplace_back(a, b);
    // Both directions of a pair are judged separately, so a store with only a->b still lacks b->a.
    EXPECT_EQ(complement_name_pairs_directed(d), expected_arcs);
  }
}

TEST(Complement, SelfLoopsAndTinyGraphs) {
  qvx_classes::Graph g(kStrict);
  EXPECT_TRUE(complement_kernel(g).empty());
  g.add_edge("a", "a", {});
  EXPECT_TRUE(complement_kernel(g).empty());
  g.add_node("b", {});
  // Two nodes have one possible pair, and the loop at a must not count as filling it: 1 - 1 would
  // wrongly leave nothing.
  EXPECT_EQ(complement_kernel(g), (IndexPairs{{0, 1}}));
}

TEST(Complement, RefusesAListBeyondMemory) {
  qvx_classes::Graph g(kStrict);
  // Without edges every pair is missing: 300000 * 299999 / 2 = 44,999,850,000 pairs.
  g.extend_nodes_unrecorded(std::uint64_t{300000});
  try {
    (void)complement_kernel(g);
    FAIL() << "expected a MemoryError";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Memory);
  }
}

// ---- full join ----

TEST(FullJoin, UnionPlusEveryCrossPair) {
  qvx_classes::Graph g1(kStrict), g2(kStrict);
  g1.add_edge("0", "1", attrs("w", 1));
  g2.add_edge("1", "2", attrs("w", 2));
  g2.add_edge("0", "1", attrs("w", 3));
  const auto j = full_join_kernel(g1, g2);
  EXPECT_EQ(names(j), (Names{"0", "1", "2"}));
  // The operands share the names 0 and 1, so crossing {0, 1} with {1, 2, 0} also joins a name to
  // itself. That is where the loops 0-0 and 1-1 come from.
  EXPECT_EQ(edges(j), (EdgeSet{{"0", "1"}, {"1", "2"}, {"0", "0"}, {"0", "2"}, {"1", "1"}}));
  EXPECT_EQ(int_attr(j.edge_attrs("0", "1"), "w"), 3);  // g2's value merged over g1's
  // A pure cross edge carries no attributes, so the lookup gives -1.
  EXPECT_EQ(int_attr(j.edge_attrs("0", "2"), "w"), -1);
  // g1's one record is kept, g2's two are not, and the join adds one node batch and one edge
  // batch.
  EXPECT_EQ(ops(j), (std::vector<std::string>{"add_edge", "extend_nodes_unrecorded", "extend_edges_unrecorded"}));
  const auto empty = full_join_kernel(qvx_classes::Graph(kStrict), qvx_classes::Graph(kStrict));
  EXPECT_TRUE(ops(empty).empty());
}

}  // namespace
