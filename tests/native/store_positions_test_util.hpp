#pragma once
// What the position tests of the two simple stores share: a listener that keeps mirrors by edge
// position and by node slot in step from the events alone, a harness pairing a store with that
// listener and a model of its contents, a driver of seeded random mutations (the ones both stores
// have, plus a store's own through a hook), and the checks of mirrors and row positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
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

#include "classes/dense_edge.hpp"
#include "classes/fail_closed.hpp"
#include "classes/row_table.hpp"
#include "classes/store_listener.hpp"
#include "graph_store_test_util.hpp"

namespace store_positions_test {

using graph_store_test::attrs;
using graph_store_test::Names;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::RuntimePolicy;
using qvx_classes::kNoSlot;
using qvx_classes::StoreListener;

// An edge by its endpoint names: (source, target) when directed, the smaller name first otherwise.
using Key = std::pair<std::string, std::string>;

inline Key key_of(std::string_view a, std::string_view b, bool directed) {
  if (directed || a <= b) return Key{std::string(a), std::string(b)};
  return Key{std::string(b), std::string(a)};
}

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

template <class Store>
Names node_names_of(const Store& g) {
  Names out;
  for (auto n : g.nodes()) out.emplace_back(n);
  return out;
}

// A store with its listener and a model of what it should hold: live names in node order and the
// edge set. New nodes and edges of a step are appended to the mirror after the step, in insertion
// order: a new node takes the next slot, a new edge the next position.
template <class Store, bool Directed>
struct Harness {
  using StoreType = Store;
  static constexpr bool kDirected = Directed;
  static Key key_of(std::string_view a, std::string_view b) { return store_positions_test::key_of(a, b, Directed); }
  static Key key_of(const std::pair<std::string_view, std::string_view>& p) { return key_of(p.first, p.second); }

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

  Store g{CompatibilityMode::strict};
  Mirror mirror;
  Names nodes;
  std::set<Key> edges;
  std::vector<Key> appended;
  Names appended_nodes;
};

template <class H>
void add(H& h, std::string_view u, std::string_view v) {
  h.g.add_edge(u, v, {});
  h.note_edge(u, v);
  h.settle();
}

// Removals in the store and the model at once.
template <class H>
void remove_node(H& h, std::string_view name) {
  ASSERT_TRUE(h.g.remove_node(name)) << name;
  h.forget_node(name);
}
template <class H>
void remove_edge(H& h, std::string_view u, std::string_view v) {
  ASSERT_TRUE(h.g.remove_edge(u, v)) << u << " " << v;
  h.edges.erase(H::key_of(u, v));
}

inline std::vector<qvx_classes::DensePair> dense_pairs_of(const std::vector<qvx_classes::DenseEdge>& walk) {
  std::vector<qvx_classes::DensePair> out;
  for (const auto& e : walk) out.push_back({e.u, e.v});
  return out;
}

using NamePairs = std::vector<std::pair<const char*, const char*>>;

template <class H>
void add_all(H& h, const NamePairs& edges) {
  for (const auto& [u, v] : edges) add(h, u, v);
}

// Names of several kinds: decimal ones (which the node table may resolve without hashing), one a
// prefix of another, and some that sort before or after the others.
inline const std::vector<std::string> kPool = {"0", "1", "2", "3", "10", "a", "ab", "b", "b0", "c", "d", "Z"};

inline AttrMap weight(std::int64_t w) { return attrs({{"w", CgseValue::from_int(w)}}); }

// The edge at each store position, as the harness keys it.
template <class H>
std::vector<Key> keys_by_position(const typename H::StoreType& g) {
  std::vector<Key> out;
  for (std::size_t p = 0; p < g.edge_count(); ++p) out.push_back(H::key_of(g.edge_names_at(p)));
  return out;
}

// Seeded random mutations. Each step draws r below 100: below kOwnFrom a mutation both stores have,
// otherwise `Own::mutate(h, other, r - kOwnFrom, driver)`, one of the store's own.
template <class H, class Own>
class Driver {
 public:
  static constexpr unsigned kOwnFrom = 91;

  explicit Driver(std::uint32_t seed) : rng_(seed) {}

  std::string pick() { return kPool[rng_() % kPool.size()]; }
  std::pair<std::string, std::string> pick_pair() {
    std::string u = pick();
    std::string v = rng_() % 6 == 0 ? u : pick();
    return {u, v};
  }
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }
  bool chance(unsigned in) { return rng_() % in == 0; }
  std::mt19937& rng() { return rng_; }

  // One random mutation of `h` (`other` is the second store, a source of whole-store assignments),
  // then the owner's appends. Returns what it did, for failure messages.
  std::string step(H& h, const H& other) {
    const unsigned r = rng_() % 100;
    std::string what = r < kOwnFrom ? mutate(h, other, r) : Own::mutate(h, other, r - kOwnFrom, *this);
    h.settle();
    return what;
  }

 private:
  using Store = typename H::StoreType;

  std::string mutate(H& h, const H& other, unsigned r) {
    Store& g = h.g;
    if (r < 28) {
      auto [u, v] = pick_pair();
      g.add_edge(u, v, chance(3) ? weight(below(3)) : AttrMap());
      h.note_edge(u, v);
      return "add_edge " + u + " " + v;
    }
    if (r < 33) {
      const std::string n = pick();
      g.add_node(n, chance(2) ? weight(1) : AttrMap());
      h.note_node(n);
      return "add_node " + n;
    }
    if (r < 36) {
      const std::string n = pick();
      const bool created = g.ensure_node(n).second;
      EXPECT_EQ(created, !h.has_node(n)) << n;
      h.note_node(n);
      return "ensure_node " + n;
    }
    if (r < 48) {
      std::string u, v;
      if (!h.edges.empty() && !chance(4)) {
        const Key& k = *std::next(h.edges.begin(), static_cast<std::ptrdiff_t>(below(h.edges.size())));
        std::tie(u, v) = chance(H::kDirected ? 5 : 2) ? Key{k.second, k.first} : k;
      } else {
        std::tie(u, v) = pick_pair();
        if (chance(4)) v = "zz";
      }
      const bool expected = h.edges.erase(H::key_of(u, v)) > 0;
      EXPECT_EQ(g.remove_edge(u, v), expected) << u << " " << v;
      return "remove_edge " + u + " " + v;
    }
    if (r < 55) {
      const std::string n = !h.nodes.empty() && !chance(4) ? h.nodes[below(h.nodes.size())] : pick();
      const bool expected = h.has_node(n);
      EXPECT_EQ(g.remove_node(n), expected) << n;
      h.forget_node(n);
      return "remove_node " + n;
    }
    if (r < 56) {
      g.clear_edges();
      h.edges.clear();
      return "clear_edges";
    }
    if (r < 60) {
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
    if (r < 63) {
      std::vector<std::pair<std::string, std::string>> pairs;
      for (std::uint64_t i = below(6); i > 0; --i) pairs.push_back(pick_pair());
      for (const auto& [u, v] : pairs) h.note_edge(u, v);
      g.extend_edges_unrecorded(std::move(pairs));
      return "extend_edges_unrecorded (owned)";
    }
    if (r < 66) {
      std::vector<std::pair<std::string, std::string>> owned;
      for (std::uint64_t i = below(6); i > 0; --i) owned.push_back(pick_pair());
      std::vector<std::pair<std::string_view, std::string_view>> views(owned.begin(), owned.end());
      for (const auto& [u, v] : owned) h.note_edge(u, v);
      g.extend_edges_unrecorded(std::span<const std::pair<std::string_view, std::string_view>>(views));
      return "extend_edges_unrecorded (views)";
    }
    if (r < 69) {
      std::vector<std::tuple<std::string, std::string, AttrMap>> items;
      for (std::uint64_t i = below(6); i > 0; --i) {
        auto [u, v] = pick_pair();
        h.note_edge(u, v);
        items.emplace_back(u, v, weight(below(2)));
      }
      g.extend_attr_edges_unrecorded(std::move(items));
      return "extend_attr_edges_unrecorded";
    }
    if (r < 75) {
      // By dense index; the batch compacts first, so the model's dense indices are the slots used.
      const std::uint64_t n = h.nodes.size();
      std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
      for (std::uint64_t i = n == 0 ? 0 : below(6); i > 0; --i) {
        const std::uint64_t a = below(n);
        pairs.emplace_back(a, chance(5) ? a : below(n));
      }
      for (const auto& [a, b] : pairs) h.note_edge(h.nodes[a], h.nodes[b]);
      if (r < 72) {
        g.extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>(pairs));
        return "extend_index_edges_unrecorded";
      }
      std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items;
      for (const auto& [a, b] : pairs) items.emplace_back(a, b, weight(below(2)));
      g.extend_index_attr_edges_unrecorded(std::move(items));
      return "extend_index_attr_edges_unrecorded";
    }
    if (r < 77) {
      std::vector<std::pair<std::string, AttrMap>> items;
      for (std::uint64_t i = below(4); i > 0; --i) items.emplace_back(pick(), weight(2));
      for (const auto& [n, a] : items) h.note_node(n);
      g.extend_nodes_with_attrs_unrecorded(std::move(items));
      return "extend_nodes_with_attrs_unrecorded";
    }
    if (r < 80) {
      const std::size_t pos = below(g.edge_count() + 2);
      EXPECT_EQ(g.replace_edge_attrs_at(pos, weight(below(3))), pos < g.edge_count()) << pos;
      return "replace_edge_attrs_at " + std::to_string(pos);
    }
    if (r < 82) {
      auto [u, v] = pick_pair();
      EXPECT_THROW(g.add_edge(u, v, attrs({{"__qvx_incompatible_flag", CgseValue::from_int(1)}})),
                   qvx_classes::FailClosed);
      return "refused add_edge " + u + " " + v;
    }
    if (r < 84) {
      // Acts only on a store without live nodes (new, or holes only); a no-op otherwise. Half the
      // time every node is removed first, in node order, which leaves a store of holes only.
      if (!h.nodes.empty() && chance(2)) {
        const Names all = h.nodes;
        for (const std::string& n : all) {
          EXPECT_TRUE(g.remove_node(n)) << n;
          h.forget_node(n);
        }
      }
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
      return "extend_fresh_index_edges_unrecorded";
    }
    if (r < 85) {
      g = Store::with_policy(RuntimePolicy(CompatibilityMode::strict));
      h.reset();
      return "assign with_policy";
    }
    if (r < 88) {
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

// New orders for the rows of every live node (dense order), as set_row_orders takes them: each row
// a random permutation of its entries by dense index. `row_of(name)` gives a row as names. Now and
// then one row is spoiled (an entry repeated, or one too many) and `spoiled` set.
template <class H, class D, class RowOf>
std::vector<qvx_classes::Row> shuffled_rows(const H& h, D& d, RowOf&& row_of, bool& spoiled) {
  std::vector<qvx_classes::Row> rows;
  for (const std::string& n : h.nodes) {
    qvx_classes::Row r;
    for (const std::string& t : row_of(n)) r.push_back(h.dense_of(t));
    std::shuffle(r.begin(), r.end(), d.rng());
    rows.push_back(std::move(r));
  }
  if (rows.empty() || !d.chance(6)) return rows;
  qvx_classes::Row& r = rows[d.below(rows.size())];
  if (r.size() >= 2)
    r[0] = r[1];
  else
    r.push_back(0);
  spoiled = true;
  return rows;
}

struct MirrorTotals {
  std::size_t removals = 0;
  std::size_t swaps = 0;
  std::size_t clears = 0;
  std::size_t node_removals = 0;
  std::size_t compactions = 0;

  void add(const MirrorTotals& o) {
    removals += o.removals;
    swaps += o.swaps;
    clears += o.clears;
    node_removals += o.node_removals;
    compactions += o.compactions;
  }
};

// Runs seeded random mutations over two stores (each step changes one of them) and calls
// `check(h)` on both after every step; stops at the first failure. Returns what both mirrors heard.
template <class H, class Own, class Check>
MirrorTotals run_random(std::uint32_t seed, int steps, Check&& check) {
  MirrorTotals totals;
  H hs[2];
  Driver<H, Own> d(seed);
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
  for (const H& h : hs) {
    totals.removals += h.mirror.removals;
    totals.swaps += h.mirror.swaps;
    totals.clears += h.mirror.clears;
    totals.node_removals += h.mirror.node_calls.size();
    totals.compactions += h.mirror.maps.size();
  }
  return totals;
}

inline const std::uint32_t kSeeds[] = {1, 7, 42, 2024, 90210, 31337};
constexpr int kSteps = 400;

template <class H>
void expect_mirror_in_step(const H& h) {
  ASSERT_FALSE(h.mirror.out_of_step) << "an event named a position or slot the mirror does not have";
  ASSERT_EQ(h.mirror.cells.size(), h.g.edge_count());
  for (std::size_t p = 0; p < h.g.edge_count(); ++p) EXPECT_EQ(H::key_of(h.g.edge_names_at(p)), h.mirror.cells[p]) << p;
  ASSERT_EQ(h.mirror.slots.size(), h.g.node_table().slot_count());
  for (std::uint64_t s = 0; s < h.mirror.slots.size(); ++s) {
    const auto name = h.g.node_table().name_in_slot(s);
    EXPECT_EQ(name.has_value(), h.mirror.slots[s].has_value()) << "slot " << s;
    if (name && h.mirror.slots[s]) {
      EXPECT_EQ(*name, *h.mirror.slots[s]) << "slot " << s;
    }
  }
  EXPECT_EQ(std::set<Key>(h.mirror.cells.begin(), h.mirror.cells.end()), h.edges);
  EXPECT_EQ(node_names_of(h.g), h.nodes);
}

// The listener followed through the random runs of every seed: the mirrors stay in step, and the
// runs did move entries around, more than `floor` says of each kind of event.
template <class H, class Own>
void expect_mirror_in_step_under_random_mutations(const MirrorTotals& floor) {
  MirrorTotals all;
  for (std::uint32_t seed : kSeeds) all.add(run_random<H, Own>(seed, kSteps, expect_mirror_in_step<H>));
  EXPECT_GT(all.removals, floor.removals);
  EXPECT_GT(all.swaps, floor.swaps);
  EXPECT_GT(all.clears, floor.clears);
  EXPECT_GT(all.node_removals, floor.node_removals);
  EXPECT_GT(all.compactions, floor.compactions);
}

// replace_edge_attrs_at after every step of the random runs: the map at that position (and only
// it) is replaced, a change advances the revision by one, an equal map or a position past the end
// changes nothing, and no position moves.
template <class H, class Own>
void expect_replace_edge_attrs_at_under_random_mutations() {
  const std::vector<AttrMap> maps = {AttrMap(), weight(1), weight(2),
                                     attrs({{"w", CgseValue::from_int(1)}, {"x", CgseValue::from_string("t")}})};
  for (std::uint32_t seed : kSeeds) {
    std::mt19937 rng(seed + 5);
    std::size_t replaced = 0, unchanged = 0;
    run_random<H, Own>(seed, kSteps, [&](H& h) {
      // Changes only attributes: the mirrors stay valid for the driver's next step.
      auto& g = h.g;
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
      EXPECT_EQ(keys_by_position<H>(g), h.mirror.cells);
    });
    EXPECT_GT(replaced, 50u) << seed;
    EXPECT_GT(unchanged, 20u) << seed;
  }
}

// Lookups that must find nothing: dense indices past the live nodes, and slots that are holes or
// past the end.
template <class Store>
void expect_nothing_past_the_end_or_at_holes(const Store& g) {
  const std::uint64_t n = g.node_count();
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
  for (std::uint64_t s = 0; s < g.node_table().slot_count() + 2; ++s) {
    if (g.node_table().is_live(s)) continue;
    for (std::uint64_t t = 0; t < g.node_table().slot_count() + 2; ++t) {
      EXPECT_FALSE(g.edge_position_slots(s, t)) << s << " " << t;
      EXPECT_FALSE(g.edge_position_slots(t, s)) << s << " " << t;
    }
  }
}

// Node removals as the slot mirror hears them: the last slot without holes dropped outright, other
// slots (and the last behind a hole) left as holes; ensure_node does not compact, add_node does.
template <class H>
void expect_node_removals_and_compactions_reach_the_slot_mirror() {
  H h;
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
  EXPECT_EQ(h.mirror.removals, 2u);  // (a, d) and (c, c)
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


// The canonical copy of `h.g` against a plain clone followed by `canonicalize`: the source is left
// alone; both copies hold the same nodes without holes, the same rows (`rows_of(store)`), every
// edge at the position the mirror has it, and the same revision; `more(a, b)` checks the rest.
template <class H, class Canonicalize, class RowsOf, class More>
void expect_canonical_copy(const H& h, Canonicalize&& canonicalize, RowsOf&& rows_of, More&& more) {
  using Store = typename H::StoreType;
  const Store& g = h.g;
  const std::uint64_t rev = g.revision();
  const bool holes = g.node_table().has_holes();
  const auto rows = rows_of(g);
  const std::vector<Key> keys = keys_by_position<H>(g);

  Store a = g.clone_canonical();
  Store b = g.clone();
  canonicalize(b);
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(g.node_table().has_holes(), holes);
  EXPECT_EQ(rows_of(g), rows);
  EXPECT_EQ(keys_by_position<H>(g), keys);

  EXPECT_EQ(node_names_of(a), h.nodes);
  EXPECT_EQ(node_names_of(b), h.nodes);
  EXPECT_FALSE(a.node_table().has_holes());
  EXPECT_FALSE(b.node_table().has_holes());
  EXPECT_EQ(rows_of(a), rows_of(b));
  EXPECT_EQ(keys_by_position<H>(a), h.mirror.cells);  // positions kept, through a compaction too
  EXPECT_EQ(keys_by_position<H>(b), h.mirror.cells);
  EXPECT_EQ(a.revision(), b.revision());
  more(a, b);
}

// The listener belongs to the store object: copies (each of `copies`, by name) and stores made by
// moving start without one, and a store assigned into, by a copy or by a move, keeps its own.
template <class H>
void expect_listener_stays_with_the_store_object(
    const std::vector<std::pair<const char*, std::function<typename H::StoreType(const typename H::StoreType&)>>>&
        copies) {
  using Store = typename H::StoreType;
  H a, b;
  add_all(a, {{"a", "b"}, {"b", "c"}, {"c", "c"}, {"c", "d"}, {"d", "c"}});
  add_all(b, {{"x", "y"}, {"y", "z"}, {"z", "x"}});
  ASSERT_TRUE(a.g.remove_node("b"));  // two edges go, and a hole stays
  a.forget_node("b");
  expect_mirror_in_step(a);
  const MirrorTotals heard{a.mirror.removals, a.mirror.swaps, a.mirror.clears, a.mirror.node_calls.size(),
                           a.mirror.maps.size()};
  ASSERT_EQ(heard.removals, 2u);
  const auto unchanged = [&] {
    EXPECT_EQ(a.mirror.removals, heard.removals);
    EXPECT_EQ(a.mirror.clears, heard.clears);
    EXPECT_EQ(a.mirror.node_calls.size(), heard.node_removals);
    EXPECT_EQ(a.mirror.maps.size(), heard.compactions);
    expect_mirror_in_step(a);
  };

  for (const auto& [name, copy] : copies) {
    SCOPED_TRACE(name);
    Store c = copy(a.g);
    ASSERT_TRUE(c.remove_edge("c", "d"));
    c.add_edge("q", "q", {});  // compacts the copy
    ASSERT_TRUE(c.remove_node("c"));
    c.clear_edges();
    EXPECT_EQ(c.edge_count(), 0u);
    unchanged();
  }

  {
    Store tmp = a.g.clone();
    Mirror m;
    m.cells = a.mirror.cells;
    m.slots = a.mirror.slots;
    tmp.set_listener(&m);
    ASSERT_TRUE(tmp.remove_edge("c", "c"));
    EXPECT_EQ(m.removals, 1u);
    Store moved = std::move(tmp);
    ASSERT_TRUE(moved.remove_edge("c", "d"));
    moved.compact_nodes();
    moved.clear_edges();
    EXPECT_EQ(m.removals, 1u);
    EXPECT_EQ(m.clears, 0u);
    EXPECT_TRUE(m.maps.empty());
    unchanged();
  }

  a.g = b.g.clone();
  a.copy_model(b);
  const std::size_t b_removals = b.mirror.removals;
  ASSERT_TRUE(a.g.remove_edge("x", "y"));
  a.edges.erase(H::key_of("x", "y"));
  EXPECT_EQ(a.mirror.removals, 3u);
  EXPECT_EQ(b.mirror.removals, b_removals);
  expect_mirror_in_step(a);
  expect_mirror_in_step(b);

  a.g = Store::with_policy(RuntimePolicy(CompatibilityMode::hardened));
  a.reset();
  EXPECT_EQ(a.g.mode(), CompatibilityMode::hardened);
  add(a, "p", "q");
  add(a, "q", "r");
  ASSERT_TRUE(a.g.remove_edge("p", "q"));
  a.edges.erase(H::key_of("p", "q"));
  EXPECT_EQ(a.mirror.removals, 4u);
  expect_mirror_in_step(a);

  // Moving a store in does not bring the source's listener along...
  a.g = std::move(b.g);
  a.copy_model(b);
  ASSERT_TRUE(a.g.remove_node("z"));  // the last slot: two edges, and the slot goes
  a.forget_node("z");
  EXPECT_EQ(a.mirror.removals, 6u);
  EXPECT_EQ(a.mirror.node_calls.back(), 2u);
  EXPECT_EQ(b.mirror.removals, b_removals);
  expect_mirror_in_step(a);
  // ...and the moved-from object still has its own.
  b.g = Store(CompatibilityMode::strict);
  b.reset();
  add(b, "m", "n");
  ASSERT_TRUE(b.g.remove_node("m"));
  b.forget_node("m");
  EXPECT_EQ(b.mirror.removals, b_removals + 1);
  expect_mirror_in_step(b);
}

// `check(h)` after every step of the random runs, which must reach many states whose rows are not
// canonical already (`canonical(store)` false), or the check would prove little.
template <class H, class Own, class Check, class Canonical>
void expect_on_random_states_mostly_not_canonical(Check&& check, Canonical&& canonical) {
  std::size_t moved = 0, total = 0;
  for (std::uint32_t seed : kSeeds)
    run_random<H, Own>(seed, kSteps, [&](const H& h) {
      check(h);
      ++total;
      moved += canonical(h.g) ? 0 : 1;
    });
  EXPECT_GT(moved, total / 4);
}

// The position of the edge between `u` and `v` found by scanning the store's keys and reading
// their names (in either order for the undirected store), or none.
template <class H>
std::optional<std::size_t> scanned_by_names(const typename H::StoreType& g, std::string_view u, std::string_view v) {
  for (std::size_t p = 0; p < g.edge_count(); ++p) {
    const qvx_classes::SlotPair key = g.edge_store().at_position(p).first;
    const auto a = g.node_table().name_in_slot(key.first), b = g.node_table().name_in_slot(key.second);
    if (a && b && H::key_of(*a, *b) == H::key_of(u, v)) return p;
  }
  return std::nullopt;
}

// Every lookup by names, dense indices and slots over the name pool (and a stranger) against a scan
// of the store, the model and the mirror; nothing past the end or at holes.
template <class H>
void expect_lookups_match_a_scan(const H& h) {
  const auto& g = h.g;
  Names names = kPool;
  names.push_back("zz");
  for (const auto& u : names) {
    for (const auto& v : names) {
      const auto pos = g.edge_position(u, v);
      ASSERT_EQ(pos, scanned_by_names<H>(g, u, v)) << u << " " << v;
      ASSERT_EQ(pos.has_value(), h.edges.contains(H::key_of(u, v))) << u << " " << v;
      EXPECT_EQ(g.has_edge(u, v), pos.has_value()) << u << " " << v;
      if (pos) {
        EXPECT_EQ(h.mirror.cells[*pos], H::key_of(u, v));
        EXPECT_EQ(H::key_of(g.edge_names_at(*pos)), H::key_of(u, v));
      }
      if (!h.has_node(u) || !h.has_node(v)) continue;
      const std::uint64_t a = h.dense_of(u), b = h.dense_of(v);
      EXPECT_EQ(g.edge_position_dense(a, b), pos) << u << " " << v;
      EXPECT_EQ(g.has_edge_dense(a, b), pos.has_value()) << u << " " << v;
      const auto su = g.node_table().slot_of(u), sv = g.node_table().slot_of(v);
      ASSERT_TRUE(su && sv);
      EXPECT_EQ(g.edge_position_slots(*su, *sv), pos) << u << " " << v;
    }
  }
  ASSERT_EQ(g.node_count(), h.nodes.size());
  expect_nothing_past_the_end_or_at_holes(g);
}

// A dense walk with positions against the model: every edge once, at its own position (the
// mirror's cell there is that edge), named by the model's dense order, in the order `expected`.
template <class H>
void expect_dense_walk(const H& h, const std::vector<qvx_classes::DenseEdge>& walk,
                       const std::vector<std::pair<std::string, std::string>>& expected) {
  const auto& g = h.g;
  ASSERT_EQ(walk.size(), g.edge_count());
  std::vector<bool> seen(g.edge_count(), false);
  std::vector<std::pair<std::string, std::string>> walked;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const auto& e = walk[i];
    ASSERT_LT(e.pos, g.edge_count()) << i;
    EXPECT_FALSE(seen[e.pos]) << "position " << e.pos << " reported twice";
    seen[e.pos] = true;
    ASSERT_LT(e.u, h.nodes.size()) << i;
    ASSERT_LT(e.v, h.nodes.size()) << i;
    const std::string &u = h.nodes[e.u], &v = h.nodes[e.v];
    EXPECT_EQ(g.node_table().name_at(e.u), std::optional<std::string_view>(u)) << i;
    EXPECT_EQ(H::key_of(g.edge_names_at(e.pos)), H::key_of(u, v)) << i;
    EXPECT_EQ(h.mirror.cells[e.pos], H::key_of(u, v)) << i;
    walked.emplace_back(u, v);
  }
  EXPECT_EQ(walked, expected);
}

// a, b, edge_position_dense(a, b), edge_position_slots(a, b).
using IndexCase = std::tuple<std::uint64_t, std::uint64_t, std::optional<std::size_t>, std::optional<std::size_t>>;

template <class Store>
void expect_index_lookup_cases(const Store& g, const std::vector<IndexCase>& cases) {
  for (const auto& [a, b, dense, slots] : cases) {
    SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
    EXPECT_EQ(g.edge_position_dense(a, b), dense);
    EXPECT_EQ(g.has_edge_dense(a, b), dense.has_value());
    EXPECT_EQ(g.edge_position_slots(a, b), slots);
  }
}

// The position of `key` found by a scan of the whole edge store, or none.
template <class Store>
std::optional<std::size_t> scanned_position(const Store& g, const qvx_classes::SlotPair& key) {
  for (std::size_t p = 0; p < g.edge_count(); ++p)
    if (g.edge_store().at_position(p).first == key) return p;
  return std::nullopt;
}

// `positions` against `rows`: one run per slot, as long as the slot's row, each entry's position
// the one a scan of the edge store finds for `key(owner, entry)`.
template <class Store, class KeyOf>
void expect_row_positions(const Store& g, const qvx_classes::RowTable& rows, const qvx_classes::RowPositions* positions,
                          KeyOf&& key) {
  ASSERT_NE(positions, nullptr);
  ASSERT_EQ(positions->offsets.size(), rows.size() + 1);
  ASSERT_EQ(positions->offsets.front(), 0u);
  std::size_t entries = 0;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    const qvx_classes::Row& row = rows.row(s);
    const auto at = positions->row(s);
    ASSERT_EQ(at.size(), row.size()) << "slot " << s;
    for (std::size_t k = 0; k < row.size(); ++k) {
      const auto expected = scanned_position(g, key(s, row[k]));
      ASSERT_TRUE(expected.has_value()) << "slot " << s << " entry " << k;
      EXPECT_EQ(at[k], *expected) << "slot " << s << " entry " << k;
    }
    entries += row.size();
  }
  EXPECT_EQ(positions->positions.size(), entries);
}

}  // namespace store_positions_test
