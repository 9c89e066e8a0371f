// Removals of the four stores with the allocator refusing their n-th allocation, for every n until
// one succeeds: each failed removal must throw and leave the store exactly as before it (nodes,
// edges, keys, data, row orders, counts, revision and records), each successful one exactly as a
// removal that never ran short; and either way the store must take a follow-up edit as an untouched
// store of the same contents would. Seeded graphs with holes, reused slots, self-loops, parallel
// keys of different weights, and removals large enough to compact the node table.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "refusing_allocator.hpp"
#include "store_pictures.hpp"
#include "runtime/error.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_test::Names;

AttrMap weight(std::int64_t w) {
  AttrMap m;
  m.insert("w", CgseValue::from_int(w));
  return m;
}

// Everything a caller can see of a store, as plain values.
struct Picture {
  Names nodes;
  std::vector<std::tuple<std::string, std::string, std::uint64_t, AttrMap>> edges;
  std::vector<Names> rows;  // per node in order: its neighbours (directed: successors, then predecessors)
  std::uint64_t edge_count = 0, revision = 0, records = 0;
  bool operator==(const Picture&) const = default;
};

template <class G>
Picture picture(const G& g) {
  Picture p;
  p.nodes = qvx_test::store_nodes(g);
  qvx_test::for_each_store_edge(g, [&](std::string u, std::string v, std::uint64_t key, const AttrMap* attrs) {
    p.edges.emplace_back(std::move(u), std::move(v), key, attrs ? *attrs : AttrMap());
  });
  p.rows = qvx_test::store_rows(g, p.nodes);
  p.edge_count = g.edge_count();
  p.revision = g.revision();
  p.records = g.runtime_policy().decision_log().records().size();
  return p;
}

using qvx_test::kKeyed;

void add_edge(auto& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key, std::int64_t w) {
  qvx_test::add_edge(g, u, v, key, weight(w));
}

// A seeded graph of `n` names (ints, strs and tuple texts), parallel keys of different weights and
// self-loops, with some nodes removed and some re-added so that slots are holed or reused.
template <class G>
G build(std::uint32_t seed, int n) {
  std::mt19937 rng(seed);
  G g(CompatibilityMode::strict);
  auto name = [&](int i) {
    switch (i % 3) {
      case 0: return std::to_string(i);
      case 1: return "s" + std::to_string(i);
      default: return "(" + std::to_string(i) + ", 'x')";
    }
  };
  for (int i = 0; i < n; ++i) g.add_node(name(i), i % 4 == 0 ? weight(i) : AttrMap());
  const int m = 2 * n + static_cast<int>(rng() % n);
  for (int j = 0; j < m; ++j) {
    const int a = static_cast<int>(rng() % n);
    const int b = rng() % 6 == 0 ? a : static_cast<int>(rng() % n);
    const std::optional<std::uint64_t> key = rng() % 3 == 0 ? std::optional<std::uint64_t>(rng() % 4) : std::nullopt;
    add_edge(g, name(a), name(b), key, static_cast<std::int64_t>(rng() % 9) - 4);
  }
  for (int j = 0; j < n / 4; ++j) (void)g.remove_node(name(static_cast<int>(rng() % n)));
  for (int j = 0; j < n / 8; ++j) {
    const int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
    add_edge(g, name(a), name(b), std::nullopt, j);
  }
  return g;
}


// The removal `how` with arguments drawn from the graph's own nodes and edges.
template <class G>
std::function<void(G&)> removal(const G& g, const std::string& how, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const Picture p = picture(g);
  if (p.nodes.empty()) return [](G&) {};
  Names pick;
  // "compacted": the table compacts after the removal, as the binding has it.
  const bool sparse = how == "remove_nodes_from many, compacted";
  const std::size_t take = how == "remove_nodes_from many" || sparse ? p.nodes.size() * 2 / 3
                           : how == "remove_nodes_from"              ? 2
                                                                     : 1;
  for (std::size_t i = 0; i < take; ++i) pick.push_back(p.nodes[rng() % p.nodes.size()]);
  if (how == "remove_node") return [d = pick[0]](G& x) { (void)x.remove_node(d); };
  if (how == "clear_edges") return [](G& x) { x.clear_edges(); };
  if (how == "remove_edge") {
    if (p.edges.empty()) return [](G&) {};
    const auto e = p.edges[rng() % p.edges.size()];
    return [e](G& x) {
      if constexpr (kKeyed<G>)
        (void)x.remove_edge(std::get<0>(e), std::get<1>(e), std::get<2>(e));
      else
        (void)x.remove_edge(std::get<0>(e), std::get<1>(e));
    };
  }
  return [pick, sparse](G& x) {
    if constexpr (requires { x.remove_nodes_from(std::vector<std::string_view>{}); }) {
      std::vector<std::string_view> v(pick.begin(), pick.end());
      (void)x.remove_nodes_from(v);
    } else {
      for (const auto& d : pick) (void)x.remove_node(d);
      // As the binding does after a removal: the table compacts once its holes outnumber its nodes.
      const auto& t = x.node_table();
      if constexpr (requires { x.compact_nodes_after_removal(); })
        if (sparse && t.slot_count() - t.live_count() > t.live_count()) x.compact_nodes_after_removal();
    }
  };
}

// What a follow-up edit leaves: an edge to a new node and one between old ones, then one more removal.
template <class G>
Picture after_follow_up(G& g) {
  const Picture p = picture(g);
  add_edge(g, "fresh", p.nodes.empty() ? std::string("fresh2") : p.nodes.front(), std::nullopt, 7);
  if (p.nodes.size() > 2) add_edge(g, p.nodes[1], p.nodes.back(), std::nullopt, 3);
  if (p.nodes.size() > 3) (void)g.remove_node(p.nodes[2]);
  return picture(g);
}

// `with_copy`: a copy of the graph lives through the removal (it may share entries and buckets with
// the graph) and must stay as it was.
template <class G>
void sweep(const std::string& how, std::uint32_t seed, int n, bool with_copy) {
  G reference = build<G>(seed, n);
  const Picture before = picture(reference);
  const auto op = removal(reference, how, seed * 31 + 7);
  op(reference);
  const Picture after = picture(reference);
  G untouched_after = build<G>(seed, n);
  op(untouched_after);
  const Picture after_then = after_follow_up(untouched_after);
  G untouched_before = build<G>(seed, n);
  const Picture before_then = after_follow_up(untouched_before);
  qvx_test::sweep_budgets(how, [&](std::int64_t budget, bool& done) {
    G g = build<G>(seed, n);
    std::optional<G> copy;
    if (with_copy) copy.emplace(g.clone());
    const Picture copy_before = copy ? picture(*copy) : Picture();
    const bool failed = qvx_test::runs_short(budget, [&] { op(g); });
    const Picture got = picture(g);
    if (copy) {
      ASSERT_TRUE(picture(*copy) == copy_before) << how << " seed " << seed << ": the copy changed";
    }
    if (failed) {
      ASSERT_TRUE(got == before) << how << " seed " << seed << ": allocation " << budget << " refused left a change";
      ASSERT_TRUE(after_follow_up(g) == before_then) << how << " seed " << seed << " budget " << budget;
    } else {
      ASSERT_TRUE(got == after) << how << " seed " << seed << ": budget " << budget;
      ASSERT_TRUE(after_follow_up(g) == after_then) << how << " seed " << seed << " budget " << budget;
      done = true;
    }
  });
}

const char* const kHows[] = {"remove_node", "remove_nodes_from",  "remove_nodes_from many", "remove_nodes_from many, compacted",
                             "remove_edge", "clear_edges"};

template <class G>
void sweep_all() {
  for (const char* how : kHows)
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      sweep<G>(how, seed, 6 + static_cast<int>(seed % 5) * 9, seed % 2 == 0);
      if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(RemovalsOutOfMemory, GraphIsWhollyBeforeOrAfter) { sweep_all<qvx_classes::Graph>(); }
TEST(RemovalsOutOfMemory, DiGraphIsWhollyBeforeOrAfter) { sweep_all<qvx_classes::DiGraph>(); }
TEST(RemovalsOutOfMemory, MultiGraphIsWhollyBeforeOrAfter) { sweep_all<qvx_classes::MultiGraph>(); }
TEST(RemovalsOutOfMemory, MultiDiGraphIsWhollyBeforeOrAfter) { sweep_all<qvx_classes::MultiDiGraph>(); }

}  // namespace
