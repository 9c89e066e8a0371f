// The single-source unweighted kernels in their named forms, each compared with a breadth-first
// search by names over the stores' own row readers: same nodes, same discovery order, same parents.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "algorithms/shortest_paths/unweighted_records.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "traversal_helpers.hpp"

namespace {

using namespace qvx::algo;
using qvx_test::FourStores;
using qvx_test::Pairs;
using Names = std::vector<std::string>;
using RowFn = std::function<Names(const std::string&)>;

// Works for whatever optional row type a store returns; an absent row becomes an empty list, so
// the reference search sees no neighbours.
template <class V>
Names strings(const V& v) {
  return v ? Names(v->begin(), v->end()) : Names{};
}

// Breadth-first discovery by names: (node, distance, parent) in discovery order.
std::vector<BfsLengthEntry> reference_entries(const std::string& start, const RowFn& row,
                                              std::optional<std::uint64_t> cutoff) {
  // The result is also the queue: i walks it while new entries are appended, which makes its order
  // the discovery order. The start is entered even when the store lacks it, so callers test for
  // its presence themselves.
  std::vector<BfsLengthEntry> out{{start, 0, std::nullopt}};
  std::map<std::string, std::size_t> seen{{start, 0}};
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (cutoff && out[i].distance >= *cutoff) continue;
    // Copied out because push_back below may move the vector's storage and leave a reference into
    // out[i] dangling.
    const std::string u = out[i].node;
    const std::uint64_t d = out[i].distance;
    for (const std::string& v : row(u)) {
      if (seen.count(v)) continue;
      seen[v] = out.size();
      out.push_back({v, d + 1, u});
    }
  }
  return out;
}

// The path of each entry, by following the reference parents.
std::vector<SourcePathRecord> reference_paths(const std::vector<BfsLengthEntry>& entries) {
  // Relies on discovery order: a parent's entry precedes its children, so its path is already in
  // the map. An entry out of order would make path.at throw.
  std::map<std::string, Names> path;
  std::vector<SourcePathRecord> out;
  for (const BfsLengthEntry& e : entries) {
    Names p = e.parent ? path.at(*e.parent) : Names{};
    p.push_back(e.node);
    path[e.node] = p;
    out.push_back({e.node, p});
  }
  return out;
}

// The expected paths are compared in order, so they pin discovery order as well as content. The
// text in what also becomes the test's name.
struct ShapeCase {
  const char* what;
  Pairs edges;
  std::string start;
  std::optional<std::uint64_t> cutoff;
  std::vector<Names> undirected;  // expected paths, in order
  std::vector<Names> directed;
};

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

// Each path must end at its record's node and so may not be empty; with that checked, the paths
// alone carry the comparison.
std::vector<Names> paths_only(const std::vector<SourcePathRecord>& records) {
  std::vector<Names> out;
  for (const auto& r : records) {
    EXPECT_EQ(r.node, r.path.back());
    out.push_back(r.path);
  }
  return out;
}

TEST_P(Shapes, PathsOfBothInstances) {
  const ShapeCase& c = GetParam();
  EXPECT_EQ(paths_only(single_source_shortest_paths_unweighted(qvx_test::graph_of(c.edges), c.start, c.cutoff)),
            c.undirected);
  EXPECT_EQ(paths_only(single_source_shortest_paths_unweighted_directed(qvx_test::digraph_of(c.edges), c.start,
                                                                        c.cutoff)),
            c.directed);
}

// In the square, d can be reached through b or c; b is discovered first, so the path is a, b, d.
// From the inner node b the undirected store also reaches a, which the directed one cannot. An
// isolated start still yields its own one-name path, while an absent start yields no records.
INSTANTIATE_TEST_SUITE_P(
    Unweighted, Shapes,
    ::testing::Values(
        ShapeCase{"path from an inner node",
                  {{"a", "b"}, {"b", "c"}, {"c", "d"}},
                  "b",
                  std::nullopt,
                  {{"b"}, {"b", "a"}, {"b", "c"}, {"b", "c", "d"}},
                  {{"b"}, {"b", "c"}, {"b", "c", "d"}}},
        ShapeCase{"square takes the first parent",
                  {{"a", "b"}, {"a", "c"}, {"b", "d"}, {"c", "d"}},
                  "a",
                  std::nullopt,
                  {{"a"}, {"a", "b"}, {"a", "c"}, {"a", "b", "d"}},
                  {{"a"}, {"a", "b"}, {"a", "c"}, {"a", "b", "d"}}},
        ShapeCase{"cutoff 0 is the start alone", {{"a", "b"}}, "a", 0, {{"a"}}, {{"a"}}},
        ShapeCase{"cutoff 1",
                  {{"a", "b"}, {"b", "c"}},
                  "a",
                  1,
                  {{"a"}, {"a", "b"}},
                  {{"a"}, {"a", "b"}}},
        ShapeCase{"self-loops and a repeated edge add nothing",
                  {{"a", "a"}, {"a", "b"}, {"a", "b"}, {"b", "b"}},
                  "a",
                  std::nullopt,
                  {{"a"}, {"a", "b"}},
                  {{"a"}, {"a", "b"}}},
        ShapeCase{"isolated start", {{"x", "y"}, {"s", "s"}}, "s", std::nullopt, {{"s"}}, {{"s"}}},
        ShapeCase{"absent start", {{"x", "y"}}, "nope", std::nullopt, {}, {}}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in a parameter name and wants each name
      // unique: "cutoff 1" becomes "cutoff_1", and two descriptions differing only in punctuation
      // would collide. The cast is needed because isalnum is undefined for a negative char.
      std::string s = info.param.what;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

// On random stores (half of them with a hole) every named kernel gives exactly the search by names.
TEST(UnweightedRecords, EveryFormMatchesTheSearchByNames) {
  std::mt19937_64 rng(1415);
  for (int round = 0; round < 60; ++round) {
    FourStores st = FourStores::random(rng, 25, 35, round % 4 == 0 ? 6 : 0);
    const std::string s = std::to_string(rng() % 25);
    std::optional<std::uint64_t> cutoff;
    if (round % 3 == 2) cutoff = rng() % 4;
    const RowFn adj = [&](const std::string& u) { return strings(st.g.neighbors(u)); };
    const RowFn succ = [&](const std::string& u) { return strings(st.d.successors(u)); };
    const RowFn pred = [&](const std::string& u) { return strings(st.d.predecessors(u)); };
    const bool g_has = st.g.node_table().index_of(s).has_value();
    const bool d_has = st.d.node_table().index_of(s).has_value();
    // The reference still lists an absent start, whereas the kernels must then return nothing, so
    // presence picks the expectation.
    auto expect_or_empty = [](bool has, auto&& got, auto&& want) {
      if (has) {
        EXPECT_EQ(got, want);
      } else {
        EXPECT_TRUE(got.empty());
      }
    };

    const auto g_ref = reference_entries(s, adj, cutoff);
    const auto d_ref = reference_entries(s, succ, cutoff);
    expect_or_empty(g_has, bfs_lengths_from_source(st.g, s, cutoff), g_ref);
    expect_or_empty(d_has, bfs_lengths_from_source_directed(st.d, s, cutoff), d_ref);
    expect_or_empty(g_has, single_source_shortest_paths_unweighted(st.g, s, cutoff), reference_paths(g_ref));
    expect_or_empty(d_has, single_source_shortest_paths_unweighted_directed(st.d, s, cutoff), reference_paths(d_ref));

    // The index paths name the same paths.
    const auto idx = bfs_paths_from_source(st.g, s, cutoff);
    const auto named = single_source_shortest_paths_unweighted(st.g, s, cutoff);
    ASSERT_EQ(idx.size(), named.size());
    for (std::size_t i = 0; i < idx.size(); ++i) {
      EXPECT_EQ(*st.g.node_table().name_at(idx[i].node), named[i].node);
      ASSERT_EQ(idx[i].path.size(), named[i].path.size());
      for (std::size_t k = 0; k < idx[i].path.size(); ++k)
        EXPECT_EQ(*st.g.node_table().name_at(idx[i].path[k]), named[i].path[k]);
    }
    const auto didx = bfs_paths_from_source_directed(st.d, s, cutoff);
    EXPECT_EQ(didx.size(), d_has ? d_ref.size() : 0u);

    // Toward a target: the predecessor-row search, as (name, distance).
    std::vector<std::pair<std::string, std::uint64_t>> toward;
    // Predecessor rows make each distance the hop count from that node to s along the edges. An
    // absent s leaves the list empty.
    if (d_has)
      for (const auto& e : reference_entries(s, pred, cutoff)) toward.emplace_back(e.node, e.distance);
    EXPECT_EQ(bfs_lengths_to_target_directed(st.d, s, cutoff), toward);

    // The unordered map holds the same pairs.
    std::unordered_map<std::string, std::uint64_t> want;
    // A node occurs once in the reference, so emplace drops nothing; the map comparison ignores
    // order, which the list forms above already check.
    if (g_has)
      for (const auto& e : g_ref) want.emplace(e.node, e.distance);
    EXPECT_EQ(bfs_length_map(st.g, s, cutoff), want);

    // The multigraph's integer rows give the simple twin's records.
    if (auto ms = st.mg.node_index_of(s)) {
      const auto rows = st.mg.int_adj_rows();
      const auto recs = bfs_lengths_from_source_rows(rows->size(), *ms, cutoff, *rows);
      // The reference comes from the simple store: parallel edges lead to nodes already found and
      // add no record, so the counts must agree.
      ASSERT_EQ(recs.size(), g_ref.size());
      for (std::size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(*st.mg.node_at(recs[i].node), g_ref[i].node);
        EXPECT_EQ(recs[i].distance, g_ref[i].distance);
        EXPECT_EQ(recs[i].has_parent, g_ref[i].parent.has_value());
        // The parent number is looked up only when has_parent is set, so the start's is left
        // unread.
        if (recs[i].has_parent) { EXPECT_EQ(*st.mg.node_at(recs[i].parent), *g_ref[i].parent); }
      }
    }
  }
}

// Forward from s only a is found, since x->s leads in; toward s the rows turn round, so x is found
// at 1 and a is not.
TEST(UnweightedRecords, DirectedSearchesIgnoreEdgesIntoTheStart) {
  auto d = qvx_test::digraph_of({{"x", "s"}, {"s", "a"}});
  EXPECT_EQ(bfs_lengths_from_source_directed(d, "s", std::nullopt),
            (std::vector<BfsLengthEntry>{{"s", 0, std::nullopt}, {"a", 1, "s"}}));
  EXPECT_EQ(bfs_lengths_to_target_directed(d, "s", std::nullopt),
            (std::vector<std::pair<std::string, std::uint64_t>>{{"s", 0}, {"x", 1}}));
  EXPECT_TRUE(bfs_lengths_to_target_directed(d, "nope", std::nullopt).empty());
}

// The table has two rows. In the first call node 1's row names 5, outside 0 to 1; in the second
// the count 3 disagrees with the two rows; in the third the start 2 is out of range. Each must
// throw, though the exception type is left open.
TEST(UnweightedRecords, RowSearchRefusesABrokenTable) {
  const std::vector<std::vector<std::uint64_t>> rows{{1}, {0, 5}};
  EXPECT_THROW((void)bfs_lengths_from_source_rows(2, 0, std::nullopt, rows), std::exception);
  EXPECT_THROW((void)bfs_lengths_from_source_rows(3, 0, std::nullopt, rows), std::exception);
  EXPECT_THROW((void)bfs_lengths_from_source_rows(2, 2, std::nullopt, rows), std::exception);
}

}  // namespace
