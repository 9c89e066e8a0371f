// A MultiDiGraph copy's predecessor rows made on first need: every reader and every writer of a
// fresh copy (holes, reused names, self-loops, reciprocal and parallel keyed arcs, removals) against
// the same call on a copy whose rows were made at once (clone() with its predecessor rows put in
// order, the former path): rows of both sides with their keys, edge-store order and keys, edge
// count, revision and records (without their clocks), and what readers return. Copies of copies,
// edits of either side after the copy, readers on many threads of one fresh copy at once, and
// memory running out at each allocation of the first write or read of a fresh copy.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "multidigraph_store_test_util.hpp"
#include "refusing_allocator.hpp"
#include "runtime/error.hpp"

namespace {

using namespace multidigraph_store_test;
using qvx_classes::KeyedRow;

using NamedKeyedRows = std::vector<std::pair<std::string, std::vector<std::pair<std::string, Keys>>>>;

NamedKeyedRows named(const MultiDiGraph& g, const std::vector<KeyedRow>& rows) {
  NamedKeyedRows out;
  for (std::uint64_t s = 0; s < rows.size(); ++s) {
    auto owner = g.node_table().name_in_slot(s);
    if (!owner) {
      EXPECT_TRUE(rows[s].empty()) << "a hole's row holds entries";
      continue;
    }
    std::vector<std::pair<std::string, Keys>> members;
    for (const auto& [t, keys] : rows[s]) members.emplace_back(std::string(*g.node_table().name_in_slot(t)), keys.keys());
    out.emplace_back(std::string(*owner), std::move(members));
  }
  return out;
}

// Everything a later reader could tell apart, records without their clocks.
struct Picture {
  NamedKeyedRows succ, pred;
  std::vector<std::tuple<std::string, std::string, Keys>> stored;
  std::uint64_t edges, slots, revision;
  std::vector<qvx::runtime::DecisionRecord> records;
  bool operator==(const Picture&) const = default;
};

Picture picture(const MultiDiGraph& g) {
  Picture p{named(g, g.succ_rows()), named(g, g.pred_rows()), store_order(g), g.edge_count(),
            g.node_table().slot_count(), g.revision(), {}};
  for (auto r : g.runtime_policy().decision_log().records()) {
    r.ts_unix_ms = 0;
    p.records.push_back(std::move(r));
  }
  return p;
}

// A store edited every way a copy meets: shuffled names, self-loops, reciprocal arcs, parallel arcs
// (keyless, so run keys, and keys of their own), hubs, removed arcs and (by `holes`) removed nodes,
// some names added back at the end of the node order.
MultiDiGraph edited_store(std::mt19937_64& rng, bool holes) {
  const std::uint64_t n = 1 + rng() % 50;
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(rng() % 3 == 0 ? "s" + std::to_string(i) : std::to_string(i));
  std::shuffle(names.begin(), names.end(), rng);
  MultiDiGraph g(CompatibilityMode::strict);
  for (const auto& x : names) g.add_node(x, {});
  const std::uint64_t m = rng() % (6 * n + 1);
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::uint64_t u = rng() % n;
    const std::uint64_t v = rng() % 9 == 0 ? u : (rng() % 3 == 0 ? rng() % (1 + n / 20) : rng() % n);
    g.add_edge(names[u], names[v], std::nullopt, attrs({{"w", CgseValue::from_int(static_cast<std::int64_t>(e))}}));
    if (rng() % 4 == 0) g.add_edge(names[u], names[v], std::nullopt, attrs({{"w", CgseValue::from_int(-1)}}));
    if (rng() % 6 == 0) g.add_edge(names[u], names[v], 10 + rng() % 4, {});
    if (rng() % 5 == 0) g.add_edge(names[v], names[u], std::nullopt, {});
  }
  for (std::uint64_t k = 0; k < m / 8; ++k) g.remove_edge(names[rng() % n], names[rng() % n], std::nullopt);
  if (holes) {
    std::vector<std::string> gone;
    for (std::uint64_t k = 0; k < n / 5 + 1; ++k)
      if (g.remove_node(names[rng() % n])) gone.push_back(names[k % n]);
    if (rng() % 2 == 0)
      for (const auto& x : gone) {
        g.add_node(x, {});
        g.add_edge(x, names[rng() % n], std::nullopt, {});
      }
  }
  return g;
}

std::vector<std::string> live(const MultiDiGraph& g) {
  std::vector<std::string> out;
  for (auto x : g.nodes_ordered()) out.emplace_back(x);
  return out;
}

std::string text(const Names& v) {
  std::string out;
  for (const auto& x : v) out += x + ",";
  return out;
}

struct Op {
  const char* what;
  // Runs the call on a store; what it returns, as text, is compared too.
  std::function<std::string(MultiDiGraph&, std::uint64_t)> run;
};

std::string nth(const MultiDiGraph& g, std::uint64_t k) {
  const auto names = live(g);
  return names.empty() ? std::string("none") : names[k % names.size()];
}

// The calls, each made with draws from `k` (the same on both sides).
std::vector<Op> ops() {
  using G = MultiDiGraph;
  const auto none = std::string();
  return {
      {"add_edge", [=](G& g, std::uint64_t k) { return std::to_string(g.add_edge(nth(g, k), nth(g, k / 7), std::nullopt, {})); }},
      {"add_edge keyed parallel",
       [=](G& g, std::uint64_t k) {
         const auto e = walk(g);
         if (e.empty()) return none;
         const auto& [u, v, key] = e[k % e.size()];
         g.add_edge(u, v, key + 5, attrs({{"w", CgseValue::from_int(3)}}));
         return std::to_string(g.add_edge(u, v, std::nullopt, {}));
       }},
      {"add_edge new node", [=](G& g, std::uint64_t k) { return std::to_string(g.add_edge(nth(g, k), "fresh", std::nullopt, {})); }},
      {"self-loop", [=](G& g, std::uint64_t k) { return std::to_string(g.add_edge(nth(g, k), nth(g, k), std::nullopt, {})); }},
      {"remove_edge keyed",
       [=](G& g, std::uint64_t k) {
         const auto e = walk(g);
         if (e.empty()) return std::to_string(g.remove_edge("a", "b", 0));
         const auto& [u, v, key] = e[k % e.size()];
         return std::to_string(g.remove_edge(u, v, key));
       }},
      {"remove_edge keyless",
       [=](G& g, std::uint64_t k) {
         const auto e = walk(g);
         if (e.empty()) return none;
         const auto& [u, v, key] = e[k % e.size()];
         return std::to_string(g.remove_edge(u, v, std::nullopt)) + std::to_string(g.remove_edge(u, v, key + 99));
       }},
      {"remove_edge absent", [=](G& g, std::uint64_t) { return std::to_string(g.remove_edge("none", "fresh", std::nullopt)); }},
      {"remove_node", [=](G& g, std::uint64_t k) { return std::to_string(g.remove_node(nth(g, k))); }},
      {"remove_node then add_edge",
       [=](G& g, std::uint64_t k) {
         g.remove_node(nth(g, k));
         return std::to_string(g.add_edge(nth(g, k / 3), nth(g, k / 5), std::nullopt, {}));
       }},
      {"remove_nodes_from few",
       [=](G& g, std::uint64_t k) {
         const std::string a = nth(g, k), b = nth(g, k / 3);
         return std::to_string(g.remove_nodes_from({a, b, "none"}));
       }},
      {"remove_nodes_from many",
       [=](G& g, std::uint64_t k) {
         const auto names = live(g);
         std::vector<std::string_view> doomed;
         for (std::size_t i = 0; i < names.size(); ++i)
           if ((i + k) % 3 != 0) doomed.push_back(names[i]);
         return std::to_string(g.remove_nodes_from(doomed));
       }},
      {"add_node", [=](G& g, std::uint64_t) { g.add_node("fresh", {}); return std::string(); }},
      {"ensure_node", [=](G& g, std::uint64_t k) { return std::to_string(g.ensure_node(k % 2 ? "fresh" : nth(g, k), {}).has_value()); }},
      {"add_decimal_nodes",
       [=](G& g, std::uint64_t k) {
         std::uint64_t done = 0;
         g.add_decimal_nodes(g.node_count() + k % 4, done);
         return std::to_string(done);
       }},
      {"clear_edges then add_edge",
       [=](G& g, std::uint64_t k) {
         g.clear_edges();
         return std::to_string(g.add_edge(nth(g, k), nth(g, k / 3), std::nullopt, {}));
       }},
      {"clear_edges then read", [=](G& g, std::uint64_t k) { g.clear_edges(); return text(pred(g, nth(g, k))); }},
      {"extend_keyed_edges_with_attrs_unrecorded",
       [=](G& g, std::uint64_t k) {
         std::vector<G::KeyedEdgeItem> items;
         items.push_back({nth(g, k), nth(g, k / 3), 0, {}});
         items.push_back({nth(g, k / 5), "fresh", 4, attrs({{"w", CgseValue::from_int(1)}})});
         items.push_back({"fresh", nth(g, k), 0, {}});
         return std::to_string(g.extend_keyed_edges_with_attrs_unrecorded(std::move(items)).first);
       }},
      {"extend_keyed_edges_by_index_unrecorded",
       [=](G& g, std::uint64_t k) {
         const std::uint64_t n = g.node_count();
         std::vector<G::IndexKeyedEdgeItem> items;
         items.push_back({n == 0 ? n : k % n, n, 0, {}, G::KeyRule::Given});
         if (n > 0) items.push_back({(k / 3) % n, (k / 7) % n, 0, {}, G::KeyRule::Given});
         std::vector<std::uint64_t> keys;
         return std::to_string(g.extend_keyed_edges_by_index_unrecorded({"fresh"}, std::move(items), keys));
       }},
      {"insert_keyed_edge_unrecorded",
       [=](G& g, std::uint64_t k) { return std::to_string(g.insert_keyed_edge_unrecorded(nth(g, k), "fresh", 3, {}).inserted); }},
      {"reserve_nodes then add_edge",
       [=](G& g, std::uint64_t k) {
         g.reserve_nodes(8);
         return std::to_string(g.add_edge("fresh", nth(g, k), std::nullopt, {}));
       }},
      {"replace_edge_attrs then read",
       [=](G& g, std::uint64_t k) {
         const auto e = walk(g);
         if (e.empty()) return none;
         const auto& [u, v, key] = e[k % e.size()];
         return std::to_string(g.replace_edge_attrs(u, v, key, attrs({{"z", CgseValue::from_int(9)}}))) + text(pred(g, v));
       }},
      {"canonicalize_pred_rows", [=](G& g, std::uint64_t) { g.canonicalize_pred_rows(); return std::string(); }},
      {"apply_row_orders predecessors reversed",
       [=](G& g, std::uint64_t) {
         G::NamedRowOrders orders;
         for (auto x : g.nodes_ordered()) {
           Names row = pred(g, x);
           std::reverse(row.begin(), row.end());
           orders.emplace_back(std::string(x), std::vector<std::string>(row.begin(), row.end()));
         }
         g.apply_row_orders(orders, 1);
         return std::string();
       }},
      {"set_row_orders reversed",
       [=](G& g, std::uint64_t) {
         G::NamedRowOrders out, in;
         for (auto x : g.nodes_ordered()) {
           Names o = succ(g, x), i = pred(g, x);
           std::reverse(o.begin(), o.end());
           std::reverse(i.begin(), i.end());
           out.emplace_back(std::string(x), std::vector<std::string>(o.begin(), o.end()));
           in.emplace_back(std::string(x), std::vector<std::string>(i.begin(), i.end()));
         }
         g.set_row_orders(out, in);
         return std::string();
       }},
      {"reorder_rows_like a reversed store",
       [=](G& g, std::uint64_t k) {
         const G other = g.reverse();
         g.reorder_rows_like(other, k % 2 == 0);
         return std::string();
       }},
      {"predecessors", [=](G& g, std::uint64_t k) { return text(pred(g, nth(g, k))) + text(succ(g, nth(g, k / 3))); }},
      {"is_isolate and isolates",
       [=](G& g, std::uint64_t k) {
         std::string out = std::to_string(g.is_isolate(nth(g, k)));
         for (const auto& x : g.isolates()) out += x + ",";
         return out;
       }},
      {"csr_snapshot",
       [=](G& g, std::uint64_t) {
         const auto csr = g.csr_snapshot();
         std::string out;
         for (auto x : csr->pred_offsets) out += std::to_string(x) + ",";
         for (auto x : csr->pred_targets) out += std::to_string(x) + ",";
         return out;
       }},
      {"reverse",
       [=](G& g, std::uint64_t) {
         const G r = g.reverse();
         std::string out;
         for (const auto& [o, m] : named(r, r.pred_rows())) {
           out += o + ":";
           for (const auto& [t, keys] : m) out += t + "/" + std::to_string(keys.size()) + ",";
         }
         return out + text(node_names(r));
       }},
      {"copy of the copy then add_edge",
       [=](G& g, std::uint64_t k) {
         G c = g.clone();
         c.add_edge(nth(c, k), nth(c, k / 3), std::nullopt, {});
         return std::to_string(c.edge_count()) + text(pred(c, nth(c, k / 3)));
       }},
  };
}

TEST(StoreCopies, MultiDiGraphCopyMakesItsPredecessorRowsOnFirstNeedAsTheFormerPathDid) {
  const std::vector<Op> table = ops();
  std::vector<std::size_t> pending_seen(table.size(), 0);
  for (std::uint64_t seed = 0; seed < 12 * table.size(); ++seed) {
    std::mt19937_64 rng(seed);
    const MultiDiGraph g = edited_store(rng, seed / table.size() % 3 == 0);  // each call meets holes too
    const std::uint64_t k = rng();
    const Op& op = table[seed % table.size()];
    const std::string what = std::string(op.what) + ", seed " + std::to_string(seed);
    // The copy, a verbatim copy of it and a full copy of it, all made before anything reads them.
    MultiDiGraph copy = g.clone_canonical();
    MultiDiGraph verbatim = copy.clone();
    MultiDiGraph again = copy.clone_canonical();
    EXPECT_TRUE(copy.pred_rows_pending()) << what;
    EXPECT_TRUE(verbatim.pred_rows_pending()) << what;
    EXPECT_TRUE(again.pred_rows_pending()) << what;
    pending_seen[seed % table.size()] += copy.edge_count() > 0;
    MultiDiGraph former = g.clone();
    former.canonicalize_pred_rows();
    const std::string want = op.run(former, k);
    for (MultiDiGraph* x : {&copy, &verbatim, &again}) {
      EXPECT_EQ(op.run(*x, k), want) << what;
      EXPECT_TRUE(picture(*x) == picture(former)) << what;
      expect_consistent(*x);
    }
  }
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_GE(pending_seen[i], 5u) << table[i].what;
}

// Either side edited after the copy leaves the other as it was: a copy that has not made its rows
// stays so while the source changes, and a copy's edits never reach the source.
TEST(StoreCopies, MultiDiGraphSidesOfACopyEditedInTurnStayApart) {
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed + 5000);
    MultiDiGraph g = edited_store(rng, seed % 4 == 0);
    const auto names = live(g);
    if (names.empty()) continue;
    MultiDiGraph copy = g.clone_canonical();
    MultiDiGraph former = g.clone();
    former.canonicalize_pred_rows();
    const std::string what = "seed " + std::to_string(seed);
    const bool source_first = seed % 2 == 0;
    MultiDiGraph& edited = source_first ? g : copy;
    const Picture g_before = picture(g);
    for (int step = 0; step < 6; ++step) {
      const std::string& u = names[rng() % names.size()];
      const std::string& v = names[rng() % names.size()];
      const std::uint64_t r = rng() % 4;
      const auto run = [&](MultiDiGraph& x) {
        if (r == 0) x.remove_edge(u, v, std::nullopt);
        else if (r == 1) x.remove_node(u);
        else x.add_edge(u, v, r == 2 ? std::optional<std::uint64_t>() : std::optional<std::uint64_t>(step), {});
      };
      run(edited);
      if (!source_first) run(former);
    }
    if (source_first) {
      EXPECT_TRUE(copy.pred_rows_pending()) << what;
    } else {
      EXPECT_TRUE(picture(g) == g_before) << what;
    }
    EXPECT_TRUE(picture(copy) == picture(former)) << what;
    expect_consistent(copy);
    expect_consistent(g);
  }
}

// Readers of one fresh copy on many threads at once, as kernels run with the interpreter lock
// released: one makes the rows while the others wait, and every one reads the rows of the former
// path.
TEST(StoreCopies, MultiDiGraphCopyReadOnManyThreadsAtOnceMakesItsRowsOnce) {
  for (std::uint64_t seed = 0; seed < 12; ++seed) {
    std::mt19937_64 rng(seed + 9000);
    MultiDiGraph g(CompatibilityMode::strict);
    const std::uint64_t n = 2000 + rng() % 2000;
    for (std::uint64_t i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
    for (std::uint64_t e = 0; e < 8 * n; ++e) {
      const std::uint64_t u = rng() % n, v = rng() % 5 == 0 ? rng() % 10 : rng() % n;
      g.add_edge(std::to_string(u), std::to_string(v), std::nullopt, {});
    }
    MultiDiGraph former = g.clone();
    former.canonicalize_pred_rows();
    const NamedKeyedRows want = named(former, former.pred_rows());
    const auto want_csr = former.csr_snapshot();
    const MultiDiGraph copy = g.clone_canonical();
    ASSERT_TRUE(copy.pred_rows_pending());
    constexpr int kThreads = 8;
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        switch (i % 4) {
          case 0: ok[i] = named(copy, copy.pred_rows()) == want; break;
          case 1: ok[i] = copy.csr_snapshot()->pred_targets == want_csr->pred_targets; break;
          case 2: {
            bool same = true;
            for (std::uint64_t d = 0; d < n; d += 7) same = same && pred(copy, std::to_string(d)) == pred(former, std::to_string(d));
            ok[i] = same;
            break;
          }
          default: ok[i] = copy.isolates() == former.isolates();
        }
      });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(ok[i], 1) << "seed " << seed << " thread " << i;
    EXPECT_FALSE(copy.pred_rows_pending());
  }
}

bool is_memory_error(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const qvx::Error& x) {
    return x.kind() == qvx::ErrorKind::Memory;
  } catch (...) {
    return false;
  }
}

// Memory running out at each allocation in turn of the first write or read of a fresh copy. A
// refusal that comes while the rows are being made leaves the copy as it was, its rows still to be
// made; so does any refusal of a call that is whole or nothing (`whole`). Others may stop half-way
// after the rows are made, as on any store, but leave the store whole. The same call once memory is
// back gives what the former path gives (holes a refused compaction kept aside: slots are not
// compared there).
TEST(StoreCopies, MultiDiGraphCopyRunningOutOfMemoryOnItsFirstNeedChangesNothing) {
  const std::vector<Op> all = ops();
  struct Case {
    const char* what;
    bool whole;
  };
  const std::vector<Case> cases = {{"add_edge", true},          {"remove_edge keyed", true},
                                   {"remove_node", true},       {"predecessors", true},
                                   {"csr_snapshot", true},      {"is_isolate and isolates", true},
                                   {"add_edge new node", false}, {"remove_nodes_from many", false},
                                   {"extend_keyed_edges_by_index_unrecorded", false}};
  std::vector<std::pair<const Op*, bool>> table;
  for (const Case& c : cases)
    for (const Op& op : all)
      if (std::string(op.what) == c.what) table.emplace_back(&op, c.whole);
  ASSERT_EQ(table.size(), cases.size());
  const auto without_slots = [](Picture p) {
    p.slots = 0;
    return p;
  };
  std::vector<std::size_t> refused_in_turn(table.size(), 0);
  for (std::uint64_t seed = 0; seed < 4 * table.size(); ++seed) {
    std::mt19937_64 rng(seed + 700);
    const MultiDiGraph g = edited_store(rng, seed % 3 == 0);
    const std::uint64_t k = rng();
    const auto [op, whole] = table[seed % table.size()];
    const std::string what = std::string(op->what) + ", seed " + std::to_string(seed);
    MultiDiGraph former = g.clone();
    former.canonicalize_pred_rows();
    const Picture before = picture(former);
    const std::string want = op->run(former, k);
    const Picture after = picture(former);
    for (std::int64_t budget = 0;; ++budget) {
      MultiDiGraph copy = g.clone_canonical();
      std::string got;
      std::exception_ptr failure;
      {
        qvx_test::AllocationBudget room(budget);
        try {
          got = op->run(copy, k);
        } catch (...) {
          failure = std::current_exception();
        }
      }
      if (!failure) {
        EXPECT_EQ(got, want) << what;
        EXPECT_TRUE(without_slots(picture(copy)) == without_slots(after)) << what << " budget " << budget;
        break;
      }
      ASSERT_TRUE(is_memory_error(failure)) << what << " budget " << budget;
      const bool still_pending = copy.pred_rows_pending();
      refused_in_turn[seed % table.size()] += still_pending && copy.edge_count() > 0;
      if (still_pending || whole) {
        EXPECT_TRUE(picture(copy) == before) << what << " budget " << budget;
        expect_consistent(copy);
        EXPECT_EQ(op->run(copy, k), want) << what << " budget " << budget;
      }
      ASSERT_LT(budget, 2000) << what;
    }
  }
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_GE(refused_in_turn[i], 2u) << cases[i].what;
}

// A store whose every pair holds key 0 alone (a simple digraph's arcs): shuffled names, self-loops,
// reciprocal arcs, hubs with rows long enough to be indexed, removed arcs and (by `holes`) removed
// nodes, names added back. `twist` then gives one pair other keys: 1 a lone key other than 0, 2 a
// second keyless arc (run keys), 3 keys of its own, 4 key 0 removed from a run, leaving key 1.
MultiDiGraph key_zero_store(std::mt19937_64& rng, bool holes, int twist) {
  const std::uint64_t n = 1 + rng() % (rng() % 4 == 0 ? 200 : 40);
  std::vector<std::string> names;
  for (std::uint64_t i = 0; i < n; ++i) names.push_back(rng() % 3 == 0 ? "s" + std::to_string(i) : std::to_string(i));
  std::shuffle(names.begin(), names.end(), rng);
  MultiDiGraph g(CompatibilityMode::strict);
  for (const auto& x : names) g.add_node(x, {});
  const auto simple = [&](const std::string& u, const std::string& v) {
    if (!g.has_edge(u, v)) g.add_edge(u, v, std::nullopt, {});
  };
  const std::uint64_t m = rng() % (5 * n + 1);
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::uint64_t u = rng() % n;
    const std::uint64_t v = rng() % 9 == 0 ? u : (rng() % 3 == 0 ? rng() % (1 + n / 20) : rng() % n);
    simple(names[u], names[v]);
    if (rng() % 5 == 0) simple(names[v], names[u]);
  }
  // A hub whose predecessor row passes the length that takes an index.
  if (n > 60)
    for (std::uint64_t i = 0; i < 50; ++i) simple(names[1 + rng() % (n - 1)], names[0]);
  for (std::uint64_t k = 0; k < m / 8; ++k) g.remove_edge(names[rng() % n], names[rng() % n], std::nullopt);
  if (holes) {
    std::vector<std::string> gone;
    for (std::uint64_t k = 0; k < n / 5 + 1; ++k)
      if (g.remove_node(names[rng() % n])) gone.push_back(names[k % n]);
    if (rng() % 2 == 0)
      for (const auto& x : gone) {
        g.add_node(x, {});
        simple(x, names[rng() % n]);
      }
  }
  const auto names_now = live(g);
  if (twist != 0 && !names_now.empty()) {
    const std::string& u = names_now[rng() % names_now.size()];
    const std::string& v = names_now[rng() % names_now.size()];
    if (twist == 1) {
      g.remove_edge(u, v, std::nullopt);
      g.add_edge(u, v, 3 + rng() % 5, {});
    } else if (twist == 2) {
      g.add_edge(u, v, std::nullopt, {});
      g.add_edge(u, v, std::nullopt, {});
    } else if (twist == 3) {
      g.add_edge(u, v, 0, {});
      g.add_edge(u, v, 9, {});
    } else {
      g.add_edge(u, v, 0, {});
      g.add_edge(u, v, 1, {});
      g.remove_edge(u, v, 0);
    }
  }
  return g;
}

// A fresh copy of arcs all under key 0 (and of ones where a single pair breaks that in each way)
// makes its rows, at each reader or writer's first need, as the former path does: rows of both sides
// with keys and orders, edge store, revision and records; each made row holds exactly its entries
// (no spare room, an index where it is long) as the former path's does.
TEST(StoreCopies, MultiDiGraphCopyOfArcsUnderKeyZeroMakesItsRowsAsTheFormerPathDid) {
  const std::vector<Op> table = ops();
  std::size_t long_rows = 0, holes_seen = 0;
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed + 31000);
    const int twist = seed % 10 < 6 ? 0 : static_cast<int>(seed % 10) - 5;
    const MultiDiGraph g = key_zero_store(rng, seed % 3 == 0, twist);
    holes_seen += g.node_table().has_holes();
    const std::uint64_t k = rng();
    const Op& op = table[seed % table.size()];
    const std::string what = std::string(op.what) + ", twist " + std::to_string(twist) + ", seed " + std::to_string(seed);
    MultiDiGraph copy = g.clone_canonical();
    MultiDiGraph again = copy.clone_canonical();
    ASSERT_TRUE(copy.pred_rows_pending()) << what;
    // The rows as made, before any call changes them.
    MultiDiGraph read = g.clone_canonical();
    MultiDiGraph former = g.clone();
    former.canonicalize_pred_rows();
    const std::vector<KeyedRow>& made = read.pred_rows();
    const std::vector<KeyedRow>& want_rows = former.pred_rows();
    ASSERT_EQ(made.size(), want_rows.size()) << what;
    EXPECT_TRUE(named(read, made) == named(former, want_rows)) << what;
    for (std::size_t t = 0; t < made.size(); ++t) {
      EXPECT_EQ(made[t].capacity(), made[t].size()) << what << " row " << t;
      EXPECT_EQ(made[t].has_index(), want_rows[t].has_index()) << what << " row " << t;
      long_rows += made[t].has_index();
    }
    EXPECT_TRUE(picture(read) == picture(former)) << what;
    expect_consistent(read);
    const std::string want = op.run(former, k);
    for (MultiDiGraph* x : {&copy, &again}) {
      EXPECT_EQ(op.run(*x, k), want) << what;
      EXPECT_TRUE(picture(*x) == picture(former)) << what;
      expect_consistent(*x);
    }
  }
  EXPECT_GE(long_rows, 5u);
  EXPECT_GE(holes_seen, 20u);
}

// Readers on many threads of one fresh copy of arcs under key 0: one makes the rows, every one
// reads the former path's rows.
TEST(StoreCopies, MultiDiGraphCopyOfArcsUnderKeyZeroReadOnManyThreadsMakesItsRowsOnce) {
  for (std::uint64_t seed = 0; seed < 8; ++seed) {
    std::mt19937_64 rng(seed + 19000);
    MultiDiGraph g(CompatibilityMode::strict);
    const std::uint64_t n = 2000 + rng() % 2000;
    for (std::uint64_t i = 0; i < n; ++i) g.add_node(std::to_string(i), {});
    for (std::uint64_t e = 0; e < 8 * n; ++e) {
      const std::string u = std::to_string(rng() % n), v = std::to_string(rng() % 5 == 0 ? rng() % 10 : rng() % n);
      if (!g.has_edge(u, v)) g.add_edge(u, v, std::nullopt, {});
    }
    MultiDiGraph former = g.clone();
    former.canonicalize_pred_rows();
    const NamedKeyedRows want = named(former, former.pred_rows());
    const auto want_csr = former.csr_snapshot();
    const MultiDiGraph copy = g.clone_canonical();
    ASSERT_TRUE(copy.pred_rows_pending());
    constexpr int kThreads = 8;
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        switch (i % 3) {
          case 0: ok[i] = named(copy, copy.pred_rows()) == want; break;
          case 1: ok[i] = copy.csr_snapshot()->pred_targets == want_csr->pred_targets; break;
          default: {
            bool same = true;
            for (std::uint64_t d = 0; d < n; d += 5) same = same && pred(copy, std::to_string(d)) == pred(former, std::to_string(d));
            ok[i] = same;
          }
        }
      });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(ok[i], 1) << "seed " << seed << " thread " << i;
    EXPECT_FALSE(copy.pred_rows_pending());
  }
}

// Memory running out at each allocation in turn while a fresh copy of arcs under key 0 makes its
// rows for a reader: the copy stays as it was, its rows still to be made, and the read once memory
// is back gives the former path's rows.
TEST(StoreCopies, MultiDiGraphCopyOfArcsUnderKeyZeroRunningOutOfMemoryInTheTurnChangesNothing) {
  std::size_t refused = 0;
  for (std::uint64_t seed = 0; seed < 40; ++seed) {
    std::mt19937_64 rng(seed + 23000);
    const MultiDiGraph g = key_zero_store(rng, seed % 3 == 0, 0);
    if (g.edge_count() == 0) continue;
    MultiDiGraph former = g.clone();
    former.canonicalize_pred_rows();
    const Picture want = picture(former);
    const std::string what = "seed " + std::to_string(seed);
    for (std::int64_t budget = 0;; ++budget) {
      MultiDiGraph copy = g.clone_canonical();
      const Picture before_succ{named(copy, copy.succ_rows()), {}, store_order(copy), copy.edge_count(),
                                copy.node_table().slot_count(), copy.revision(), {}};
      std::exception_ptr failure;
      {
        qvx_test::AllocationBudget room(budget);
        try {
          (void)copy.pred_rows();
        } catch (...) {
          failure = std::current_exception();
        }
      }
      if (!failure) {
        EXPECT_TRUE(picture(copy) == want) << what << " budget " << budget;
        break;
      }
      ASSERT_TRUE(is_memory_error(failure)) << what << " budget " << budget;
      ++refused;
      EXPECT_TRUE(copy.pred_rows_pending()) << what << " budget " << budget;
      const Picture after_succ{named(copy, copy.succ_rows()), {}, store_order(copy), copy.edge_count(),
                               copy.node_table().slot_count(), copy.revision(), {}};
      EXPECT_TRUE(after_succ == before_succ) << what << " budget " << budget;
      EXPECT_TRUE(picture(copy) == want) << what << " budget " << budget;
      expect_consistent(copy);
      ASSERT_LT(budget, 200) << what;
    }
  }
  EXPECT_GE(refused, 40u);
}

}  // namespace
