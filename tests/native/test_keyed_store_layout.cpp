// The keyed stores' tables against a plain model of their rules, over random operation sequences:
// single keyed and keyless adds, removals with and without a key, re-adds, node removals, indexed
// batches small and large (the grouped row path), order compaction, clear_edges and copies. After
// every step the node order, every row with each entry's keys, the edge-store order and each edge's
// attribute map must match the model item by item. The row container is compared against the
// insertion-ordered map it stands in for in the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "classes/detail/compact_ordered_map.hpp"
#include "classes/detail/ordered_map.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiGraph;
using Keys = std::vector<std::uint64_t>;
using Attrs = std::vector<std::pair<std::string, std::int64_t>>;

// Attributes are inserted in list order, so a list put through to_map and back through from_map
// can be compared with the model's list entry by entry.
AttrMap to_map(const Attrs& a) {
  AttrMap m;
  for (const auto& [k, v] : a) m.insert(k, CgseValue::from_int(v));
  return m;
}

// A value that is not an integer reads as -999. The plans only draw attribute values from 0 to 49,
// so a value of the wrong type shows up as a mismatch instead of being skipped.
Attrs from_map(const AttrMap& m) {
  Attrs out;
  for (const auto& e : m) out.emplace_back(std::string(e.key()), e.value().is_int() ? e.value().as_int() : -999);
  return out;
}

// A name already present keeps its place and takes the new value, and a new name goes to the end.
// Merging {b: 5} into {w: 3} gives {w: 3, b: 5}, and merging {w: 9} into that gives {w: 9, b: 5}.
void merge(Attrs& into, const Attrs& from) {
  for (const auto& [k, v] : from) {
    auto it = std::find_if(into.begin(), into.end(), [&](const auto& e) { return e.first == k; });
    if (it != into.end()) {
      it->second = v;
    } else {
      into.emplace_back(k, v);
    }
  }
}

// The rules the stores follow, written plainly: rows append new neighbours and drop emptied ones
// keeping the order of the rest; a pair's keys append and drop in order; the edge store appends new
// pairs and an emptied pair takes the last pair's position.
struct Model {
  // One neighbour in a node's row, with the keys of the edges to it in the order they were added.
  // An entry never stays behind without keys, because row_drop_key erases it with its last one.
  struct Entry {
    std::string nb;
    Keys keys;
  };
  // One edge-store position. The endpoints stay as the first add gave them, even when an
  // undirected pair is later named the other way round.
  struct Cell {
    std::string a, b;
    std::vector<std::pair<std::uint64_t, Attrs>> keyed;
  };
  // Decides two things: whether (u, v) and (v, u) are separate cells, and whether preds is kept at
  // all. It has to be set before the first node is added.
  bool directed = false;
  std::vector<std::string> order;
  std::vector<std::pair<std::string, std::vector<Entry>>> rows;  // succ (or the rows) by node
  // Stays empty in an undirected model, where both endpoints' entries live in rows.
  std::vector<std::pair<std::string, std::vector<Entry>>> preds;
  std::vector<Cell> store;

  bool has(const std::string& n) const { return std::find(order.begin(), order.end(), n) != order.end(); }
  // Finds the row by name, or appends an empty one, which is how ensure creates rows. The
  // reference points into the table's vector, so it is only good until another row is appended or
  // erased.
  static std::vector<Entry>& row_in(std::vector<std::pair<std::string, std::vector<Entry>>>& t, const std::string& n) {
    for (auto& [name, r] : t)
      if (name == n) return r;
    t.emplace_back(n, std::vector<Entry>{});
    return t.back().second;
  }
  void ensure(const std::string& n) {
    if (has(n)) return;
    order.push_back(n);
    row_in(rows, n);
    if (directed) row_in(preds, n);
  }
  // An undirected pair matches either way round, so every lookup, key choice and removal built on
  // this treats (u, v) and (v, u) as one edge set.
  bool same_pair(const Cell& c, const std::string& u, const std::string& v) const {
    return (c.a == u && c.b == v) || (!directed && c.a == v && c.b == u);
  }
  Cell* cell(const std::string& u, const std::string& v) {
    for (Cell& c : store)
      if (same_pair(c, u, v)) return &c;
    return nullptr;
  }
  static bool holds(const Cell& c, std::uint64_t k) {
    return std::any_of(c.keyed.begin(), c.keyed.end(), [&](const auto& e) { return e.first == k; });
  }
  // The key a keyless add gets: the search starts at the number of keys the pair holds and steps
  // over the ones taken. Keys {0, 2} start at 2, which is taken, and give 3; keys {5} give 1. The
  // result need not be the smallest free key: {1, 2} gives 3 although 0 is free.
  std::uint64_t choose(const std::string& u, const std::string& v) {
    Cell* c = cell(u, v);
    if (!c) return 0;
    std::uint64_t k = c->keyed.size();
    while (holds(*c, k)) ++k;
    return k;
  }
  static void row_add(std::vector<Entry>& row, const std::string& nb, std::uint64_t k) {
    for (Entry& e : row)
      if (e.nb == nb) {
        if (std::find(e.keys.begin(), e.keys.end(), k) == e.keys.end()) e.keys.push_back(k);
        return;
      }
    row.push_back(Entry{nb, {k}});
  }
  // Drops one key from the entry for nb, and the entry itself once no key is left. Erasing shifts
  // the later entries down, so the rest of the row keeps its order. The return right after the
  // erase matters, as the iterator is no longer valid.
  static void row_drop_key(std::vector<Entry>& row, const std::string& nb, std::uint64_t k) {
    for (auto it = row.begin(); it != row.end(); ++it)
      if (it->nb == nb) {
        it->keys.erase(std::remove(it->keys.begin(), it->keys.end(), k), it->keys.end());
        if (it->keys.empty()) row.erase(it);
        return;
      }
  }
  static void row_drop(std::vector<Entry>& row, const std::string& nb) {
    row.erase(std::remove_if(row.begin(), row.end(), [&](const Entry& e) { return e.nb == nb; }), row.end());
  }
  // The last cell takes the dropped cell's position: with cells A, B, C, dropping A leaves C, B.
  // The order of several drops therefore decides the final order of the store.
  void swap_drop(const std::string& u, const std::string& v) {
    for (std::size_t i = 0; i < store.size(); ++i)
      if (same_pair(store[i], u, v)) {
        // When the dropped cell is itself the last one, it is only popped; without the test it
        // would be move-assigned to itself.
        if (i + 1 != store.size()) store[i] = std::move(store.back());
        store.pop_back();
        return;
      }
  }
  // The edge with a known key: endpoints created u first.
  void add(const std::string& u, const std::string& v, std::uint64_t k, const Attrs& a) {
    ensure(u);
    ensure(v);
    Cell* c = cell(u, v);
    if (!c) {
      store.push_back(Cell{u, v, {}});
      // The push may have moved the whole vector, so the pointer is taken from the new last
      // element.
      c = &store.back();
    }
    // A key the pair already holds only merges attributes. The rows list that key already, and no
    // position changes anywhere.
    for (auto& [key, attrs] : c->keyed)
      if (key == k) {
        merge(attrs, a);
        return;
      }
    c->keyed.emplace_back(k, a);
    row_add(row_in(rows, u), v, k);
    if (directed) {
      row_add(row_in(preds, v), u, k);
    } else if (u != v) {
      // An undirected self-loop is entered once in its row, so the mirrored entry is only written
      // for two different endpoints.
      row_add(row_in(rows, v), u, k);
    }
  }
  // Returns false and changes nothing when a node, the pair or the given key is missing. Otherwise
  // the key leaves the cell and both row sides together, which keeps the three tables in step.
  bool remove_edge(const std::string& u, const std::string& v, std::optional<std::uint64_t> key) {
    if (!has(u) || !has(v)) return false;
    Cell* c = cell(u, v);
    if (!c) return false;
    // Without a key, the most recently added one goes, not the largest: after keys 5 and 1 were
    // added in that order, 1 is removed. The cell cannot be empty here, because a cell is dropped
    // with its last key.
    const std::uint64_t k = key ? *key : c->keyed.back().first;
    auto it = std::find_if(c->keyed.begin(), c->keyed.end(), [&](const auto& e) { return e.first == k; });
    if (it == c->keyed.end()) return false;
    c->keyed.erase(it);
    // After this call c may point at another pair's cell or past the end, so the row updates below
    // use only u, v and the copied k.
    if (c->keyed.empty()) swap_drop(u, v);
    row_drop_key(row_in(rows, u), v, k);
    if (directed) {
      row_drop_key(row_in(preds, v), u, k);
    } else if (u != v) {
      row_drop_key(row_in(rows, v), u, k);
    }
    return true;
  }
  // Walks the node's own row first and then, when directed, its predecessor row. Each swap_drop
  // moves the last cell, so the stores have to drop the pairs in an equivalent order to end with
  // the same edge store.
  bool remove_node(const std::string& n) {
    if (!has(n)) return false;
    const std::vector<Entry> out = row_in(rows, n);
    for (const Entry& e : out) {
      // For a self-loop the neighbour's row is the node's own, which is erased whole below, so
      // only the edge-store cell needs dropping.
      if (e.nb != n) row_drop(row_in(directed ? preds : rows, e.nb), n);
      swap_drop(n, e.nb);
    }
    if (directed) {
      const std::vector<Entry> in = row_in(preds, n);
      for (const Entry& e : in) {
        // The self-loop's cell already went in the walk over the outgoing row.
        if (e.nb == n) continue;
        row_drop(row_in(rows, e.nb), n);
        swap_drop(e.nb, n);
      }
    }
    order.erase(std::find(order.begin(), order.end(), n));
    auto gone = [&](const auto& r) { return r.first == n; };
    rows.erase(std::remove_if(rows.begin(), rows.end(), gone), rows.end());
    preds.erase(std::remove_if(preds.begin(), preds.end(), gone), preds.end());
    return true;
  }
  // Nodes, their order and their now empty rows stay; only edges go.
  void clear_edges() {
    store.clear();
    for (auto& r : rows) r.second.clear();
    for (auto& r : preds) r.second.clear();
  }
  // Parallel edges count one by one, so this is the number that edge_count is checked against, not
  // the number of pairs.
  std::uint64_t key_total() const {
    std::uint64_t t = 0;
    for (const Cell& c : store) t += c.keyed.size();
    return t;
  }
};

// How each store is driven and read, by names.
struct Undirected {
  using Store = MultiGraph;
  static constexpr bool kDirected = false;
  static Store make() { return MultiGraph(CompatibilityMode::strict); }
  static std::uint64_t add(Store& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key,
                           const Attrs& a) {
    auto r = g.add_edge(u, v, key, to_map(a));
    // Any result other than a key is recorded as a failure first; std::get then throws, which ends
    // the test instead of going on with a meaningless key.
    if (!std::holds_alternative<std::uint64_t>(r)) ADD_FAILURE() << "refused";
    return std::get<std::uint64_t>(r);
  }
  static std::vector<std::string> order(const Store& g) {
    auto v = g.nodes_ordered();
    return {v.begin(), v.end()};
  }
  static std::optional<std::uint64_t> slot(const Store& g, const std::string& n) { return g.nodes().slot_of(n); }
  // The optional is dereferenced unchecked, so the slot has to belong to a live node.
  static std::string name(const Store& g, std::uint64_t s) { return std::string(*g.nodes().name_in_slot(s)); }
  static const auto& rows(const Store& g) { return g.adjacency(); }
  // There is no second side here. The function exists because expect_matches tests kDirected with
  // a plain if, so the predecessor branch must compile for this store too.
  static const auto& preds(const Store& g) { return g.adjacency(); }
  static void compact(Store& g) { g.compact_order(); }
  // Each triple is first index, second index and key field. The rule numbers are cast straight to
  // KeyRule, so the plan's 0, 1 and 2 depend on the order of that enum's values.
  static std::uint64_t batch(Store& g, std::vector<std::string>&& fresh, std::vector<std::array<std::uint64_t, 3>> its,
                             std::vector<int> rules, std::vector<Attrs> attrs, Keys& keys) {
    std::vector<MultiGraph::IndexKeyedEdgeItem> items;
    for (std::size_t i = 0; i < its.size(); ++i)
      items.push_back({its[i][0], its[i][1], its[i][2], static_cast<MultiGraph::KeyRule>(rules[i]), to_map(attrs[i])});
    return g.extend_keyed_edges_by_index_unrecorded(std::move(fresh), std::move(items), keys);
  }
};

struct Directed {
  using Store = MultiDiGraph;
  static constexpr bool kDirected = true;
  static Store make() { return MultiDiGraph(CompatibilityMode::strict); }
  static std::uint64_t add(Store& g, const std::string& u, const std::string& v, std::optional<std::uint64_t> key,
                           const Attrs& a) {
    return g.add_edge(u, v, key, to_map(a));
  }
  static std::vector<std::string> order(const Store& g) {
    auto v = g.node_table().live_names();
    return {v.begin(), v.end()};
  }
  static std::optional<std::uint64_t> slot(const Store& g, const std::string& n) { return g.node_table().slot_of(n); }
  static std::string name(const Store& g, std::uint64_t s) { return std::string(*g.node_table().name_in_slot(s)); }
  static const auto& rows(const Store& g) { return g.succ_rows(); }
  static const auto& preds(const Store& g) { return g.pred_rows(); }
  static void compact(Store&) {}  // this store compacts on removals by itself
  static std::uint64_t batch(Store& g, std::vector<std::string>&& fresh, std::vector<std::array<std::uint64_t, 3>> its,
                             std::vector<int> rules, std::vector<Attrs> attrs, Keys& keys) {
    std::vector<MultiDiGraph::IndexKeyedEdgeItem> items;
    for (std::size_t i = 0; i < its.size(); ++i) {
      MultiDiGraph::IndexKeyedEdgeItem it{its[i][0], its[i][1], its[i][2], to_map(attrs[i])};
      // The rule is set by name because the braces above go from the key straight to the
      // attributes, unlike the undirected item, which takes the rule between them.
      it.rule = static_cast<MultiDiGraph::KeyRule>(rules[i]);
      items.push_back(std::move(it));
    }
    return g.extend_keyed_edges_by_index_unrecorded(std::move(fresh), std::move(items), keys);
  }
};

// Goes through the model's nodes and finds each store row by the node's slot, so neighbours are
// compared by name and slot numbers may differ freely from the model's order. A failed ASSERT
// leaves only this function; run_plan looks for it afterwards.
template <class S, class Rows>
void expect_rows(const typename S::Store& g, const Rows& rows,
                 const std::vector<std::pair<std::string, std::vector<Model::Entry>>>& want, const char* side) {
  for (const auto& [n, entries] : want) {
    const auto s = S::slot(g, n);
    ASSERT_TRUE(s.has_value()) << n;
    ASSERT_LT(*s, rows.size());
    const auto& row = rows[*s];
    ASSERT_EQ(row.size(), entries.size()) << side << " row of " << n;
    std::size_t i = 0;
    for (const auto& [t, keys] : row) {
      EXPECT_EQ(S::name(g, t), entries[i].nb) << side << " row of " << n << " at " << i;
      EXPECT_EQ(keys.keys(), entries[i].keys) << side << " row of " << n << " at " << i;
      // A lookup finds the entry the walk met.
      const auto* found = row.get(t);
      EXPECT_TRUE(found != nullptr && found->keys() == entries[i].keys);
      // Checks that the position found by lookup is the one the walk is at, which catches a lookup
      // index left stale by an earlier removal.
      EXPECT_EQ(row.index_of(t), std::optional<std::size_t>(i));
      ++i;
    }
  }
}

// Compares the whole state: node order, rows, edge store and edge count. The size checks come
// before the walks because the model's lists are indexed by the walk's counter.
template <class S>
void expect_matches(const typename S::Store& g, const Model& m) {
  ASSERT_EQ(S::order(g), m.order);
  expect_rows<S>(g, S::rows(g), m.rows, "succ");
  if (S::kDirected) expect_rows<S>(g, S::preds(g), m.preds, "pred");
  const auto& store = g.edge_store();
  ASSERT_EQ(store.size(), m.store.size());
  std::size_t i = 0;
  for (const auto& [pair, cell] : store) {
    const Model::Cell& want = m.store[i];
    std::string a = S::name(g, pair.first), b = S::name(g, pair.second);
    // The undirected store may keep a pair either way round, so both are accepted; the directed
    // store has to keep the arc's direction.
    if (!S::kDirected) {
      EXPECT_TRUE((a == want.a && b == want.b) || (a == want.b && b == want.a)) << "edge store at " << i;
    } else {
      EXPECT_EQ(std::make_pair(a, b), std::make_pair(want.a, want.b)) << "edge store at " << i;
    }
    std::vector<std::pair<std::uint64_t, Attrs>> got;
    cell.for_each([&](std::uint64_t k, const AttrMap& attrs) { got.emplace_back(k, from_map(attrs)); });
    EXPECT_EQ(got, want.keyed) << "edge store at " << i << " (" << a << ", " << b << ")";
    EXPECT_EQ(store.index_of(pair), std::optional<std::size_t>(i));
    ++i;
  }
  EXPECT_EQ(g.edge_count(), m.key_total());
}

struct Plan {
  std::uint32_t seed;
  int names;  // the node names drawn from
  int steps;
};

// Applies the same random step to the store and the model, compares the step's result, then
// compares the full state. All draws come from one seeded generator, so a failing seed replays the
// same steps.
template <class S>
void run_plan(const Plan& p) {
  std::mt19937 rng(p.seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto name = [&] { return std::to_string(pick(p.names)); };
  typename S::Store g = S::make();
  Model m;
  m.directed = S::kDirected;
  for (int step = 0; step < p.steps; ++step) {
    // Out of 100 draws, 40 are adds, 22 edge removals, 8 node removals, 18 batches, 5 copies, 5
    // compactions and 2 clears.
    const int op = pick(100);
    if (op < 40) {
      const std::string u = name(), v = pick(10) == 0 ? u : name();
      std::optional<std::uint64_t> key;
      // Given keys come from 0 to 3 only, so they often hit a key already there, which merges, or
      // take one that a later keyless add must step over.
      if (pick(3) == 0) key = static_cast<std::uint64_t>(pick(4));
      if (pick(25) == 0) key = (std::uint64_t{1} << 63) + static_cast<std::uint64_t>(pick(2));  // past the inline keys
      const Attrs a = pick(2) ? Attrs{{"w", pick(50)}} : Attrs{};
      // The expected key is worked out before the model changes, since adding the edge would alter
      // what choose returns. A pair with an unknown endpoint has no keys yet and starts at 0.
      const std::uint64_t want = key ? *key : (m.has(u) && m.has(v) ? m.choose(u, v) : 0);
      ASSERT_EQ(S::add(g, u, v, key, a), want) << "step " << step;
      m.add(u, v, want, a);
    } else if (op < 62) {
      const std::string u = name(), v = name();
      std::optional<std::uint64_t> key;
      if (pick(2) == 0) key = static_cast<std::uint64_t>(pick(4));
      ASSERT_EQ(g.remove_edge(u, v, key), m.remove_edge(u, v, key)) << "step " << step;
    } else if (op < 70) {
      const std::string n = name();
      ASSERT_EQ(g.remove_node(n), m.remove_node(n)) << "step " << step;
    } else if (op < 88) {
      // An indexed batch, large enough now and then for the grouped row path.
      const std::size_t count = pick(4) == 0 ? 260 + static_cast<std::size_t>(pick(200)) : 1 + pick(12);
      // Batch items name nodes by dense index: the existing nodes in order, then the new ones.
      // With 5 known nodes and 2 fresh ones, index 5 is the first fresh node and the valid range
      // is 0 to 6.
      const std::uint64_t known = m.order.size();
      std::vector<std::string> fresh;
      for (int f = pick(3); f > 0; --f) {
        // The letter and the step number keep these names apart from the all-digit names and from
        // earlier batches. Since name() never draws them, single adds and removals do not touch
        // these nodes; only batches reach them.
        std::string n = "n" + std::to_string(step) + "_" + std::to_string(f);
        fresh.push_back(n);
      }
      const std::uint64_t span = known + fresh.size();
      // With no node to point at, the modulo below would divide by zero. Nothing has changed yet,
      // so skipping the comparison loses nothing.
      if (span == 0) continue;
      std::vector<std::array<std::uint64_t, 3>> its;
      std::vector<int> rules;
      std::vector<Attrs> attrs;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t u = rng() % span, v = pick(10) == 0 ? u : rng() % span;
        int rule = pick(3);
        // Rule 2 reuses the key of an earlier item and the first item has none, so it chooses a
        // key instead; this also keeps the modulo by i below away from zero.
        if (rule == 2 && i == 0) rule = 1;
        // The field's meaning depends on the rule: for 0 it is the key itself, for 2 the position
        // of an earlier item, and for 1 it is left at 0.
        const std::uint64_t key = rule == 0 ? static_cast<std::uint64_t>(pick(3)) : rule == 2 ? rng() % i : 0;
        its.push_back({u, v, key});
        rules.push_back(rule);
        attrs.push_back(pick(3) == 0 ? Attrs{{"b", pick(9)}} : Attrs{});
      }
      std::vector<std::string> all = m.order;
      for (const std::string& f : fresh) {
        all.push_back(f);
        // All fresh nodes enter before any edge, whether or not an item uses them, so the order
        // does not depend on the items.
        m.ensure(f);
      }
      Keys want;
      // Items are applied one at a time because each sees the keys of those before it. If item 0
      // chooses 0 on a new pair, a second choosing item on that pair gets 1, and an item copying
      // item 0 there merges into key 0. On another pair the copied key may make a new edge.
      for (std::size_t i = 0; i < count; ++i) {
        const std::string& u = all[its[i][0]];
        const std::string& v = all[its[i][1]];
        const std::uint64_t k = rules[i] == 0 ? its[i][2] : rules[i] == 1 ? m.choose(u, v) : want[its[i][2]];
        want.push_back(k);
        m.add(u, v, k, attrs[i]);
      }
      Keys keys;
      // This call moves the item lists away, so the model has to be finished with them first.
      S::batch(g, std::move(fresh), std::move(its), std::move(rules), std::move(attrs), keys);
      ASSERT_EQ(keys, want) << "step " << step;
    } else if (op < 93) {
      typename S::Store copy = g.clone();
      // The original is checked after cloning, and then the clone takes its place, so the check
      // below and all later steps run on the copy.
      expect_matches<S>(g, m);
      g = std::move(copy);
    } else if (op < 98) {
      // The model has no matching step: compaction must not change anything that can be seen by
      // name or order.
      S::compact(g);
    } else {
      g.clear_edges();
      m.clear_edges();
    }
    expect_matches<S>(g, m);
    // A fatal failure inside expect_matches returns only from that function, so it is looked for
    // here. Stopping at once names the step that broke the state, before later steps pile up more
    // mismatches.
    if (::testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "after step " << step << " of seed " << p.seed;
      return;
    }
  }
}

// Few names make parallel keys and dense rows (past the row index threshold); many names make
// sparse rows and slot reuse.
const Plan kPlans[] = {
    {1, 6, 300}, {2, 12, 400}, {3, 40, 500}, {4, 90, 500}, {5, 200, 400}, {6, 48, 700},
};

class KeyedStoreLayout : public ::testing::TestWithParam<Plan> {};

TEST_P(KeyedStoreLayout, UndirectedMatchesTheModel) { run_plan<Undirected>(GetParam()); }
TEST_P(KeyedStoreLayout, DirectedMatchesTheModel) { run_plan<Directed>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Plans, KeyedStoreLayout, ::testing::ValuesIn(kPlans));

// The row container against the map it replaces, operation by operation, across its index threshold
// and back, with copies taken on the way.
template <class A, class B>
void expect_same_entries(const A& a, const B& b) {
  // Equal sizes are what allow the second iterator to advance without its own end check.
  ASSERT_EQ(a.size(), b.size());
  auto ib = b.begin();
  for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
    ASSERT_EQ(ia->first, ib->first);
    ASSERT_EQ(ia->second, ib->second);
  }
}

class RowContainer : public ::testing::TestWithParam<std::uint32_t> {};

// Runs the same random operations on both containers, comparing return values at each step and
// then all entries in order, so a wrong order left by a removal shows at the step that caused it.
TEST_P(RowContainer, MatchesTheOrderedMap) {
  using Compact = qvx_classes::detail::CompactOrderedMap<std::uint64_t, std::uint64_t>;
  using Reference = qvx_classes::detail::OrderedMap<std::uint64_t, std::uint64_t>;
  std::mt19937 rng(GetParam());
  Compact c;
  Reference r;
  // The modulo is applied before the multiplication: seed 5 gives 20 possible keys, seed 1 gives
  // 50 and seed 4 gives 140.
  const std::uint64_t universe = 20 + GetParam() % 5 * 30;  // rows that stay short and rows that grow long
  for (int step = 0; step < 4000; ++step) {
    const std::uint64_t k = rng() % universe;
    const int op = static_cast<int>(rng() % 100);
    if (op < 35) {
      auto [pc, nc] = c.try_emplace(k, k * 7);
      auto [pr, nr] = r.try_emplace(k, k * 7);
      ASSERT_EQ(nc, nr);
      ASSERT_EQ(*pc, *pr);
    } else if (op < 45) {
      // append_absent is only called for a key that is not there, as its name demands, so the
      // reference can mirror it with a plain try_emplace.
      if (!r.contains(k)) {
        c.append_absent(k, k + 1);
        r.try_emplace(k, k + 1);
      }
    } else if (op < 55) {
      ASSERT_EQ(c.insert(k, step), r.insert(k, step));
    } else if (op < 70) {
      ASSERT_EQ(c.shift_remove(k), r.shift_remove(k));
    } else if (op < 80) {
      ASSERT_EQ(c.swap_remove(k), r.swap_remove(k));
    } else if (op < 82) {
      // The source is emptied before the copy is assigned back, so the entries have to survive in
      // the copy alone.
      Compact copy = c;
      c = Compact();
      c = copy;
    } else if (op == 82 && rng() % 8 == 0) {
      c.clear();
      r.clear();
    } else {
      ASSERT_EQ(c.index_of(k), r.index_of(k));
      ASSERT_EQ(c.contains(k), r.contains(k));
      const auto* gc = c.get(k);
      const auto* gr = r.get(k);
      ASSERT_EQ(gc == nullptr, gr == nullptr);
      if (gc) {
        ASSERT_EQ(*gc, *gr);
      }
      // Both values are changed through the returned pointers, so a pointer to the wrong entry
      // shows up in the comparison below.
      if (auto* mc = c.get_mut(k)) {
        *mc += 1;
        *r.get_mut(k) += 1;
      }
    }
    expect_same_entries(c, r);
    // Looks up every key after every step, not just the one drawn, so an index that went wrong for
    // an untouched entry is caught at once.
    for (std::size_t i = 0; i < r.size(); ++i) ASSERT_EQ(c.index_of(r.at_position(i).first), std::optional(i));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RowContainer, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
