#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classes/detail/kept_blocks.hpp"
#include "classes/node_table.hpp"
#include "runtime/error.hpp"

namespace {

using qvx_classes::kNoSlot;
using qvx_classes::NodeTable;

TEST(NodeTable, EmptyTable) {
  NodeTable t;
  EXPECT_FALSE(t.index_of("a"));
  EXPECT_FALSE(t.name_at(0));
  EXPECT_TRUE(t.has_decimal_names());
  EXPECT_TRUE(t.compact().empty());
  EXPECT_FALSE(t.remove("a"));
}

TEST(NodeTable, MiddleRemovalDensePositionsCompactionAndRankTreeAgree) {
  NodeTable t = NodeTable::from_names({"a", "b", "c"});
  auto r = t.remove("b");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->slot, 1u);
  EXPECT_FALSE(r->popped);
  EXPECT_TRUE(t.has_holes());
  EXPECT_EQ(t.index_of("c"), 1u);
  EXPECT_TRUE(t.rank_tree_built());
  EXPECT_EQ(t.name_at(1), "c");
  EXPECT_EQ(t.name_at(0), "a");
  EXPECT_FALSE(t.name_at(2));
  EXPECT_FALSE(t.index_of("b"));
  EXPECT_EQ(t.slot_dense_map(), (std::vector<std::uint64_t>{0, kNoSlot, 1}));
  EXPECT_FALSE(t.has_decimal_names());

  EXPECT_EQ(t.compact(), (std::vector<std::uint64_t>{0, kNoSlot, 1}));
  EXPECT_FALSE(t.has_holes());
  EXPECT_FALSE(t.rank_tree_built());
  EXPECT_EQ(t.name_in_slot(1), "c");
  EXPECT_EQ(t.slot_of("c"), 1u);
  EXPECT_EQ(t.index_of("c"), 1u);
  EXPECT_FALSE(t.slot_dense_map());
}

TEST(NodeTable, DecimalNamesFlag) {
  struct Case {
    std::vector<std::string> names;
    bool expected;
  };
  const Case cases[] = {
      {{"0", "1", "2"}, true}, {{"0", "1", "2", "4"}, false}, {{"0", "1", "2", "3"}, true},
      {{"00"}, false},         {{"1"}, false},                {{""}, false},
      {{"0", "01"}, false},
  };
  for (const auto& c : cases) {
    NodeTable t = NodeTable::from_names(c.names);
    EXPECT_EQ(t.has_decimal_names(), c.expected) << c.names.size();
  }
  // A settled true flag follows inserts without a rescan.
  NodeTable t = NodeTable::from_names({"0", "1", "2"});
  ASSERT_TRUE(t.has_decimal_names());
  t.insert_slot("3");
  EXPECT_TRUE(t.has_decimal_names());
  t.insert_slot("5");
  EXPECT_FALSE(t.has_decimal_names());
}

TEST(NodeTable, RemovingLastPopsAndKeepsFlag) {
  NodeTable t = NodeTable::from_names({"0", "1", "2"});
  ASSERT_TRUE(t.has_decimal_names());
  (void)t.index_of("x");
  auto r = t.remove("2");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->popped);
  EXPECT_FALSE(t.has_holes());
  EXPECT_EQ(t.slot_count(), 2u);
  EXPECT_TRUE(t.has_decimal_names());
  // Slots are never reused: a name inserted again goes to the end.
  t.remove("0");
  EXPECT_EQ(t.insert_slot("0"), 2u);
  EXPECT_EQ(t.index_of("0"), 1u);
  EXPECT_EQ(t.name_at(0), "1");
}

TEST(NodeTable, CopyCarriesBuiltCells) {
  NodeTable t = NodeTable::from_names({"a", "b", "c", "d"});
  t.remove("b");
  ASSERT_EQ(t.index_of("d"), 2u);
  NodeTable copy = t;
  EXPECT_TRUE(copy.rank_tree_built());
  EXPECT_EQ(copy.index_of("d"), 2u);
  copy.remove("a");
  EXPECT_EQ(copy.index_of("d"), 1u);
  EXPECT_EQ(t.index_of("d"), 2u);
  EXPECT_EQ(t.slot_of("a"), 0u);
}

// Lazily built answers and answers of a tree kept current through inserts and removals agree with a
// plain recount, for a random interleaving.
TEST(NodeTable, RankTreeMatchesRecountUnderRandomInterleaving) {
  std::mt19937 rng(12345);
  NodeTable kept;  // its tree is built early and then maintained
  std::vector<std::string> live;
  int next = 0;
  for (int step = 0; step < 3000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      std::string n = "n" + std::to_string(next++);
      kept.insert_slot(n);
      live.push_back(n);
    } else {
      std::size_t i = rng() % live.size();
      ASSERT_TRUE(kept.remove(live[i]));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
    (void)kept.index_of("absent");
    if (step % 97 == 0) {
      // A compacted copy numbers the same nodes the same way.
      NodeTable fresh = kept;
      if (fresh.has_holes()) fresh.compact();
      for (std::size_t k = 0; k < live.size(); ++k) {
        ASSERT_EQ(kept.index_of(live[k]), k) << step;
        ASSERT_EQ(kept.name_at(k), live[k]) << step;
        ASSERT_EQ(fresh.index_of(live[k]), k) << step;
      }
      ASSERT_FALSE(kept.name_at(live.size()));
      ASSERT_EQ(kept.live_count(), live.size());
    }
  }
  // A rebuilt tree on the final table answers as the maintained one did.
  NodeTable rebuilt;
  for (int i = 0; i < next; ++i) rebuilt.insert_slot("n" + std::to_string(i));
  for (int i = 0; i < next; ++i) {
    std::string n = "n" + std::to_string(i);
    if (std::find(live.begin(), live.end(), n) == live.end()) rebuilt.remove(n);
  }
  for (std::size_t k = 0; k < live.size(); ++k) EXPECT_EQ(rebuilt.index_of(live[k]), k);
}

TEST(NodeTable, IdentityPrefixNeedsNoIndexAndEndsWhereNamesStopMatching) {
  NodeTable t;
  t.reserve_decimals(4);
  for (const char* n : {"0", "1", "2", "3"}) t.insert_slot(n);
  EXPECT_EQ(t.identity_prefix(), 4u);
  EXPECT_EQ(t.indexed_count(), 0u);
  t.insert_slot("5");  // not the text of its slot (4): indexed, and the prefix ends
  t.insert_slot("4");
  EXPECT_EQ(t.identity_prefix(), 4u);
  EXPECT_EQ(t.indexed_count(), 2u);
  EXPECT_EQ(t.slot_of("2"), 2u);
  EXPECT_EQ(t.slot_of("4"), 5u);
  EXPECT_EQ(t.slot_of("5"), 4u);
  for (const char* n : {"02", "+2", "-0", "", "6", "99999999999999999999"}) EXPECT_FALSE(t.slot_of(n)) << n;
  // A removed prefix name leaves a hole; added again it goes to the end, through the index.
  ASSERT_TRUE(t.remove("1"));
  EXPECT_FALSE(t.slot_of("1"));
  t.insert_slot("1");
  EXPECT_EQ(t.slot_of("1"), 6u);
  EXPECT_EQ(t.index_of("1"), 5u);
  // Compaction keeps the prefix before the first hole; names after it move into the index.
  t.compact();
  EXPECT_EQ(t.identity_prefix(), 1u);
  for (auto [n, slot] :
       std::vector<std::pair<std::string, std::uint64_t>>{{"0", 0}, {"2", 1}, {"3", 2}, {"5", 3}, {"4", 4}, {"1", 5}})
    EXPECT_EQ(t.slot_of(n), slot) << n;
}

// Decimal and other names inserted, removed and compacted at random: every lookup agrees with a
// plain model of the slots, whatever part of the prefix the names were in.
TEST(NodeTable, IdentityPrefixMatchesModelUnderRandomInterleaving) {
  std::mt19937 rng(777);
  NodeTable t;
  std::vector<std::string> model;  // slot -> name, "" for a hole
  auto candidate = [&] {
    const unsigned r = rng() % 10;
    const unsigned v = rng() % 60;
    if (r < 6) return std::to_string(v);
    if (r < 8) return "0" + std::to_string(v);
    return "s" + std::to_string(v);
  };
  for (int step = 0; step < 6000; ++step) {
    const std::string n = step % 50 < 40 ? std::to_string(model.size()) : candidate();
    auto found = std::find(model.begin(), model.end(), n);
    const unsigned op = rng() % 9;
    if (op < 5 && found == model.end()) {
      ASSERT_EQ(t.insert_slot(n), model.size());
      model.push_back(n);
    } else if (op < 8 && found != model.end()) {
      auto r = t.remove(n);
      ASSERT_TRUE(r);
      ASSERT_EQ(r->slot, static_cast<std::uint64_t>(found - model.begin()));
      *found = "";
      if (r->popped) model.pop_back();
    } else if (op == 8 && t.has_holes()) {
      t.compact();
      model.erase(std::remove(model.begin(), model.end(), std::string()), model.end());
    }
    ASSERT_EQ(t.slot_count(), model.size());
    if (step % 25 == 0) {
      for (unsigned v = 0; v < 70; ++v) {
        for (const std::string& name : {std::to_string(v), "0" + std::to_string(v), "s" + std::to_string(v)}) {
          auto it = std::find(model.begin(), model.end(), name);
          auto expect = it == model.end()
                            ? std::nullopt
                            : std::optional<std::uint64_t>(static_cast<std::uint64_t>(it - model.begin()));
          ASSERT_EQ(t.slot_of(name), expect) << step << " " << name;
        }
      }
      for (std::uint64_t slot = 0; slot < model.size(); ++slot) {
        if (slot < t.identity_prefix()) {
          ASSERT_TRUE(model[slot].empty() || model[slot] == std::to_string(slot)) << step;
        }
      }
    }
  }
}

// Every reader of the table against a plain model (slot -> name, "" for a hole) while decimal
// names, names that only look decimal and other names are inserted, removed and compacted, the
// table is copied and rebuilt from its names, and the lazily built cells (rank tree, decimal flag)
// are settled at random moments. The names of the identity prefix and those of the index must give
// the same answers, and each live name is found exactly once (in the prefix or in the index).
TEST(NodeTable, EveryReaderMatchesModelAcrossPrefixIndexAndCells) {
  std::mt19937 rng(2024);
  const std::vector<std::string> odd = {"07", "+7", "-0", "00", "1 ", " 1", "x", "18446744073709551616",
                                        "99999999999999999999", "9999999999999999999", "12345678901234567890123"};
  auto name_for = [&](std::size_t slots) {
    const unsigned r = rng() % 20;
    if (r < 10) return std::to_string(slots);  // continues the prefix when nothing broke it
    if (r < 15) return std::to_string(rng() % 40);
    return odd[rng() % odd.size()];
  };
  for (int round = 0; round < 40; ++round) {
    NodeTable t;
    std::vector<std::string> model;
    for (int step = 0; step < 400; ++step) {
      const unsigned op = rng() % 20;
      if (op < 11) {
        const std::string n = name_for(model.size());
        if (std::find(model.begin(), model.end(), n) == model.end()) {
          if (rng() % 8 == 0) t.reserve_decimals(rng() % 5);
          ASSERT_EQ(t.insert_slot(n), model.size());
          model.push_back(n);
        }
      } else if (op < 16 && !model.empty()) {
        const std::string n = model[rng() % model.size()];
        if (n.empty()) continue;
        const bool holes_before = std::count(model.begin(), model.end(), std::string()) > 0;
        auto r = t.remove(n);
        ASSERT_TRUE(r) << n;
        const auto at = static_cast<std::uint64_t>(std::find(model.begin(), model.end(), n) - model.begin());
        ASSERT_EQ(r->slot, at);
        ASSERT_EQ(r->popped, at + 1 == model.size() && !holes_before);
        if (r->popped)
          model.pop_back();
        else
          model[at].clear();
      } else if (op == 16) {
        const auto map = t.compact();
        std::vector<std::string> fresh;
        ASSERT_EQ(map.size(), model.size());
        for (std::size_t s = 0; s < model.size(); ++s) {
          ASSERT_EQ(map[s], model[s].empty() ? kNoSlot : fresh.size());
          if (!model[s].empty()) fresh.push_back(model[s]);
        }
        model = fresh;
      } else if (op == 17) {
        NodeTable copy = t;  // carries the prefix and the cells
        t = std::move(copy);
      } else if (op == 18 && std::count(model.begin(), model.end(), std::string()) == 0) {
        t = NodeTable::from_names(std::vector<std::string>(model.begin(), model.end()));
      } else if (op == 19) {
        (void)t.has_decimal_names();
        if (t.has_holes()) (void)t.slot_at(0);  // builds the rank tree
      }

      std::vector<std::string> live;
      for (const auto& n : model)
        if (!n.empty()) live.push_back(n);
      ASSERT_EQ(t.slot_count(), model.size());
      ASSERT_EQ(t.live_count(), live.size());
      ASSERT_EQ(t.has_holes(), live.size() != model.size());
      std::size_t in_prefix = 0;
      for (std::uint64_t s = 0; s < model.size(); ++s) {
        ASSERT_EQ(t.is_live(s), !model[s].empty());
        if (!model[s].empty()) {
          ASSERT_EQ(t.name_in_slot(s), model[s]);
        } else {
          ASSERT_FALSE(t.name_in_slot(s));
        }
        if (s < t.identity_prefix()) {
          ASSERT_TRUE(model[s].empty() || model[s] == std::to_string(s)) << s << " " << model[s];
          if (!model[s].empty()) ++in_prefix;
        }
      }
      ASSERT_LE(t.identity_prefix(), model.size());
      ASSERT_EQ(t.indexed_count() + in_prefix, live.size());
      for (std::size_t k = 0; k < live.size(); ++k) {
        const auto slot = static_cast<std::uint64_t>(std::find(model.begin(), model.end(), live[k]) - model.begin());
        ASSERT_EQ(t.slot_of(live[k]), slot) << live[k];
        ASSERT_EQ(t.slot_of_hashed(live[k], NodeTable::name_hash(live[k])), slot);
        ASSERT_EQ(t.index_of(live[k]), k) << live[k];
        ASSERT_EQ(t.slot_at(k), slot);
        ASSERT_EQ(t.name_at(k), live[k]);
      }
      ASSERT_FALSE(t.slot_at(live.size()));
      for (const std::string& probe : odd) {
        if (std::find(live.begin(), live.end(), probe) == live.end()) {
          ASSERT_FALSE(t.slot_of(probe)) << probe;
        }
      }
      for (unsigned v = 0; v < 45; ++v) {
        const std::string n = std::to_string(v);
        if (std::find(live.begin(), live.end(), n) == live.end()) {
          ASSERT_FALSE(t.index_of(n)) << n;
        }
      }
      const auto names = t.live_names();
      ASSERT_EQ(std::vector<std::string>(names.begin(), names.end()), live);
      bool decimal = true;
      for (std::size_t k = 0; k < live.size(); ++k) decimal = decimal && live[k] == std::to_string(k);
      // A settled flag may stay false after removals made the names decimal again; never true wrongly.
      if (t.decimal_flag_settled()) {
        if (!decimal) {
          ASSERT_FALSE(t.has_decimal_names()) << step;
        }
      } else if (rng() % 4 == 0) {
        ASSERT_EQ(t.has_decimal_names(), decimal) << step;
      }
    }
  }
}

TEST(NodeTable, ConcurrentReadersBuildTheTreeOnce) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("v" + std::to_string(i));
  NodeTable t = NodeTable::from_names(names);
  for (int i = 0; i < 5000; i += 3) t.remove(names[i]);
  std::vector<std::string> live;
  for (int i = 0; i < 5000; ++i)
    if (i % 3 != 0) live.push_back(names[i]);
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int th = 0; th < 8; ++th) {
    threads.emplace_back([&, th] {
      for (std::size_t k = th; k < live.size(); k += 8) {
        if (t.index_of(live[k]) != k || t.name_at(k) != live[k]) ++wrong[th];
      }
      if (t.has_decimal_names()) ++wrong[th];
    });
  }
  for (auto& x : threads) x.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

#ifndef NDEBUG
TEST(NodeTableDeathTest, FromNamesAssertsDistinctNames) {
  EXPECT_DEATH((void)NodeTable::from_names({"a", "b", "a"}), "distinct");
}
#endif

TEST(NodeTable, DensePathToNames) {
  NodeTable t = NodeTable::from_names({"a", "b", "c"});
  t.remove("a");
  EXPECT_EQ(qvx_classes::dense_path_to_names(t, {1, 0, 5}), (std::vector<std::string>{"c", "b", ""}));
}

TEST(NodeTable, LongNamesLiveOnceInTheTable) {
  const std::string long_a(40, 'a'), long_b(40, 'b');
  NodeTable t = NodeTable::from_names({long_a, long_b, "short"});
  EXPECT_EQ(t.slot_of(long_b), 1u);
  t.remove(long_a);
  t.compact();
  EXPECT_EQ(t.slot_of(long_b), 0u);
  EXPECT_EQ(t.name_in_slot(0), long_b);
  EXPECT_EQ(t.live_names(), (std::vector<std::string_view>{long_b, "short"}));
}

}  // namespace

namespace {

// The name index keeps half of each hash beside a 32-bit slot: every name is still found at its
// slot, and no other, across growth, backward-shift removals and re-adds, against a map.
TEST(NodeTable, NameIndexAgreesWithAMapAcrossGrowthAndRemovals) {
  std::mt19937 rng(11);
  qvx_classes::NodeTable t;
  std::unordered_map<std::string, std::uint64_t> model;
  auto name = [](std::uint64_t i) { return (i % 3 ? "n" : "(") + std::to_string(i * 2654435761u % 1000003) + "_" + std::to_string(i); };
  for (std::uint64_t i = 0; i < 200000; ++i) {
    const std::string s = name(i);
    model[s] = t.insert_slot(s);
    if (i % 5 == 4) {
      const std::string gone = name(rng() % (i + 1));
      if (model.count(gone) && t.remove(gone)) model.erase(gone);
    }
  }
  for (const auto& [s, slot] : model) ASSERT_EQ(t.slot_of(s), slot) << s;
  for (std::uint64_t i = 200000; i < 200500; ++i) ASSERT_FALSE(t.slot_of(name(i)).has_value());
  EXPECT_EQ(t.live_count(), model.size());
  // Compaction renumbers the slots through the buckets: names are found at their new slots.
  t.compact();
  const std::vector<std::string_view> live = t.live_names();
  for (std::size_t i = 0; i < live.size(); ++i) ASSERT_EQ(t.slot_of(live[i]), i);
}

}  // namespace

// Every answer a table gives about its slots and names, for comparing two tables.
struct TableAnswers {
  std::vector<std::optional<std::string>> slots;
  std::uint64_t identity = 0, live = 0;
  std::size_t indexed = 0;
  bool ranks = false, decimal_settled = false;
  std::vector<std::optional<std::uint64_t>> slot_of, index_of, slot_at;
  bool operator==(const TableAnswers&) const = default;
};

TableAnswers answers(const NodeTable& t) {
  TableAnswers a;
  for (std::uint64_t s = 0; s < t.slot_count(); ++s) {
    auto name = t.name_in_slot(s);
    a.slots.push_back(name ? std::optional<std::string>(std::string(*name)) : std::nullopt);
  }
  a.identity = t.identity_prefix();
  a.live = t.live_count();
  a.indexed = t.indexed_count();
  a.ranks = t.rank_tree_built();
  a.decimal_settled = t.decimal_flag_settled();
  for (const auto& name : a.slots) {
    if (!name) continue;
    a.slot_of.push_back(t.slot_of(*name));
    a.index_of.push_back(t.index_of(*name));
  }
  for (std::uint64_t k = 0; k <= t.live_count(); ++k) a.slot_at.push_back(t.slot_at(k));
  return a;
}

// Tables large enough for kept blocks (slots of 16 bytes past 64 KiB, an index past 8,192 buckets):
// a copy made on the blocks of a copy that was edited and emptied a moment ago, and a copy assigned
// over a table that holds names, answer as the copy made on fresh blocks, and never see what the
// source or the other copies do afterwards.
TEST(NodeTable, CopiesOnKeptBlocksAnswerAsFreshCopies) {
  using qvx_classes::detail::drop_kept_blocks;
  using qvx_classes::detail::kept_blocks_held;
  std::mt19937_64 rng(145);
  std::size_t taken = 0;
  for (int round = 0; round < 24; ++round) {
    drop_kept_blocks();
    NodeTable t;
    const std::size_t n = 4100 + rng() % 6000;
    const std::size_t decimals = round % 3 == 0 ? n : rng() % n;  // all, or a prefix, of "0", "1", ...
    for (std::size_t i = 0; i < n; ++i) t.insert_slot(i < decimals ? std::to_string(i) : "n" + std::to_string(i));
    if (round % 2 == 1)
      for (int k = 0; k < 40; ++k) (void)t.remove(std::to_string(rng() % n));
    if (round % 4 == 1) (void)t.slot_at(0);  // builds the rank tree
    if (round % 4 == 2) (void)t.has_decimal_names();
    // Every copy is made before any reader settles a cell of `t` (the rank tree, the flag), so
    // that each starts from the cells `t` has now.
    const NodeTable fresh = t;
    {
      NodeTable twin = t;
      for (int k = 0; k < 30; ++k) (void)twin.remove("n" + std::to_string(rng() % n));
      (void)twin.remove("0");
      twin.keep_blocks();
    }
    const std::size_t held = kept_blocks_held().second;
    NodeTable again = t;
    if (kept_blocks_held().second < held) ++taken;
    NodeTable assigned;
    for (int k = 0; k < 50; ++k) assigned.insert_slot("x" + std::to_string(k));
    assigned = t;
    const TableAnswers want = answers(t);
    ASSERT_EQ(answers(fresh), want) << round;
    ASSERT_EQ(answers(again), want) << round;
    ASSERT_EQ(answers(assigned), want) << round;
    // Edits on each side stay on that side.
    again.insert_slot("only in again");
    (void)assigned.remove(std::to_string(decimals / 2));
    t.insert_slot("only in t");
    EXPECT_FALSE(t.slot_of("only in again")) << round;
    EXPECT_FALSE(again.slot_of("only in t")) << round;
    EXPECT_EQ(answers(fresh).slots, want.slots) << round;
    EXPECT_EQ(again.live_count(), want.live + 1) << round;
    EXPECT_EQ(t.live_count(), want.live + 1) << round;
  }
  // The copies took the blocks, not only left them alone.
  EXPECT_GE(taken, 20u);
  drop_kept_blocks();
}
