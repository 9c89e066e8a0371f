// The edge loop of the simple stores' index batches when linking runs out of memory part-way: the
// batch's new entries and links are all taken back (the banded pass stores every key before it
// links any), the entries stored before and what the batch merged into them stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "classes/detail/edge_batch_commit.hpp"
#include "classes/edge_attr_store.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx_classes::EdgeAttrStore;
using qvx_classes::SlotPair;

// Arcs (s, t) listed in a successor and a predecessor row each; the link numbered `fail_at`
// (counting from 0) runs out of memory after its first row took the arc, and takes that back.
struct ArcRows {
  std::vector<std::vector<std::uint64_t>> succ, pred;
  std::size_t links = 0, fail_at = SIZE_MAX;

  explicit ArcRows(std::size_t n) : succ(n), pred(n) {}
  bool operator==(const ArcRows& o) const { return succ == o.succ && pred == o.pred; }
};

struct Hooks {
  EdgeAttrStore& store;
  ArcRows& rows;
  static SlotPair key(std::uint64_t s, std::uint64_t t) noexcept { return {s, t}; }
  void link(std::uint64_t s, std::uint64_t t) {
    rows.succ[s].push_back(t);
    if (rows.links++ == rows.fail_at) {
      rows.succ[s].pop_back();
      throw std::bad_alloc();
    }
    rows.pred[t].push_back(s);
  }
  void unlink(SlotPair k) noexcept {
    rows.succ[k.first].pop_back();
    rows.pred[k.second].pop_back();
  }
  std::pair<AttrMap*, bool> emplace(std::uint64_t s, std::uint64_t t) {
    auto [value, inserted] = store.try_emplace(SlotPair{s, t});
    if (!inserted) return {value, false};
    try {
      link(s, t);
    } catch (...) {
      store.swap_erase(SlotPair{s, t});
      throw;
    }
    return {value, true};
  }
  void prefetch(std::uint64_t, std::uint64_t) const noexcept {}
  void prefetch_link(std::uint64_t, std::uint64_t) const noexcept {}
  void prefetch_row_ends(std::uint64_t, std::uint64_t) const noexcept {}
};

struct Snapshot {
  std::vector<std::pair<SlotPair, std::int64_t>> entries;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const EdgeAttrStore& store) {
  Snapshot out;
  for (std::size_t i = 0; i < store.size(); ++i) {
    const SlotPair k = store.key_at_position(i);
    const AttrMap* m = store.get(k);
    const CgseValue* tag = m ? m->get("tag") : nullptr;
    out.entries.emplace_back(k, tag ? tag->as_int() : -1);
  }
  return out;
}

struct Case {
  const char* name;
  std::size_t stored;  // arcs in the store before the batch
  std::size_t count;   // the batch's arcs (repeats and arcs stored before among them)
  double fail_at;      // which of the batch's links runs out, as a share of its new arcs
};

TEST(EdgeBatchCommitTakeBack, LinkRunningOutTakesTheBatchBackWhole) {
  const Case cases[] = {
      {"probing, first link", 3000, 600, 0.0},      {"probing, halfway", 3000, 600, 0.5},
      {"probing, last link", 3000, 600, 1.0},       {"banded on empty, first link", 0, 20000, 0.0},
      {"banded on empty, halfway", 0, 20000, 0.5},  {"banded on empty, last link", 0, 20000, 1.0},
      {"banded on edges, halfway", 6000, 20000, 0.5}, {"banded on edges, last link", 6000, 20000, 1.0},
  };
  constexpr std::uint64_t n = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 rng(c.count * 31 + c.stored);
    EdgeAttrStore store;
    ArcRows rows(n);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> before, batch;
    for (std::size_t i = 0; i < c.stored; ++i) before.emplace_back(rng() % n, rng() % n);
    for (std::size_t i = 0; i < c.count; ++i)
      batch.push_back(i % 5 == 0 && !before.empty() ? before[rng() % before.size()]
                                                    : std::pair{rng() % n, rng() % n});
    auto ends_of = [](const auto& v) { return [&v](std::size_t i) { return v[i]; }; };
    auto tag_new = [&](std::size_t, AttrMap& value, bool inserted) {
      if (inserted && value.empty()) value.insert("tag", CgseValue::from_int(1));
    };
    qvx_classes::detail::commit_index_edge_batch(store, before.size(), Hooks{store, rows}, ends_of(before), tag_new);
    // The batch merges a value into every arc stored before (tagged) that it repeats.
    bool merged = false;
    auto merge = [&](std::size_t, AttrMap& value, bool inserted) {
      if (!inserted && value.get("tag") != nullptr) {
        value.insert("tag", CgseValue::from_int(2));
        merged = true;
      }
    };
    // The number of new arcs, from a run that does not fail.
    std::size_t fresh = 0;
    {
      EdgeAttrStore copy = store;
      ArcRows copy_rows = rows;
      fresh = qvx_classes::detail::commit_index_edge_batch(copy, batch.size(), Hooks{copy, copy_rows}, ends_of(batch),
                                                            qvx_classes::detail::kNoEdgeValue);
      ASSERT_EQ(copy.size(), store.size() + fresh);
      ASSERT_GT(fresh, 1u);
    }
    const Snapshot stored_before = snapshot(store);
    const ArcRows rows_before = rows;
    rows.links = 0;
    rows.fail_at = std::min(fresh - 1, static_cast<std::size_t>(c.fail_at * static_cast<double>(fresh)));
    EXPECT_THROW(
        qvx_classes::detail::commit_index_edge_batch(store, batch.size(), Hooks{store, rows}, ends_of(batch), merge),
        std::bad_alloc);
    rows.fail_at = SIZE_MAX;
    // Every entry stored before, in its place, and no other; the rows as they were.
    Snapshot now = snapshot(store);
    EXPECT_EQ(now.entries.size(), stored_before.entries.size());
    for (std::size_t i = 0; i < std::min(now.entries.size(), stored_before.entries.size()); ++i)
      EXPECT_EQ(now.entries[i].first, stored_before.entries[i].first);
    EXPECT_TRUE(rows == rows_before);
    // Each entry is found by its key (the index agrees with the entries).
    for (const auto& [k, tag] : now.entries) EXPECT_NE(store.get(k), nullptr);
    // What it merged before running out stays.
    if (merged) {
      bool seen = false;
      for (const auto& [k, tag] : now.entries) seen = seen || tag == 2;
      EXPECT_TRUE(seen);
    }
    // The store then takes the batch as one that never ran short.
    const std::size_t again = qvx_classes::detail::commit_index_edge_batch(store, batch.size(), Hooks{store, rows},
                                                                           ends_of(batch), qvx_classes::detail::kNoEdgeValue);
    EXPECT_EQ(again, fresh);
    EXPECT_EQ(store.size(), stored_before.entries.size() + fresh);
  }
}

}  // namespace
