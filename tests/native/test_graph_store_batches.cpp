/*
 * Checks the store's batch calls for nodes and edges by what they leave behind: node names in slot
 * order, stored edges and their orientation, rows, attribute values, the revision number and the
 * decision records. The first tests use small batches with expected results written out, mostly
 * one store carried through several calls, so later expectations build on earlier ones. The seeded
 * tests instead build one store by batch and a second by add_node and add_edge from the same
 * input, then compare the two. Throughout, a new node or edge moves the revision by one, while
 * value changes on existing entries move it once for the whole batch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <span>

#include "graph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace graph_store_test;
using qvx_classes::SlotPair;
using IndexAttrEdges = std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>;
using NameAttrEdges = std::vector<std::tuple<std::string, std::string, AttrMap>>;

// Nodes a, b, c with the middle one removed: a batch on it compacts first.
Graph with_hole() {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::vector<std::string>{"a", "b", "c"});
  g.remove_node("b");
  return g;
}

// An empty batch on a store without holes leaves revision and records alone. On a store with a
// hole it still compacts, which costs one revision step but writes no record.
TEST(GraphStoreBatches, EmptyBatchesOnlyCompact) {
  // Each argument is an empty value of an explicit type, which selects the overload under test.
  // The lambdas capture nothing, so they convert to plain function pointers and can run on both
  // stores.
  const std::vector<std::pair<const char*, void (*)(Graph&)>> batches = {
      {"names", [](Graph& g) { g.extend_nodes_unrecorded(std::vector<std::string>{}); }},
      {"count", [](Graph& g) { g.extend_nodes_unrecorded(std::uint64_t{0}); }},
      {"attr nodes", [](Graph& g) { g.extend_nodes_with_attrs_unrecorded(std::vector<std::pair<std::string, AttrMap>>{}); }},
      {"name edges", [](Graph& g) { g.extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>{}); }},
      {"attr edges", [](Graph& g) { g.extend_attr_edges_unrecorded(NameAttrEdges{}); }},
      {"index edges", [](Graph& g) { g.extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>{}); }},
      {"index attr edges", [](Graph& g) { g.extend_index_attr_edges_unrecorded(IndexAttrEdges{}); }},
  };
  for (const auto& [label, run] : batches) {
    SCOPED_TRACE(label);
    Graph plain(CompatibilityMode::strict);
    run(plain);
    EXPECT_EQ(plain.revision(), 0u);
    EXPECT_EQ(record_count(plain), 0u);
    Graph holed = with_hole();
    // Read after with_hole() returns, since its own node batch and removal have already moved
    // these counters.
    const std::uint64_t rev = holed.revision();
    const std::size_t records = record_count(holed);
    run(holed);
    EXPECT_EQ(holed.revision(), rev + 1);
    EXPECT_EQ(record_count(holed), records);
    EXPECT_FALSE(holed.node_table().has_holes());
  }
}

TEST(GraphStoreBatches, NodeBatches) {
  Graph g(CompatibilityMode::strict);
  // The repeated "a" is added once, so the revision, the node list and batch_node_count all show 2
  // for three given names.
  g.extend_nodes_unrecorded(std::vector<std::string>{"a", "b", "a"});
  EXPECT_EQ(node_names(g), (Names{"a", "b"}));
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(last_record(g).operation.view(), "extend_nodes_unrecorded");
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_node_count", "2"}}));
  const std::vector<std::string_view> again = {"a", "b"};
  // Both names are present already, so the batch adds nothing and the record count stays at 1.
  g.extend_nodes_unrecorded(std::span<const std::string_view>(again));
  EXPECT_EQ(record_count(g), 1u);

  Graph c(CompatibilityMode::strict);
  // "1" takes slot 0 before the run of three integer names arrives. The run then adds only "0" and
  // "2" behind it, which is why the order is 1, 0, 2 and the evidence counts 2 rather than 3.
  c.add_node("1", {});
  c.extend_nodes_unrecorded(std::uint64_t{3});
  EXPECT_EQ(node_names(c), (Names{"1", "0", "2"}));
  EXPECT_EQ(evidence(last_record(c)), (Pairs{{"batch_node_count", "2"}}));
}

TEST(GraphStoreBatches, AttributedNodeMergeAdvancesTheRevision) {
  Graph g(CompatibilityMode::strict);
  std::vector<std::pair<std::string, AttrMap>> first;
  first.emplace_back("a", attrs({{"x", CgseValue::from_int(1)}}));
  first.emplace_back("b", AttrMap());
  g.extend_nodes_with_attrs_unrecorded(std::move(first));
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(last_record(g).operation.view(), "extend_nodes_with_attrs_unrecorded");

  // Equal values: nothing moves.
  std::vector<std::pair<std::string, AttrMap>> same;
  same.emplace_back("a", attrs({{"x", CgseValue::from_int(1)}}));
  // A merge that writes the value already held is no change, so the revision stays at 2.
  g.extend_nodes_with_attrs_unrecorded(std::move(same));
  EXPECT_EQ(g.revision(), 2u);

  // Changed values on existing nodes: one step for the batch, later values win, no record.
  std::vector<std::pair<std::string, AttrMap>> merge;
  merge.emplace_back("a", attrs({{"x", CgseValue::from_int(2)}}));
  merge.emplace_back("b", attrs({{"y", CgseValue::from_int(1)}}));
  merge.emplace_back("a", attrs({{"x", CgseValue::from_int(3)}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(merge));
  // Three items touch two existing nodes, yet the revision goes from 2 to 3 only. The value x
  // passes from 1 through 2 to 3 in item order.
  EXPECT_EQ(g.revision(), 3u);
  EXPECT_EQ(g.node_attrs("a")->get("x")->as_int(), 3);
  EXPECT_EQ(record_count(g), 1u);
}

TEST(GraphStoreBatches, NameEdgeBatches) {
  Graph g(CompatibilityMode::strict);
  // Four pairs make two edges: the reversed a-b pair and the second x-x loop meet edges already
  // stored. Nodes get slots in order of first appearance, b 0, a 1 and x 2.
  g.extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>{{"b", "a"}, {"a", "b"}, {"x", "x"}, {"x", "x"}});
  EXPECT_EQ(node_names(g), (Names{"b", "a", "x"}));
  // An edge is oriented by the names' text, not by slot or by the order given: "a" sorts before
  // "b", so slot 1 comes first although the pair was written b, a.
  EXPECT_EQ(g.edge_order()[0], (SlotPair{1, 0}));
  EXPECT_EQ(row(g, "b"), Names{"a"});
  // A self-loop stands once in its node's row, not twice.
  EXPECT_EQ(row(g, "x"), Names{"x"});
  EXPECT_EQ(g.revision(), 2u);  // edges only: created nodes are not counted here
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "2"}}));

  Graph o(CompatibilityMode::strict);
  // Names compare as text, so "10" goes before "9", and a prefix goes before the longer name, "a"
  // before "ab".
  o.extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>{{"9", "10"}, {"ab", "a"}});
  EXPECT_EQ(store_order(o), (Pairs{{"10", "9"}, {"a", "ab"}}));
}

TEST(GraphStoreBatches, AttributedNameEdgesRecordChangesOnce) {
  Graph g(CompatibilityMode::strict);
  NameAttrEdges first;
  first.emplace_back("a", "b", attrs({{"w", CgseValue::from_float(1.0)}}));
  first.emplace_back("b", "c", attrs({{"w", CgseValue::from_float(std::nan(""))}}));
  g.extend_attr_edges_unrecorded(std::move(first));
  const std::uint64_t rev = g.revision();
  const std::size_t records = record_count(g);

  NameAttrEdges equal;
  // The reversed pair names the stored a-b edge and brings an equal value, and an empty map merges
  // nothing. Neither moves the revision or adds a record.
  equal.emplace_back("b", "a", attrs({{"w", CgseValue::from_float(1.0)}}));
  equal.emplace_back("a", "b", AttrMap());
  g.extend_attr_edges_unrecorded(std::move(equal));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(record_count(g), records);

  NameAttrEdges changed;
  // The stored float 1.0 gives way to the integer 1, as the is_int check below shows. Unlike a
  // merge on nodes, this one writes a record, with batch_edge_count 0 because that counts new
  // edges only.
  changed.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  changed.emplace_back("c", "b", attrs({{"w", CgseValue::from_float(std::nan(""))}}));
  g.extend_attr_edges_unrecorded(std::move(changed));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "0"}}));
  EXPECT_TRUE(g.edge_attrs("a", "b")->get("w")->is_int());
}

TEST(GraphStoreBatches, IndexBatchValidatesEverythingFirst) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::uint64_t{3});
  const std::uint64_t rev = g.revision();
  // Only the last pair is bad: three nodes have indexes 0 to 2, and it names 3 on its right end.
  // The two good pairs before it must not be stored either, so validation has to finish before the
  // first insert.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> bad = {{0, 1}, {1, 2}, {2, 3}};
  try {
    g.extend_index_edges_unrecorded(bad);
    FAIL();
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.message(), "validated right node index");
  }
  EXPECT_EQ(g.edge_count(), 0u);
  EXPECT_EQ(g.revision(), rev);
  IndexAttrEdges bad_attr;
  bad_attr.emplace_back(0, 1, AttrMap());
  // The attributed form holds to the same rule: index 7 on the left of the second item also keeps
  // out the valid first one.
  bad_attr.emplace_back(7, 1, AttrMap());
  EXPECT_THROW(g.extend_index_attr_edges_unrecorded(std::move(bad_attr)), qvx::Error);
  EXPECT_EQ(g.edge_count(), 0u);

  // The reversed 2-0 pair is a repeat, so three pairs make two edges and the revision moves by
  // two.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> good = {{2, 0}, {0, 2}, {1, 1}};
  g.extend_index_edges_unrecorded(good);
  EXPECT_EQ(g.revision(), rev + 2);
  EXPECT_EQ(store_order(g), (Pairs{{"0", "2"}, {"1", "1"}}));
  // The two-index overload is a batch of one pair: it adds 0-1 and records a count of 1.
  g.extend_index_edges_unrecorded(0, 1);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "1"}}));
  // The generator hands out 1-2 twice and then ends with nullopt. Only the first makes an edge,
  // which brings the store to four edges and the revision to rev + 4.
  int left = 2;
  g.extend_index_edges_from_iter([&]() -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    if (left-- == 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{1, 2};
  });
  EXPECT_EQ(g.edge_count(), 4u);
  EXPECT_EQ(g.revision(), rev + 4);
}

TEST(GraphStoreBatches, IndexAttrMergeAdvancesOncePerBatch) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::uint64_t{3});
  IndexAttrEdges first;
  first.emplace_back(0, 1, attrs({{"w", CgseValue::from_int(1)}}));
  first.emplace_back(1, 2, AttrMap());
  g.extend_index_attr_edges_unrecorded(std::move(first));
  const std::uint64_t rev = g.revision();
  const std::size_t records = record_count(g);

  IndexAttrEdges same;
  // Given as 1-0, this still finds the edge stored for 0-1, and its value is equal, so nothing
  // moves.
  same.emplace_back(1, 0, attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_index_attr_edges_unrecorded(std::move(same));
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(record_count(g), records);

  // Two edges change, one by a new value for w and one by a new key c, and the revision still
  // moves once. The batch is recorded with a count of 0, as it makes no edge.
  IndexAttrEdges merge;
  merge.emplace_back(1, 0, attrs({{"w", CgseValue::from_int(2)}}));
  merge.emplace_back(2, 1, attrs({{"c", CgseValue::from_int(2)}}));
  g.extend_index_attr_edges_unrecorded(std::move(merge));
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_EQ(g.edge_attrs("0", "1")->get("w")->as_int(), 2);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "0"}}));
}

TEST(GraphStoreBatches, FreshFillCountsItsNodes) {
  Graph busy(CompatibilityMode::strict);
  // A single existing node is enough to make the fresh fill do nothing: neither the names nor the
  // edge are added, and the revision stays.
  busy.add_node("n", {});
  const std::uint64_t rev = busy.revision();
  IndexAttrEdges none;
  none.emplace_back(0, 0, AttrMap());
  busy.extend_fresh_index_edges_unrecorded({"0", "1"}, std::move(none));
  EXPECT_EQ(node_names(busy), Names{"n"});
  EXPECT_EQ(busy.revision(), rev);

  Graph g(CompatibilityMode::strict);
  IndexAttrEdges edges;
  edges.emplace_back(0, 1, AttrMap());
  // Index 5 names none of the three nodes. The fresh fill skips such an item, whereas the index
  // batches throw on it.
  edges.emplace_back(1, 5, AttrMap());
  // This reversed repeat of 0-1 merges w into the edge just made, which accounts for the last 1 in
  // the revision sum below.
  edges.emplace_back(1, 0, attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_fresh_index_edges_unrecorded({"0", "1", "2"}, std::move(edges));
  EXPECT_EQ(node_names(g), (Names{"0", "1", "2"}));
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(g.revision(), 3u + 1u + 1u);  // nodes, the edge, the merged value
  EXPECT_EQ(record_count(g), 1u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "1"}}));

  // Every node removed, front first: only holes are left, and the store fills as a new one would.
  Graph emptied(CompatibilityMode::strict);
  for (const char* n : {"p", "q", "r"}) emptied.add_node(n, {});
  for (const char* n : {"p", "q", "r"}) ASSERT_TRUE(emptied.remove_node(n));
  IndexAttrEdges again;
  again.emplace_back(0, 1, AttrMap());
  emptied.extend_fresh_index_edges_unrecorded({"0", "1"}, std::move(again));
  EXPECT_EQ(node_names(emptied), (Names{"0", "1"}));
  EXPECT_EQ(emptied.edge_count(), 1u);

  Graph only_nodes(CompatibilityMode::strict);
  only_nodes.extend_fresh_index_edges_unrecorded({"a"}, {});
  // Without edges the fill still writes its one record, with an edge count of 0, and the revision
  // counts the node.
  EXPECT_EQ(only_nodes.revision(), 1u);
  EXPECT_EQ(evidence(last_record(only_nodes)), (Pairs{{"batch_edge_count", "0"}}));
}

// The capacity of a row given exactly `size` entries: inline, a share of a chunk, or an own block
// taking the bytes the allocator rounds it up to.
std::size_t exact_capacity(const qvx_classes::Row& row) {
  const std::size_t size = row.size();
  // A row held inline reports the inline capacity however few entries it has, and a row in a
  // shared chunk reports its own size without rounding.
  if (size <= qvx_classes::Row::inline_capacity || row.in_shared_chunk()) return std::max<std::size_t>(qvx_classes::Row::inline_capacity, size);
  const std::size_t entry = sizeof(qvx_classes::Row::value_type);
  // Eight bytes are added, the sum is rounded up to a multiple of 16, and the eight are taken off
  // again. If an entry took 8 bytes, ten entries would give 80 + 8 = 88, rounded to 96, leaving 88
  // bytes or room for 11.
  return std::max(size, (((size * entry + 8 + 15) & ~std::size_t{15}) - 8) / entry);
}

// A fresh index build, and batches by index into a store without edges, against the per-item path
// over seeded random batches (repeats with other values, reversed pairs, self-loops, items naming no node made here, names that orient either
// way): the same store order, edge orientations, rows, values, revision and record; each row sized
// once for the pairs naming it; and edits after the build (which look the new edges up) as on the
// other.
TEST(GraphStoreBatches, FreshIndexBuildMatchesPerItemAndSizesRowsOnce) {
  // One generator runs through all the rounds, so a round's data depends on the draws made before
  // it. A single round cannot be replayed alone by its number, and an added draw changes every
  // later round.
  std::mt19937 rnd(5);
  for (int seed = 0; seed < 500; ++seed) {
    const std::uint64_t n = 1 + rnd() % 9;
    const std::size_t m = rnd() % 90;
    std::vector<std::string> names;
    // The prefix makes text order differ from slot order, and the suffix keeps names unique. Round
    // 0 starts 0_0, 7_1, 14_2, 21_3, which sorts as 0_0, 14_2, 21_3, 7_1.
    for (std::uint64_t k = 0; k < n; ++k) names.push_back(std::to_string((k * 7 + seed) % 23) + "_" + std::to_string(k));
    IndexAttrEdges items;
    for (std::size_t i = 0; i < m; ++i) {
      // About one time in eight the left index is drawn from n + 2 values, so it may be n or n + 1
      // and name no node.
      const std::uint64_t s = rnd() % (n + (rnd() % 8 == 0 ? 2 : 0));
      const std::uint64_t t = rnd() % 5 == 0 ? s : rnd() % n;
      AttrMap a;
      // The value for w follows the item number, so repeats of a pair often bring a different one.
      // The c keys hold the round number instead, so meeting the same key again merges an equal
      // value.
      if (rnd() % 3 != 0) a.insert("w", CgseValue::from_int(static_cast<std::int64_t>(i % 7)));
      if (rnd() % 4 == 0) a.insert("c" + std::to_string(rnd() % 3), CgseValue::from_int(static_cast<std::int64_t>(seed)));
      items.emplace_back(s, t, std::move(a));
    }
    // Items ordered by their pairs' first slots take the numbering's one-pass branch.
    if (seed % 4 == 0)
      std::stable_sort(items.begin(), items.end(), [](const auto& x, const auto& y) {
        // The key is the lower of the two indexes, so 5-2 sorts under 2. The sort runs before
        // either store is filled, so both receive the same item order.
        const auto kx = [](const auto& e) { return std::min(std::get<0>(e), std::get<1>(e)); };
        return kx(x) < kx(y);
      });
    // The constructor's fresh build, or a batch by index (of items, or of plain pairs) into the
    // nodes made first (no edge yet).
    const int form = seed % 3;
    const bool fresh = form == 0;
    // The index batches throw on an unknown index, so those items are dropped for them. The fresh
    // build keeps them, because skipping them is part of what it must do.
    if (!fresh) std::erase_if(items, [n](const auto& e) { return std::get<0>(e) >= n || std::get<1>(e) >= n; });
    // Plain pairs as drawn, without repeats (their rows carved at their lengths), or without repeats
    // but for one reversed at the end (met only once the rows are written, so taken back).
    // Seeds past 300 give the fresh build such pairs too, their maps empty.
    const int repeats = form == 2 || (fresh && seed >= 300) ? (seed / 3) % 3 : 0;
    if (repeats != 0) {
      for (auto& e : items) std::get<2>(e) = AttrMap();
      std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
      // The set key puts the lower index first, so 2-5 and 5-2 count as the same pair and only the
      // first one met stays.
      std::erase_if(items, [&](const auto& e) { return !seen.insert(std::pair{std::min(std::get<0>(e), std::get<1>(e)), std::max(std::get<0>(e), std::get<1>(e))}).second; });
      if (repeats == 2 && !items.empty()) {
        const auto e = items[rnd() % items.size()];
        items.emplace_back(std::get<1>(e), std::get<0>(e), AttrMap());
      }
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> plain;
    if (form == 2)
      for (auto& [s, t, a] : items) {
        // Plain pairs carry no attributes, so the maps are emptied here too; otherwise the
        // per-item store would hold values the batch never received.
        a = AttrMap();
        plain.emplace_back(s, t);
      }
    Graph batch(CompatibilityMode::strict), single(CompatibilityMode::strict);
    for (const std::string& name : names) single.add_node(name, {});
    // Counts, per node, the distinct edges that name it, a self-loop once. This is the row length
    // the capacity check below measures against.
    std::vector<std::size_t> naming(n, 0);
    bool merged_change = false;
    for (const auto& [s, t, a] : items) {
      if (s >= n || t >= n) continue;
      const AttrMap* had = single.edge_attrs(names[s], names[t]);
      if (had == nullptr) {
        ++naming[s];
        if (s != t) ++naming[t];
      }
      // Copied before add_edge, which merges into the stored map; afterwards the old value could
      // no longer be compared.
      const AttrMap before = had != nullptr ? *had : AttrMap();
      single.add_edge(names[s], names[t], a);
      // One item that alters a stored value is enough, even if a later item puts the old value
      // back.
      if (had != nullptr && !(*single.edge_attrs(names[s], names[t]) == before)) merged_change = true;
    }
    if (fresh) {
      // The items are moved away here, so the per-item store had to be filled first. The names are
      // copied because the checks still need them.
      batch.extend_fresh_index_edges_unrecorded(std::vector<std::string>(names), std::move(items));
    } else {
      batch.extend_nodes_unrecorded(std::vector<std::string>(names));
      if (form == 1)
        batch.extend_index_attr_edges_unrecorded(std::move(items));
      else
        batch.extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>(plain));
    }
    ASSERT_EQ(node_names(batch), node_names(single)) << seed;
    ASSERT_EQ(store_order(batch), store_order(single)) << seed;
    ASSERT_EQ(canonical(batch), canonical(single)) << seed;
    for (const std::string& name : names) ASSERT_EQ(row(batch, name), row(single, name)) << seed << " " << name;
    for (const auto& [u, v] : store_order(single)) ASSERT_EQ(*batch.edge_attrs(u, v), *single.edge_attrs(u, v)) << seed;
    const std::size_t made = single.edge_count();
    // With 4 nodes, 3 new edges and some changed value this is 4 + 3 + 1 = 8, however many items
    // changed values.
    ASSERT_EQ(batch.revision(), n + made + (merged_change ? 1 : 0)) << seed;
    // The fresh build writes one record for nodes and edges together. Otherwise the node batch
    // writes the first, and the edge batch adds a second only if it made an edge.
    ASSERT_EQ(record_count(batch), fresh ? 1u : made == 0 ? 1u : 2u) << seed;
    // When an index batch makes no edge, the last record is still the node batch's and holds no
    // edge count to compare.
    if (fresh || made != 0) {
      ASSERT_EQ(evidence(last_record(batch)), (Pairs{{"batch_edge_count", std::to_string(made)}})) << seed;
    }
    // Three spare entries leave room for allocator rounding. A row grown by doubling, for instance
    // to 16 for 9 entries, would pass the limit of 12 unless that still fits inline.
    for (std::uint64_t k = 0; k < n; ++k)
      ASSERT_LE(batch.row_table().row(k).capacity(), std::max<std::size_t>(qvx_classes::Row::inline_capacity, naming[k] + 3))
          << seed << " " << k;
    // Only without repeats is the count of pairs known to equal the final row length, so only then
    // is the exact capacity demanded.
    if (repeats == 1) {
      for (std::uint64_t k = 0; k < n; ++k)
        ASSERT_EQ(batch.row_table().row(k).capacity(), exact_capacity(batch.row_table().row(k))) << seed << " " << k;
    }
    // Steps 2, 5, 8 and 11 remove, and the others add or merge. Both stores get the same two names
    // each step, and a removal may name a pair that has no edge.
    for (int step = 0; step < 12; ++step) {
      const std::string& u = names[rnd() % n];
      const std::string& v = names[rnd() % n];
      for (Graph* g : {&batch, &single}) {
        if (step % 3 == 2)
          g->remove_edge(u, v);
        else
          g->add_edge(u, v, attrs({{"e", CgseValue::from_int(step)}}));
      }
    }
    ASSERT_EQ(store_order(batch), store_order(single)) << seed;
    ASSERT_EQ(canonical(batch), canonical(single)) << seed;
    for (const auto& [u, v] : store_order(single)) ASSERT_EQ(*batch.edge_attrs(u, v), *single.edge_attrs(u, v)) << seed;
  }
}

// A batch of plain pairs large enough to orient its edges by the names' sort keys, into a store of
// decimal names out of order without edges, and the same as an attributed batch: as the per-item
// path leaves it.
TEST(GraphStoreBatches, LargeFirstBatchOrientsAsPerItem) {
  std::mt19937 rnd(17);
  const std::uint64_t n = 3000;
  std::vector<std::string> names;
  // The multiplier and modulus share no factor, so the 3000 names are distinct. Slot 1 is "7919"
  // and slot 13 is "2944", which sorts first although it comes later.
  for (std::uint64_t k = 0; k < n; ++k) names.push_back(std::to_string((k * 7919) % 100003));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t s = rnd() % n;
    pairs.emplace_back(s, rnd() % 50 == 0 ? s : rnd() % n);
  }
  // As drawn (a few pairs repeat), and without repeats, a hub's row long enough for a chunk of its own.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> distinct;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  auto keep = [&](std::uint64_t s, std::uint64_t t) {
    if (seen.insert({std::min(s, t), std::max(s, t)}).second) distinct.emplace_back(s, t);
  };
  for (const auto& [s, t] : pairs) keep(s, t);
  // Makes sure the drawn pairs do contain repeats; without any, the first two forms would not
  // exercise them.
  ASSERT_LT(distinct.size(), pairs.size());
  // Links slot 0 to the 1500 odd slots, which makes it the hub. Multiples of 3 are given with the
  // hub last, such as 9-0, and the others with it first, such as 0-5.
  for (std::uint64_t j = 1; j < n; j += 2) keep(j % 3 == 0 ? j : 0, j % 3 == 0 ? 0 : j);
  // Form 0 gives the drawn pairs plain, form 1 gives the same pairs with empty maps, and form 2
  // gives the distinct pairs plain.
  for (int form = 0; form < 3; ++form) {
    const bool with_attrs = form == 1;
    const auto& given = form == 2 ? distinct : pairs;
    Graph single(CompatibilityMode::strict);
    for (const std::string& name : names) single.add_node(name, {});
    for (const auto& [s, t] : given) single.add_edge(names[s], names[t], {});
    Graph batch(CompatibilityMode::strict);
    batch.extend_nodes_unrecorded(std::vector<std::string>(names));
    if (with_attrs) {
      IndexAttrEdges items;
      for (const auto& [s, t] : given) items.emplace_back(s, t, AttrMap());
      batch.extend_index_attr_edges_unrecorded(std::move(items));
    } else {
      batch.extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>(given));
    }
    ASSERT_EQ(store_order(batch), store_order(single)) << form;
    ASSERT_EQ(canonical(batch), canonical(single)) << form;
    for (std::uint64_t k = 0; k < n; k += 7) ASSERT_EQ(row(batch, names[k]), row(single, names[k])) << form;
    // Repeats bring no values here, so only nodes and edges count towards the revision.
    ASSERT_EQ(batch.revision(), n + single.edge_count());
    if (form == 2) {
      ASSERT_TRUE(batch.row_table().row(0).in_shared_chunk());
      for (std::uint64_t k = 0; k < n; ++k) ASSERT_EQ(batch.row_table().row(k).capacity(), exact_capacity(batch.row_table().row(k))) << k;
    }
    for (const auto& [s, t] : given) ASSERT_NE(batch.edge_attrs(names[s], names[t]), nullptr);
  }
}

// The call only keeps the books: no edge exists, yet a count of 40 moves the revision by 40. A
// count of 0 is recorded only when the flag is true, and then without moving the revision.
TEST(GraphStoreBatches, RecordEdgeBatch) {
  Graph g(CompatibilityMode::strict);
  g.record_edge_batch(0, false);
  EXPECT_EQ(record_count(g), 0u);
  g.record_edge_batch(0, true);
  EXPECT_EQ(g.revision(), 0u);
  EXPECT_EQ(record_count(g), 1u);
  g.record_edge_batch(40, false);
  EXPECT_EQ(g.revision(), 40u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "40"}}));
}

}  // namespace
