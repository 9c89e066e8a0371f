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
#include "runtime/error.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using Names = std::vector<std::string>;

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

Names names(const std::optional<std::vector<std::string_view>>& v) {
  Names out;
  if (v)
    for (auto n : *v) out.emplace_back(n);
  return out;
}

template <class G>
Picture picture(const G& g) {
  Picture p;
  if constexpr (requires { g.nodes_ordered(); }) {
    for (auto n : g.nodes_ordered()) p.nodes.emplace_back(n);
  } else {
    for (auto n : g.nodes()) p.nodes.emplace_back(n);
  }
  for (const auto& e : g.edges_ordered()) {
    std::uint64_t key = 0;
    if constexpr (requires { e.key; }) key = e.key;
    p.edges.emplace_back(std::string(e.u), std::string(e.v), key, e.attrs ? *e.attrs : AttrMap());
  }
  for (const auto& n : p.nodes) {
    if constexpr (requires { g.successors(n); }) {
      Names r = names(g.successors(n));
      r.push_back("|");
      for (auto& x : names(g.predecessors(n))) r.push_back(x);
      p.rows.push_back(r);
    } else if constexpr (requires { g.neighbor_names(n); }) {
      Names r;
      for (auto x : g.neighbor_names(n)) r.emplace_back(x);
      p.rows.push_back(r);
    } else {
      p.rows.push_back(names(g.neighbors(n)));
    }
  }
  p.edge_count = g.edge_count();
  p.revision = g.revision();
  p.records = g.runtime_policy().decision_log().records().size();
  return p;
}

template <class G>
constexpr bool kKeyed = requires(G& g) { g.remove_edge("a", "b", std::optional<std::uint64_t>{}); };

template <class G>
void add_edge(G& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key, std::int64_t w) {
  if constexpr (kKeyed<G>)
    (void)g.add_edge(u, v, key, weight(w));
  else
    g.add_edge(u, v, weight(w));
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
  const std::size_t take = how == "remove_nodes_from many" ? p.nodes.size() * 2 / 3 : how == "remove_nodes_from" ? 2 : 1;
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
  return [pick](G& x) {
    if constexpr (requires { x.remove_nodes_from(std::vector<std::string_view>{}); }) {
      std::vector<std::string_view> v(pick.begin(), pick.end());
      (void)x.remove_nodes_from(v);
    } else {
      for (const auto& d : pick) (void)x.remove_node(d);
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

bool is_memory_error(const qvx::Error& e) { return e.kind() == qvx::ErrorKind::Memory; }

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
  for (std::int64_t budget = 0;; ++budget) {
    G g = build<G>(seed, n);
    std::optional<G> copy;
    if (with_copy) copy.emplace(g.clone());
    const Picture copy_before = copy ? picture(*copy) : Picture();
    bool failed = false;
    {
      qvx_test::AllocationBudget b(budget);
      try {
        op(g);
      } catch (const std::bad_alloc&) {
        failed = true;
      } catch (const qvx::Error& e) {
        b.end();
        ASSERT_TRUE(is_memory_error(e)) << e.what();
        failed = true;
      }
    }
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
      break;
    }
    ASSERT_LT(budget, 100000) << "the removal never succeeded";
  }
}

const char* const kHows[] = {"remove_node", "remove_nodes_from", "remove_nodes_from many", "remove_edge",
                             "clear_edges"};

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
