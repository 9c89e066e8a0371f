// An indexed keyed batch large next to the MultiGraph store places its pairs in one banded pass; the
// same items given in batches too small for it probe pair by pair. Both must leave the same store:
// keys chosen, given and repeated, merges, parallel edges, self-loops, pairs known before the batch,
// new nodes, and dense indices that pass over removed nodes.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "classes/detail/edge_batch_commit.hpp"
#include "multigraph_store_test_util.hpp"

namespace {

using namespace mg_test;
using Item = MultiGraph::IndexKeyedEdgeItem;
using Rule = MultiGraph::KeyRule;

// Small enough that a batch of this many items probes.
constexpr std::size_t kChunk = 1000;
static_assert(kChunk < qvx_classes::detail::kBandedIndexMinBatch);

// Nodes "0" ... "299", a few others, some removed again, and edges among them.
MultiGraph base_store(bool with_removals) {
  MultiGraph g = fresh();
  std::uint64_t done = 0;
  g.add_decimal_nodes(300, done);
  for (const char* n : {"x", "y", "z"}) g.add_node(n, {});
  std::mt19937 rng(5);
  for (int i = 0; i < 400; ++i) add(g, std::to_string(rng() % 300), std::to_string(rng() % 300));
  add(g, "x", "y", 7, ints({{"w", 1}}));
  if (with_removals) {
    for (const char* n : {"3", "150", "299", "y"}) EXPECT_TRUE(g.remove_node(n));
  }
  return g;
}

// Items over the dense indices of `g` plus `fresh_names` new nodes: pairs repeated often (parallel
// edges), self-loops, given keys named again with data (merges), and items naming an earlier item's
// edge in the same chunk.
std::vector<Item> items_for(const MultiGraph& g, std::size_t fresh_names, std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  const std::uint64_t n = g.number_of_nodes() + fresh_names;
  std::vector<Item> items;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t u = rng() % n, v = rng() % 10 == 0 ? u : rng() % n;
    if (rng() % 4 == 0) {  // a pair of a small set, met many times
      u = rng() % 12;
      v = rng() % 12;
    }
    const unsigned shape = rng() % 10;
    if (shape < 6) {
      items.push_back({u, v, 0, Rule::Choose, {}});
    } else if (shape < 8) {
      items.push_back({u, v, rng() % 5, Rule::Given, ints({{"w", static_cast<std::int64_t>(i % 9)}})});
    } else if (shape == 8 && i % kChunk > 0) {
      const std::size_t earlier = i - 1 - rng() % (i % kChunk);
      items.push_back({items[earlier].u, items[earlier].v, earlier, Rule::SameAs, ints({{"s", 1}})});
    } else {
      items.push_back({v, u, 0, Rule::Choose, ints({{"c", static_cast<std::int64_t>(i)}})});
    }
  }
  return items;
}

// Everything a reader sees of the store, in its orders.
auto contents(const MultiGraph& g) {
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, AttrMap>> edges;
  for (const auto& [pair, cell] : g.edge_store())
    cell.for_each([&](std::uint64_t k, const AttrMap& a) { edges.emplace_back(pair.first, pair.second, k, a); });
  std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>> rows;
  for (const auto& row : g.adjacency()) {
    auto& out = rows.emplace_back();
    for (const auto& [nb, keys] : row) out.emplace_back(nb, keys.keys());
  }
  return std::tuple(names(g.nodes_ordered()), edges, rows, g.revision(), g.edge_count(), g.key_total());
}

TEST(MultiGraphBandedBatch, MatchesTheProbingBatchesItemByItem) {
  for (bool removals : {false, true}) {
    for (unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "removals " << removals << " seed " << seed);
      MultiGraph banded = base_store(removals), probed = base_store(removals);
      const std::vector<std::string> fresh_names = {"n0", "n1", "n2", "n3"};
      const std::vector<Item> items = items_for(banded, fresh_names.size(), 3 * kChunk * 7, seed);
      ASSERT_TRUE(qvx_classes::detail::banded_index_pays(banded.edge_store(), items.size()));
      std::vector<std::uint64_t> keys_banded, keys_probed, chunk_keys;
      const std::uint64_t made =
          banded.extend_keyed_edges_by_index_unrecorded(std::vector<std::string>(fresh_names),
                                                        std::vector<Item>(items), keys_banded);
      std::uint64_t made_probed = 0;
      for (std::size_t at = 0; at < items.size(); at += kChunk) {
        std::vector<Item> chunk;
        for (std::size_t i = at; i < std::min(items.size(), at + kChunk); ++i) {
          Item it = items[i];
          if (it.rule == Rule::SameAs) it.key -= at;  // the earlier item's place in its own chunk
          chunk.push_back(std::move(it));
        }
        made_probed += probed.extend_keyed_edges_by_index_unrecorded(
            at == 0 ? std::vector<std::string>(fresh_names) : std::vector<std::string>{}, std::move(chunk), chunk_keys);
        keys_probed.insert(keys_probed.end(), chunk_keys.begin(), chunk_keys.end());
      }
      EXPECT_EQ(made, made_probed);
      EXPECT_EQ(keys_banded, keys_probed);
      EXPECT_EQ(contents(banded), contents(probed));
      expect_consistent(banded);
    }
  }
}

// A fresh build by index (the constructor's form) takes the banded pass as well.
TEST(MultiGraphBandedBatch, FreshIndexBuildMatchesTheProbingBatches) {
  MultiGraph banded = fresh(), probed = fresh();
  std::vector<std::string> nodes;
  for (int i = 0; i < 500; ++i) nodes.push_back("v" + std::to_string(i));
  MultiGraph shape = fresh();
  for (const auto& n : nodes) shape.add_node(n, {});
  const std::vector<Item> items = items_for(shape, 0, 2 * kChunk * 9, 3);
  std::vector<std::uint64_t> keys_banded, keys_probed, chunk_keys;
  banded.extend_fresh_index_keyed_edges_with_attrs_unrecorded(std::vector<std::string>(nodes), std::vector<Item>(items),
                                                              keys_banded);
  for (const auto& n : nodes) probed.add_node(n, {});
  for (std::size_t at = 0; at < items.size(); at += kChunk) {
    std::vector<Item> chunk;
    for (std::size_t i = at; i < std::min(items.size(), at + kChunk); ++i) {
      Item it = items[i];
      if (it.rule == Rule::SameAs) it.key -= at;
      chunk.push_back(std::move(it));
    }
    probed.extend_keyed_edges_by_index_unrecorded({}, std::move(chunk), chunk_keys);
    keys_probed.insert(keys_probed.end(), chunk_keys.begin(), chunk_keys.end());
  }
  EXPECT_EQ(keys_banded, keys_probed);
  // The fresh build advances the revision by its nodes and edges, as the node adds and batches do.
  EXPECT_EQ(contents(banded), contents(probed));
  expect_consistent(banded);
}

}  // namespace
