// Positions of the Graph store: the listener's mirrors, position lookups, dense walks, canonical rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "classes/fail_closed.hpp"
#include "graph_store_test_util.hpp"

namespace {

using namespace graph_store_test;
using qvx::runtime::RuntimePolicy;
using qvx_classes::DensePair;
using qvx_classes::kNoSlot;
using qvx_classes::StoreListener;

// An edge as the unordered pair of its endpoint names, smaller name first.
using Key = std::pair<std::string, std::string>;

Key key_of(std::string_view a, std::string_view b) {
  return a <= b ? Key{std::string(a), std::string(b)} : Key{std::string(b), std::string(a)};
}
Key key_of(const std::pair<std::string_view, std::string_view>& p) { return key_of(p.first, p.second); }

// One cell per edge-store position and one per node slot, kept in step only by what the store
// reports (and, for appends, by the owner).
class Mirror final : public StoreListener {
 public:
  void edge_removed(std::size_t pos, std::size_t last) noexcept override {
    ++removals;
    calls.emplace_back(pos, last);
    if (last + 1 != cells.size() || pos > last) {
      out_of_step = true;
      return;
    }
    if (pos != last) {
      cells[pos] = std::move(cells[last]);
      ++swaps;
    }
    cells.pop_back();
  }
  void edges_cleared() noexcept override {
    ++clears;
    cells.clear();
  }
  // The node table drops a removed last slot outright when there are no holes; otherwise the slot
  // becomes a hole.
  void node_removed(std::uint64_t slot) noexcept override {
    node_calls.push_back(slot);
    if (slot >= slots.size() || !slots[slot]) {
      out_of_step = true;
      return;
    }
    const bool holes = std::any_of(slots.begin(), slots.end(), [](const auto& c) { return !c; });
    if (slot + 1 == slots.size() && !holes)
      slots.pop_back();
    else
      slots[slot].reset();
  }
  void slots_compacted(const std::vector<std::uint64_t>& old_to_new) noexcept override {
    maps.push_back(old_to_new);
    if (old_to_new.size() != slots.size()) {
      out_of_step = true;
      return;
    }
    const auto live = std::count_if(slots.begin(), slots.end(), [](const auto& c) { return c.has_value(); });
    std::vector<std::optional<std::string>> fresh(static_cast<std::size_t>(live));
    for (std::size_t s = 0; s < slots.size(); ++s) {
      const std::uint64_t t = old_to_new[s];
      if ((t == kNoSlot) != !slots[s] || (t != kNoSlot && (t >= fresh.size() || fresh[t]))) {
        out_of_step = true;
        return;
      }
      if (t != kNoSlot) fresh[t] = std::move(slots[s]);
    }
    slots = std::move(fresh);
  }

  std::vector<Key> cells;
  std::vector<std::optional<std::string>> slots;
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  std::vector<std::uint64_t> node_calls;
  std::vector<std::vector<std::uint64_t>> maps;
  std::size_t removals = 0;
  std::size_t swaps = 0;
  std::size_t clears = 0;
  bool out_of_step = false;
};

// A store with its listener and a model of what it should hold: live names in node order and the
// edge set. New nodes and edges of a step are appended to the mirror after the step, in insertion
// order: a new node takes the next slot, a new edge the next position.
struct Harness {
  Harness() { g.set_listener(&mirror); }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  bool has_node(std::string_view n) const { return std::find(nodes.begin(), nodes.end(), n) != nodes.end(); }
  std::uint64_t dense_of(std::string_view n) const {
    return static_cast<std::uint64_t>(std::find(nodes.begin(), nodes.end(), n) - nodes.begin());
  }
  void note_node(std::string_view n) {
    if (has_node(n)) return;
    nodes.emplace_back(n);
    appended_nodes.emplace_back(n);
  }
  void note_edge(std::string_view u, std::string_view v) {
    note_node(u);
    note_node(v);
    Key k = key_of(u, v);
    if (edges.insert(k).second) appended.push_back(std::move(k));
  }
  void forget_node(std::string_view n) {
    std::erase(nodes, std::string(n));
    std::erase_if(edges, [&](const Key& k) { return k.first == n || k.second == n; });
  }
  // The owner's part after appends: the store says nothing about them.
  void settle() {
    mirror.slots.insert(mirror.slots.end(), appended_nodes.begin(), appended_nodes.end());
    appended_nodes.clear();
    mirror.cells.insert(mirror.cells.end(), appended.begin(), appended.end());
    appended.clear();
  }
  // After a whole store was assigned into `g`: the owner resets its mirror to the new contents.
  void reset() {
    nodes.clear();
    edges.clear();
    mirror.cells.clear();
    mirror.slots.clear();
  }
  void copy_model(const Harness& other) {
    nodes = other.nodes;
    edges = other.edges;
    mirror.cells = other.mirror.cells;
    mirror.slots = other.mirror.slots;
  }

  Graph g{CompatibilityMode::strict};
  Mirror mirror;
  Names nodes;
  std::set<Key> edges;
  std::vector<Key> appended;
  Names appended_nodes;
};

void add(Harness& h, std::string_view u, std::string_view v) {
  h.g.add_edge(u, v, {});
  h.note_edge(u, v);
  h.settle();
}

using NamePairs = std::vector<std::pair<const char*, const char*>>;

void add_all(Harness& h, const NamePairs& edges) {
  for (const auto& [u, v] : edges) add(h, u, v);
}

// Names of several kinds: decimal ones (which the node table may resolve without hashing), one a
// prefix of another, and some that sort before or after the others.
const std::vector<std::string> kPool = {"0", "1", "2", "3", "10", "a", "ab", "b", "b0", "c", "d", "Z"};

std::vector<Names> rows_by_name(const Graph& g) {
  std::vector<Names> out;
  for (const auto& n : node_names(g)) out.push_back(row(g, n));
  return out;
}

std::vector<Key> keys_by_position(const Graph& g) {
  std::vector<Key> out;
  for (std::size_t p = 0; p < g.edge_count(); ++p) out.push_back(key_of(g.edge_names_at(p)));
  return out;
}

AttrMap weight(std::int64_t w) { return attrs({{"w", CgseValue::from_int(w)}}); }

class Driver {
 public:
  explicit Driver(std::uint32_t seed) : rng_(seed) {}

  std::string pick() { return kPool[rng_() % kPool.size()]; }
  std::pair<std::string, std::string> pick_pair() {
    std::string u = pick();
    std::string v = rng_() % 6 == 0 ? u : pick();
    return {u, v};
  }
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(unsigned in) { return rng_() % in == 0; }

  // One random mutation of `h` (`other` is the second store, a source of whole-store assignments),
  // then the owner's appends. Returns what it did, for failure messages.
  std::string step(Harness& h, const Harness& other) {
    std::string what = mutate(h, other);
    h.settle();
    return what;
  }

 private:
  std::string mutate(Harness& h, const Harness& other) {
    Graph& g = h.g;
    const unsigned r = rng_() % 100;
    if (r < 30) {
      auto [u, v] = pick_pair();
      g.add_edge(u, v, chance(3) ? weight(below(3)) : AttrMap());
      h.note_edge(u, v);
      h.settle();
      return "add_edge " + u + " " + v;
    }
    if (r < 35) {
      const std::string n = pick();
      g.add_node(n, chance(2) ? weight(1) : AttrMap());
      h.note_node(n);
      return "add_node " + n;
    }
    if (r < 38) {
      const std::string n = pick();
      const bool created = g.ensure_node(n).second;
      EXPECT_EQ(created, !h.has_node(n)) << n;
      h.note_node(n);
      return "ensure_node " + n;
    }
    if (r < 50) {
      std::string u, v;
      if (!h.edges.empty() && !chance(4)) {
        const Key& k = *std::next(h.edges.begin(), static_cast<std::ptrdiff_t>(below(h.edges.size())));
        std::tie(u, v) = chance(2) ? k : Key{k.second, k.first};
      } else {
        std::tie(u, v) = pick_pair();
        if (chance(4)) v = "zz";
      }
      const bool expected = h.edges.erase(key_of(u, v)) > 0;
      EXPECT_EQ(g.remove_edge(u, v), expected) << u << " " << v;
      return "remove_edge " + u + " " + v;
    }
    if (r < 57) {
      const std::string n = !h.nodes.empty() && !chance(4) ? h.nodes[below(h.nodes.size())] : pick();
      const bool expected = h.has_node(n);
      EXPECT_EQ(g.remove_node(n), expected) << n;
      h.forget_node(n);
      return "remove_node " + n;
    }
    if (r < 58) {
      g.clear_edges();
      h.edges.clear();
      return "clear_edges";
    }
    if (r < 62) {
      // Makes a hole first when there is none: removes a node other than the last.
      std::string removed;
      if (!g.node_table().has_holes() && h.nodes.size() > 1) {
        removed = h.nodes[below(h.nodes.size() - 1)];
        EXPECT_TRUE(g.remove_node(removed)) << removed;
        h.forget_node(removed);
      }
      if (!g.node_table().has_holes()) return "compact_nodes (no holes: skipped)";
      g.compact_nodes();
      return "compact_nodes after removing " + removed;
    }
    if (r < 66) {
      std::vector<std::pair<std::string, std::string>> pairs;
      for (std::uint64_t i = below(6); i > 0; --i) pairs.push_back(pick_pair());
      for (const auto& [u, v] : pairs) h.note_edge(u, v);
      g.extend_edges_unrecorded(std::move(pairs));
      h.settle();
      return "extend_edges_unrecorded (owned)";
    }
    if (r < 69) {
      std::vector<std::pair<std::string, std::string>> owned;
      for (std::uint64_t i = below(6); i > 0; --i) owned.push_back(pick_pair());
      std::vector<std::pair<std::string_view, std::string_view>> views(owned.begin(), owned.end());
      for (const auto& [u, v] : owned) h.note_edge(u, v);
      g.extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>>(views));
      h.settle();
      return "extend_edges_unrecorded (views)";
    }
    if (r < 72) {
      std::vector<std::tuple<std::string, std::string, AttrMap>> items;
      for (std::uint64_t i = below(6); i > 0; --i) {
        auto [u, v] = pick_pair();
        h.note_edge(u, v);
        items.emplace_back(u, v, weight(below(2)));
      }
      g.extend_attr_edges_unrecorded(std::move(items));
      h.settle();
      return "extend_attr_edges_unrecorded";
    }
    if (r < 80) {
      // By dense index; the batch compacts first, so the model's dense indices are the slots used.
      const std::uint64_t n = h.nodes.size();
      const bool single = r >= 75 && r < 77;
      if (single && n == 0) return "extend_index_edges_unrecorded (a, b) (no nodes: skipped)";
      std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
      for (std::uint64_t i = n == 0 ? 0 : single ? 1 : below(6); i > 0; --i) {
        const std::uint64_t a = below(n);
        pairs.emplace_back(a, chance(5) ? a : below(n));
      }
      for (const auto& [a, b] : pairs) h.note_edge(h.nodes[a], h.nodes[b]);
      if (single) {
        g.extend_index_edges_unrecorded(pairs[0].first, pairs[0].second);
      } else if (r < 75) {
        g.extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>(pairs));
      } else {
        std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items;
        for (const auto& [a, b] : pairs) items.emplace_back(a, b, weight(below(2)));
        g.extend_index_attr_edges_unrecorded(std::move(items));
      }
      h.settle();
      return single ? "extend_index_edges_unrecorded (a, b)" : "extend_index_edges";
    }
    if (r < 82) {
      const std::uint64_t count = below(7);
      g.extend_nodes_unrecorded(count);
      for (std::uint64_t i = 0; i < count; ++i) h.note_node(std::to_string(i));
      return "extend_nodes_unrecorded " + std::to_string(count);
    }
    if (r < 84) {
      std::vector<std::pair<std::string, AttrMap>> items;
      for (std::uint64_t i = below(4); i > 0; --i) items.emplace_back(pick(), weight(2));
      for (const auto& [n, a] : items) h.note_node(n);
      g.extend_nodes_with_attrs_unrecorded(std::move(items));
      return "extend_nodes_with_attrs_unrecorded";
    }
    if (r < 87) {
      const std::size_t pos = below(g.edge_count() + 2);
      EXPECT_EQ(g.replace_edge_attrs_at(pos, weight(below(3))), pos < g.edge_count()) << pos;
      return "replace_edge_attrs_at " + std::to_string(pos);
    }
    if (r < 89) {
      g.canonicalize_rows();
      return "canonicalize_rows";
    }
    if (r < 91) {
      auto [u, v] = pick_pair();
      EXPECT_THROW(g.add_edge(u, v, attrs({{"__qvx_incompatible_flag", CgseValue::from_int(1)}})),
                   qvx_classes::FailClosed);
      return "refused add_edge " + u + " " + v;
    }
    if (r < 93) {
      // Acts only on a store without live nodes; a no-op otherwise.
      Names names;
      std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items;
      if (h.nodes.empty()) {
        names = kPool;
        std::shuffle(names.begin(), names.end(), rng_);
        names.resize(below(7));
        const std::uint64_t m = names.size();
        for (std::uint64_t i = below(8); i > 0; --i) {
          const std::uint64_t a = below(m + 1), b = chance(5) ? a : below(m + 1);  // m itself is skipped
          items.emplace_back(a, b, AttrMap());
          if (a < m && b < m) h.note_edge(names[a], names[b]);
        }
        // Nodes are created in the given order, not in edge order.
        h.nodes = names;
        h.appended_nodes = names;
      } else {
        names = {"zz"};
        items.emplace_back(0, 0, AttrMap());
      }
      g.extend_fresh_index_edges_unrecorded(std::move(names), std::move(items));
      h.settle();
      return "extend_fresh_index_edges_unrecorded";
    }
    if (r < 94) {
      g = Graph::with_policy(RuntimePolicy(CompatibilityMode::strict));
      h.reset();
      return "assign with_policy";
    }
    if (r < 97) {
      g = other.g.clone();
      h.copy_model(other);
      return "assign clone";
    }
    g = other.g.clone_canonical();
    h.copy_model(other);
    // The canonical copy is compacted: same nodes in the same order, without the holes.
    std::erase_if(h.mirror.slots, [](const auto& c) { return !c.has_value(); });
    return "assign clone_canonical";
  }

  std::mt19937 rng_;
};

struct MirrorTotals {
  std::size_t removals = 0;
  std::size_t swaps = 0;
  std::size_t clears = 0;
  std::size_t node_removals = 0;
  std::size_t compactions = 0;
};

// Runs seeded random mutations over two stores (each step changes one of them) and calls
// `check(h)` on both after every step; stops at the first failure. Returns what both mirrors heard.
template <class Check>
MirrorTotals run_random(std::uint32_t seed, int steps, Check&& check) {
  MirrorTotals totals;
  Harness hs[2];
  Driver d(seed);
  std::mt19937 which(seed ^ 0x9e3779b9u);
  for (int i = 0; i < steps; ++i) {
    const int k = static_cast<int>(which() % 2);
    const std::string what = d.step(hs[k], hs[1 - k]);
    for (int j = 0; j < 2; ++j) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(i) + " on store " + std::to_string(k) +
                   ": " + what + "; checking store " + std::to_string(j));
      check(hs[j]);
      if (testing::Test::HasFailure()) return totals;
    }
  }
  for (const Harness& h : hs) {
    totals.removals += h.mirror.removals;
    totals.swaps += h.mirror.swaps;
    totals.clears += h.mirror.clears;
    totals.node_removals += h.mirror.node_calls.size();
    totals.compactions += h.mirror.maps.size();
  }
  return totals;
}

const std::uint32_t kSeeds[] = {1, 7, 42, 2024, 90210, 31337};
constexpr int kSteps = 400;

void expect_mirror_in_step(const Harness& h) {
  ASSERT_FALSE(h.mirror.out_of_step) << "an event named a position or slot the mirror does not have";
  ASSERT_EQ(h.mirror.cells.size(), h.g.edge_count());
  for (std::size_t p = 0; p < h.g.edge_count(); ++p) EXPECT_EQ(key_of(h.g.edge_names_at(p)), h.mirror.cells[p]) << p;
  ASSERT_EQ(h.mirror.slots.size(), h.g.node_table().slot_count());
  for (std::uint64_t s = 0; s < h.mirror.slots.size(); ++s) {
    const auto name = h.g.node_table().name_in_slot(s);
    EXPECT_EQ(name.has_value(), h.mirror.slots[s].has_value()) << "slot " << s;
    if (name && h.mirror.slots[s]) {
      EXPECT_EQ(*name, *h.mirror.slots[s]) << "slot " << s;
    }
  }
  EXPECT_EQ(std::set<Key>(h.mirror.cells.begin(), h.mirror.cells.end()), h.edges);
  EXPECT_EQ(node_names(h.g), h.nodes);
}

TEST(GraphStorePositions, ListenerMirrorStaysInStepUnderRandomMutations) {
  MirrorTotals all;
  for (std::uint32_t seed : kSeeds) {
    const MirrorTotals t = run_random(seed, kSteps, expect_mirror_in_step);
    all.removals += t.removals;
    all.swaps += t.swaps;
    all.clears += t.clears;
    all.node_removals += t.node_removals;
    all.compactions += t.compactions;
  }
  // The runs did move entries around.
  EXPECT_GT(all.removals, 200u);
  EXPECT_GT(all.swaps, 100u);
  EXPECT_GT(all.clears, 3u);
  EXPECT_GT(all.node_removals, 200u);
  EXPECT_GT(all.compactions, 200u);
}

TEST(GraphStorePositions, RemovalsReportSwapWithLastAndCompactionReportsNothing) {
  Harness h;
  add_all(h, {{"a", "b"}, {"b", "c"}, {"c", "c"}, {"c", "d"}, {"d", "a"}});
  ASSERT_TRUE(h.g.remove_edge("c", "b"));  // from the middle: the last entry takes its place
  ASSERT_TRUE(h.g.remove_edge("d", "c"));  // now the last entry
  EXPECT_EQ(h.mirror.calls, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 4}, {3, 3}}));
  EXPECT_EQ(keys_by_position(h.g), (std::vector<Key>{{"a", "b"}, {"a", "d"}, {"c", "c"}}));
  h.mirror.calls.clear();
  // Row of "a" is [b, d]: {a, b} leaves position 0 (the loop moves in), then {a, d} is the last.
  ASSERT_TRUE(h.g.remove_node("a"));
  EXPECT_EQ(h.mirror.calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {1, 1}}));
  h.forget_node("a");
  h.edges.erase(Key{"b", "c"});
  h.edges.erase(Key{"c", "d"});
  expect_mirror_in_step(h);

  // Compaction and the compacting inserts keep positions and say nothing.
  h.mirror.calls.clear();
  ASSERT_TRUE(h.g.node_table().has_holes());
  add(h, "d", "b");
  ASSERT_FALSE(h.g.node_table().has_holes());
  EXPECT_TRUE(h.mirror.calls.empty());
  expect_mirror_in_step(h);
  ASSERT_TRUE(h.g.remove_node("b"));
  h.forget_node("b");
  h.mirror.calls.clear();
  h.g.compact_nodes();
  std::vector<std::pair<std::string, std::string>> batch = {{"e", "c"}, {"c", "c"}, {"e", "d"}};
  for (const auto& [u, v] : batch) h.note_edge(u, v);
  h.g.extend_edges_unrecorded(std::move(batch));
  h.settle();
  EXPECT_TRUE(h.mirror.calls.empty());
  expect_mirror_in_step(h);
  EXPECT_EQ(h.mirror.clears, 0u);
  h.g.clear_edges();
  EXPECT_EQ(h.mirror.clears, 1u);
  h.edges.clear();
  expect_mirror_in_step(h);
}

TEST(GraphStorePositions, NodeRemovalsAndCompactionsReachTheSlotMirror) {
  Harness h;
  for (const char* n : {"a", "b", "c", "d"}) {
    h.g.add_node(n, {});
    h.note_node(n);
  }
  h.settle();
  add(h, "a", "d");
  add(h, "c", "c");
  ASSERT_TRUE(h.g.remove_node("d"));  // the last slot and no holes: dropped outright
  h.forget_node("d");
  EXPECT_EQ(h.g.node_table().slot_count(), 3u);
  ASSERT_TRUE(h.g.remove_node("a"));  // a hole
  h.forget_node("a");
  ASSERT_TRUE(h.g.remove_node("c"));  // the last slot, but behind a hole: a hole as well
  h.forget_node("c");
  EXPECT_EQ(h.mirror.node_calls, (std::vector<std::uint64_t>{3, 0, 2}));
  EXPECT_EQ(h.g.node_table().slot_count(), 3u);
  EXPECT_EQ(h.mirror.removals, 2u);  // {a, d} and {c, c}
  expect_mirror_in_step(h);

  // ensure_node does not compact: the new node takes the slot behind the holes.
  EXPECT_TRUE(h.g.ensure_node("e").second);
  h.note_node("e");
  h.settle();
  EXPECT_EQ(h.g.node_table().slot_of("e"), std::optional<std::uint64_t>(3));
  EXPECT_TRUE(h.mirror.maps.empty());
  expect_mirror_in_step(h);

  // add_node compacts first: b and e move to slots 0 and 1, then f takes slot 2.
  h.g.add_node("f", {});
  h.note_node("f");
  h.settle();
  EXPECT_EQ(h.mirror.maps, (std::vector<std::vector<std::uint64_t>>{{kNoSlot, 0, kNoSlot, 1}}));
  EXPECT_EQ(h.g.node_table().slot_of("f"), std::optional<std::uint64_t>(2));
  expect_mirror_in_step(h);
}

TEST(GraphStorePositions, ListenerStaysWithTheStoreObjectAndCopiesStartWithout) {
  Harness a, b;
  add_all(a, {{"a", "b"}, {"b", "c"}, {"c", "c"}, {"c", "d"}});
  add_all(b, {{"x", "y"}, {"y", "z"}, {"z", "x"}});
  ASSERT_TRUE(a.g.remove_node("b"));  // leaves a hole
  a.forget_node("b");
  expect_mirror_in_step(a);

  // Clones, plain and canonical, start without a listener: their mutations reach no one.
  for (bool canonical_copy : {false, true}) {
    SCOPED_TRACE(canonical_copy ? "clone_canonical" : "clone");
    const std::size_t removals = a.mirror.removals, clears = a.mirror.clears;
    Graph c = canonical_copy ? a.g.clone_canonical() : a.g.clone();
    ASSERT_TRUE(c.remove_edge("c", "d"));
    c.add_edge("q", "q", {});
    ASSERT_TRUE(c.remove_node("c"));
    c.clear_edges();
    EXPECT_EQ(c.edge_count(), 0u);
    EXPECT_EQ(a.mirror.removals, removals);
    EXPECT_EQ(a.mirror.clears, clears);
    expect_mirror_in_step(a);
  }

  // A store made by moving starts without one.
  {
    Graph tmp = a.g.clone();
    Mirror m;
    m.cells = a.mirror.cells;
    m.slots = a.mirror.slots;
    tmp.set_listener(&m);
    ASSERT_TRUE(tmp.remove_edge("c", "c"));
    EXPECT_EQ(m.removals, 1u);
    Graph moved = std::move(tmp);
    ASSERT_TRUE(moved.remove_edge("c", "d"));
    EXPECT_EQ(moved.edge_count(), 0u);
    EXPECT_EQ(m.removals, 1u);
    EXPECT_EQ(a.mirror.removals, 2u);  // only a's own removal of "b" (two edges)
  }

  // Assigned into, a store keeps its own listener.
  a.g = b.g.clone();
  a.copy_model(b);
  const std::size_t b_removals = b.mirror.removals;
  ASSERT_TRUE(a.g.remove_edge("x", "y"));
  a.edges.erase(Key{"x", "y"});
  EXPECT_EQ(a.mirror.removals, 3u);
  EXPECT_EQ(b.mirror.removals, b_removals);
  expect_mirror_in_step(a);
  expect_mirror_in_step(b);

  a.g = Graph::with_policy(RuntimePolicy(CompatibilityMode::hardened));
  a.reset();
  EXPECT_EQ(a.g.mode(), CompatibilityMode::hardened);
  add(a, "p", "q");
  add(a, "q", "r");
  ASSERT_TRUE(a.g.remove_edge("p", "q"));
  a.edges.erase(Key{"p", "q"});
  EXPECT_EQ(a.mirror.removals, 4u);
  expect_mirror_in_step(a);

  // Moving a store in does not bring the source's listener along.
  a.g = std::move(b.g);
  a.copy_model(b);
  ASSERT_TRUE(a.g.remove_edge("z", "y"));
  a.edges.erase(Key{"y", "z"});
  EXPECT_EQ(a.mirror.removals, 5u);
  EXPECT_EQ(b.mirror.removals, b_removals);
  expect_mirror_in_step(a);
  // ...and the moved-from object still has its own.
  b.g = Graph(CompatibilityMode::strict);
  b.reset();
  add(b, "m", "n");
  ASSERT_TRUE(b.g.remove_node("m"));
  EXPECT_EQ(b.mirror.removals, b_removals + 1);
  b.forget_node("m");
  expect_mirror_in_step(b);
}

void expect_dense_walk_names_positions(const Harness& h) {
  const Graph& g = h.g;
  const auto walk = g.dense_edges_with_positions();
  const auto pairs = g.dense_edge_pairs();
  ASSERT_EQ(walk.size(), g.edge_count());
  ASSERT_EQ(pairs.size(), g.edge_count());
  std::vector<bool> seen(g.edge_count(), false);
  Pairs walked;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    EXPECT_EQ((DensePair{e.u, e.v}), pairs[i]) << i;
    EXPECT_LE(e.u, e.v) << i;  // reported from the endpoint first in node order
    ASSERT_LT(e.pos, g.edge_count()) << i;
    EXPECT_FALSE(seen[e.pos]) << "position " << e.pos << " reported twice";
    seen[e.pos] = true;
    const auto nu = g.node_table().name_at(e.u), nv = g.node_table().name_at(e.v);
    ASSERT_TRUE(nu && nv) << i;
    ASSERT_LT(e.v, h.nodes.size());
    EXPECT_EQ(*nu, h.nodes[e.u]);
    EXPECT_EQ(*nv, h.nodes[e.v]);
    EXPECT_EQ(key_of(g.edge_names_at(e.pos)), key_of(*nu, *nv)) << i;
    EXPECT_EQ(h.mirror.cells[e.pos], key_of(*nu, *nv)) << i;
    walked.emplace_back(*nu, *nv);
  }
  // The order: nodes in node order, each row in row order, an edge from its earlier endpoint.
  Pairs expected;
  for (std::uint64_t i = 0; i < h.nodes.size(); ++i)
    for (const auto& t : row(g, h.nodes[i]))
      if (h.dense_of(t) >= i) expected.emplace_back(h.nodes[i], t);
  EXPECT_EQ(walked, expected);
}

TEST(GraphStorePositions, DenseWalkWithPositionsMatchesPairsAndNamesEachEdge) {
  for (std::uint32_t seed : kSeeds) run_random(seed, kSteps, expect_dense_walk_names_positions);
}

TEST(GraphStorePositions, DenseWalkWithPositionsAcrossHoles) {
  Harness h;
  add_all(h, {{"c", "a"}, {"a", "b"}, {"b", "d"}, {"d", "d"}, {"e", "c"}, {"b", "e"}});
  ASSERT_TRUE(h.g.remove_node("a"));
  h.forget_node("a");
  ASSERT_TRUE(h.g.remove_edge("d", "b"));
  h.edges.erase(Key{"b", "d"});
  ASSERT_TRUE(h.g.node_table().has_holes());
  expect_mirror_in_step(h);
  expect_dense_walk_names_positions(h);
  // Nodes now c, b, d, e (dense 0..3); rows: c [e], b [e], d [d], e [c, b].
  const auto walk = h.g.dense_edges_with_positions();
  std::vector<DensePair> got;
  for (const auto& e : walk) got.push_back({e.u, e.v});
  EXPECT_EQ(got, (std::vector<DensePair>{{0, 3}, {1, 3}, {2, 2}}));
}

void expect_lookups_agree(const Harness& h) {
  const Graph& g = h.g;
  Names names = kPool;
  names.push_back("zz");
  for (const auto& u : names) {
    for (const auto& v : names) {
      const bool expected = h.edges.contains(key_of(u, v));
      const auto pos = g.edge_position(u, v);
      ASSERT_EQ(pos.has_value(), expected) << u << " " << v;
      EXPECT_EQ(g.has_edge(u, v), expected) << u << " " << v;
      EXPECT_EQ(g.edge_position(v, u), pos) << u << " " << v;
      if (pos) {
        ASSERT_LT(*pos, g.edge_count());
        EXPECT_EQ(h.mirror.cells[*pos], key_of(u, v));
        EXPECT_EQ(key_of(g.edge_names_at(*pos)), key_of(u, v));
      }
      if (!h.has_node(u) || !h.has_node(v)) continue;
      const std::uint64_t a = h.dense_of(u), b = h.dense_of(v);
      EXPECT_EQ(g.edge_position_dense(a, b), pos) << u << " " << v;
      EXPECT_EQ(g.edge_position_dense(b, a), pos) << u << " " << v;
      EXPECT_EQ(g.has_edge_dense(a, b), expected) << u << " " << v;
      const auto su = g.node_table().slot_of(u), sv = g.node_table().slot_of(v);
      ASSERT_TRUE(su && sv);
      EXPECT_EQ(g.edge_position_slots(*su, *sv), pos) << u << " " << v;
      EXPECT_EQ(g.edge_position_slots(*sv, *su), pos) << u << " " << v;
    }
  }
  const std::uint64_t n = g.node_count();
  ASSERT_EQ(n, h.nodes.size());
  const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (std::uint64_t a : {n, n + 1, n + 100, kMax}) {
    std::vector<std::uint64_t> others = {a, kMax};
    if (n > 0) others.insert(others.end(), {0, n - 1});
    for (std::uint64_t b : others) {
      EXPECT_FALSE(g.edge_position_dense(a, b)) << a << " " << b;
      EXPECT_FALSE(g.edge_position_dense(b, a)) << a << " " << b;
      EXPECT_FALSE(g.has_edge_dense(a, b)) << a << " " << b;
    }
  }
  // A hole is no endpoint of anything.
  for (std::uint64_t s = 0; s < g.node_table().slot_count() + 2; ++s) {
    if (g.node_table().is_live(s)) continue;
    for (std::uint64_t t = 0; t < g.node_table().slot_count() + 2; ++t) {
      EXPECT_FALSE(g.edge_position_slots(s, t)) << s << " " << t;
      EXPECT_FALSE(g.edge_position_slots(t, s)) << s << " " << t;
    }
  }
}

TEST(GraphStorePositions, PositionLookupsAgreeWithEachOtherAndHasEdge) {
  for (std::uint32_t seed : kSeeds) run_random(seed, kSteps, expect_lookups_agree);
}

TEST(GraphStorePositions, PositionLookupCases) {
  Harness h;
  add_all(h, {{"b", "a"}, {"a", "a"}, {"c", "b"}, {"d", "c"}});
  ASSERT_TRUE(h.g.remove_node("c"));  // {b, c} and {c, d} leave; "d" stays, isolated, past a hole
  h.forget_node("c");
  ASSERT_TRUE(h.g.node_table().has_holes());
  struct Case {
    const char* u;
    const char* v;
    std::optional<std::size_t> pos;
  };
  const std::vector<Case> cases = {
      {"a", "b", 0},
      {"b", "a", 0},
      {"a", "a", 1},
      {"b", "b", std::nullopt},
      {"b", "d", std::nullopt},
      {"d", "d", std::nullopt},
      {"c", "d", std::nullopt},
      {"a", "zz", std::nullopt},
      {"zz", "zz", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.u) + " " + c.v);
    EXPECT_EQ(h.g.edge_position(c.u, c.v), c.pos);
    EXPECT_EQ(h.g.has_edge(c.u, c.v), c.pos.has_value());
  }
  // Dense: b=0, a=1, d=2; slots: b=0, a=1, a hole at 2, d=3.
  using P = std::optional<std::size_t>;
  const std::vector<std::tuple<std::uint64_t, std::uint64_t, P, P>> by_index = {
      // a, b, edge_position_dense(a, b), edge_position_slots(a, b)
      {0, 1, 0, 0},
      {1, 0, 0, 0},
      {1, 1, 1, 1},
      {0, 0, std::nullopt, std::nullopt},
      {2, 0, std::nullopt, std::nullopt},
      {2, 2, std::nullopt, std::nullopt},
      {3, 3, std::nullopt, std::nullopt},
      {3, 1, std::nullopt, std::nullopt},
  };
  for (const auto& [a, b, dense, slots] : by_index) {
    SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
    EXPECT_EQ(h.g.edge_position_dense(a, b), dense);
    EXPECT_EQ(h.g.has_edge_dense(a, b), dense.has_value());
    EXPECT_EQ(h.g.edge_position_slots(a, b), slots);
  }
  expect_lookups_agree(h);
}

TEST(GraphStorePositions, ReplaceEdgeAttrsAtReplacesTheMapAtThatPosition) {
  const std::vector<AttrMap> maps = {AttrMap(), weight(1), weight(2),
                                     attrs({{"w", CgseValue::from_int(1)}, {"x", CgseValue::from_string("t")}})};
  for (std::uint32_t seed : kSeeds) {
    std::mt19937 rng(seed + 5);
    std::size_t replaced = 0, unchanged = 0;
    run_random(seed, kSteps, [&](Harness& h) {
      // Changes only attributes: the mirrors stay valid for the driver's next step.
      Graph& g = h.g;
      const std::size_t count = g.edge_count();
      std::map<Key, AttrMap> before;
      for (const Key& k : h.edges) {
        const AttrMap* m = g.edge_attrs(k.first, k.second);
        ASSERT_NE(m, nullptr) << k.first << " " << k.second;
        before.emplace(k, *m);
      }
      std::uint64_t rev = g.revision();
      for (std::size_t pos : {count, count + 1 + rng() % 3, std::numeric_limits<std::size_t>::max()}) {
        EXPECT_FALSE(g.replace_edge_attrs_at(pos, weight(9))) << pos;
        EXPECT_EQ(g.revision(), rev);
      }
      if (count == 0) return;
      const std::size_t pos = rng() % count;
      const Key target = h.mirror.cells[pos];
      const AttrMap& fresh = rng() % 4 == 0 ? before.at(target) : maps[rng() % maps.size()];
      const bool changes = !(before.at(target) == fresh);
      ASSERT_TRUE(g.replace_edge_attrs_at(pos, fresh));
      EXPECT_EQ(g.revision(), rev + (changes ? 1 : 0));
      (changes ? replaced : unchanged) += 1;
      rev = g.revision();
      before[target] = fresh;
      for (const auto& [k, m] : before) {
        const AttrMap* now = g.edge_attrs(k.first, k.second);
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(*now == m) << k.first << " " << k.second << (k == target ? " (replaced)" : " (untouched)");
      }
      // Replacing with the same map again is no change.
      ASSERT_TRUE(g.replace_edge_attrs_at(pos, fresh));
      EXPECT_EQ(g.revision(), rev);
      EXPECT_EQ(g.edge_count(), count);
      EXPECT_EQ(keys_by_position(g), h.mirror.cells);
    });
    EXPECT_GT(replaced, 50u) << seed;
    EXPECT_GT(unchanged, 20u) << seed;
  }
}

void expect_dense_degrees(const Harness& h) {
  const Graph& g = h.g;
  const std::vector<std::uint64_t> degrees = g.dense_degrees();
  ASSERT_EQ(degrees.size(), h.nodes.size());
  for (std::uint64_t i = 0; i < degrees.size(); ++i) {
    std::uint64_t expected = 0;
    for (const Key& k : h.edges) expected += (k.first == h.nodes[i]) + (k.second == h.nodes[i]);
    EXPECT_EQ(degrees[i], expected) << h.nodes[i];
    EXPECT_EQ(g.degree_at(i), expected) << h.nodes[i];
    EXPECT_EQ(g.degree(h.nodes[i]), expected) << h.nodes[i];
  }
  EXPECT_EQ(g.degree_at(degrees.size()), 0u);
}

TEST(GraphStorePositions, DenseDegreesMatchDegreeAtWithSelfLoopsTwice) {
  for (std::uint32_t seed : kSeeds) run_random(seed, kSteps, expect_dense_degrees);
  Harness h;
  add_all(h, {{"a", "a"}, {"a", "b"}, {"b", "c"}, {"c", "c"}, {"d", "c"}});
  ASSERT_TRUE(h.g.remove_node("b"));
  h.forget_node("b");
  ASSERT_TRUE(h.g.node_table().has_holes());
  EXPECT_EQ(h.g.dense_degrees(), (std::vector<std::uint64_t>{2, 3, 1}));
  expect_dense_degrees(h);
}

// The rows of a fresh store fed the nodes in node order, then the canonical edges one by one.
std::vector<Names> rows_of_fresh_insertion(const Graph& g) {
  Graph f(CompatibilityMode::strict);
  for (const auto& n : node_names(g)) f.add_node(n, {});
  for (const auto& [u, v] : canonical(g)) f.add_edge(u, v, {});
  return rows_by_name(f);
}

void expect_clone_canonical_is_clone_then_canonicalize(const Harness& h) {
  const Graph& g = h.g;
  const std::uint64_t rev = g.revision();
  const bool holes = g.node_table().has_holes();
  const auto rows = rows_by_name(g);
  const Pairs store = store_order(g);
  const Pairs walk = canonical(g);

  Graph a = g.clone_canonical();
  Graph b = g.clone();
  b.canonicalize_rows();
  // The source is left alone.
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(g.node_table().has_holes(), holes);
  EXPECT_EQ(rows_by_name(g), rows);
  EXPECT_EQ(store_order(g), store);

  EXPECT_EQ(node_names(a), node_names(b));
  EXPECT_EQ(node_names(a), h.nodes);
  EXPECT_FALSE(a.node_table().has_holes());
  EXPECT_FALSE(b.node_table().has_holes());
  EXPECT_EQ(rows_by_name(a), rows_by_name(b));
  EXPECT_EQ(canonical(a), canonical(b));
  EXPECT_EQ(canonical(a), walk);  // canonical rows keep the canonical walk
  EXPECT_EQ(store_order(a), store_order(b));
  EXPECT_EQ(store_order(a), store);
  EXPECT_EQ(keys_by_position(a), h.mirror.cells);
  EXPECT_EQ(keys_by_position(b), h.mirror.cells);
  EXPECT_EQ(a.revision(), b.revision());
  EXPECT_EQ(a.edge_count(), g.edge_count());
}

TEST(GraphStorePositions, CloneCanonicalEqualsCloneThenCanonicalizeRows) {
  for (std::uint32_t seed : kSeeds) run_random(seed, kSteps, expect_clone_canonical_is_clone_then_canonicalize);
}

void expect_canonical_rows_of_fresh_insertion(const Harness& h) {
  const Graph& g = h.g;
  const std::vector<Names> fresh = rows_of_fresh_insertion(g);
  const bool holes = g.node_table().has_holes();
  const bool rows_move = rows_by_name(g) != fresh;
  // One step for the compaction, one for moving rows, none otherwise.
  const std::uint64_t expected_rev = g.revision() + (holes ? 1 : 0) + (rows_move ? 1 : 0);

  Graph c = g.clone_canonical();
  EXPECT_EQ(rows_by_name(c), fresh);
  EXPECT_EQ(c.revision(), expected_rev);

  Graph d = g.clone();
  d.canonicalize_rows();
  EXPECT_EQ(rows_by_name(d), fresh);
  EXPECT_EQ(d.revision(), expected_rev);
  // Already canonical: a second pass changes nothing.
  d.canonicalize_rows();
  EXPECT_EQ(d.revision(), expected_rev);
  EXPECT_EQ(rows_by_name(d), fresh);
}

TEST(GraphStorePositions, CanonicalRowsAreThoseOfAFreshInsertionInCanonicalOrder) {
  std::size_t moved = 0, total = 0;
  for (std::uint32_t seed : kSeeds)
    run_random(seed, kSteps, [&](const Harness& h) {
      expect_canonical_rows_of_fresh_insertion(h);
      ++total;
      moved += rows_by_name(h.g) != rows_of_fresh_insertion(h.g) ? 1 : 0;
    });
  // Many random states are not canonical already.
  EXPECT_GT(moved, total / 4);
}

TEST(GraphStorePositions, CanonicalRowsCase) {
  Harness h;
  for (const char* n : {"c", "x", "b", "a"}) {
    h.g.add_node(n, {});
    h.note_node(n);
  }
  add_all(h, {{"a", "b"}, {"c", "c"}, {"x", "c"}, {"b", "c"}, {"c", "a"}, {"a", "x"}, {"a", "a"}});
  ASSERT_TRUE(h.g.remove_node("x"));
  h.forget_node("x");
  ASSERT_TRUE(h.g.node_table().has_holes());
  EXPECT_EQ(rows_by_name(h.g), (std::vector<Names>{{"c", "b", "a"}, {"a", "c"}, {"b", "c", "a"}}));
  // Canonical walk: c [c, b, a] -> (c,c) (c,b) (c,a); b [a, c] -> (b,a); a [b, c, a] -> (a,a).
  EXPECT_EQ(canonical(h.g), (Pairs{{"c", "c"}, {"c", "b"}, {"c", "a"}, {"b", "a"}, {"a", "a"}}));
  const std::uint64_t rev = h.g.revision();
  Graph c = h.g.clone_canonical();
  EXPECT_EQ(rows_by_name(c), (std::vector<Names>{{"c", "b", "a"}, {"c", "a"}, {"c", "b", "a"}}));
  EXPECT_EQ(c.revision(), rev + 2);  // the compaction, then the rows
  expect_clone_canonical_is_clone_then_canonicalize(h);
  expect_canonical_rows_of_fresh_insertion(h);
}

}  // namespace

namespace {

TEST(GraphStorePositions, FreshFillOfAStoreOfHolesReportsTheSlotsGone) {
  Harness h;
  for (const char* n : {"a", "b"}) {
    h.g.add_node(n, {});
    h.note_node(n);
  }
  h.settle();
  ASSERT_TRUE(h.g.remove_node("a"));
  h.forget_node("a");
  ASSERT_TRUE(h.g.remove_node("b"));
  h.forget_node("b");
  ASSERT_EQ(h.g.node_table().slot_count(), 2u);  // holes only
  h.g.extend_fresh_index_edges_unrecorded({"x", "y", "z"}, {{0, 1, AttrMap()}});
  ASSERT_EQ(h.mirror.maps.size(), 1u);
  EXPECT_EQ(h.mirror.maps[0], (std::vector<std::uint64_t>{qvx_classes::kNoSlot, qvx_classes::kNoSlot}));
  for (const char* n : {"x", "y", "z"}) h.note_node(n);
  h.note_edge("x", "y");
  h.settle();
  EXPECT_EQ(h.g.node_table().slot_of("x"), std::optional<std::uint64_t>(0));
  expect_mirror_in_step(h);
}

}  // namespace
