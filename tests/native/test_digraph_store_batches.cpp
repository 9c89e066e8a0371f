/*
 * Checks the batch inserts of DiGraph, by name, by index and into an empty store, against the
 * rules for revision steps and decision records and against the same items added one by one. An
 * edge batch steps the revision by the edges it creates, or by one if it only changes maps; a
 * batch that changes nothing neither steps nor records. The early tests fix these counts on traced
 * input. The two seeded tests at the end compare whole stores, and the last one also checks how
 * much room the rows were given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "digraph_store_test_util.hpp"
#include "runtime/error.hpp"

namespace {

using namespace digraph_store_test;
using qvx_classes::Row;
using IndexPairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
using IndexTriples = std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>>;

// Nodes made along the way are left out of the counts. The pairs (a, b), (a, b), (b, a) create two
// nodes and two edges, and both the revision and the record say 2; the repeat adds to neither.
TEST(DiGraphStoreBatches, EdgeBatchCountsEdgesOnly) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_edges_unrecorded(Pairs{{"a", "b"}, {"a", "b"}, {"b", "a"}});
  EXPECT_EQ(g.node_count(), 2u);
  EXPECT_EQ(g.edge_count(), 2u);
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(record_count(g), 1u);
  EXPECT_EQ(op_of(last_record(g)), "extend_edges_unrecorded");
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "2"}}));

  DiGraph loop(CompatibilityMode::strict);
  loop.extend_edges_unrecorded(Pairs{{"a", "a"}});
  EXPECT_EQ(loop.node_count(), 1u);
  // A self-loop puts the node's own slot into its successor row and its predecessor row, once
  // each.
  EXPECT_EQ(loop.succ_rows().row(0), (Row{0}));
  EXPECT_EQ(loop.pred_rows().row(0), (Row{0}));
  EXPECT_EQ(evidence(last_record(loop)), (Pairs{{"batch_edge_count", "1"}}));

  // Only known edges: nothing recorded, no step.
  const std::uint64_t rev = g.revision();
  g.extend_edges_unrecorded(Pairs{{"b", "a"}});
  EXPECT_EQ(g.revision(), rev);
  EXPECT_EQ(record_count(g), 1u);
}

// Nodes are numbered as the pairs first name them, tail before head: (c, a) gives c and a, and b
// follows with the third pair. The successors of a come from the second and fourth pairs, hence c
// before b, and its predecessors from the first and third.
TEST(DiGraphStoreBatches, BatchOrderFixesRowsAndStore) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_edges_unrecorded(Pairs{{"c", "a"}, {"a", "c"}, {"b", "a"}, {"a", "b"}});
  EXPECT_EQ(store_order(g), (Pairs{{"c", "a"}, {"a", "c"}, {"b", "a"}, {"a", "b"}}));
  EXPECT_EQ(succ(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(pred(g, "a"), (Names{"c", "b"}));
  EXPECT_EQ(node_names(g), (Names{"c", "a", "b"}));
}

// A node batch steps once per new node, so x, y, x moves the revision by 2. Names that are all
// known leave revision and log as they were.
TEST(DiGraphStoreBatches, NodeBatches) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::vector<std::string>{"x", "y", "x"});
  EXPECT_EQ(node_names(g), (Names{"x", "y"}));
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_node_count", "2"}}));
  // The rows of both directions must grow with the node table even while there are no edges, or a
  // row lookup for a new node would be out of range.
  EXPECT_EQ(g.succ_rows().size(), 2u);
  EXPECT_EQ(g.pred_rows().size(), 2u);
  g.extend_nodes_unrecorded(std::vector<std::string>{"y", "x"});
  EXPECT_EQ(g.revision(), 2u);
  EXPECT_EQ(record_count(g), 1u);

  std::vector<std::pair<std::string, AttrMap>> items;
  items.emplace_back("z", attrs({{"k", CgseValue::from_int(1)}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(items));
  // The form with attributes records under the same operation name as the plain one, so the log
  // does not tell them apart.
  EXPECT_EQ(op_of(last_record(g)), "extend_nodes_unrecorded");
  EXPECT_EQ(*g.node_attrs("z")->get("k"), CgseValue::from_int(1));
  EXPECT_EQ(g.revision(), 3u);
}

// Merged values change what stamped caches answer, so a merge-only batch must step the revision,
// though it still writes no record.
TEST(DiGraphStoreBatches, NodeAttrMergeAloneStepsButDoesNotRecord) {
  // The node exists before the batch, which can therefore only merge. The counts are taken after
  // add_node, whose own step and record must not be mistaken for the batch's.
  DiGraph g(CompatibilityMode::strict);
  g.add_node("a", {});
  const std::size_t records = record_count(g);
  const std::uint64_t rev = g.revision();
  std::vector<std::pair<std::string, AttrMap>> items;
  items.emplace_back("a", attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(items));
  EXPECT_EQ(*g.node_attrs("a")->get("w"), CgseValue::from_int(1));
  EXPECT_EQ(record_count(g), records);
  EXPECT_EQ(g.revision(), rev + 1);

  // An equal value changes nothing.
  std::vector<std::pair<std::string, AttrMap>> same;
  same.emplace_back("a", attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_nodes_with_attrs_unrecorded(std::move(same));
  EXPECT_EQ(g.revision(), rev + 1);
}

// The three batches show the three outcomes for edges with maps: new edges step by their number, a
// changed map alone steps by one, and an equal map does nothing.
TEST(DiGraphStoreBatches, AttrEdgeBatchStepsByCountOrOne) {
  DiGraph g(CompatibilityMode::strict);
  std::vector<std::tuple<std::string, std::string, AttrMap>> first;
  first.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(1)}}));
  // The repeat merges into the edge made one item earlier, so the later value 2 stays. The created
  // edges are (a, b) and (b, c).
  first.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(2)}}));
  first.emplace_back("b", "c", AttrMap());
  g.extend_attr_edges_unrecorded(std::move(first));
  EXPECT_EQ(g.revision(), 2u);  // created edges only, the merge adds nothing beside them
  EXPECT_EQ(*g.edge_attrs("a", "b")->get("w"), CgseValue::from_int(2));

  std::vector<std::tuple<std::string, std::string, AttrMap>> change;
  change.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(3)}}));
  g.extend_attr_edges_unrecorded(std::move(change));
  EXPECT_EQ(g.revision(), 3u);
  // An edge batch that only changes a map is recorded, with a count of 0, whereas a node batch
  // that only merges writes no record.
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "0"}}));

  const std::size_t records = record_count(g);
  std::vector<std::tuple<std::string, std::string, AttrMap>> equal;
  equal.emplace_back("a", "b", attrs({{"w", CgseValue::from_int(3)}}));
  g.extend_attr_edges_unrecorded(std::move(equal));
  EXPECT_EQ(g.revision(), 3u);
  EXPECT_EQ(record_count(g), records);
}

// Indices count the nodes in node order, here a 0, b 1 and c 2. The plain index batch records what
// it creates; the unrecorded form with maps steps the revision by the same rules but leaves the
// log alone.
TEST(DiGraphStoreBatches, IndexBatches) {
  DiGraph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(std::vector<std::string>{"a", "b", "c"});
  const std::uint64_t rev = g.revision();
  g.extend_index_edges_unrecorded(IndexPairs{{2, 0}, {0, 2}, {2, 0}});
  // The walk goes through the tails in node order, so a's arc comes first although (2, 0), that is
  // c to a, was inserted before it.
  EXPECT_EQ(walk(g), (Pairs{{"a", "c"}, {"c", "a"}}));
  EXPECT_EQ(g.revision(), rev + 2);
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_edge_count", "2"}}));

  const std::size_t records = record_count(g);
  IndexTriples items;
  items.emplace_back(0, 2, attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_index_attr_edges_unrecorded(std::move(items));
  // Two steps came from the edges created above and one from the changed map; the two new edges of
  // the next batch bring the total to 5.
  EXPECT_EQ(g.revision(), rev + 3);
  EXPECT_EQ(record_count(g), records);
  IndexTriples more;
  more.emplace_back(1, 0, AttrMap());
  more.emplace_back(0, 1, AttrMap());
  g.extend_index_attr_edges_unrecorded(std::move(more));
  EXPECT_EQ(g.revision(), rev + 5);
  EXPECT_EQ(record_count(g), records);

  struct Case {
    IndexPairs pairs;
    const char* message;
  };
  // Three nodes make 0 to 2 the valid range, so 3 is the first index past it. The message tells
  // which end of the pair was out of range, and a bad pair is found even behind a good one.
  for (const Case& c : {Case{{{0, 5}}, "validated target index"}, Case{{{3, 0}}, "validated source index"},
                        Case{{{0, 1}, {1, 9}}, "validated target index"}}) {
    const std::uint64_t before = g.revision();
    const std::size_t edges = g.edge_count();
    try {
      g.extend_index_edges_unrecorded(c.pairs);
      FAIL() << c.message;
    } catch (const qvx::Error& e) {
      EXPECT_EQ(e.kind(), qvx::ErrorKind::Internal);
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(g.revision(), before);
    EXPECT_EQ(g.edge_count(), edges);  // validated before the first insert
  }
}

// The fresh fill makes nodes and edges in one call with a single record for both counts. Here 2
// nodes and 1 edge give revision 3, since the repeated pair merges its map into the first.
TEST(DiGraphStoreBatches, FreshFill) {
  DiGraph g(CompatibilityMode::strict);
  IndexTriples edges;
  edges.emplace_back(0, 1, AttrMap());
  // Index 9 names no node. The fresh fill drops such an item and goes on, where
  // extend_index_edges_unrecorded throws.
  edges.emplace_back(1, 9, AttrMap());
  edges.emplace_back(0, 1, attrs({{"w", CgseValue::from_int(1)}}));
  g.extend_fresh_index_edges_unrecorded({"a", "b"}, std::move(edges));
  EXPECT_EQ(g.node_count(), 2u);
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(*g.edge_attrs("a", "b"), attrs({{"w", CgseValue::from_int(1)}}));
  EXPECT_EQ(g.revision(), 3u);
  EXPECT_EQ(op_of(last_record(g)), "extend_fresh_index_edges_unrecorded");
  EXPECT_EQ(evidence(last_record(g)), (Pairs{{"batch_node_count", "2"}, {"batch_edge_count", "1"}}));
  EXPECT_EQ(pred(g, "b"), (Names{"a"}));

  // A store that already has a node is left as it is, without an exception, so a caller gets no
  // sign that its items were ignored. The one step and the one record belong to add_node.
  DiGraph used(CompatibilityMode::strict);
  used.add_node("q", {});
  IndexTriples e2;
  e2.emplace_back(0, 1, AttrMap());
  used.extend_fresh_index_edges_unrecorded({"a", "b"}, std::move(e2));
  EXPECT_EQ(node_names(used), (Names{"q"}));
  EXPECT_EQ(used.revision(), 1u);
  EXPECT_EQ(record_count(used), 1u);

  DiGraph empty(CompatibilityMode::strict);
  empty.extend_fresh_index_edges_unrecorded({}, {});
  EXPECT_EQ(empty.revision(), 0u);
  EXPECT_EQ(record_count(empty), 0u);
}

TEST(DiGraphStoreBatches, BatchOnStoreWithHolesCompactsFirst) {
  DiGraph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("b", "c", {});
  g.remove_node("a");
  const std::uint64_t rev = g.revision();
  g.extend_edges_unrecorded(Pairs{{"b", "c"}});
  // The edge was known already, so this step is for the compaction: b and c moved to other slots,
  // and anything remembered by slot is out of date.
  EXPECT_EQ(g.revision(), rev + 1);
  EXPECT_FALSE(g.node_table().has_holes());
  // Compaction had put b in slot 0 and c in slot 1. Removing b empties slot 0 again, so c's slot
  // and its dense index differ until the next batch.
  g.remove_node("b");
  g.extend_index_edges_unrecorded(IndexPairs{{0, 0}});  // c is dense 0 and, after compaction, slot 0
  EXPECT_EQ(walk(g), (Pairs{{"c", "c"}}));
}

// A batch leaves the store as the equivalent single mutations would, apart from records and steps.
TEST(DiGraphStoreBatches, BatchMatchesSingleInserts) {
  // The list holds a pair with its reverse, a self-loop and one repeat, so five edges come from
  // six items and p, q, r, s are numbered in that order.
  const Pairs items{{"p", "q"}, {"q", "p"}, {"r", "r"}, {"q", "r"}, {"p", "q"}, {"s", "p"}};
  DiGraph batch(CompatibilityMode::strict), single(CompatibilityMode::strict);
  batch.extend_edges_unrecorded(Pairs(items));
  for (const auto& [u, v] : items) single.add_edge(u, v, {});
  EXPECT_EQ(walk(batch), walk(single));
  EXPECT_EQ(store_order(batch), store_order(single));
  // Predecessor rows are compared by name on their own, because the walk goes by successors.
  for (const char* n : {"p", "q", "r", "s"}) EXPECT_EQ(pred(batch, n), pred(single, n)) << n;
}

}  // namespace

namespace {

// The recorded index batch against the batch by name over the same items, on a seeded table
// (edges there already, repeats that change a map or leave it equal, self-loops, all-repeat
// batches): the same arcs, rows, maps, revision and records; the plain index batch the same store
// with no record.
TEST(DiGraphStoreBatches, RecordedIndexBatchMatchesTheNamedBatch) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 rng(seed);
    const std::uint64_t n = 1 + rng() % 9;
    Names names;
    for (std::uint64_t i = 0; i < n; ++i) names.push_back(std::to_string(i));
    auto start = [&] {
      DiGraph g(CompatibilityMode::strict);
      g.extend_nodes_unrecorded(std::vector<std::string>(names));
      return g;
    };
    // Three equal stores are needed because the calls change them in place. They start with the
    // same node batch and so with the same revision and log.
    DiGraph by_index = start(), by_name = start(), unrecorded = start();
    // A generator of its own keeps the draws for the starting edges apart from those for the
    // items.
    std::mt19937 pre(seed * 7);
    for (std::size_t i = 0, k = pre() % 4; i < k; ++i) {
      const std::uint64_t a = pre() % n, b = pre() % n;
      // Every store gets the same edges with w at 1, before the items are drawn.
      for (DiGraph* g : {&by_index, &by_name, &unrecorded})
        g->add_edge(names[a], names[b], attrs({{"w", CgseValue::from_int(1)}}));
    }
    IndexTriples items;
    std::vector<std::tuple<std::string, std::string, AttrMap>> named;
    const std::size_t m = rng() % 14;
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint64_t a = rng() % n, b = rng() % 5 == 0 ? a : rng() % n;
      AttrMap e;
      // The value is 0 or 1 while the starting edges hold 1, so meeting a known edge sometimes
      // changes its map and sometimes leaves it equal, and both step rules come up.
      if (rng() % 2) e.insert("w", CgseValue::from_int(static_cast<std::int64_t>(rng() % 2)));
      if (rng() % 3 == 0) e.insert("c", CgseValue::from_float(0.5));
      items.emplace_back(a, b, e);
      named.emplace_back(names[a], names[b], e);
    }
    // Copied before the first call takes the items by move.
    IndexTriples copy = items;
    // Taken after the starting edges, whose own records are in the log by now; the plain index
    // batch must leave this number unchanged.
    const std::size_t records = record_count(unrecorded);
    by_index.extend_index_attr_edges_recorded(std::move(items));
    by_name.extend_attr_edges_unrecorded(std::move(named));
    unrecorded.extend_index_attr_edges_unrecorded(std::move(copy));
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_EQ(walk(by_index), walk(by_name)) << what;
    ASSERT_EQ(store_order(by_index), store_order(by_name)) << what;
    for (const auto& u : names) {
      ASSERT_EQ(succ(by_index, u), succ(by_name, u)) << what;
      ASSERT_EQ(pred(by_index, u), pred(by_name, u)) << what;
    }
    // Positions can be compared directly because store order was asserted equal just above.
    for (std::size_t p = 0; p < by_name.edge_count(); ++p)
      ASSERT_EQ(by_index.edge_store().at_position(p).second, by_name.edge_store().at_position(p).second) << what;
    EXPECT_EQ(by_index.revision(), by_name.revision()) << what;
    ASSERT_EQ(record_count(by_index), record_count(by_name)) << what;
    for (std::size_t r = 0; r < record_count(by_name); ++r) {
      const auto& x = by_index.runtime_policy().decision_log().records()[r];
      const auto& y = by_name.runtime_policy().decision_log().records()[r];
      EXPECT_EQ(op_of(x), op_of(y)) << what;
      EXPECT_EQ(evidence(x), evidence(y)) << what;
    }
    EXPECT_EQ(by_index.runtime_policy().posterior(), by_name.runtime_policy().posterior()) << what;
    EXPECT_EQ(walk(unrecorded), walk(by_name)) << what;
    // Leaving out the record does not change the steps: the revision agrees with that of the
    // recorded forms.
    EXPECT_EQ(unrecorded.revision(), by_name.revision()) << what;
    EXPECT_EQ(record_count(unrecorded), records) << what;
  }
}

// The capacity of a row given exactly `size` entries: inline, a share of a chunk, or an own block
// taking the bytes the allocator rounds it up to.
std::size_t exact_capacity(const Row& row) {
  // For an own block 8 is added to the byte count, the sum is rounded up to a multiple of 16, and
  // the 8 is taken off again. With entries of four bytes, 7 entries need 28 + 8 = 36, rounded to
  // 48, which leaves 40 bytes or 10 entries.
  const std::size_t size = row.size();
  if (size <= Row::inline_capacity || row.in_shared_chunk()) return std::max<std::size_t>(Row::inline_capacity, size);
  const std::size_t entry = sizeof(Row::value_type);
  return std::max(size, (((size * entry + 8 + 15) & ~std::size_t{15}) - 8) / entry);
}

// A fresh index build, and batches by index into a store without edges, against the per-item path
// over seeded random batches (repeats with other values, self-loops, items naming no node made
// here): the same store order, rows both ways, values,
// revision and record; each row sized once for the pairs naming it (no doubling slack beyond the
// rounding of its block); and edits after the build (which look the new edges up) as on the other.
TEST(DiGraphStoreBatches, FreshIndexBuildMatchesPerItemAndSizesRowsOnce) {
  // One generator runs through all the rounds, so a round depends on the draws before it and
  // cannot be repeated from its seed alone.
  std::mt19937 rnd(11);
  for (int seed = 0; seed < 500; ++seed) {
    const std::uint64_t n = 1 + rnd() % 9;
    const std::size_t m = rnd() % 90;
    std::vector<std::string> names;
    // The number at the end makes the names distinct, while the part before it keeps them out of
    // sorted order: for seed 0 they begin n0_0, n7_1, n14_2, n21_3, n5_4.
    for (std::uint64_t k = 0; k < n; ++k) names.push_back("n" + std::to_string((k * 7 + seed) % 23) + "_" + std::to_string(k));
    IndexTriples items;
    for (std::size_t i = 0; i < m; ++i) {
      // In about one draw of eight the range reaches n + 1, so that the source may name no node;
      // the target then may be out of range too, if it copies the source.
      const std::uint64_t s = rnd() % (n + (rnd() % 8 == 0 ? 2 : 0));
      const std::uint64_t t = rnd() % 4 == 0 ? s : rnd() % n;
      AttrMap a;
      // The value is the item's own index, so a repeat never carries an equal w and the final map
      // shows which item was merged last.
      if (rnd() % 3 != 0) a.insert("w", CgseValue::from_int(static_cast<std::int64_t>(i)));
      if (rnd() % 4 == 0) a.insert("c" + std::to_string(rnd() % 3), CgseValue::from_int(static_cast<std::int64_t>(seed)));
      items.emplace_back(s, t, std::move(a));
    }
    // Items ordered by their pairs' first slots take the numbering's one-pass branch.
    if (seed % 4 == 0)
      std::stable_sort(items.begin(), items.end(), [](const auto& x, const auto& y) {
        // Only the source index is compared. The sort is stable, so repeats of a pair keep their
        // order and the same value still comes last.
        const auto kx = [](const auto& e) { return std::get<0>(e); };
        return kx(x) < kx(y);
      });
    // The constructor's fresh build, or a batch by index (of items, or of plain pairs) into the
    // nodes made first (no edge yet).
    const int form = seed % 3;
    const bool fresh = form == 0;
    // Only the fresh build drops items that name no node; the other forms need valid indices.
    if (!fresh) std::erase_if(items, [n](const auto& e) { return std::get<0>(e) >= n || std::get<1>(e) >= n; });
    // Plain pairs as drawn, without repeats (their rows carved at their lengths), or without repeats
    // but for one at the end (met only once the rows are written, so taken back).
    // Seeds past 300 give the fresh build such pairs too, their maps empty.
    const int repeats = form == 2 || (fresh && seed >= 300) ? (seed / 3) % 3 : 0;
    if (repeats != 0) {
      for (auto& e : items) std::get<2>(e) = AttrMap();
      // The set lives outside the predicate and is captured by reference, so what was seen is kept
      // even if the algorithm copies the predicate.
      std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
      std::erase_if(items, [&](const auto& e) { return !seen.insert(std::pair{std::get<0>(e), std::get<1>(e)}).second; });
      if (repeats == 2 && !items.empty()) {
        // Taken by value, because emplace_back may move the vector's storage and would leave a
        // reference dangling.
        const auto e = items[rnd() % items.size()];
        items.emplace_back(std::get<0>(e), std::get<1>(e), AttrMap());
      }
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> plain;
    // Plain pairs carry no maps, so the items lose theirs too; otherwise the single inserts below
    // would set values the batch never received.
    if (form == 2)
      for (auto& [s, t, a] : items) {
        a = AttrMap();
        plain.emplace_back(s, t);
      }
    DiGraph batch(CompatibilityMode::strict), single(CompatibilityMode::strict);
    for (const std::string& name : names) single.add_node(name, {});
    // These count the distinct pairs per row. The lookup must come before add_edge, after which
    // the pair would be known. The loop has to run before the batch as well, since that takes the
    // items by move.
    std::vector<std::size_t> naming_out(n, 0), naming_in(n, 0);
    for (const auto& [s, t, a] : items) {
      if (s >= n || t >= n) continue;
      if (single.edge_attrs(names[s], names[t]) == nullptr) {
        ++naming_out[s];
        ++naming_in[t];
      }
      single.add_edge(names[s], names[t], a);
    }
    if (fresh) {
      batch.extend_fresh_index_edges_unrecorded(std::vector<std::string>(names), std::move(items));
    } else {
      batch.extend_nodes_unrecorded(std::vector<std::string>(names));
      if (form == 1)
        batch.extend_index_attr_edges_recorded(std::move(items));
      else
        batch.extend_index_edges_unrecorded(std::span<const std::pair<std::uint64_t, std::uint64_t>>(plain));
    }
    ASSERT_EQ(node_names(batch), node_names(single)) << seed;
    ASSERT_EQ(store_order(batch), store_order(single)) << seed;
    ASSERT_EQ(walk(batch), walk(single)) << seed;
    for (const std::string& name : names) {
      ASSERT_EQ(succ(batch, name), succ(single, name)) << seed << " " << name;
      ASSERT_EQ(pred(batch, name), pred(single, name)) << seed << " " << name;
    }
    for (const auto& [u, v] : store_order(single)) ASSERT_EQ(*batch.edge_attrs(u, v), *single.edge_attrs(u, v)) << seed;
    const std::size_t made = single.edge_count();
    // Both ways of building reach the same revision: n steps for the nodes and one for each
    // distinct pair, with merges adding nothing beside created edges.
    ASSERT_EQ(batch.revision(), n + made) << seed;
    if (fresh) {
      ASSERT_EQ(record_count(batch), 1u);
      ASSERT_EQ(evidence(last_record(batch)),
                (Pairs{{"batch_node_count", std::to_string(n)}, {"batch_edge_count", std::to_string(made)}}))
          << seed;
    } else {
      // The node batch always writes its record, as n is at least 1; the edge batch adds one only
      // if it created an edge.
      ASSERT_EQ(record_count(batch), made == 0 ? 1u : 2u) << seed;
      if (made != 0) {
        ASSERT_EQ(evidence(last_record(batch)), (Pairs{{"batch_edge_count", std::to_string(made)}})) << seed;
      }
    }
    for (std::uint64_t k = 0; k < n; ++k) {
      const Row& out = batch.succ_rows().row(k);
      const Row& in = batch.pred_rows().row(k);
      // The 3 is the room that rounding can add: fewer than 16 spare bytes hold at most three
      // entries of four bytes. A row grown by doubling would soon exceed it.
      ASSERT_LE(out.capacity(), std::max<std::size_t>(Row::inline_capacity, naming_out[k] + 3)) << seed << " " << k;
      ASSERT_LE(in.capacity(), std::max<std::size_t>(Row::inline_capacity, naming_in[k] + 3)) << seed << " " << k;
      // The exact size is asked for only when repeats were removed; the other rounds are held to
      // the looser bound above.
      if (repeats == 1) {
        ASSERT_EQ(out.capacity(), exact_capacity(out)) << seed << " " << k;
        ASSERT_EQ(in.capacity(), exact_capacity(in)) << seed << " " << k;
      }
    }
    // Steps 2, 5, 8 and 11 remove an edge and the others add or change one. Names are drawn once
    // per step, outside the inner loop, so both stores get the same call, and a removal may find
    // no such edge.
    for (int step = 0; step < 12; ++step) {
      const std::string& u = names[rnd() % n];
      const std::string& v = names[rnd() % n];
      for (DiGraph* g : {&batch, &single}) {
        if (step % 3 == 2)
          g->remove_edge(u, v);
        else
          g->add_edge(u, v, attrs({{"e", CgseValue::from_int(step)}}));
      }
    }
    // Compared again after the edits, since removals and new edges depend on lookups and positions
    // that the build left behind and that the checks before the edits do not exercise.
    ASSERT_EQ(store_order(batch), store_order(single)) << seed;
    for (const std::string& name : names) ASSERT_EQ(pred(batch, name), pred(single, name)) << seed << " " << name;
    for (const auto& [u, v] : store_order(single)) ASSERT_EQ(*batch.edge_attrs(u, v), *single.edge_attrs(u, v)) << seed;
  }
}

}  // namespace
