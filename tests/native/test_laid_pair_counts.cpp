// The edge counts of a multigraph's simple form laid along the form's rows: made from the
// multigraph's own rows, they must be the counts of a definition over its keyed edges (a
// MultiGraph's keys of the pair, a MultiDiGraph's keys of both directions joined), on stores with
// removed nodes, parallel edges and repeated self-loops; and every mixing kernel given them must
// give the bits it gives with the per-pair counts alone, also on the walks a grid does not serve
// (many values), and must not read a table laid along other rows.

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "algorithms/common/pair_count.hpp"
#include "algorithms/structure/distinct_bits.hpp"
#include "algorithms/structure/mixing.hpp"
#include "algorithms/structure/undirected_forms.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "classes/projections.hpp"
#include "runtime/error.hpp"

namespace {

using namespace qvx::algo;
using qvx_classes::Graph;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiGraph;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;

std::string name(std::uint64_t i) { return "n" + std::to_string(i); }

// n nodes, then edges with keys chosen or given (a few chosen apart from the store's own), bundles
// of parallel edges and self-loops now and then; then a few nodes removed, so slots are not dense.
template <class Store>
Store random_multi(std::mt19937_64& rng, std::uint64_t n, std::uint64_t m) {
  Store g(kStrict);
  for (std::uint64_t i = 0; i < n; ++i) (void)g.add_node(name(i), {});
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::uint64_t u = rng() % n, v = rng() % 4 == 0 ? u : rng() % n;
    const std::uint64_t copies = 1 + rng() % 3;
    for (std::uint64_t c = 0; c < copies; ++c) {
      const std::optional<std::uint64_t> key =
          rng() % 3 == 0 ? std::optional<std::uint64_t>(rng() % 4) : std::nullopt;
      (void)g.add_edge(name(u), name(v), key, {});
    }
  }
  for (std::uint64_t r = rng() % 3; r > 0; --r) (void)g.remove_node(name(rng() % n));
  return g;
}

// The definition: by dense index, the keyed edges between the two nodes.
PairCount defined_counts(const MultiGraph& g) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> count;
  for (const auto& e : g.edges_ordered()) {
    const std::uint64_t a = *g.node_index_of(e.u), b = *g.node_index_of(e.v);
    ++count[{std::min(a, b), std::max(a, b)}];
  }
  return [count](std::uint64_t a, std::uint64_t b) {
    const auto it = count.find({std::min(a, b), std::max(a, b)});
    return it == count.end() ? std::uint64_t{0} : it->second;
  };
}

// The definition for arcs: the keys of a -> b and b -> a together, a key held both ways one edge.
PairCount defined_counts(const MultiDiGraph& g) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::set<std::uint64_t>> keys;
  for (const auto& e : g.edges_ordered()) {
    const std::uint64_t a = *g.node_table().index_of(e.u), b = *g.node_table().index_of(e.v);
    keys[{std::min(a, b), std::max(a, b)}].insert(e.key);
  }
  return [keys](std::uint64_t a, std::uint64_t b) {
    const auto it = keys.find({std::min(a, b), std::max(a, b)});
    return it == keys.end() ? std::uint64_t{0} : std::uint64_t{it->second.size()};
  };
}

Graph form_of(const MultiGraph& g) { return qvx_classes::multigraph_to_graph(g); }
Graph form_of(const MultiDiGraph& g) { return qvx_classes::multidigraph_to_undirected(g); }
RowCounts laid_for(const Graph& form, const MultiGraph& g) { return lay_multigraph_counts(form, g); }
RowCounts laid_for(const Graph& form, const MultiDiGraph& g) { return lay_multidigraph_counts(form, g); }

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

template <class Store>
void expect_laid_counts_match_the_definition(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (int round = 0; round < 300; ++round) {
    const Store g = random_multi<Store>(rng, 1 + rng() % 8, rng() % 14);
    const Graph form = form_of(g);
    const RowCounts laid = laid_for(form, g);
    ASSERT_TRUE(lays_along(laid, form)) << round;
    const RowCounts want = lay_pair_counts(form, defined_counts(g));
    EXPECT_EQ(laid.start, want.start) << round;
    EXPECT_EQ(laid.at, want.at) << round;
  }
}

TEST(LaidPairCounts, AMultiGraphsRowsGiveTheKeysOfEachPair) { expect_laid_counts_match_the_definition<MultiGraph>(3); }

TEST(LaidPairCounts, AMultiDiGraphsRowsGiveTheKeysOfBothDirectionsJoined) {
  expect_laid_counts_match_the_definition<MultiDiGraph>(4);
}

TEST(LaidPairCounts, TheSharedKeysOfReciprocalPairsComeFromTheCallerWhenGiven) {
  // a -> b under 0 and 1, b -> a under 1: one key shared by the store's numbering, none by the
  // caller's (which is asked of that pair alone); c -> c twice, b -> c once.
  MultiDiGraph g(kStrict);
  for (const auto& [u, v, k] : std::vector<std::tuple<const char*, const char*, std::uint64_t>>{
           {"a", "b", 0}, {"a", "b", 1}, {"b", "a", 1}, {"c", "c", 0}, {"c", "c", 1}, {"b", "c", 0}})
    (void)g.add_edge(u, v, k, {});
  const Graph form = form_of(g);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
  const RowCounts by_caller = lay_multidigraph_counts(form, g, [&](std::uint64_t a, std::uint64_t b) {
    asked.emplace_back(a, b);
    return std::uint64_t{0};
  });
  const RowCounts by_store = lay_multidigraph_counts(form, g);
  const PairCount caller = read_row_counts(form, std::make_shared<const RowCounts>(by_caller));
  const PairCount store = read_row_counts(form, std::make_shared<const RowCounts>(by_store));
  EXPECT_EQ(store(0, 1), 2u);
  EXPECT_EQ(caller(0, 1), 3u);
  EXPECT_EQ(caller(1, 0), 3u);
  EXPECT_EQ(caller(2, 2), 2u);
  EXPECT_EQ(caller(1, 2), 1u);
  EXPECT_EQ(caller(0, 2), 0u);  // no such pair
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> both_ends{{0, 1}, {1, 0}};
  EXPECT_EQ(asked, both_ends);
}

// Every undirected mixing kernel with `count` and `laid`, as comparable values.
struct Answers {
  std::vector<DegreePair> xy;
  std::vector<std::pair<DegreePair, std::uint64_t>> degree_mixing, attribute_mixing, many_values;
  std::vector<double> neighbor;
  std::vector<std::pair<std::uint64_t, double>> connectivity;
  double degree_r = 0.0, numeric_r = 0.0;
};

Answers answers(const Graph& g, const PairCount* count, const RowCounts* laid, const std::vector<std::uint32_t>& few,
                const std::vector<std::uint32_t>& many, const std::vector<double>& values) {
  Answers a;
  a.xy = node_degree_xy_kernel(g, count, laid);
  a.degree_mixing = degree_mixing_kernel(g, count, laid);
  a.attribute_mixing = attribute_mixing_of_numbers(g, few, 3, count, laid);
  a.many_values = attribute_mixing_of_numbers(g, many, 400, count, laid);  // past the grid walk
  a.neighbor = average_neighbor_degree_kernel(g, count, laid).value;
  a.connectivity = average_degree_connectivity_kernel(g, count, laid);
  a.degree_r = degree_assortativity(g, count, laid).value;
  DistinctBits distinct;
  std::vector<std::uint32_t> number(values.size(), DistinctBits::kNone);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!std::isnan(values[i])) number[i] = distinct.number(std::bit_cast<std::uint64_t>(values[i]));
  a.numeric_r = numeric_assortativity_of_numbers(g, std::move(number), distinct, count, laid).value;
  return a;
}

void expect_same(const Answers& got, const Answers& want, const std::string& what) {
  EXPECT_EQ(got.xy, want.xy) << what;
  EXPECT_EQ(got.degree_mixing, want.degree_mixing) << what;
  EXPECT_EQ(got.attribute_mixing, want.attribute_mixing) << what;
  EXPECT_EQ(got.many_values, want.many_values) << what;
  ASSERT_EQ(got.neighbor.size(), want.neighbor.size()) << what;
  for (std::size_t i = 0; i < got.neighbor.size(); ++i) EXPECT_TRUE(same_bits(got.neighbor[i], want.neighbor[i])) << what;
  ASSERT_EQ(got.connectivity.size(), want.connectivity.size()) << what;
  for (std::size_t i = 0; i < got.connectivity.size(); ++i) {
    EXPECT_EQ(got.connectivity[i].first, want.connectivity[i].first) << what;
    EXPECT_TRUE(same_bits(got.connectivity[i].second, want.connectivity[i].second)) << what;
  }
  EXPECT_TRUE(same_bits(got.degree_r, want.degree_r)) << what << " " << got.degree_r << " " << want.degree_r;
  EXPECT_TRUE(same_bits(got.numeric_r, want.numeric_r)) << what << " " << got.numeric_r << " " << want.numeric_r;
}

// `distinct_values` values over the nodes (NaN: none), many distinct ones past the numeric grid.
template <class Store>
void expect_kernels_read_the_laid_counts_to_the_bit(std::uint64_t seed, int rounds, std::uint64_t max_n,
                                                    std::uint64_t max_m, std::uint64_t distinct_values) {
  std::mt19937_64 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    const std::uint64_t n0 = 1 + rng() % max_n;
    const Store g = random_multi<Store>(rng, n0, rng() % max_m);
    const Graph form = form_of(g);
    const RowCounts laid = laid_for(form, g);
    const PairCount count = defined_counts(g);
    const std::uint64_t n = form.node_count();
    std::vector<std::uint32_t> few(n), many(n);
    std::vector<double> values(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      few[i] = static_cast<std::uint32_t>(rng() % 3);
      many[i] = static_cast<std::uint32_t>(rng() % 400);
      values[i] = rng() % 9 == 0 ? std::nan("") : static_cast<double>(rng() % distinct_values) / 4.0;
    }
    const std::string what = std::to_string(seed) + " round " + std::to_string(round);
    const Answers want = answers(form, &count, nullptr, few, many, values);
    expect_same(answers(form, &count, &laid, few, many, values), want, what);
    // A table laid along other rows is not read: one entry short, or one row's length moved.
    RowCounts short_one = laid;
    if (!short_one.at.empty()) {
      short_one.at.pop_back();
      short_one.start.back() -= 1;
      for (std::uint32_t& c : short_one.at) c += 5;
      expect_same(answers(form, &count, &short_one, few, many, values), want, what + " short");
    }
  }
}

TEST(LaidPairCounts, MixingKernelsGiveTheBitsOfThePerPairCounts) {
  expect_kernels_read_the_laid_counts_to_the_bit<MultiGraph>(11, 250, 9, 16, 6);
  expect_kernels_read_the_laid_counts_to_the_bit<MultiDiGraph>(12, 250, 9, 16, 6);
}

TEST(LaidPairCounts, LargerFormsWithManyValuesGiveTheSameBits) {
  // Degrees and values past the walks' grids (the first-seen maps and the numeric cell map).
  expect_kernels_read_the_laid_counts_to_the_bit<MultiGraph>(21, 2, 3000, 9000, 1 << 20);
  expect_kernels_read_the_laid_counts_to_the_bit<MultiDiGraph>(22, 2, 3000, 9000, 1 << 20);
}

// The definition for the directed form: the keyed arcs a -> b.
PairCount defined_arc_counts(const MultiDiGraph& g) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> count;
  for (const auto& e : g.edges_ordered()) ++count[{*g.node_table().index_of(e.u), *g.node_table().index_of(e.v)}];
  return [count](std::uint64_t a, std::uint64_t b) {
    const auto it = count.find({a, b});
    return it == count.end() ? std::uint64_t{0} : it->second;
  };
}

TEST(LaidPairCounts, ADirectedFormLaysItsParallelArcsAlongItsSuccessorRows) {
  std::mt19937_64 rng(31);
  int parallel = 0;
  for (int round = 0; round < 300; ++round) {
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, 1 + rng() % 8, rng() % 14);
    const std::shared_ptr<const DirectedForm> form = kept_directed_form(g);
    const qvx_classes::DiGraph& d = form->store;
    const PairCount count = defined_arc_counts(g);
    ASSERT_EQ(form->laid != nullptr, qvx_classes::has_parallel_edges(g)) << round;
    const std::string what = "round " + std::to_string(round);
    if (form->laid) {
      ++parallel;
      ASSERT_TRUE(lays_along(*form->laid, d)) << what;
      const std::vector<qvx_classes::Row>& rows = d.succ_rows().rows();
      for (std::uint64_t s = 0; s < rows.size(); ++s)
        for (std::size_t e = 0; e < rows[s].size(); ++e)
          EXPECT_EQ(form->laid->row(s)[e], count(s, rows[s][e])) << what;
    }
    const RowCounts* laid = form->laid.get();
    for (const auto& [x, y] : std::vector<std::pair<const char*, const char*>>{{"out", "in"}, {"in", "all"}})
      EXPECT_EQ(node_degree_xy_directed_kernel(d, x, y, &count, laid), node_degree_xy_directed_kernel(d, x, y, &count))
          << what;
    EXPECT_EQ(degree_mixing_directed_kernel(d, &count, laid), degree_mixing_directed_kernel(d, &count)) << what;
  }
  EXPECT_GT(parallel, 100);
}

TEST(LaidPairCounts, AStoreWithHolesIsNotReadAlongItsRows) {
  Graph g(kStrict);
  for (const char* v : {"a", "b", "c"}) (void)g.add_node(v, {});
  (void)g.add_edge("a", "c", {});
  const PairCount two = [](std::uint64_t, std::uint64_t) { return std::uint64_t{2}; };
  const RowCounts laid = lay_pair_counts(g, two);
  EXPECT_TRUE(lays_along(laid, g));
  (void)g.remove_node("b");
  EXPECT_FALSE(lays_along(laid, g));
  EXPECT_EQ(laid_along(&laid, g), nullptr);
}

// The degree coefficient taken from a MultiGraph's, a MultiDiGraph's or a DiGraph's own rows must
// give the bits of the former path over its undirected form (the per-pair counts of the definition); both with
// removed nodes, self-loops, parallel edges and reciprocal arcs, and some past the pool's split.
TEST(LaidPairCounts, DegreeCoefficientFromTheStoresOwnRowsGivesTheFormsBits) {
  std::mt19937_64 rng(41);
  for (int round = 0; round < 320; ++round) {
    const bool large = round % 40 == 39;
    const MultiGraph g = random_multi<MultiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16);
    const Graph form = form_of(g);
    const PairCount count = defined_counts(g);
    const auto want = degree_assortativity(form, &count);
    const auto got = degree_assortativity_exact(g);
    ASSERT_TRUE(got.has_value()) << round;
    EXPECT_TRUE(same_bits(got->value, want.value)) << round << " " << got->value << " " << want.value;
    EXPECT_EQ(got->edges_scanned, want.edges_scanned) << round;
  }
  for (int round = 0; round < 320; ++round) {
    // Arcs under keys chosen or given, reciprocal pairs sharing a key or not, repeated self-loops.
    const bool large = round % 40 == 39;
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16);
    const Graph form = form_of(g);
    const PairCount count = defined_counts(g);
    const auto want = degree_assortativity(form, &count);
    const auto got = degree_assortativity_exact(g);
    ASSERT_TRUE(got.has_value()) << round;
    EXPECT_TRUE(same_bits(got->value, want.value)) << round << " " << got->value << " " << want.value;
    EXPECT_EQ(got->edges_scanned, want.edges_scanned) << round;
  }
  for (int round = 0; round < 320; ++round) {
    const bool large = round % 40 == 39;
    const std::uint64_t n = large ? 3000 : 1 + rng() % 10;
    qvx_classes::DiGraph g(kStrict);
    for (std::uint64_t i = 0; i < n; ++i) (void)g.add_node(name(i), {});
    for (std::uint64_t e = large ? 40000 : rng() % 20; e > 0; --e) {
      const std::uint64_t u = rng() % n, v = rng() % 5 == 0 ? u : rng() % n;
      (void)g.add_edge(name(u), name(v), {});
      if (rng() % 3 == 0) (void)g.add_edge(name(v), name(u), {});  // reciprocal arcs: one edge
    }
    for (std::uint64_t r = rng() % 3; r > 0; --r) (void)g.remove_node(name(rng() % n));
    const Graph form = g.to_undirected();
    const auto want = degree_assortativity(form);
    const auto got = degree_assortativity_exact(g);
    ASSERT_TRUE(got.has_value()) << round;
    EXPECT_TRUE(same_bits(got->value, want.value)) << round << " " << got->value << " " << want.value;
    EXPECT_EQ(got->edges_scanned, want.edges_scanned) << round;
  }
}

TEST(LaidPairCounts, DegreeCoefficientFromTheStoresOwnRowsOfManyNodesGivesTheFormsBits) {
  // Past the marks a thread keeps between calls: the walk's runs mark in scratch of their own.
  std::mt19937_64 rng(43);
  const MultiDiGraph g = random_multi<MultiDiGraph>(rng, 140000, 60000);
  const Graph form = form_of(g);
  const PairCount count = defined_counts(g);
  const auto got = degree_assortativity_exact(g);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(same_bits(got->value, degree_assortativity(form, &count).value));
}

TEST(LaidPairCounts, DegreeCoefficientFromTheStoresOwnRowsDeclinesPastExactSums) {
  // A hub whose parallel edges (257 keys to each of 1,024 leaves) take its degree past 2^18, so the
  // cube passes 2^53: the form's walk must answer. Few keys a pair keep the build linear in
  // checked builds, whose key sets verify every new key.
  MultiGraph g(kStrict);
  (void)g.add_node("hub", {});
  for (std::uint64_t leaf = 0; leaf < 1024; ++leaf)
    for (std::uint64_t k = 0; k < 257; ++k) (void)g.add_edge("hub", name(leaf), k, {});
  ASSERT_GT(g.edge_count(), (std::uint64_t{1} << 18) + 10);
  EXPECT_FALSE(degree_assortativity_exact(g).has_value());
  MultiGraph h(kStrict);
  for (std::uint64_t k = 0; k < 5; ++k) (void)h.add_edge("a", "b", k, {});
  (void)h.add_edge("b", "c", std::nullopt, {});
  ASSERT_TRUE(degree_assortativity_exact(h).has_value());
}

// Values by dense index: NaN for none, `distinct_values` of them over the nodes.
std::vector<std::uint32_t> numbered(std::mt19937_64& rng, std::uint64_t n, std::uint64_t distinct_values,
                                    DistinctBits& distinct) {
  std::vector<std::uint32_t> number(n, DistinctBits::kNone);
  for (std::uint64_t i = 0; i < n; ++i)
    if (rng() % 9 != 0) number[i] = distinct.number(std::bit_cast<std::uint64_t>(static_cast<double>(rng() % distinct_values) / 4.0));
  return number;
}

template <class Store>
void expect_numeric_own_rows_give_the_forms_bits(std::uint64_t seed, int rounds, std::uint64_t max_n,
                                                 std::uint64_t max_m, std::uint64_t distinct_values) {
  std::mt19937_64 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    const Store g = random_multi<Store>(rng, 1 + rng() % max_n, rng() % max_m);
    const Graph form = form_of(g);
    const PairCount count = defined_counts(g);
    DistinctBits distinct;
    const std::vector<std::uint32_t> number = numbered(rng, g.node_count(), distinct_values, distinct);
    const double want = numeric_assortativity_of_numbers(form, number, distinct, &count).value;
    const std::optional<NumericAssortativity> got = numeric_assortativity_own_rows(g, number, distinct);
    ASSERT_TRUE(got.has_value()) << round;
    EXPECT_TRUE(same_bits(got->value, want)) << seed << " round " << round << " " << got->value << " " << want;
  }
}

TEST(LaidPairCounts, MultiGraphNumericGridFromTheEdgeEntriesGivesTheRowWalksBits) {
  // A MultiGraph's grid counted from its edge store's entries (each pair by its keys) against its
  // rows' walk and its form: parallel edges, self-loops, holes, edges removed (the entries
  // reordered, pairs left with fewer keys), few and many values, graphs of tens of thousands of edges.
  std::mt19937_64 rng(61);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 100 == 99;
    const std::uint64_t n = large ? 3000 : 1 + rng() % 12;
    MultiGraph g = random_multi<MultiGraph>(rng, n, large ? 30000 : rng() % 24);
    for (std::uint64_t r = rng() % 4; r > 0; --r)
      (void)g.remove_edge(name(rng() % n), name(rng() % n), rng() % 2 == 0 ? std::optional<std::uint64_t>(0) : std::nullopt);
    const Graph form = form_of(g);
    const PairCount count = defined_counts(g);
    DistinctBits distinct;
    const std::vector<std::uint32_t> number = numbered(rng, g.node_count(), round % 3 == 0 ? 300 : 6, distinct);
    const double want = numeric_assortativity_of_numbers(form, number, distinct, &count).value;
    set_numeric_edge_entries(false);
    const std::optional<NumericAssortativity> rows = numeric_assortativity_own_rows(g, number, distinct);
    set_numeric_edge_entries(true);
    const std::optional<NumericAssortativity> entries = numeric_assortativity_own_rows(g, number, distinct);
    ASSERT_TRUE(rows.has_value() && entries.has_value()) << round;
    EXPECT_TRUE(same_bits(entries->value, rows->value)) << round << " " << entries->value << " " << rows->value;
    EXPECT_TRUE(same_bits(entries->value, want)) << round << " " << entries->value << " " << want;
  }
}

TEST(LaidPairCounts, NumericCoefficientFromTheStoresOwnRowsGivesTheFormsBits) {
  // Few values (the grid), many (the cell map), graphs large enough for the walk to be split.
  expect_numeric_own_rows_give_the_forms_bits<MultiGraph>(51, 300, 10, 16, 6);
  expect_numeric_own_rows_give_the_forms_bits<MultiDiGraph>(52, 300, 10, 16, 6);
  expect_numeric_own_rows_give_the_forms_bits<MultiGraph>(53, 2, 3000, 30000, 1 << 20);
  expect_numeric_own_rows_give_the_forms_bits<MultiDiGraph>(54, 2, 3000, 30000, 40);
  std::mt19937_64 rng(55);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 60 == 59;
    const std::uint64_t n = large ? 3000 : 1 + rng() % 10;
    qvx_classes::DiGraph g(kStrict);
    for (std::uint64_t i = 0; i < n; ++i) (void)g.add_node(name(i), {});
    for (std::uint64_t e = large ? 40000 : rng() % 20; e > 0; --e) {
      const std::uint64_t u = rng() % n, v = rng() % 5 == 0 ? u : rng() % n;
      (void)g.add_edge(name(u), name(v), {});
      if (rng() % 3 == 0) (void)g.add_edge(name(v), name(u), {});  // reciprocal arcs: one edge
    }
    for (std::uint64_t r = rng() % 3; r > 0; --r) (void)g.remove_node(name(rng() % n));
    DistinctBits distinct;
    const std::vector<std::uint32_t> number = numbered(rng, g.node_count(), large ? 3000 : 6, distinct);
    const double want = numeric_assortativity_of_numbers(g.to_undirected(), number, distinct).value;
    const std::optional<NumericAssortativity> got = numeric_assortativity_own_rows(g, number, distinct);
    ASSERT_TRUE(got.has_value()) << round;
    EXPECT_TRUE(same_bits(got->value, want)) << round << " " << got->value << " " << want;
  }
}

// Text numbers by dense index, `values` of them.
std::vector<std::uint32_t> text_numbers(std::mt19937_64& rng, std::uint64_t n, std::uint64_t values) {
  std::vector<std::uint32_t> number(n);
  for (std::uint32_t& c : number) c = static_cast<std::uint32_t>(rng() % values);
  return number;
}

// The attribute coefficient and the neighbour-degree averages read from a store's own rows against
// the kernels over the form the entries build (its rows in the order its walk meets them), with
// the pair counts where the form has them.
template <class Store>
void expect_own_rows_give_the_forms_mixing(const Store& g, std::mt19937_64& rng, std::uint64_t values, int round) {
  const std::shared_ptr<const UndirectedForm> form = kept_undirected_form(g);
  std::optional<PairCount> count;
  if constexpr (!std::is_same_v<Store, qvx_classes::DiGraph>) count = defined_counts(g);
  const PairCount* c = count ? &*count : nullptr;
  const std::vector<std::uint32_t> number = text_numbers(rng, g.node_count(), values);
  const double want = attribute_assortativity_of_counts(attribute_mixing_of_numbers(form->store, number, values, c));
  const std::optional<double> got = attribute_assortativity_own_rows(g, number, values);
  ASSERT_TRUE(got.has_value()) << round;
  EXPECT_TRUE(same_bits(*got, want)) << round << " " << *got << " " << want;
  const std::vector<double> averages = average_neighbor_degree_kernel(form->store, c).value;
  const std::optional<std::vector<double>> own = average_neighbor_degree_own_rows(g);
  ASSERT_TRUE(own.has_value()) << round;
  ASSERT_EQ(own->size(), averages.size()) << round;
  for (std::size_t i = 0; i < averages.size(); ++i) EXPECT_TRUE(same_bits((*own)[i], averages[i])) << round << " " << i;
}

TEST(LaidPairCounts, AttributeAndNeighbourDegreesFromTheStoresOwnRowsGiveTheFormsBits) {
  std::mt19937_64 rng(71);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 60 == 59;  // walks split over the pool, two-byte value numbers
    const std::uint64_t values = large ? 300 : 1 + rng() % 5;
    expect_own_rows_give_the_forms_mixing(random_multi<MultiGraph>(rng, large ? 3000 : 1 + rng() % 10,
                                                                   large ? 30000 : rng() % 16),
                                          rng, values, round);
    expect_own_rows_give_the_forms_mixing(random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10,
                                                                     large ? 30000 : rng() % 16),
                                          rng, values, round);
    const std::uint64_t n = large ? 3000 : 1 + rng() % 10;
    qvx_classes::DiGraph g(kStrict);
    for (std::uint64_t i = 0; i < n; ++i) (void)g.add_node(name(i), {});
    for (std::uint64_t e = large ? 40000 : rng() % 20; e > 0; --e) {
      const std::uint64_t u = rng() % n, v = rng() % 5 == 0 ? u : rng() % n;
      (void)g.add_edge(name(u), name(v), {});
      if (rng() % 3 == 0) (void)g.add_edge(name(v), name(u), {});  // reciprocal arcs: one edge
    }
    for (std::uint64_t r = rng() % 3; r > 0; --r) (void)g.remove_node(name(rng() % n));
    expect_own_rows_give_the_forms_mixing(g, rng, values, round);
  }
}

TEST(LaidPairCounts, OwnRowWalksJoinReverseArcsByTheCallersSharedKeys) {
  // The caller's rule (none shared, or as many as the smaller direction holds) against the form
  // laid by the same rule, degree and numeric alike.
  std::mt19937_64 rng(61);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 100 == 99;
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16);
    const Graph form = form_of(g);
    const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
    const auto dense_of = [&](std::uint64_t slot) { return dense ? (*dense)[slot] : slot; };
    const bool none = round % 2 == 0;
    const auto by_dense = [&](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
      return none ? 0 : std::min(g.pair_key_count_dense(a, b), g.pair_key_count_dense(b, a));
    };
    const SharedKeysBySlot by_slot = [&](std::uint64_t a, std::uint64_t b) { return by_dense(dense_of(a), dense_of(b)); };
    const auto laid = std::make_shared<const RowCounts>(lay_multidigraph_counts(form, g, by_dense));
    const PairCount count = read_row_counts(form, laid);
    const auto want = degree_assortativity(form, &count, laid.get());
    const auto got = degree_assortativity_exact(g, &by_slot);
    ASSERT_TRUE(got.has_value()) << round;
    EXPECT_TRUE(same_bits(got->value, want.value)) << round << " " << got->value << " " << want.value;
    EXPECT_EQ(got->edges_scanned, want.edges_scanned) << round;
    // The same rule handed over as degrees and joined pairs read by slot.
    JoinedDegrees joined;
    joined.degree.assign(g.succ_rows().size(), 0);
    for (std::uint64_t a = 0; a < g.succ_rows().size(); ++a) {
      if (!g.node_table().is_live(a)) continue;
      std::uint64_t deg = 0;
      for (const auto& [t, keys] : g.pred_rows()[a]) deg += t != a ? keys.size() : 0;
      for (const auto& [t, keys] : g.succ_rows()[a]) {
        deg += keys.size();
        if (t == a || g.pair_key_count_dense(dense_of(t), dense_of(a)) == 0) continue;
        const std::uint64_t both = by_slot(a, t);
        deg -= both;
        if (both != 0) joined.pairs.push_back({a, std::uint64_t{t}, both});
      }
      joined.degree[a] = deg;
    }
    const auto given = degree_assortativity_exact(g, joined);
    ASSERT_TRUE(given.has_value()) << round;
    EXPECT_TRUE(same_bits(given->value, want.value)) << round << " " << given->value << " " << want.value;
    DistinctBits distinct;
    const std::vector<std::uint32_t> number = numbered(rng, g.node_count(), 6, distinct);
    const double numeric = numeric_assortativity_of_numbers(form, number, distinct, &count, laid.get()).value;
    const std::optional<NumericAssortativity> own = numeric_assortativity_own_rows(g, number, distinct, &by_slot);
    ASSERT_TRUE(own.has_value()) << round;
    EXPECT_TRUE(same_bits(own->value, numeric)) << round << " " << own->value << " " << numeric;
    // The joined pairs as listed here, in row order rather than by ascending other end.
    const std::optional<NumericAssortativity> over_given = numeric_assortativity_own_rows(g, number, distinct, joined);
    ASSERT_TRUE(over_given.has_value()) << round;
    EXPECT_TRUE(same_bits(over_given->value, numeric)) << round << " " << over_given->value << " " << numeric;
  }
}

}  // namespace

namespace {

// The pairs both ways and the degrees of a MultiDiGraph's keyed arcs by slot, counted from its arc
// list: (u < t) -> (keys of u -> t, keys of t -> u), each node's arcs both ways with a self-loop's
// keys once.
struct DefinedBothWays {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::set<std::uint64_t>, std::set<std::uint64_t>>> pairs;
  std::vector<std::uint64_t> degree;
};

DefinedBothWays defined_both_ways(const MultiDiGraph& g) {
  DefinedBothWays out;
  out.degree.assign(g.succ_rows().size(), 0);
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::set<std::uint64_t>> arcs;
  for (const auto& e : g.edges_ordered()) {
    const std::uint64_t a = *g.node_table().slot_of(e.u), b = *g.node_table().slot_of(e.v);
    arcs[{a, b}].insert(e.key);
    ++out.degree[a];
    if (a != b) ++out.degree[b];
  }
  for (const auto& [ab, keys] : arcs) {
    const auto back = arcs.find({ab.second, ab.first});
    if (ab.first < ab.second && back != arcs.end()) out.pairs[ab] = {keys, back->second};
  }
  return out;
}

std::set<std::uint64_t> key_set(const qvx_classes::KeySet& k) {
  std::set<std::uint64_t> out;
  k.for_each([&](std::uint64_t key) { out.insert(key); });
  return out;
}

TEST(KeyedRowsBothWays, PairsAndDegreesAreTheArcListsOnAndOffThePool) {
  std::mt19937_64 rng(71);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 50 == 49;  // past the pool's threshold: sixteen chunks joined in order
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16);
    const DefinedBothWays want = defined_both_ways(g);
    for (const bool degrees : {false, true}) {
      const KeyedRowsBothWays got = keyed_rows_both_ways(g, degrees);
      ASSERT_EQ(got.pairs.size(), want.pairs.size()) << round;
      auto it = want.pairs.begin();
      for (const KeyedPairBothWays& p : got.pairs) {
        EXPECT_EQ(std::make_pair(p.u, p.t), it->first) << round;  // ascending u, then t
        EXPECT_EQ(key_set(*p.ab), it->second.first) << round;
        EXPECT_EQ(key_set(*p.ba), it->second.second) << round;
        ++it;
      }
      if (degrees) {
        EXPECT_EQ(got.degree, want.degree) << round;
      } else {
        EXPECT_TRUE(got.degree.empty()) << round;
      }
    }
  }
}

TEST(KeyedRowsBothWays, EachChunksPairsAreHandedOverOnceInTheListsOrder) {
  std::mt19937_64 rng(74);
  for (int round = 0; round < 40; ++round) {
    const bool large = round % 4 == 3;  // past the pool's threshold: chunks found on several threads
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, large ? 1000 : 1 + rng() % 10, large ? 40000 : rng() % 16);
    std::mutex held;
    std::map<std::size_t, std::vector<KeyedPairBothWays>> handed;
    std::size_t calls = 0;
    const KeyedPairsFound hook = [&](std::size_t chunk, std::span<const KeyedPairBothWays> pairs) {
      std::lock_guard<std::mutex> lock(held);
      ++calls;
      EXPECT_LT(chunk, kKeyedRowChunks);
      EXPECT_TRUE(handed.emplace(chunk, std::vector<KeyedPairBothWays>(pairs.begin(), pairs.end())).second) << chunk;
    };
    const KeyedRowsBothWays got = keyed_rows_both_ways(g, round % 2 == 0, &hook);
    const KeyedRowsBothWays plain = keyed_rows_both_ways(g, round % 2 == 0);
    EXPECT_EQ(calls, large ? kKeyedRowChunks : 1u) << round;
    std::vector<KeyedPairBothWays> joined;
    for (const auto& [chunk, pairs] : handed) joined.insert(joined.end(), pairs.begin(), pairs.end());
    ASSERT_EQ(joined.size(), got.pairs.size()) << round;
    ASSERT_EQ(plain.pairs.size(), got.pairs.size()) << round;
    for (std::size_t k = 0; k < joined.size(); ++k) {
      EXPECT_TRUE(joined[k].u == got.pairs[k].u && joined[k].t == got.pairs[k].t && joined[k].ab == got.pairs[k].ab &&
                  joined[k].ba == got.pairs[k].ba) << round << " " << k;
      EXPECT_TRUE(plain.pairs[k].u == got.pairs[k].u && plain.pairs[k].t == got.pairs[k].t) << round << " " << k;
    }
    if (large) {
      EXPECT_GT(got.pairs.size(), 100u) << round;
    }
  }
}

TEST(KeyedRowsBothWays, JoinedDegreesGiveTheBitsOfTheCallersRule) {
  // A rule of the caller's (none, all the smaller side, or a seeded count up to it) handed over as
  // joined counts per pair: the degrees and pairs it makes, against the same rule asked per pair by
  // the walks, and against the form laid by that rule.
  std::mt19937_64 rng(72);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 60 == 59;
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16);
    KeyedRowsBothWays rows = keyed_rows_both_ways(g, true);
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> rule;
    std::vector<std::uint64_t> joined;
    for (const KeyedPairBothWays& p : rows.pairs) {
      const std::uint64_t most = std::min(p.ab->size(), p.ba->size());
      const std::uint64_t c = round % 3 == 0 ? 0 : round % 3 == 1 ? most : rng() % (most + 1);
      joined.push_back(c);
      rule[{p.u, p.t}] = c;
    }
    const SharedKeysBySlot by_slot = [&](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
      const auto it = rule.find({std::min(a, b), std::max(a, b)});
      return it == rule.end() ? 0 : it->second;
    };
    const std::vector<std::uint64_t> degree_before = rows.degree;
    const JoinedDegrees given = joined_degrees(std::move(rows), joined);
    // Each node's degree less its joined arcs; each joined pair listed from both ends, by ascending u.
    std::vector<std::uint64_t> want_degree = degree_before;
    std::multiset<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> want_pairs, got_pairs;
    for (const auto& [ut, c] : rule) {
      if (c == 0) continue;
      want_degree[ut.first] -= c;
      want_degree[ut.second] -= c;
      want_pairs.insert({ut.first, ut.second, c});
      want_pairs.insert({ut.second, ut.first, c});
    }
    EXPECT_EQ(given.degree, want_degree) << round;
    for (std::size_t k = 0; k < given.pairs.size(); ++k) {
      got_pairs.insert({given.pairs[k].u, given.pairs[k].t, given.pairs[k].joined});
      if (k > 0) {
        EXPECT_LE(given.pairs[k - 1].u, given.pairs[k].u) << round;
      }
    }
    EXPECT_EQ(got_pairs, want_pairs) << round;
    const auto from_given = degree_assortativity_exact(g, given);
    const auto per_pair = degree_assortativity_exact(g, &by_slot);
    ASSERT_TRUE(from_given.has_value() && per_pair.has_value()) << round;
    EXPECT_TRUE(same_bits(from_given->value, per_pair->value)) << round << " " << from_given->value << " " << per_pair->value;
  }
}

TEST(KeyedRowsBothWays, NumericCountsOverJoinedPairsGiveTheBitsOfThePerPairRule) {
  // The caller's rule handed over as joined pairs (the successor rows then read alone) against the
  // same rule asked per pair by the walk over both row sides and against the form laid by it: few
  // values (the grid) and many (the cell map), graphs past the pool's threshold.
  std::mt19937_64 rng(73);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 50 == 49;
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16);
    KeyedRowsBothWays rows = keyed_rows_both_ways(g, round % 2 == 0);
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> rule;
    std::vector<std::uint64_t> joined;
    for (const KeyedPairBothWays& p : rows.pairs) {
      const std::uint64_t most = std::min(p.ab->size(), p.ba->size());
      const std::uint64_t c = round % 3 == 0 ? 0 : round % 3 == 1 ? most : rng() % (most + 1);
      joined.push_back(c);
      rule[{p.u, p.t}] = c;
    }
    if (rows.degree.empty()) rows.degree.assign(g.succ_rows().size(), std::uint64_t{1} << 40);  // unread
    const SharedKeysBySlot by_slot = [&](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
      const auto it = rule.find({std::min(a, b), std::max(a, b)});
      return it == rule.end() ? 0 : it->second;
    };
    const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
    std::vector<std::uint64_t> slot_of(g.node_count());
    for (std::uint64_t s = 0; s < g.succ_rows().size(); ++s)
      if (g.node_table().is_live(s)) slot_of.at(dense ? (*dense)[s] : s) = s;
    const Graph form = form_of(g);
    const auto laid = std::make_shared<const RowCounts>(lay_multidigraph_counts(
        form, g, [&](std::uint64_t a, std::uint64_t b) { return by_slot(slot_of[a], slot_of[b]); }));
    const PairCount count = read_row_counts(form, laid);
    const JoinedDegrees given = joined_degrees(std::move(rows), joined);
    for (const std::uint64_t values : {std::uint64_t{6}, large ? std::uint64_t{5000} : std::uint64_t{3}}) {
      DistinctBits distinct;
      const std::vector<std::uint32_t> number = numbered(rng, g.node_count(), values, distinct);
      const double want = numeric_assortativity_of_numbers(form, number, distinct, &count, laid.get()).value;
      const std::optional<NumericAssortativity> per_pair = numeric_assortativity_own_rows(g, number, distinct, &by_slot);
      const std::optional<NumericAssortativity> got = numeric_assortativity_own_rows(g, number, distinct, given);
      ASSERT_TRUE(per_pair.has_value() && got.has_value()) << round;
      EXPECT_TRUE(same_bits(per_pair->value, want)) << round << " " << per_pair->value << " " << want;
      EXPECT_TRUE(same_bits(got->value, want)) << round << " " << got->value << " " << want;
    }
  }
}

TEST(KeyedRowsBothWays, NumericGridFromTheEdgeEntriesLessTheJoinedArcsGivesTheRowWalksBits) {
  // The grid counted from the edge store's entries before the joined pairs are known, the joined
  // arcs taken off after, against the walk given the same pairs and the form laid by them: any
  // share of a pair's arcs joined, self-loops, parallel arcs, holes, values in one byte or two, and
  // past the grid's side (declined), graphs past the pool's threshold.
  std::mt19937_64 rng(911);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 50 == 49;
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16);
    KeyedRowsBothWays rows = keyed_rows_both_ways(g, true);
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> rule;
    std::vector<std::uint64_t> joined;
    for (const KeyedPairBothWays& p : rows.pairs) {
      const std::uint64_t most = std::min(p.ab->size(), p.ba->size());
      const std::uint64_t c = round % 3 == 0 ? most : rng() % (most + 1);
      joined.push_back(c);
      rule[{p.u, p.t}] = c;
    }
    const std::optional<std::vector<std::uint64_t>> dense = g.node_table().slot_dense_map();
    std::vector<std::uint64_t> slot_of(g.node_count());
    for (std::uint64_t s = 0; s < g.succ_rows().size(); ++s)
      if (g.node_table().is_live(s)) slot_of.at(dense ? (*dense)[s] : s) = s;
    const Graph form = form_of(g);
    const auto laid = std::make_shared<const RowCounts>(lay_multidigraph_counts(form, g, [&](std::uint64_t a, std::uint64_t b) {
      const auto it = rule.find({std::min(slot_of[a], slot_of[b]), std::max(slot_of[a], slot_of[b])});
      return it == rule.end() ? std::uint64_t{0} : it->second;
    }));
    const PairCount count = read_row_counts(form, laid);
    const JoinedDegrees given = joined_degrees(std::move(rows), joined);
    for (const std::uint64_t values : {std::uint64_t{3}, std::uint64_t{300}, large ? kEntryGridSide + 1 : std::uint64_t{1}}) {
      DistinctBits distinct;
      const std::vector<std::uint32_t> number = numbered(rng, g.node_count(), values, distinct);
      std::optional<KeyedEntryCells> cells = keyed_entry_cells(g, number, distinct);
      if (distinct.met().size() > kEntryGridSide || distinct.met().empty()) {
        EXPECT_FALSE(cells.has_value()) << round;
        continue;
      }
      ASSERT_TRUE(cells.has_value()) << round;
      EXPECT_TRUE(cells->whole) << round;
      const double want = numeric_assortativity_of_numbers(form, number, distinct, &count, laid.get()).value;
      const std::optional<NumericAssortativity> walked = numeric_assortativity_own_rows(g, number, distinct, given);
      const std::optional<NumericAssortativity> got = numeric_of_entry_cells(g, std::move(*cells), given);
      ASSERT_TRUE(walked.has_value() && got.has_value()) << round;
      EXPECT_TRUE(same_bits(walked->value, want)) << round << " " << walked->value << " " << want;
      EXPECT_TRUE(same_bits(got->value, want)) << round << " " << got->value << " " << want;
    }
  }
}

// Mostly single arcs, many of them reversed (under the store's own key or another), parallel arcs
// and self-loops as often as `odd` in a thousand: few or many nodes whose degree is not their row
// entry count; a few nodes removed.
MultiDiGraph reversed_arcs(std::mt19937_64& rng, std::uint64_t n, std::uint64_t m, std::uint64_t odd) {
  MultiDiGraph g(kStrict);
  for (std::uint64_t i = 0; i < n; ++i) (void)g.add_node(name(i), {});
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::uint64_t u = rng() % n;
    const std::uint64_t v = rng() % 1000 < odd ? u : rng() % n;
    const std::optional<std::uint64_t> key = std::optional<std::uint64_t>(rng() % 2);
    (void)g.add_edge(name(u), name(v), key, {});
    if (rng() % 1000 < odd) (void)g.add_edge(name(u), name(v), std::nullopt, {});
    if (u != v && rng() % 3 == 0) (void)g.add_edge(name(v), name(u), std::optional<std::uint64_t>(rng() % 2), {});
  }
  for (std::uint64_t r = rng() % 3; r > 0; --r) (void)g.remove_node(name(rng() % n));
  return g;
}

TEST(KeyedRowsBothWays, DegreeSumsReadWithThePairsGiveTheBitsOfTheJoinedWalk) {
  // The sums read in the pass that finds the pairs, the joins taken off after, against the caller's
  // rule asked per pair by the walk and against the walk over the joined degrees: rules joining
  // none, all or some arcs, graphs with few moved degrees (the moves' rows read again) and many
  // (the walk instead), on and past the pool's threshold.
  std::mt19937_64 rng(75);
  for (int round = 0; round < 400; ++round) {
    const bool large = round % 40 == 39;
    const std::uint64_t odd = round % 4 == 0 ? 300 : round % 4 == 1 ? 0 : 5;
    const MultiDiGraph g = round % 8 == 7 ? random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16)
                                          : reversed_arcs(rng, large ? 4000 : 1 + rng() % 12, large ? 40000 : rng() % 20, odd);
    KeyedRowsBothWays rows = keyed_rows_both_ways(g, true, nullptr, true);
    const KeyedRowsBothWays plain = keyed_rows_both_ways(g, true);
    // The pass with its ends finds what it finds without them, and its ends are the rows' own.
    ASSERT_EQ(rows.degree, plain.degree) << round;
    ASSERT_EQ(rows.pairs.size(), plain.pairs.size()) << round;
    const std::uint64_t n = g.succ_rows().size();
    ASSERT_EQ(rows.ends.entries.size(), n) << round;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> want_loops;
    for (std::uint64_t u = 0; u < n; ++u) {
      ASSERT_EQ(rows.ends.entries[u], g.succ_rows()[u].size() + g.pred_rows()[u].size()) << round;
      std::uint64_t sum = 0;
      for (const auto* row : {&g.succ_rows()[u], &g.pred_rows()[u]})
        for (const auto& [t, keys] : *row)
          if (t != u) sum += keys.size() * (g.succ_rows()[t].size() + g.pred_rows()[t].size());
      ASSERT_EQ(rows.ends.sums[u], sum) << round << " " << u;
      for (const auto& [t, keys] : g.succ_rows()[u])
        if (t == u) want_loops.emplace_back(u, keys.size());
    }
    ASSERT_EQ(rows.ends.loops, want_loops) << round;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> rule;
    std::vector<std::uint64_t> joined;
    for (const KeyedPairBothWays& p : rows.pairs) {
      const std::uint64_t most = std::min(p.ab->size(), p.ba->size());
      const std::uint64_t c = round % 3 == 0 ? 0 : round % 3 == 1 ? most : rng() % (most + 1);
      joined.push_back(c);
      rule[{p.u, p.t}] = c;
    }
    const SharedKeysBySlot by_slot = [&](std::uint64_t a, std::uint64_t b) -> std::uint64_t {
      const auto it = rule.find({std::min(a, b), std::max(a, b)});
      return it == rule.end() ? 0 : it->second;
    };
    const auto per_pair = degree_assortativity_exact(g, &by_slot);
    const auto walked = degree_assortativity_exact(g, joined_degrees(keyed_rows_both_ways(g, true), joined));
    const auto got = degree_assortativity_exact(g, std::move(rows), joined);
    ASSERT_TRUE(per_pair.has_value() && walked.has_value() && got.has_value()) << round;
    EXPECT_TRUE(same_bits(got->value, per_pair->value)) << round << " " << got->value << " " << per_pair->value;
    EXPECT_TRUE(same_bits(got->value, walked->value)) << round;
    EXPECT_EQ(got->edges_scanned, per_pair->edges_scanned) << round;
    EXPECT_EQ(got->nodes_touched, per_pair->nodes_touched) << round;
  }
}

TEST(KeyedRowsBothWays, DegreeSumsReadWithThePairsAreTheSameOnOneTwoAndAllWorkers) {
  std::mt19937_64 rng(76);
  for (const std::uint64_t odd : {std::uint64_t{0}, std::uint64_t{5}, std::uint64_t{300}}) {
    const MultiDiGraph g = reversed_arcs(rng, 5000, 60000, odd);
    std::vector<KeyedRowsBothWays> runs;
    std::vector<double> values;
    for (const int workers : {1, 2, std::max(2, tbb::this_task_arena::max_concurrency())}) {
      tbb::task_arena arena(workers);
      arena.execute([&] {
        KeyedRowsBothWays rows = keyed_rows_both_ways(g, true, nullptr, true);
        std::vector<std::uint64_t> joined;
        for (const KeyedPairBothWays& p : rows.pairs) joined.push_back(p.u % 5 == 0 ? 1 : 0);
        runs.push_back(keyed_rows_both_ways(g, true, nullptr, true));
        const auto got = degree_assortativity_exact(g, std::move(rows), joined);
        ASSERT_TRUE(got.has_value());
        values.push_back(got->value);
      });
    }
    for (std::size_t r = 1; r < runs.size(); ++r) {
      EXPECT_EQ(runs[r].degree, runs[0].degree) << odd;
      EXPECT_EQ(runs[r].ends.entries, runs[0].ends.entries) << odd;
      EXPECT_EQ(runs[r].ends.sums, runs[0].ends.sums) << odd;
      EXPECT_EQ(runs[r].ends.loops, runs[0].ends.loops) << odd;
      ASSERT_EQ(runs[r].pairs.size(), runs[0].pairs.size()) << odd;
      for (std::size_t k = 0; k < runs[0].pairs.size(); ++k)
        EXPECT_TRUE(runs[r].pairs[k].u == runs[0].pairs[k].u && runs[r].pairs[k].t == runs[0].pairs[k].t) << odd;
      EXPECT_TRUE(same_bits(values[r], values[0])) << odd;
    }
  }
}

TEST(KeyedRowsBothWays, DegreeSumsReadWithThePairsDeclineWhereTheWalkDeclines) {
  // A hub past the degree whose cube is exact in a double: no answer, as from the walk.
  MultiDiGraph g(kStrict);
  const std::uint64_t hub = (std::uint64_t{1} << 18) + 2;
  for (std::uint64_t i = 0; i < hub; ++i) (void)g.add_edge("hub", name(i), std::nullopt, {});
  (void)g.add_edge(name(0), "hub", std::nullopt, {});
  KeyedRowsBothWays rows = keyed_rows_both_ways(g, true, nullptr, true);
  const std::vector<std::uint64_t> joined(rows.pairs.size(), 1);
  EXPECT_FALSE(degree_assortativity_exact(g, joined_degrees(keyed_rows_both_ways(g, true), joined)).has_value());
  EXPECT_FALSE(degree_assortativity_exact(g, std::move(rows), joined).has_value());
}

TEST(KeyedRowsBothWays, SelfLoopsAreListedWithTheDegreesOnAndOffThePool) {
  // By ascending slot, each self-loop's node and keys, as the successor rows hold them; none asked
  // for without the degrees.
  std::mt19937_64 rng(75);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 50 == 49;
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> want;
    for (std::uint64_t u = 0; u < g.succ_rows().size(); ++u)
      for (const auto& [t, keys] : g.succ_rows()[u])
        if (t == u) want.emplace_back(u, keys.size());
    EXPECT_EQ(keyed_rows_both_ways(g, true).loops, want) << round;
    const KeyedRowsBothWays ends = keyed_rows_both_ways(g, true, nullptr, true);
    EXPECT_EQ(ends.loops, want) << round;
    EXPECT_EQ(ends.ends.loops, want) << round;
    EXPECT_TRUE(keyed_rows_both_ways(g, false).loops.empty()) << round;
    if (large) {
      EXPECT_GT(want.size(), 100u) << round;
    }
  }
}

TEST(KeyedRowsBothWays, NeighbourDegreesFromTheDegreesReadWithThePairsGiveTheWalksBits) {
  // The caller's rule handed over as joined pairs: the averages with the degrees (and self-loops)
  // read in the pass that found the pairs, against those whose degrees a first walk reads.
  std::mt19937_64 rng(76);
  for (int round = 0; round < 300; ++round) {
    const bool large = round % 50 == 49;
    const MultiDiGraph g = random_multi<MultiDiGraph>(rng, large ? 3000 : 1 + rng() % 10, large ? 30000 : rng() % 16);
    KeyedRowsBothWays rows = keyed_rows_both_ways(g, true);
    std::vector<std::uint64_t> joined;
    for (const KeyedPairBothWays& p : rows.pairs) {
      const std::uint64_t most = std::min(p.ab->size(), p.ba->size());
      joined.push_back(round % 3 == 0 ? 0 : round % 3 == 1 ? most : rng() % (most + 1));
    }
    const JoinedDegrees given = joined_degrees(std::move(rows), joined);
    ASSERT_TRUE(given.loops.has_value()) << round;
    JoinedDegrees walked = given;
    walked.loops.reset();  // the degrees read again by a first walk
    const auto got = average_neighbor_degree_own_rows(g, given);
    const auto former = average_neighbor_degree_own_rows(g, walked);
    ASSERT_TRUE(got.has_value() && former.has_value()) << round;
    ASSERT_EQ(got->size(), former->size()) << round;
    for (std::size_t i = 0; i < got->size(); ++i)
      EXPECT_TRUE(same_bits((*got)[i], (*former)[i])) << round << " " << i;
  }
}

TEST(KeyedRowsBothWays, AJoinedCountPastAPairsArcsIsRefused) {
  MultiDiGraph g(kStrict);
  (void)g.add_edge("a", "b", std::nullopt, {});
  (void)g.add_edge("b", "a", std::nullopt, {});
  KeyedRowsBothWays rows = keyed_rows_both_ways(g, true);
  ASSERT_EQ(rows.pairs.size(), 1u);
  EXPECT_THROW((void)joined_degrees(std::move(rows), {2}), qvx::Error);
  KeyedRowsBothWays again = keyed_rows_both_ways(g, true);
  EXPECT_THROW((void)joined_degrees(std::move(again), {}), qvx::Error);
}

}  // namespace
