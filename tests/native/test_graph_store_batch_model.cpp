// The Graph store's batch inserts against its per-item inserts: two stores take the same random
// sequence, one through the batches, the other item by item, with removals and compactions in
// between. Node order, node and edge maps, edge-store order, canonical order and every row must
// agree after each step (records and revision steps differ by design and are not compared).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;

struct Observed {
  Names nodes;
  std::vector<AttrMap> node_maps;
  std::vector<std::tuple<std::string, std::string, AttrMap>> store;
  Pairs canon;
  std::vector<Names> rows;
  bool operator==(const Observed&) const = default;
};

Observed observe(const Graph& g) {
  Observed o;
  o.nodes = node_names(g);
  for (const auto& n : o.nodes) {
    o.node_maps.push_back(*g.node_attrs(n));
    o.rows.push_back(row(g, n));
  }
  for (const auto& e : g.edges_in_store_order()) o.store.emplace_back(std::string(e.u), std::string(e.v), *e.attrs);
  o.canon = canonical(g);
  return o;
}

class Driver {
 public:
  explicit Driver(std::uint32_t seed) : rng_(seed) {}

  std::string name() {
    const unsigned r = rng_() % 10;
    if (r < 6) return std::to_string(rng_() % 24);  // decimal names, in and out of the prefix
    if (r < 8) return "n" + std::to_string(rng_() % 8);
    return r == 8 ? "07" : "-" + std::to_string(rng_() % 3);
  }
  AttrMap map() {
    AttrMap m;
    for (unsigned k = rng_() % 3; k > 0; --k)
      m.insert(std::string(1, static_cast<char>('a' + rng_() % 3)), CgseValue::from_int(static_cast<std::int64_t>(rng_() % 4)));
    return m;
  }
  std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }

 private:
  std::mt19937 rng_;
};

void step(Driver& d, Graph& batch, Graph& single) {
  const std::size_t len = 1 + d.pick(12);
  switch (d.pick(11)) {
    case 0: {
      std::vector<std::tuple<std::string, std::string, AttrMap>> items;
      for (std::size_t i = 0; i < len; ++i) {
        std::string u = d.name();
        std::string v = d.pick(6) == 0 ? u : d.name();
        AttrMap m = d.map();
        single.add_edge(u, v, m);
        items.emplace_back(std::move(u), std::move(v), std::move(m));
      }
      batch.extend_attr_edges_unrecorded(std::move(items));
      break;
    }
    case 1: {
      std::vector<std::pair<std::string, std::string>> pairs;
      for (std::size_t i = 0; i < len; ++i) {
        pairs.emplace_back(d.name(), d.name());
        single.add_edge(pairs.back().first, pairs.back().second, {});
      }
      batch.extend_edges_unrecorded(std::move(pairs));
      break;
    }
    case 2:
    case 3: {
      const Names live = node_names(batch);
      if (live.empty()) break;
      std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items;
      std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
      for (std::size_t i = 0; i < len; ++i) {
        const std::uint64_t a = d.pick(static_cast<std::uint32_t>(live.size()));
        const std::uint64_t b = d.pick(4) == 0 ? a : d.pick(static_cast<std::uint32_t>(live.size()));
        AttrMap m = d.map();
        single.add_edge(live[a], live[b], m);
        items.emplace_back(a, b, std::move(m));
        pairs.emplace_back(a, b);
      }
      if (d.pick(2) == 0) {
        batch.extend_index_attr_edges_unrecorded(std::move(items));
      } else {
        // The per-item side got the maps as well: give the batch side the same ones.
        for (const auto& [a, b, m] : items) batch.add_edge(live[a], live[b], m);
      }
      break;
    }
    case 4: {
      const std::uint64_t n = d.pick(20);
      for (std::uint64_t i = 0; i < n; ++i) single.add_node(std::to_string(i), {});
      batch.extend_nodes_unrecorded(n);
      break;
    }
    case 5: {
      std::vector<std::pair<std::string, AttrMap>> items;
      for (std::size_t i = 0; i < len; ++i) {
        items.emplace_back(d.name(), d.map());
        single.add_node(items.back().first, items.back().second);
      }
      batch.extend_nodes_with_attrs_unrecorded(std::move(items));
      break;
    }
    case 6:
    case 7: {
      const std::string n = d.name();
      EXPECT_EQ(batch.remove_node(n), single.remove_node(n));
      break;
    }
    case 8: {
      const std::string u = d.name(), v = d.name();
      EXPECT_EQ(batch.remove_edge(u, v), single.remove_edge(u, v));
      break;
    }
    case 9:
      batch.compact_nodes();
      break;
    default: {
      // The fresh fill takes only a store without live nodes and edges; otherwise it is a no-op.
      if (batch.node_count() != 0 || batch.edge_count() != 0) break;
      std::vector<std::string> names;
      for (std::size_t i = 0; i < len; ++i) {
        std::string n = d.pick(2) == 0 ? std::to_string(i) : d.name();
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(std::move(n));
      }
      std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> edges;
      for (const auto& n : names) single.add_node(n, {});
      for (std::size_t i = 0; i < len; ++i) {
        const std::uint64_t a = d.pick(static_cast<std::uint32_t>(names.size()));
        const std::uint64_t b = d.pick(static_cast<std::uint32_t>(names.size()));
        AttrMap m = d.map();
        single.add_edge(names[a], names[b], m);
        edges.emplace_back(a, b, std::move(m));
      }
      batch.extend_fresh_index_edges_unrecorded(std::move(names), std::move(edges));
      break;
    }
  }
}

TEST(GraphStoreBatchModel, BatchesBuildWhatItemByItemBuilds) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    Driver d(seed);
    Graph batch(CompatibilityMode::strict), single(CompatibilityMode::strict);
    for (int i = 0; i < 120; ++i) {
      step(d, batch, single);
      ASSERT_EQ(observe(batch), observe(single)) << "seed " << seed << " step " << i;
      if (i % 40 == 39) {
        // Copies carry the edge store, the prefix and the rows.
        Graph copy = batch.clone();
        ASSERT_EQ(observe(copy), observe(batch));
        batch = std::move(copy);
      }
    }
  }
}

}  // namespace
