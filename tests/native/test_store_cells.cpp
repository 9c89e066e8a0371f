#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "algorithms/common/rank_stamped_table.hpp"
#include "classes/detail/once_cell.hpp"
#include "classes/detail/ordered_map.hpp"
#include "classes/detail/revision_cell.hpp"
#include "classes/multi_node_table.hpp"
#include "runtime/error.hpp"

namespace {

using qvx_classes::kNoSlot;
using qvx_classes::MultiNodeTable;
using qvx_classes::detail::OrderedMap;
using qvx_classes::detail::ResettableOnce;
using qvx_classes::detail::RevisionCell;

std::vector<int> keys_of(const OrderedMap<int, std::string>& m) {
  std::vector<int> out;
  for (const auto& [k, v] : m) out.push_back(k);
  return out;
}

TEST(OrderedMap, BothRemovalModes) {
  OrderedMap<int, std::string> m;
  for (int i = 0; i < 5; ++i) m.insert(i, std::to_string(i));
  EXPECT_EQ(m.insert(2, "two"), std::optional<std::string>("2"));
  EXPECT_EQ(m.shift_remove(1), std::optional<std::string>("1"));
  EXPECT_EQ(keys_of(m), (std::vector<int>{0, 2, 3, 4}));
  EXPECT_EQ(m.swap_remove(0), std::optional<std::string>("0"));
  EXPECT_EQ(keys_of(m), (std::vector<int>{4, 2, 3}));
  EXPECT_EQ(m.index_of(3), 2u);
  EXPECT_EQ(*m.get(2), "two");
  EXPECT_FALSE(m.shift_remove(9));
  EXPECT_FALSE(m.swap_remove(9));
  auto [v, inserted] = m.try_emplace(4, "x");
  EXPECT_FALSE(inserted);
  EXPECT_EQ(*v, "4");
  EXPECT_EQ(m.at_position(1).first, 2);
}

TEST(ResettableOnce, BuildsOnceUnderConcurrentReaders) {
  ResettableOnce<std::vector<int>> cell;
  std::atomic<int> builds{0};
  std::vector<std::thread> threads;
  std::vector<int> sums(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const auto& v = cell.get_or_init([&] {
        ++builds;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::vector<int>{1, 2, 3};
      });
      sums[t] = v[0] + v[1] + v[2];
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(builds.load(), 1);
  for (int s : sums) EXPECT_EQ(s, 6);
  ResettableOnce<std::vector<int>> copy = cell;
  ASSERT_TRUE(copy.is_built());
  copy.get_mut()->push_back(4);
  EXPECT_EQ(cell.get()->size(), 3u);
  cell.reset();
  EXPECT_FALSE(cell.is_built());
  EXPECT_THROW(cell.get_or_init([]() -> std::vector<int> { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_FALSE(cell.is_built());
  EXPECT_EQ(cell.get_or_init([] { return std::vector<int>{7}; })[0], 7);
}

TEST(RevisionCell, StampedEntriesAndCopyOnPatch) {
  RevisionCell<std::vector<int>> cell;
  int builds = 0;
  auto a = cell.get_or_build(3, [&] { ++builds; return std::vector<int>{1}; });
  auto b = cell.get_or_build(3, [&] { ++builds; return std::vector<int>{2}; });
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(cell.load(4), nullptr);
  // A reader still holds `a`: patching copies, so the reader's view never changes under it.
  std::vector<int>* live = cell.patch_exclusive(3);
  ASSERT_NE(live, nullptr);
  live->push_back(5);
  cell.restamp(4);
  EXPECT_EQ(a->size(), 1u);
  EXPECT_EQ(cell.load(4)->size(), 2u);
  EXPECT_EQ(cell.patch_exclusive(3), nullptr);
  RevisionCell<std::vector<int>> copy = cell;
  EXPECT_EQ(copy.load(4), nullptr);
  EXPECT_EQ(cell.load_if(4, [](const std::vector<int>& v) { return v.size() == 9; }), nullptr);
}

// A store made where a dropped one was, at the same revision, is a store of its own: its rank cell
// tells them apart, and the rank-stamped tables do not take its first ask for a second one.
TEST(RevisionCell, InstancesTellCellsAtOneAddressApart) {
  struct Entry {
    qvx::algo::RankStamp stamp;
  };
  qvx::algo::RankStampedTable<Entry> table;
  using Cell = RevisionCell<std::vector<int>>;
  alignas(Cell) unsigned char room[sizeof(Cell)];
  Cell* first = new (room) Cell();
  const std::uint64_t dropped = first->instance();
  EXPECT_FALSE(table.asked_again_unstamped(room, first->instance(), 7));
  EXPECT_TRUE(table.asked_again_unstamped(room, first->instance(), 7));  // the same store asked again
  EXPECT_FALSE(table.asked_again_unstamped(room, first->instance(), 8));  // a later revision
  first->~Cell();
  Cell* second = new (room) Cell();  // another store in the dropped one's place
  EXPECT_NE(second->instance(), dropped);
  EXPECT_FALSE(table.asked_again_unstamped(room, second->instance(), 8));
  EXPECT_TRUE(table.asked_again_unstamped(room, second->instance(), 8));
  // Copies and cells assigned over are other stores' cells too.
  Cell copy = *second;
  EXPECT_NE(copy.instance(), second->instance());
  const std::uint64_t before = copy.instance();
  copy = *second;
  EXPECT_NE(copy.instance(), before);
  EXPECT_NE(copy.instance(), second->instance());
  second->~Cell();
}

TEST(MultiNodeTable, ReusesFreedSlotsAndKeepsNodeOrder) {
  MultiNodeTable t;
  for (const char* n : {"a", "b", "c", "d"}) t.insert_slot(n);
  EXPECT_EQ(t.remove("b"), 1u);
  EXPECT_TRUE(t.has_tombstones());
  EXPECT_EQ(t.index_of("c"), 1u);
  EXPECT_EQ(t.name_at(2), "d");
  EXPECT_FALSE(t.name_at(3));
  auto e = t.insert_slot("e");
  EXPECT_EQ(e.slot, 1u);
  EXPECT_FALSE(e.appended);
  // Node order is insertion order whichever slot a node gets.
  EXPECT_EQ(t.names_ordered(), (std::vector<std::string_view>{"a", "c", "d", "e"}));
  EXPECT_EQ(t.index_of("e"), 3u);
  EXPECT_EQ(t.slot_at(3), 1u);
  EXPECT_EQ(t.slot_dense_map(), (std::vector<std::uint64_t>{0, 3, 1, 2}));
  // Removing the last in order pops it; tombstones outnumbering live nodes compact the order.
  EXPECT_EQ(t.remove("e"), 1u);
  EXPECT_EQ(t.order().size(), 4u);
  t.remove("a");
  t.remove("c");
  EXPECT_FALSE(t.has_tombstones());
  EXPECT_EQ(t.order(), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(t.index_of("d"), 0u);
  EXPECT_EQ(t.free_slots(), (std::vector<std::uint64_t>{1, 0, 2}));
  EXPECT_EQ(t.insert_slot("f").slot, 2u);
}

TEST(MultiNodeTable, DecimalFlagAndBatchRemoval) {
  MultiNodeTable t;
  for (const char* n : {"0", "1", "2", "3"}) t.insert_slot(n);
  EXPECT_TRUE(t.has_decimal_names());
  t.remove("3");
  EXPECT_TRUE(t.has_decimal_names());
  EXPECT_EQ(t.index_of("2"), 2u);  // builds nothing: no tombstones
  t.remove_slots({0});
  EXPECT_FALSE(t.has_decimal_names());
  EXPECT_EQ(t.names_ordered(), (std::vector<std::string_view>{"1", "2"}));
  EXPECT_EQ(t.index_of("2"), 1u);
  try {
    t.remove_slots({0});
    FAIL() << "no throw";
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.message(), "doomed slot is live");
  }
}

// A batch removal leaves the table as removing its names one by one does: the same names in the
// same order, dense indices, slots and freed slots, whether or not a rank tree was built, on decimal
// and hashed names, with batches of every size from one to past the compaction point.
TEST(MultiNodeTable, BatchRemovalMatchesOneByOne) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    MultiNodeTable batch, single;
    std::vector<std::string> live;
    unsigned x = seed;
    auto next = [&](unsigned bound) {
      x = x * 1103515245u + 12345u;
      return (x >> 8) % bound;
    };
    int made = 0;
    for (int step = 0; step < 40; ++step) {
      if (live.size() < 4 || next(3) != 0) {
        for (unsigned k = next(12); k > 0; --k) {
          // Decimals (some re-added) keep the identity prefix in play; others go through the index.
          const std::string n = next(2) ? std::to_string(next(60)) : "n" + std::to_string(made++);
          if (std::find(live.begin(), live.end(), n) != live.end()) continue;
          ASSERT_EQ(batch.insert_slot(n).slot, single.insert_slot(n).slot) << seed;
          live.push_back(n);
        }
      } else {
        std::vector<std::uint64_t> slots;
        for (unsigned k = 1 + next(static_cast<unsigned>(live.size())); k > 0 && !live.empty(); --k) {
          const std::size_t at = next(static_cast<unsigned>(live.size()));
          slots.push_back(*batch.slot_of(live[at]));
          ASSERT_TRUE(single.remove(live[at])) << seed;
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        }
        batch.remove_slots(slots);
      }
      if (next(4) == 0 && !live.empty()) {  // builds the rank trees (with tombstones), kept from then on
        (void)batch.index_of(live.back());
        (void)single.index_of(live.back());
      }
      ASSERT_EQ(batch.live_count(), live.size()) << seed;
      ASSERT_EQ(batch.names_ordered(), single.names_ordered()) << seed << " " << step;
      ASSERT_EQ(batch.free_slots(), single.free_slots()) << seed;
      for (std::size_t k = 0; k < live.size(); ++k) {
        ASSERT_EQ(batch.index_of(live[k]), std::optional<std::uint64_t>(k)) << seed << " " << step;
        ASSERT_EQ(batch.name_at(k), std::optional<std::string_view>(live[k])) << seed;
        ASSERT_EQ(batch.slot_at(k), single.slot_at(k)) << seed;
        ASSERT_EQ(batch.identity_index_of(k), single.identity_index_of(k)) << seed;
      }
      ASSERT_EQ(batch.slot_at(live.size()), std::nullopt) << seed;
    }
  }
}

TEST(MultiNodeTable, RankTreeKeptCurrentMatchesRecount) {
  MultiNodeTable t;
  std::vector<std::string> live;
  unsigned x = 7;
  for (int step = 0; step < 2000; ++step) {
    x = x * 1103515245u + 12345u;
    if (live.size() < 3 || (x >> 16) % 3 != 0) {
      std::string n = "m" + std::to_string(step);
      t.insert_slot(n);
      live.push_back(n);
    } else {
      std::size_t i = (x >> 8) % live.size();
      ASSERT_TRUE(t.remove(live[i]));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (step % 50 == 0) {
      for (std::size_t k = 0; k < live.size(); ++k) {
        ASSERT_EQ(t.index_of(live[k]), k);
        ASSERT_EQ(t.name_at(k), live[k]);
      }
    }
  }
}

}  // namespace
