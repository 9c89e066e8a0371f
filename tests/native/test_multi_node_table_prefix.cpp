// The identity prefix of the MultiGraph node table: names "0", "1", ... in their own slots are found
// by parsing instead of through the index. Every reader must answer as the general path does, where
// each name is indexed; slot reuse (last freed first) may put any name into a freed prefix slot.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "classes/multi_node_table.hpp"

namespace {

using qvx_classes::kNoSlot;
using qvx_classes::MultiNodeTable;

// A table in which every name goes through the index: its slot 0 was taken and freed first, so
// no later name joins a prefix (slot 0 is reused, never appended).
MultiNodeTable general_table() {
  MultiNodeTable t;
  t.insert_slot("warm");
  t.remove("warm");
  return t;
}

// Every reader of two tables fed the same steps, and the slots against a plain model.
void expect_same(const MultiNodeTable& a, const MultiNodeTable& b, const std::vector<std::optional<std::string>>& model,
                 const std::vector<std::string>& probes, int step) {
  ASSERT_EQ(a.live_count(), b.live_count()) << step;
  ASSERT_EQ(a.order(), b.order()) << step;
  ASSERT_EQ(a.free_slots(), b.free_slots()) << step;
  ASSERT_EQ(a.has_tombstones(), b.has_tombstones()) << step;
  ASSERT_EQ(a.names_ordered(), b.names_ordered()) << step;
  ASSERT_EQ(a.slot_dense_map(), b.slot_dense_map()) << step;
  ASSERT_EQ(a.has_decimal_names(), b.has_decimal_names()) << step;
  ASSERT_EQ(b.identity_slots(), 0u) << step;
  ASSERT_EQ(b.indexed_count(), b.live_count()) << step;
  // Each live name is found once: in the prefix or in the index.
  std::uint64_t in_prefix = 0;
  for (std::uint64_t s = 0; s < model.size(); ++s) {
    ASSERT_EQ(a.name_in_slot(s), model[s] ? std::optional<std::string_view>(*model[s]) : std::nullopt) << step;
    if (s < a.identity_slots()) {
      ASSERT_TRUE(!model[s] || *model[s] == std::to_string(s)) << step << " slot " << s;
      in_prefix += model[s] ? 1 : 0;
    }
    if (model[s]) {
      ASSERT_EQ(a.slot_of(*model[s]), s) << step << " " << *model[s];
      ASSERT_EQ(a.slot_of_hashed(*model[s], MultiNodeTable::name_hash(*model[s])), s) << step;
    }
  }
  ASSERT_EQ(in_prefix + a.indexed_count(), a.live_count()) << step;
  for (const std::string& p : probes) {
    ASSERT_EQ(a.slot_of(p), b.slot_of(p)) << step << " " << p;
    ASSERT_EQ(a.index_of(p), b.index_of(p)) << step << " " << p;
    int calls = 0;
    const auto found = a.slot_of_lazily_hashed(p, [&] { ++calls; return MultiNodeTable::name_hash(p); });
    ASSERT_EQ(found, b.slot_of(p)) << step << " " << p;
    // A name of the prefix is found without its hash.
    if (found && *found < a.identity_slots()) { ASSERT_EQ(calls, 0) << step << " " << p; }
  }
  for (std::uint64_t d = 0; d <= a.live_count(); ++d) {
    ASSERT_EQ(a.slot_at(d), b.slot_at(d)) << step;
    ASSERT_EQ(a.name_at(d), b.name_at(d)) << step;
    ASSERT_EQ(a.identity_index_of(d), b.identity_index_of(d)) << step;
  }
}

TEST(MultiNodeTablePrefix, AppendedDecimalsNeedNoIndexAndOtherNamesEndThePrefix) {
  MultiNodeTable t;
  t.reserve_decimals(4);
  for (const char* n : {"0", "1", "2", "3"}) EXPECT_TRUE(t.insert_slot(n).appended);
  EXPECT_EQ(t.identity_slots(), 4u);
  EXPECT_EQ(t.indexed_count(), 0u);
  for (const char* n : {"02", "+2", "-0", "", "4", "99999999999999999999"}) EXPECT_FALSE(t.slot_of(n)) << n;
  // The same name back into its own freed slot stays in the prefix.
  ASSERT_EQ(t.remove("2"), 2u);
  EXPECT_FALSE(t.slot_of("2"));
  EXPECT_EQ(t.insert_slot("2").slot, 2u);
  EXPECT_EQ(t.identity_slots(), 4u);
  EXPECT_EQ(t.indexed_count(), 0u);
  EXPECT_EQ(t.index_of("2"), 3u);  // node order: 0, 1, 3, 2
  // Another name in a freed prefix slot ends the prefix there; the live names after it are indexed.
  ASSERT_EQ(t.remove("1"), 1u);
  EXPECT_EQ(t.insert_slot("x").slot, 1u);
  EXPECT_EQ(t.identity_slots(), 1u);
  EXPECT_EQ(t.indexed_count(), 3u);
  for (auto [n, slot] : std::vector<std::pair<std::string, std::uint64_t>>{{"0", 0}, {"x", 1}, {"2", 2}, {"3", 3}})
    EXPECT_EQ(t.slot_of(n), slot) << n;
  EXPECT_FALSE(t.slot_of("1"));
  // A decimal name re-added into another name's freed slot is found through the index.
  ASSERT_EQ(t.remove("3"), 3u);
  ASSERT_EQ(t.remove("0"), 0u);
  EXPECT_EQ(t.insert_slot("3").slot, 0u);
  EXPECT_EQ(t.identity_slots(), 0u);
  EXPECT_EQ(t.slot_of("3"), 0u);
  EXPECT_FALSE(t.slot_of("0"));
}

// Decimal names (continuing the slots, small, or repeated), names that only look decimal and other
// names, inserted, removed one by one and in batches, with order compaction, copies and settled
// rank trees at random moments: the table with its prefix answers every reader as a table that
// indexes every name, and both match a plain model of the slots.
TEST(MultiNodeTablePrefix, EveryReaderMatchesTheIndexedTableAndAModel) {
  const std::vector<std::string> odd = {"07", "+7", "-0", "00", "1 ", " 1", "x",
                                        "18446744073709551616", "99999999999999999999", "9999999999999999999"};
  for (unsigned seed : {1u, 7u, 2024u, 31337u}) {
    std::mt19937 rng(seed);
    MultiNodeTable a;
    MultiNodeTable b = general_table();
    std::vector<std::optional<std::string>> model;  // slot -> name
    std::map<std::string, std::uint64_t> live;
    std::vector<std::uint64_t> freed;  // the model's free slots, last freed first
    auto name_for = [&]() -> std::string {
      const unsigned r = rng() % 20;
      if (r < 9) return std::to_string(model.size());  // continues the prefix when nothing broke it
      if (r < 15) return std::to_string(rng() % 30);
      return odd[rng() % odd.size()];
    };
    std::vector<std::string> probes(odd);
    probes.push_back("");
    for (int i = 0; i < 40; ++i) probes.push_back(std::to_string(i));
    // The first name takes slot 0 in both (b reuses its freed slot): from then on the slots agree.
    ASSERT_EQ(a.insert_slot("0").slot, 0u);
    ASSERT_EQ(b.insert_slot("0").slot, 0u);
    model.push_back("0");
    live["0"] = 0;
    for (int step = 0; step < 1500; ++step) {
      const unsigned op = rng() % 100;
      if (op < 55) {
        const std::string n = name_for();
        if (live.count(n)) continue;
        const MultiNodeTable::Inserted ia = a.insert_slot(n);
        const MultiNodeTable::Inserted ib = b.insert_slot(n);
        ASSERT_EQ(ia.slot, ib.slot) << step;
        ASSERT_EQ(ia.appended, ib.appended) << step;
        std::uint64_t expected = model.size();
        if (!freed.empty()) {
          expected = freed.back();
          freed.pop_back();
          model[expected] = n;
        } else {
          model.push_back(n);
        }
        ASSERT_EQ(ia.slot, expected) << step;
        live[n] = expected;
      } else if (op < 80) {
        if (live.empty()) continue;
        auto it = live.begin();
        std::advance(it, static_cast<long>(rng() % live.size()));
        const std::string n = it->first;
        const std::uint64_t s = it->second;
        ASSERT_EQ(a.remove(n), s) << step << " " << n;
        ASSERT_EQ(b.remove(n), s) << step;
        ASSERT_FALSE(a.remove(n)) << step;
        ASSERT_FALSE(b.remove(n)) << step;
        live.erase(n);
        model[s].reset();
        freed.push_back(s);
      } else if (op < 86) {
        std::vector<std::uint64_t> doomed;
        for (const auto& [n, s] : live)
          if (rng() % 6 == 0) doomed.push_back(s);
        a.remove_slots(doomed);
        b.remove_slots(doomed);
        for (std::uint64_t s : doomed) {
          live.erase(*model[s]);
          model[s].reset();
          freed.push_back(s);
        }
      } else if (op < 90) {
        a.compact_order();
        b.compact_order();
      } else if (op < 95) {
        // Lazily built cells settled on one side only must not change an answer.
        if (a.live_count() > 0) (void)a.index_of(*a.name_at(a.live_count() - 1));
        (void)b.has_decimal_names();
      } else {
        MultiNodeTable copy = a;
        a = copy;
      }
      // A name the model lacks, even one written as a freed slot's number, is absent.
      for (const std::string& p : probes)
        if (!live.count(p)) { ASSERT_FALSE(a.slot_of(p)) << step << " " << p; }
      if (step % 7 == 0 || op >= 80) expect_same(a, b, model, probes, step);
    }
    expect_same(a, b, model, probes, -1);
  }
}

}  // namespace
