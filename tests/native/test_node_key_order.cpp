// The node-key order of dense indices (bytes, a proper prefix first) against a plain sort of the
// names, on name sets that defeat a fixed-width window: long shared prefixes, proper prefixes, NUL
// and high bytes, and a node table with holes.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "algorithms/common/node_key_order.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "runtime/attr_map.hpp"

namespace {

std::vector<std::string> names_in_order(const qvx_classes::Graph& g, const std::vector<std::uint64_t>& idx) {
  const auto names = g.node_table().live_names();
  std::vector<std::string> out;
  for (auto i : idx) out.emplace_back(names[i]);
  return out;
}

TEST(NodeKeyOrder, DenseIndicesFollowTheBytesOfTheNames) {
  std::mt19937_64 rng(9);
  const std::string alphabet("\0\x01" "a9z\x7f\x80\xff", 8);
  for (const std::string& prefix : {std::string(), std::string("int:"), std::string(40, 'p')}) {
    qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
    std::vector<std::string> made;
    for (int k = 0; k < 3000; ++k) {
      std::string s = prefix;
      const auto len = rng() % 14;
      for (std::uint64_t j = 0; j < len; ++j) s.push_back(alphabet[rng() % alphabet.size()]);
      if (std::find(made.begin(), made.end(), s) != made.end()) continue;
      made.push_back(s);
      g.add_node(s, qvx::runtime::AttrMap());
    }
    // Holes: every fifth node removed.
    for (std::size_t k = 0; k < made.size(); k += 5) g.remove_node(made[k]);
    std::vector<std::string> want;
    for (std::size_t k = 0; k < made.size(); ++k)
      if (k % 5 != 0) want.push_back(made[k]);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in_order(g, qvx::algo::dense_indices_by_node_key(g.node_table())), want) << prefix;

    // A subset, as the neighbourhood queries sort theirs.
    std::vector<std::uint64_t> some;
    for (std::uint64_t i = 0; i < g.node_table().live_count(); i += 3) some.push_back(i);
    std::vector<std::string> some_want = names_in_order(g, some);
    std::sort(some_want.begin(), some_want.end());
    qvx::algo::sort_by_node_key(g.node_table(), some);
    EXPECT_EQ(names_in_order(g, some), some_want) << prefix;
  }
}

template <class Store>
void ranks_are_kept_per_revision() {
  Store g(qvx::runtime::CompatibilityMode::strict);
  for (const char* name : {"b", "a", "ab", "c"}) g.add_node(name, qvx::runtime::AttrMap());
  const auto first = qvx::algo::node_key_ranks(g);
  EXPECT_EQ(*first, (std::vector<std::uint32_t>{2, 0, 1, 3}));  // b, a, ab, c in node order
  // The same revision hands out the same array.
  EXPECT_EQ(qvx::algo::node_key_ranks(g).get(), first.get());
  // A new node is a new revision: the ranks follow it, the old array stays as it was for its holder.
  g.add_node("aa", qvx::runtime::AttrMap());
  const auto second = qvx::algo::node_key_ranks(g);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(*second, (std::vector<std::uint32_t>{3, 0, 2, 4, 1}));
  EXPECT_EQ(*first, (std::vector<std::uint32_t>{2, 0, 1, 3}));
  g.remove_node("a");
  EXPECT_EQ(*qvx::algo::node_key_ranks(g), (std::vector<std::uint32_t>{2, 1, 3, 0}));  // b, ab, c, aa
  // A copy keeps cells of its own.
  const Store copy = g.clone();
  EXPECT_NE(qvx::algo::node_key_ranks(copy).get(), qvx::algo::node_key_ranks(g).get());
  EXPECT_EQ(*qvx::algo::node_key_ranks(copy), *qvx::algo::node_key_ranks(g));
}

TEST(NodeKeyOrder, RanksAreKeptPerRevisionOfTheStore) {
  ranks_are_kept_per_revision<qvx_classes::Graph>();
  ranks_are_kept_per_revision<qvx_classes::DiGraph>();
}

// The ranks of a store as a plain sort of its names by dense index gives them.
template <class Store>
std::vector<std::uint32_t> sorted_ranks(const Store& g) {
  const std::vector<std::string_view> names = g.node_table().live_names();
  std::vector<std::uint32_t> order(names.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  std::vector<std::uint32_t> rank(order.size());
  for (std::uint32_t k = 0; k < order.size(); ++k) rank[order[k]] = k;
  return rank;
}

// Tables of the integers 0 ... n - 1 added in turn rank their decimal texts without reading them;
// tables that only look so (a node removed and added again, another name among them, a gap, the
// numbers out of turn) are sorted by name. Every one is held against a plain sort of its names.
template <class Store>
void integer_tables_rank_by_their_texts() {
  const auto add = [](Store& g, std::uint64_t v) { g.add_node(std::to_string(v), qvx::runtime::AttrMap()); };
  for (const std::uint64_t n : {1u, 2u, 9u, 10u, 11u, 19u, 20u, 99u, 100u, 101u, 109u, 110u, 999u, 1000u, 1001u,
                                 1234u, 10000u, 10001u, 23456u}) {
    Store g(qvx::runtime::CompatibilityMode::strict);
    for (std::uint64_t v = 0; v < n; ++v) add(g, v);
    EXPECT_EQ(*qvx::algo::node_key_ranks(g), sorted_ranks(g)) << n;
    if (n < 3) continue;
    struct Case {
      const char* what;
      void (*edit)(Store&, std::uint64_t);
    };
    const Case cases[] = {
        {"last removed and added again",
         [](Store& s, std::uint64_t m) {
           s.remove_node(std::to_string(m - 1));
           s.add_node(std::to_string(m - 1), qvx::runtime::AttrMap());
         }},
        {"first removed and added again",
         [](Store& s, std::uint64_t) {
           s.remove_node("0");
           s.add_node("0", qvx::runtime::AttrMap());
         }},
        {"a middle node removed", [](Store& s, std::uint64_t m) { s.remove_node(std::to_string(m / 2)); }},
        {"another name after them", [](Store& s, std::uint64_t) { s.add_node("05", qvx::runtime::AttrMap()); }},
        {"a number past a gap", [](Store& s, std::uint64_t m) { s.add_node(std::to_string(m + 7), qvx::runtime::AttrMap()); }},
    };
    for (const Case& c : cases) {
      Store h = g.clone();
      c.edit(h, n);
      EXPECT_EQ(*qvx::algo::node_key_ranks(h), sorted_ranks(h)) << n << ": " << c.what;
    }
    // The numbers added out of turn.
    Store shuffled(qvx::runtime::CompatibilityMode::strict);
    std::vector<std::uint64_t> vs(n);
    for (std::uint64_t v = 0; v < n; ++v) vs[v] = v;
    std::shuffle(vs.begin(), vs.end(), std::mt19937_64(n));
    for (const std::uint64_t v : vs) add(shuffled, v);
    EXPECT_EQ(*qvx::algo::node_key_ranks(shuffled), sorted_ranks(shuffled)) << n << ": shuffled";
  }
}

TEST(NodeKeyOrder, IntegerTablesRankByTheirTexts) {
  integer_tables_rank_by_their_texts<qvx_classes::Graph>();
  integer_tables_rank_by_their_texts<qvx_classes::DiGraph>();
  integer_tables_rank_by_their_texts<qvx_classes::MultiGraph>();
  integer_tables_rank_by_their_texts<qvx_classes::MultiDiGraph>();
  // The dense indices in key order of such a table, as the neighbourhood queries take them.
  for (const std::uint64_t n : {1u, 10u, 11u, 1000u, 5432u}) {
    qvx_classes::Graph g(qvx::runtime::CompatibilityMode::strict);
    for (std::uint64_t v = 0; v < n; ++v) g.add_node(std::to_string(v), qvx::runtime::AttrMap());
    std::vector<std::string> want;
    for (std::uint64_t v = 0; v < n; ++v) want.push_back(std::to_string(v));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in_order(g, qvx::algo::dense_indices_by_node_key(g.node_table())), want) << n;
  }
}

}  // namespace
