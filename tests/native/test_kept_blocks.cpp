// The large arrays a store leaves behind, kept for the next store of their size: a block goes only to
// a request of its own element type and exact capacity, the held bytes and count stay bounded with
// the newest kept, and a store built on kept blocks is the store built on fresh ones (every slot,
// row, entry, record, revision and capacity), with nothing of the store that held them before.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "classes/detail/kept_blocks.hpp"
#include "classes/graph_store_distinct_edges.hpp"
#include "generators/native_builders.hpp"
#include "runtime/policy_json.hpp"

namespace {

using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx_classes::Graph;
using qvx_classes::SlotPair;
using qvx_classes::detail::drop_kept_blocks;
using qvx_classes::detail::keep_block;
using qvx_classes::detail::kept_blocks_held;
using qvx_classes::detail::take_kept_block;

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(KeptBlocks, HandsABlockBackOnlyToItsTypeAndExactCapacity) {
  drop_kept_blocks();
  std::vector<std::uint64_t> v(20000, 7);
  const std::uint64_t* block = v.data();
  keep_block(v);
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_EQ(kept_blocks_held(), std::make_pair(std::size_t{20000 * 8}, std::size_t{1}));

  struct Ask {
    const char* what;
    std::size_t capacity;
    bool fresh;  // the asking vector has no block yet
  };
  for (const Ask& ask : {Ask{"one fewer", 19999, true}, Ask{"one more", 20001, true}, Ask{"holding a block", 20000, false}}) {
    std::vector<std::uint64_t> w;
    if (!ask.fresh) w.reserve(1);
    EXPECT_FALSE(take_kept_block(w, ask.capacity)) << ask.what;
  }
  std::vector<std::int64_t> other_type;
  EXPECT_FALSE(take_kept_block(other_type, 20000));
  EXPECT_EQ(kept_blocks_held().second, 1u);

  std::vector<std::uint64_t> w;
  ASSERT_TRUE(take_kept_block(w, 20000));
  EXPECT_EQ(w.data(), block);
  EXPECT_EQ(w.capacity(), 20000u);
  EXPECT_TRUE(w.empty());
  EXPECT_EQ(kept_blocks_held(), std::make_pair(std::size_t{0}, std::size_t{0}));
  std::vector<std::uint64_t> again;
  EXPECT_FALSE(take_kept_block(again, 20000));
}

TEST(KeptBlocks, SmallAndOversizedBlocksAreNotKept) {
  drop_kept_blocks();
  struct Case {
    std::size_t bytes;
    bool kept;
  };
  for (const Case c : {Case{qvx_classes::detail::kKeptBlockMinBytes - 1, false}, Case{qvx_classes::detail::kKeptBlockMinBytes, true},
                       Case{qvx_classes::detail::kKeptBlockMaxBytes, true}, Case{qvx_classes::detail::kKeptBlockMaxBytes + 1, false}}) {
    drop_kept_blocks();
    std::vector<char> v;
    v.reserve(c.bytes);
    v.push_back('x');
    keep_block(v);
    EXPECT_TRUE(v.empty()) << c.bytes;
    // A block not kept stays with its vector, to go with it.
    EXPECT_EQ(v.capacity(), c.kept ? 0u : c.bytes) << c.bytes;
    EXPECT_EQ(kept_blocks_held().second, c.kept ? 1u : 0u) << c.bytes;
  }
  drop_kept_blocks();
}

TEST(KeptBlocks, TheNewestStayWithinTheBounds) {
  drop_kept_blocks();
  // Three blocks of 24 MiB against 64 MiB: the oldest goes.
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<char> v;
    v.reserve(24 * kMiB + k);
    keep_block(v);
  }
  EXPECT_EQ(kept_blocks_held(), std::make_pair(48 * kMiB + 3, std::size_t{2}));
  std::vector<char> oldest, newest;
  EXPECT_FALSE(take_kept_block(oldest, 24 * kMiB));
  EXPECT_TRUE(take_kept_block(newest, 24 * kMiB + 2));
  // More blocks than the list holds: the first ones go.
  drop_kept_blocks();
  for (std::size_t k = 0; k < 20; ++k) {
    std::vector<char> v;
    v.reserve(kMiB + k);
    keep_block(v);
  }
  const auto [bytes, count] = kept_blocks_held();
  EXPECT_EQ(count, 16u);
  EXPECT_EQ(bytes, 16 * kMiB + (4 + 19) * 16 / 2);
  std::vector<char> first, last;
  EXPECT_FALSE(take_kept_block(first, kMiB + 3));
  EXPECT_TRUE(take_kept_block(last, kMiB + 4));
  drop_kept_blocks();
}

// Everything a store holds that anyone can see, the records without their clocks, and the room of
// its large arrays.
struct Picture {
  std::vector<std::optional<std::string>> slots;
  std::uint64_t identity = 0, live = 0;
  std::vector<std::vector<std::uint32_t>> rows;
  std::vector<SlotPair> keys, order;
  std::size_t attr_maps = 0, filled_attr_maps = 0, filled_edge_maps = 0;
  std::size_t rows_room = 0, attr_room = 0, entry_room = 0;
  std::uint64_t revision = 0;
  std::string policy;
  bool operator==(const Picture&) const = default;
};

Picture picture(const Graph& g) {
  Picture p;
  const auto& t = g.node_table();
  for (std::uint64_t s = 0; s < t.slot_count(); ++s) {
    auto name = t.name_in_slot(s);
    p.slots.push_back(name ? std::optional<std::string>(std::string(*name)) : std::nullopt);
  }
  p.identity = t.identity_prefix();
  p.live = t.live_count();
  for (const auto& r : g.adj_indices()) p.rows.emplace_back(r.begin(), r.end());
  for (std::size_t i = 0; i < g.edge_count(); ++i) {
    p.keys.push_back(g.edge_store().key_at_position(i));
    if (!g.edge_store().at_position(i).second.empty()) ++p.filled_edge_maps;
  }
  p.order = g.edge_order();
  p.attr_maps = g.node_attr_maps().size();
  for (const AttrMap& a : g.node_attr_maps())
    if (!a.empty()) ++p.filled_attr_maps;
  p.rows_room = g.row_table().rows().capacity();
  p.attr_room = g.node_attr_maps().capacity();
  p.entry_room = g.edge_store().capacity();
  p.revision = g.revision();
  p.policy = std::regex_replace(qvx::runtime::runtime_policy_to_json(g.runtime_policy()),
                                std::regex("\"ts_unix_ms\":[0-9]+"), "\"ts_unix_ms\":0");
  return p;
}

// The integer path 0 - 1 - ... - n-1 as the classic builders make it.
Graph int_path(std::uint64_t n) {
  Graph g(CompatibilityMode::strict);
  g.extend_nodes_unrecorded(n);
  g.extend_distinct_index_edges(
      n == 0 ? 0 : n - 1, [n](auto&& emit) {
        for (std::uint64_t i = 0; i + 1 < n; ++i) emit(i, i + 1);
      },
      false);
  return g;
}

// Leaves the store's maps holding values, so that a block handed on with them would show.
void fill_attrs(Graph& g) {
  AttrMap a;
  a.insert("w", CgseValue::from_int(5));
  for (std::uint64_t s = 0; s < g.node_attr_maps().size(); s += 7) {
    // A copy of the name: add_node may compact the table first, which moves the slot's own text.
    if (auto name = g.node_table().name_in_slot(s)) g.add_node(std::string(*name), a);
  }
  for (std::size_t i = 0; i < g.edge_count(); i += 5) g.replace_edge_attrs_at(i, a);
}

struct Builder {
  const char* name;
  Graph (*build)(std::uint64_t a, std::uint64_t b);
};

const Builder kBuilders[] = {
    {"int path", [](std::uint64_t a, std::uint64_t b) { return int_path(a * b + 3000); }},
    {"grid_2d", [](std::uint64_t a, std::uint64_t b) { return Graph::grid_2d(CompatibilityMode::strict, a, b); }},
    {"grid_nd", [](std::uint64_t a, std::uint64_t b) {
       return Graph::grid_nd(CompatibilityMode::strict, {a, b}, {a % 2 == 1, false});
     }},
    {"hexagonal", [](std::uint64_t a, std::uint64_t b) {
       return qvx::gen::hexagonal_lattice_store(CompatibilityMode::hardened, a / 2, b / 2);
     }},
};

// Seeded sizes, most large enough for kept blocks (64 KiB is ~2,700 rows), a few repeated at once so
// that a build meets the blocks of its own size: a build on fresh blocks, then a twin that is
// filled and dropped, then one built on what the twin left, must be the same store.
TEST(KeptBlocks, StoresBuiltOnKeptBlocksAreStoresBuiltFresh) {
  std::mt19937_64 rng(142);
  std::size_t taken = 0;
  for (const Builder& b : kBuilders) {
    for (int k = 0; k < 60; ++k) {
      const std::uint64_t m = 2 + rng() % 90, n = 2 + rng() % 90;
      drop_kept_blocks();
      const Graph fresh = b.build(m, n);
      const Picture want = picture(fresh);
      // A store of another size built meanwhile takes none of the twin's blocks.
      std::optional<Graph> other;
      if (k % 3 == 0) other.emplace(b.build(m + 2, n));
      {
        Graph twin = b.build(m, n);
        fill_attrs(twin);
      }
      if (other) {
        EXPECT_EQ(picture(b.build(m + 2, n)), picture(*other)) << b.name;
      }
      const std::size_t held_before = kept_blocks_held().second;
      const Graph again = b.build(m, n);
      if (kept_blocks_held().second < held_before) ++taken;
      ASSERT_EQ(picture(again), want) << b.name << " " << m << " x " << n;
      for (std::size_t i = 0; i < again.edge_count(); ++i) {
        const auto [lo, hi] = again.edge_store().key_at_position(i);
        ASSERT_EQ(again.edge_position_slots(lo, hi), std::optional<std::size_t>(i)) << b.name;
      }
      for (std::uint64_t s = 0; s < again.node_table().slot_count(); ++s)
        if (auto name = again.node_table().name_in_slot(s)) {
          ASSERT_EQ(again.node_table().slot_of(*name), s) << b.name;
        }
    }
  }
  // The blocks were used, not only left alone.
  EXPECT_GT(taken, 100u);
  drop_kept_blocks();
}

TEST(KeptBlocks, ABuildOfTheSameSizeReusesTheRowsOfTheLastOne) {
  drop_kept_blocks();
  const void* rows = nullptr;
  const void* entries = nullptr;
  {
    Graph g = int_path(10000);
    rows = g.row_table().rows().data();
    entries = &g.edge_store().at_position(0).second;
  }
  const Graph bigger = int_path(10001);
  EXPECT_NE(bigger.row_table().rows().data(), rows);
  const Graph same = int_path(10000);
  EXPECT_EQ(same.row_table().rows().data(), rows);
  EXPECT_EQ(static_cast<const void*>(&same.edge_store().at_position(0).second), entries);
  drop_kept_blocks();
}

}  // namespace
