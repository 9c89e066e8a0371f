// The undirected forms kept for the mixing entries: a kept form must be the projection a fresh build
// gives, be served again only at the revision it was built for, and never to another store (a copy,
// or a store replaced by a fresh one at the same address and revision count).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "algorithms/structure/undirected_forms.hpp"
#include "classes/digraph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "classes/parallel_fold.hpp"
#include "classes/projections.hpp"

namespace {

using qvx::algo::kept_undirected_form;
using qvx::algo::UndirectedForm;
using qvx::runtime::AttrMap;
using qvx::runtime::CompatibilityMode;
using qvx_classes::DiGraph;
using qvx_classes::Graph;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiGraph;

void add(DiGraph& g, const std::string& u, const std::string& v, std::optional<std::uint64_t>) { g.add_edge(u, v, {}); }
void add(MultiGraph& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key) {
  (void)g.add_edge(u, v, key, {});
}
void add(MultiDiGraph& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key) {
  (void)g.add_edge(u, v, key, {});
}

Graph fresh_form(const DiGraph& g) { return g.to_undirected(); }
Graph fresh_form(const MultiGraph& g) { return qvx_classes::multigraph_to_graph(g); }
Graph fresh_form(const MultiDiGraph& g) { return qvx_classes::multidigraph_to_digraph(g).to_undirected(); }
bool fresh_counted(const DiGraph&) { return false; }
bool fresh_counted(const MultiGraph& g) { return qvx_classes::has_parallel_edges(g); }
bool fresh_counted(const MultiDiGraph& g) { return qvx::algo::undirected_pairs_repeat(g); }

// What the mixing kernels read of a form: its nodes in dense order, its rows and its edge walk.
struct Shape {
  std::vector<std::string> nodes;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> walk;
  bool counted;
  friend bool operator==(const Shape&, const Shape&) = default;
};

Shape shape_of(const Graph& g, bool counted) {
  Shape s{{}, {}, {}, counted};
  for (std::string_view n : g.nodes()) {
    s.nodes.emplace_back(n);
    std::vector<std::string> row;
    const std::optional<std::vector<std::string_view>> members = g.neighbors(n);
    for (std::string_view m : *members) row.emplace_back(m);
    s.rows.push_back(std::move(row));
  }
  for (const auto& e : g.dense_edge_pairs()) s.walk.emplace_back(e.u, e.v);
  return s;
}

template <class Store>
Shape kept_shape(const Store& g, std::shared_ptr<const UndirectedForm>& held) {
  held = kept_undirected_form(g);
  return shape_of(held->store, held->counted_pairs);
}

template <class Store>
Shape fresh_shape(const Store& g) {
  return shape_of(fresh_form(g), fresh_counted(g));
}

template <class Store>
void random_edges(Store& g, std::mt19937& rng, int n, int m) {
  for (int i = 0; i < m; ++i) {
    const std::string u = std::to_string(rng() % n), v = std::to_string(rng() % n);
    add(g, u, v, rng() % 4 == 0 ? std::optional<std::uint64_t>(rng() % 3) : std::nullopt);
  }
}

template <class Store>
class UndirectedForms : public ::testing::Test {};
using Stores = ::testing::Types<DiGraph, MultiGraph, MultiDiGraph>;
TYPED_TEST_SUITE(UndirectedForms, Stores);

TYPED_TEST(UndirectedForms, KeptFromTheSecondCallAndEqualToAFreshBuild) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    TypeParam g(CompatibilityMode::strict);
    random_edges(g, rng, 2 + static_cast<int>(rng() % 12), static_cast<int>(rng() % 40));
    std::shared_ptr<const UndirectedForm> a, b, c;
    EXPECT_EQ(kept_shape(g, a), fresh_shape(g));
    EXPECT_EQ(kept_shape(g, b), fresh_shape(g));
    EXPECT_EQ(kept_shape(g, c), fresh_shape(g));
    EXPECT_EQ(b.get(), c.get()) << "asked twice at one revision: kept";
  }
}

TYPED_TEST(UndirectedForms, AnEditEndsTheKeptForm) {
  std::mt19937 rng(11);
  TypeParam g(CompatibilityMode::strict);
  random_edges(g, rng, 10, 25);
  for (int step = 0; step < 40; ++step) {
    std::shared_ptr<const UndirectedForm> before, now;
    kept_shape(g, before);
    kept_shape(g, before);
    switch (step % 4) {
      case 0:
        add(g, std::to_string(rng() % 10), std::to_string(rng() % 10), std::nullopt);
        break;
      case 1:  // a parallel edge, or a reciprocal arc under another key
        add(g, "1", "2", std::optional<std::uint64_t>(100 + step));
        break;
      case 2:
        add(g, "2", "1", std::optional<std::uint64_t>(200 + step));
        break;
      case 3:
        add(g, "n" + std::to_string(step), "n" + std::to_string(step), std::nullopt);
        break;
    }
    EXPECT_EQ(kept_shape(g, now), fresh_shape(g)) << "step " << step;
  }
}

TYPED_TEST(UndirectedForms, NeverServedToAnotherStore) {
  // Nine nodes and nine distinct pairs either way: stores of one revision count.
  auto build = [](int step) {
    TypeParam g(CompatibilityMode::strict);
    for (int i = 0; i < 9; ++i) add(g, std::to_string(i), std::to_string((i + step) % 9), std::nullopt);
    return g;
  };
  TypeParam g = build(1);
  std::shared_ptr<const UndirectedForm> held;
  kept_shape(g, held);
  kept_shape(g, held);
  // A copy, and the store replaced in place by one of the same size built from other pairs (the
  // same revision count, the same address).
  const TypeParam copy = g.clone();
  EXPECT_EQ(kept_shape(copy, held), fresh_shape(copy));
  const std::uint64_t revision = g.revision();
  g = build(2);
  ASSERT_EQ(g.revision(), revision);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kept_shape(g, held), fresh_shape(g));
  EXPECT_NE(fresh_shape(g), fresh_shape(copy));
}

void remove_some(DiGraph& g, const std::string& u, const std::string& v, std::optional<std::uint64_t>) {
  (void)g.remove_edge(u, v);
}
void remove_some(MultiGraph& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key) {
  (void)g.remove_edge(u, v, key);
}
void remove_some(MultiDiGraph& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key) {
  (void)g.remove_edge(u, v, key);
}

TYPED_TEST(UndirectedForms, FormsOfEditedStoresHaveTheProjectionsShape) {
  // Forms are put together from the store's rows by dense index: nodes removed (slots out of dense
  // order), edges removed by key, self-loops and parallel or reciprocal arcs must leave the same
  // nodes, rows and walk as the projection's build.
  std::mt19937 rng(13);
  for (int round = 0; round < 300; ++round) {
    TypeParam g(CompatibilityMode::strict);
    const int n = 1 + static_cast<int>(rng() % 10);
    random_edges(g, rng, n, static_cast<int>(rng() % 30));
    for (int r = static_cast<int>(rng() % 6); r > 0; --r) {
      const std::optional<std::uint64_t> key = rng() % 2 == 0 ? std::optional<std::uint64_t>(rng() % 3) : std::nullopt;
      remove_some(g, std::to_string(rng() % n), std::to_string(rng() % n), key);
    }
    for (int r = static_cast<int>(rng() % 3); r > 0; --r) (void)g.remove_node(std::to_string(rng() % n));
    random_edges(g, rng, n + 2, static_cast<int>(rng() % 6));
    std::shared_ptr<const UndirectedForm> held;
    ASSERT_EQ(kept_shape(g, held), fresh_shape(g)) << "round " << round;
  }
}

TEST(UndirectedPairsRepeat, ParallelArcsAndReciprocalKeys) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, const char*, std::uint64_t>> arcs;
    bool repeats;
  };
  const std::vector<Case> cases = {
      {"one arc", {{"a", "b", 0}}, false},
      {"reciprocal arcs, one key", {{"a", "b", 0}, {"b", "a", 0}}, false},
      {"reciprocal arcs, other keys", {{"a", "b", 0}, {"b", "a", 1}}, true},
      {"parallel arcs", {{"a", "b", 0}, {"a", "b", 1}}, true},
      {"a loop and its key", {{"a", "a", 0}, {"a", "b", 3}}, false},
      {"two loops", {{"a", "a", 0}, {"a", "a", 1}}, true},
  };
  for (const Case& c : cases) {
    MultiDiGraph g(CompatibilityMode::strict);
    for (const auto& [u, v, k] : c.arcs) add(g, u, v, k);
    EXPECT_EQ(qvx::algo::undirected_pairs_repeat(g), c.repeats) << c.what;
  }
}

}  // namespace
