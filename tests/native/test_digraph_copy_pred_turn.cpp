// A DiGraph copy's predecessor rows made on first need: every reader and every writer of a fresh
// copy (holes, reused names, self-loops, reciprocal arcs, removals) against the same call on a copy
// whose rows were made at once (clone() with its predecessor rows rebuilt, the former path): rows
// of both sides, edge-store order, revision and records (without their clocks), and what readers
// return. Copies of copies, edits of the source after the copy, and readers on many threads of one
// fresh copy at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/digraph_store_distinct_arcs.hpp"
#include "digraph_store_test_util.hpp"

namespace {

using namespace digraph_store_test;
using qvx_classes::Row;

using NamedRows = std::vector<std::pair<std::string, Names>>;

// Rows hold slot numbers, and these can differ between a store with holes and a copy without, so
// each row is spelled out by name before stores are compared. A slot without a name is skipped,
// while a node with an empty row still gives an entry, so node order is compared too.
NamedRows named(const DiGraph& g, const std::vector<Row>& rows) {
  NamedRows out;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    auto owner = g.node_table().name_in_slot(s);
    if (!owner) continue;
    Names members;
    // Each row entry must point to a live slot, as the name is taken without a check. A row that
    // kept a removed node would dereference an empty result here.
    for (auto t : rows[s]) members.emplace_back(*g.node_table().name_in_slot(t));
    out.emplace_back(std::string(*owner), std::move(members));
  }
  return out;
}

// Everything a later reader could tell apart, records without their clocks.
struct Picture {
  // Both sides are kept in slot order and each row in its own order, so equal sets of neighbours
  // in another order count as a difference.
  NamedRows succ, pred;
  Pairs stored;
  std::uint64_t revision;
  std::vector<qvx::runtime::DecisionRecord> records;
  bool operator==(const Picture&) const = default;
};

Picture picture(const DiGraph& g) {
  // Reading the predecessor rows is itself a first need, so a check that a copy is still pending
  // has to come before its picture is taken.
  Picture p{named(g, g.succ_rows().rows()), named(g, g.pred_rows().rows()), store_order(g), g.revision(), {}};
  for (auto r : g.runtime_policy().decision_log().records()) {
    // The record is taken by value, so zeroing its clock leaves the log alone. The same call made
    // on two stores at different moments then gives equal records.
    r.ts_unix_ms = 0;
    p.records.push_back(std::move(r));
  }
  return p;
}

// A store edited every way a copy meets: shuffled names, self-loops, reciprocal arcs, hubs, removed
// arcs, and (by `holes`) removed nodes, some names added back at the end of the node order.
DiGraph edited_store(std::mt19937_64& rng, bool holes) {
  // There is at least one node, so the draws modulo n below are defined.
  const std::uint64_t n = 1 + rng() % 50;
  std::vector<std::string> names;
  // The index in each name keeps the names distinct, with or without the "s". After the shuffle a
  // decimal name seldom stands at the position it spells.
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(rng() % 3 == 0 ? "s" + std::to_string(i) : std::to_string(i));
  std::shuffle(names.begin(), names.end(), rng);
  DiGraph g(CompatibilityMode::strict);
  for (const auto& x : names) g.add_node(x, {});
  const std::uint64_t m = rng() % (6 * n + 1);
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::uint64_t u = rng() % n;
    // About one arc in nine is a self-loop. A third of the others end at the first 1 + n / 20
    // names, which become hubs: with n = 50 that is three names, below n = 20 just one.
    const std::uint64_t v = rng() % 9 == 0 ? u : (rng() % 3 == 0 ? rng() % (1 + n / 20) : rng() % n);
    g.add_edge(names[u], names[v], {});
    if (rng() % 5 == 0) g.add_edge(names[v], names[u], {});
  }
  // Both ends are drawn at random, so many of these removals name an arc the store does not hold.
  // With fewer than eight draws of arcs there are none.
  for (std::uint64_t k = 0; k < m / 8; ++k) g.remove_edge(names[rng() % n], names[rng() % n]);
  if (holes) {
    std::vector<std::string> gone;
    for (std::uint64_t k = 0; k < n / 5 + 1; ++k)
      if (g.remove_node(names[rng() % n])) gone.push_back(names[k % n]);
    if (rng() % 2 == 0)
      for (const auto& x : gone) {
        g.add_node(x, {});  // compacts: the copy then has no holes
        g.add_edge(x, names[rng() % n], {});
      }
  }
  return g;
}

struct Op {
  const char* what;
  // Runs the call on a store; what it returns, as text, is compared too.
  std::function<std::string(DiGraph&, std::uint64_t)> run;
};

// A comma follows each name, so "1", "23" and "12", "3" give different texts. An empty list gives
// an empty text.
std::string text(const Names& v) {
  std::string out;
  for (const auto& x : v) out += x + ",";
  return out;
}

// The names are copied into strings of their own, so a call can go on using them while it changes
// the store they came from.
std::vector<std::string> live(const DiGraph& g) {
  std::vector<std::string> out;
  for (auto x : g.nodes()) out.emplace_back(x);
  return out;
}

// The calls, each made with draws from `pick` (the same on both sides).
std::vector<Op> ops() {
  // The draw is taken modulo the number of live nodes, so any value picks a node: with 10 nodes, k
  // = 25 picks index 5 and k / 7 = 3 picks index 3. An empty store gives "none", a name that
  // edited_store never makes.
  const auto nth = [](const DiGraph& g, std::uint64_t k) {
    const auto names = live(g);
    return names.empty() ? std::string("none") : names[k % names.size()];
  };
  return {
      {"add_edge", [=](DiGraph& g, std::uint64_t k) { g.add_edge(nth(g, k), nth(g, k / 7), {}); return std::string(); }},
      {"add_edge new node", [=](DiGraph& g, std::uint64_t k) { g.add_edge(nth(g, k), "fresh", {}); return std::string(); }},
      {"self-loop", [=](DiGraph& g, std::uint64_t k) { g.add_edge(nth(g, k), nth(g, k), {}); return std::string(); }},
      {"remove_edge",
       [=](DiGraph& g, std::uint64_t k) {
         // The arc is picked from those the store holds, so the removal really takes one out
         // whenever there is one. On a store without arcs the pair "a", "b" stands in for a
         // removal that finds nothing.
         const auto e = walk(g);
         return std::to_string(e.empty() ? g.remove_edge("a", "b") : g.remove_edge(e[k % e.size()].first, e[k % e.size()].second));
       }},
      {"remove_edge absent", [=](DiGraph& g, std::uint64_t) { return std::to_string(g.remove_edge("none", "fresh")); }},
      {"remove_node", [=](DiGraph& g, std::uint64_t k) { return std::to_string(g.remove_node(nth(g, k))); }},
      {"remove_node then add_edge",
       [=](DiGraph& g, std::uint64_t k) {
         // The names are read again after the removal, so the arc added next joins nodes that are
         // still live. If the only node went, both ends become "none".
         g.remove_node(nth(g, k));
         g.add_edge(nth(g, k / 3), nth(g, k / 5), {});
         return std::string();
       }},
      {"add_node", [=](DiGraph& g, std::uint64_t) { g.add_node("fresh", {}); return std::string(); }},
      {"ensure_node", [=](DiGraph& g, std::uint64_t) { return std::to_string(g.ensure_node("fresh").second); }},
      {"clear_edges then add_edge",
       [=](DiGraph& g, std::uint64_t k) {
         // The arc added afterwards must be the only one in the rows of both sides. A copy that
         // made its predecessor rows from arcs already cleared would show more.
         g.clear_edges();
         g.add_edge(nth(g, k), nth(g, k / 3), {});
         return std::string();
       }},
      {"extend_edges_unrecorded",
       [=](DiGraph& g, std::uint64_t k) {
         // "fresh" is first met as a head and then as a tail within one batch, so a node made
         // partway through the batch is used again by the same batch.
         g.extend_edges_unrecorded(std::vector<std::pair<std::string, std::string>>{
             {nth(g, k), nth(g, k / 3)}, {nth(g, k / 5), "fresh"}, {"fresh", nth(g, k)}});
         return std::string();
       }},
      {"extend_index_edges_unrecorded",
       [=](DiGraph& g, std::uint64_t k) {
         const std::uint64_t n = g.node_count();
         // An empty store has no dense index to draw, and k % n would divide by zero. The other
         // index batches below return early for the same reason.
         if (n == 0) return std::string();
         const std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs = {{k % n, (k / 3) % n}, {(k / 7) % n, k % n}};
         g.extend_index_edges_unrecorded(pairs);
         return std::string();
       }},
      {"extend_index_attr_edges_recorded",
       [=](DiGraph& g, std::uint64_t k) {
         const std::uint64_t n = g.node_count();
         if (n == 0) return std::string();
         std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items;
         // The first arc carries an attribute and the second is a self-loop with an empty map, so
         // one batch holds both kinds.
         items.emplace_back(k % n, (k / 3) % n, attrs({{"w", CgseValue::from_int(2)}}));
         items.emplace_back((k / 11) % n, (k / 11) % n, AttrMap());
         g.extend_index_attr_edges_recorded(std::move(items));
         return std::string();
       }},
      {"extend_nodes_unrecorded count", [=](DiGraph& g, std::uint64_t k) { g.extend_nodes_unrecorded(g.node_count() + k % 4); return std::string(); }},
      {"extend_nodes_unrecorded names",
       [=](DiGraph& g, std::uint64_t) {
         g.extend_nodes_unrecorded(std::vector<std::string>{"fresh", "fresh2"});
         return std::string();
       }},
      {"add_new_found_edges",
       [=](DiGraph& g, std::uint64_t k) {
         const std::uint64_t n = g.node_count();
         if (n == 0) return std::string();
         std::vector<std::tuple<std::uint64_t, std::uint64_t, AttrMap>> items;
         // Small stores make these arcs repeat. With n = 1 all four are (0, 0); with n = 2 the
         // third equals the first and the fourth has the head of the second, as 2 * i is even.
         for (std::uint64_t i = 0; i < 4; ++i) items.emplace_back((k + i) % n, (k / 3 + 2 * i) % n, AttrMap());
         return std::to_string(g.add_new_found_edges(items, 0));
       }},
      {"extend_distinct_index_edges",
       [=](DiGraph& g, std::uint64_t k) {
         const std::uint64_t n = g.node_count();
         std::vector<std::pair<std::uint64_t, std::uint64_t>> fresh;
         // The batch takes only arcs the store does not hold yet, so each candidate is looked up
         // first. There is one arc per source, so no two are equal, and all are self-loops when k
         // is a multiple of n.
         for (std::uint64_t s = 0; s < n && fresh.size() < 5; ++s)
           if (!g.has_edge_dense(s, (s + k) % n)) fresh.emplace_back(s, (s + k) % n);
         g.extend_distinct_index_edges(
             fresh.size(), [&](auto&& emit) { for (const auto& [s, t] : fresh) emit(s, t); }, k % 2 == 0);
         return std::string();
       }},
      {"extend_positional_edges_unrecorded",
       [=](DiGraph& g, std::uint64_t k) {
         // These strings own the text that the views in the next line point to, so they must live
         // until the call is done. The two draws can fall on the same node, and the list then
         // holds one name twice.
         const std::string a = nth(g, k), b = nth(g, k / 3);
         const std::vector<std::string_view> names = {a, "fresh", b};
         // The pairs are positions in the list above and not in the store: they make the ring a,
         // "fresh", b and back to a.
         const std::vector<std::pair<std::uint64_t, std::uint64_t>> edges = {{0, 1}, {1, 2}, {2, 0}};
         g.extend_positional_edges_unrecorded(names, edges);
         return std::string();
       }},
      {"reserve_nodes then add_edge",
       [=](DiGraph& g, std::uint64_t k) {
         g.reserve_nodes(8);
         g.add_edge("fresh", nth(g, k), {});
         return std::string();
       }},
      {"rebuild_predecessor_rows", [=](DiGraph& g, std::uint64_t) { g.rebuild_predecessor_rows(); return std::string(); }},
      {"set_row_orders reversed",
       [=](DiGraph& g, std::uint64_t) {
         std::vector<Row> out, in;
         for (std::uint64_t s = 0; s < g.succ_rows().size(); ++s) {
           // Holes get no entry, so both lists have one row for each live node, in slot order.
           if (!g.node_table().is_live(s)) continue;
           Row o, i;
           // An entry is a place within the present row, not a slot: a row of three becomes 2, 1,
           // 0. The test steps j down before the body uses it, so the unsigned counter never wraps
           // and an empty row gives no entry.
           for (std::size_t j = g.succ_rows().row(s).size(); j-- > 0;) o.push_back(static_cast<qvx_classes::RowEntry>(j));
           // Reading the predecessor rows here makes them, so set_row_orders meets a copy whose
           // rows are no longer pending.
           for (std::size_t j = g.pred_rows().row(s).size(); j-- > 0;) i.push_back(static_cast<qvx_classes::RowEntry>(j));
           out.push_back(std::move(o));
           in.push_back(std::move(i));
         }
         return std::to_string(g.set_row_orders(out, in));
       }},
      {"apply_row_orders successors reversed",
       [=](DiGraph& g, std::uint64_t) {
         DiGraph::NamedRowOrders orders;
         for (auto x : g.nodes()) {
           Names row = succ(g, x);
           std::reverse(row.begin(), row.end());
           // Orders go by name, with an entry for each node: a row a, b, c is handed over as c, b,
           // a, and a node without successors hands over an empty row.
           orders.emplace_back(std::string(x), std::vector<std::string>(row.begin(), row.end()));
         }
         g.apply_row_orders(orders, 0);
         return std::string();
       }},
      {"reorder_rows_like a reversed store",
       [=](DiGraph& g, std::uint64_t k) {
         // In the reversed store a node's successors are its predecessors here, so the two rows
         // share only self-loops and reciprocal arcs. The call has to cope with neighbours that
         // the other store does not list.
         const DiGraph other = g.reverse();
         g.reorder_rows_like(other, k % 2 == 0);
         return std::string();
       }},
      {"in_degree", [=](DiGraph& g, std::uint64_t k) { return std::to_string(g.in_degree(nth(g, k))) + std::to_string(g.in_degree_at(k % (g.node_count() + 1))); }},
      {"predecessors", [=](DiGraph& g, std::uint64_t k) { return text(pred(g, nth(g, k))); }},
      {"csr_snapshot",
       [=](DiGraph& g, std::uint64_t) {
         // These numbers are compared as they stand, not by name. The former store may have holes
         // where the copies have none, so the texts agree only if the snapshot numbers nodes
         // without counting holes.
         const auto csr = g.csr_snapshot();
         std::string out;
         for (auto x : csr->pred_offsets) out += std::to_string(x) + ",";
         for (auto x : csr->pred_targets) out += std::to_string(x) + ",";
         return out;
       }},
      {"pred_row_positions",
       [=](DiGraph& g, std::uint64_t) {
         const auto* p = g.pred_row_positions();
         std::string out;
         for (auto x : p->positions) out += std::to_string(x) + ",";
         return out;
       }},
      {"reverse", [=](DiGraph& g, std::uint64_t) { const DiGraph r = g.reverse(); return text(node_names(r)) + std::to_string(named(r, r.pred_rows().rows()).size()) + text(succ(r, "0")); }},
      {"induced_subgraph_copy",
       [=](DiGraph& g, std::uint64_t k) {
         std::vector<std::uint64_t> order;
         // About a third of the nodes is left out: with six nodes and k a multiple of 3, positions
         // 1, 2, 4 and 5 stay.
         for (std::uint64_t i = 0; i < g.node_count(); ++i)
           if ((i + k) % 3 != 0) order.push_back(i);
         const DiGraph h = g.induced_subgraph_copy(order, qvx::runtime::RuntimePolicy(CompatibilityMode::strict));
         std::string out;
         // The new store's predecessor rows go into the text because the picture taken afterwards
         // shows only the store the call was made on.
         for (const auto& [o, m] : named(h, h.pred_rows().rows())) out += o + ":" + text(m) + ";";
         return out;
       }},
      {"to_undirected", [=](DiGraph& g, std::uint64_t) { return std::to_string(g.to_undirected().edge_count()); }},
  };
}

TEST(StoreCopies, DiGraphCopyMakesItsPredecessorRowsOnFirstNeedAsTheFormerPathDid) {
  const std::vector<Op> table = ops();
  std::vector<std::size_t> pending_seen(table.size(), 0);
  // There are twelve rounds over the table. The remainder of the seed picks the call and the
  // quotient picks the round, and rounds 0, 3, 6 and 9 ask for holes.
  for (std::uint64_t seed = 0; seed < 12 * table.size(); ++seed) {
    std::mt19937_64 rng(seed);
    const DiGraph g = edited_store(rng, seed / table.size() % 3 == 0);  // each call meets holes too
    const std::uint64_t k = rng();
    const Op& op = table[seed % table.size()];
    const std::string what = std::string(op.what) + ", seed " + std::to_string(seed);
    // The copy, a copy of it and a full copy of it, all made before anything reads them.
    DiGraph copy = g.clone_canonical();
    DiGraph verbatim = copy.clone();
    DiGraph again = copy.clone_canonical();
    // This is read before any call runs, since the call or the picture after it may make the rows.
    const bool pending = copy.pred_rows_pending();
    // A source with holes has to be compacted on the way, and its copy comes with the rows already
    // made. Only a source without holes leaves them for later.
    EXPECT_EQ(pending, !g.node_table().has_holes()) << what;
    EXPECT_EQ(verbatim.pred_rows_pending(), pending) << what;
    EXPECT_TRUE(again.pred_rows_pending()) << what;  // a copy has no holes
    pending_seen[seed % table.size()] += pending;
    DiGraph former = g.clone();
    former.rebuild_predecessor_rows();
    const std::string want = op.run(former, k);
    // The three are changed one after the other, each compared before the next is touched. An edit
    // of the first that reached a later one, still waiting for its rows, would show there.
    for (DiGraph* x : {&copy, &verbatim, &again}) {
      EXPECT_EQ(op.run(*x, k), want) << what;
      EXPECT_TRUE(picture(*x) == picture(former)) << what;
    }
  }
  // Eight of the twelve rounds remove no node and so leave the copy pending. The bound makes sure
  // each call was really tried on copies without rows, not only on those that came with them.
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_GE(pending_seen[i], 5u) << table[i].what;
}

// The source edited after the copy leaves a copy that has not made its rows yet as it was; so does
// a copy edited before the source is read.
TEST(StoreCopies, DiGraphSidesOfACopyEditedInTurnStayApart) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed + 5000);
    // No nodes are removed, so the source has no holes and its copy is pending, which the check
    // further down relies on.
    DiGraph g = edited_store(rng, false);
    const auto names = live(g);
    if (names.empty()) continue;
    DiGraph copy = g.clone_canonical();
    DiGraph former = g.clone();
    former.rebuild_predecessor_rows();
    const std::string what = "seed " + std::to_string(seed);
    // Even seeds edit the source and odd seeds edit the copy.
    DiGraph& first = seed % 2 == 0 ? g : copy;
    DiGraph& second = seed % 2 == 0 ? copy : g;
    // This reads the source's predecessor rows and must leave those of the copy pending. It is
    // taken before the edits, as the state the source has to keep when the copy is edited.
    const Picture g_before = picture(g);
    for (int step = 0; step < 6; ++step) {
      const std::string& u = names[rng() % names.size()];
      const std::string& v = names[rng() % names.size()];
      if (rng() % 3 == 0) {
        first.remove_edge(u, v);
        // The reference follows the edits only when the copy is the side edited. When the source
        // is edited, it stays at the state the copy must still show.
        if (&first == &copy) former.remove_edge(u, v);
      } else {
        first.add_edge(u, v, {});
        if (&first == &copy) former.add_edge(u, v, {});
      }
    }
    if (&first == &g) {
      // This comes before the picture, which would make the rows. It shows that editing the source
      // did not force the copy to make them.
      EXPECT_TRUE(copy.pred_rows_pending()) << what;
      EXPECT_TRUE(picture(copy) == picture(former)) << what;
    } else {
      EXPECT_TRUE(picture(copy) == picture(former)) << what;
      // The source is compared with its own picture from before the edits, as the reference has
      // moved along with the copy.
      EXPECT_TRUE(picture(g) == g_before) << what;
    }
    (void)second;
  }
}

// Readers of one fresh copy on many threads at once, as kernels run with the interpreter lock
// released: one makes the rows while the others wait, and every one reads the rows of the former
// path.
TEST(StoreCopies, DiGraphCopyReadOnManyThreadsAtOnceMakesItsRowsOnce) {
  for (std::uint64_t seed = 0; seed < 12; ++seed) {
    std::mt19937_64 rng(seed + 9000);
    DiGraph g(CompatibilityMode::strict);
    const std::uint64_t n = 2000 + rng() % 2000;
    g.extend_nodes_unrecorded(n);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    // One arc in five ends at nodes 0 to 9, so these get long predecessor rows while the rest stay
    // short. Pairs may repeat.
    for (std::uint64_t e = 0; e < 10 * n; ++e) pairs.emplace_back(rng() % n, rng() % 5 == 0 ? rng() % 10 : rng() % n);
    g.extend_index_edges_unrecorded(pairs);
    DiGraph former = g.clone();
    former.rebuild_predecessor_rows();
    // The expected rows and snapshot are worked out before any thread starts, from a store that
    // shares no pending state with the copy.
    const NamedRows want = named(former, former.pred_rows().rows());
    const auto want_csr = former.csr_snapshot();
    const DiGraph copy = g.clone_canonical();
    // If the rows were there already, the threads would have nothing to contend for and the test
    // would show nothing.
    ASSERT_TRUE(copy.pred_rows_pending());
    constexpr int kThreads = 8;
    // Each thread writes its own int. A vector<bool> would pack neighbours into one word, and
    // writes from different threads would then be a data race.
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        // Eight threads share four ways of reading, two threads to each, so the first need can
        // come through any of them.
        switch (i % 4) {
          case 0: ok[i] = named(copy, copy.pred_rows().rows()) == want; break;
          case 1: ok[i] = copy.csr_snapshot()->pred_targets == want_csr->pred_targets; break;
          case 2: {
            bool same = true;
            for (std::uint64_t d = 0; d < n; ++d) same = same && copy.in_degree_at(d) == former.in_degree_at(d);
            ok[i] = same;
            break;
          }
          default: ok[i] = copy.pred_row_positions()->positions == former.pred_row_positions()->positions;
        }
      });
    // The joins order the writes to ok before the reads below, which therefore need no lock.
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(ok[i], 1) << "seed " << seed << " thread " << i;
    EXPECT_FALSE(copy.pred_rows_pending());
  }
}

}  // namespace
