// The large arrays a store leaves behind, kept for the next store of their size: a block goes only to
// a request of its own element type and exact capacity, the held bytes and count stay bounded with
// the newest kept, and a store built on kept blocks is the store built on fresh ones (every slot,
// row, entry, record, revision and capacity), with nothing of the store that held them before.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "classes/detail/kept_blocks.hpp"
#include "classes/digraph_store.hpp"
#include "classes/graph_store_distinct_edges.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"
#include "generators/native_builders.hpp"
#include "refusing_allocator.hpp"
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

// What a store of any class holds that anyone can see, with the room of its edge entries and node
// maps (a copy on a kept block must hold no more than one on a fresh block).
struct CopyPicture {
  std::vector<std::optional<std::string>> slots;
  std::vector<std::string> node_data;
  std::vector<std::pair<SlotPair, std::string>> entries;
  std::uint64_t revision = 0;
  std::size_t entry_room = 0, attr_room = 0;
  bool operator==(const CopyPicture&) const = default;
};

std::string text_of(const AttrMap& a) {
  std::string out;
  for (const auto& e : a) out += std::string(e.key()) + "=" + e.value().to_text() + ";";
  return out;
}

std::string text_of(const qvx_classes::KeyedCell& c) {
  std::string out;
  c.for_each([&](std::uint64_t key, const AttrMap& a) { out += std::to_string(key) + ":" + text_of(a) + "|"; });
  return out;
}

template <class Store>
CopyPicture copy_picture(const Store& g) {
  CopyPicture p;
  const auto& t = g.node_table();
  for (std::uint64_t s = 0; s < t.slot_count(); ++s) {
    auto name = t.name_in_slot(s);
    p.slots.push_back(name ? std::optional<std::string>(std::string(*name)) : std::nullopt);
  }
  for (const AttrMap& a : g.node_attr_maps()) p.node_data.push_back(text_of(a));
  for (const auto& [key, value] : g.edge_store()) p.entries.emplace_back(SlotPair(key.first, key.second), text_of(value));
  p.revision = g.revision();
  p.entry_room = g.edge_store().capacity();
  p.attr_room = g.node_attr_maps().capacity();
  return p;
}

std::vector<std::pair<std::string, std::string>> live_node_data(const CopyPicture& p) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t s = 0; s < p.slots.size(); ++s)
    if (p.slots[s]) out.emplace_back(*p.slots[s], p.node_data.at(s));
  return out;
}

AttrMap weight_map(double w) {
  AttrMap a;
  a.insert("w", CgseValue::from_float(w));
  return a;
}

// A seeded store of `m` edges over n nodes (decimal or other names), some nodes with data, parallel
// edges of different weights where the class keeps them, and a few nodes removed (holes).
template <class Store>
Store seeded_store(std::mt19937_64& rng, std::uint64_t n, std::uint64_t m) {
  Store g(CompatibilityMode::strict);
  const bool decimal = rng() % 2 == 0;
  const auto name = [&](std::uint64_t i) { return decimal ? std::to_string(i) : "v" + std::to_string(i); };
  for (std::uint64_t i = 0; i < n; ++i) g.add_node(name(i), i % 5 == 0 ? weight_map(double(i)) : AttrMap());
  for (std::uint64_t e = 0; e < m; ++e) {
    const std::uint64_t u = rng() % n, v = rng() % n;
    if constexpr (requires { g.add_edge(name(u), name(v), std::nullopt, AttrMap()); })
      g.add_edge(name(u), name(v), std::nullopt, weight_map(double(rng() % 1000) / 8));
    else
      g.add_edge(name(u), name(v), weight_map(double(rng() % 1000) / 8));
  }
  if (rng() % 2 == 0)
    for (int k = 0; k < 3; ++k) g.remove_node(name(rng() % n));
  return g;
}

// Copies of every class made in turn, each dropped before the next: a copy that shares its source's
// edge entries takes no block and no room of its own; one that does not (a canonical copy that
// renumbers) takes the entry block its predecessor left; either is the copy made on fresh blocks,
// room included; a copy of another store of the same size holds that store's own.
template <class Store, class Copy>
void check_copies_on_kept_blocks(const char* what, Copy&& copy_of) {
  std::mt19937_64 rng(1450);
  std::size_t reused = 0;
  for (int round = 0; round < 12; ++round) {
    drop_kept_blocks();
    // Too few nodes for their arrays to be kept: a kept block taken is the edge entries'.
    const std::uint64_t n = 300 + rng() % 3000, m = 5000 + rng() % 3000;
    Store g = seeded_store<Store>(rng, n, m);
    // The copy on fresh blocks (its room is a copy's, not the source's grown room).
    const CopyPicture want = copy_picture(copy_of(g));
    // (A canonical copy may number an edge's ends the other way and renumber its positions.)
    ASSERT_EQ(want.entries.size(), g.edge_store().size()) << what;
    // (A copy of a store with holes may close them.)
    ASSERT_EQ(live_node_data(want), live_node_data(copy_picture(g))) << what;
    {
      Store first = copy_of(g);
      ASSERT_EQ(copy_picture(first), want) << what << " " << round;
      if (first.edge_store().shares_entries_with(g.edge_store())) {
        ASSERT_EQ(first.edge_store().capacity(), g.edge_store().capacity()) << what;
      } else {
        ASSERT_EQ(first.edge_store().capacity(), first.edge_store().size()) << what;
      }
    }
    const std::size_t held = kept_blocks_held().first;
    Store again = copy_of(g);
    // Sharing the source's entries takes no block for them (the rows may take one).
    if (again.edge_store().shares_entries_with(g.edge_store())) {
      ++reused;
    } else if (kept_blocks_held().first + qvx_classes::detail::kKeptBlockMinBytes <= held) {
      ++reused;
    }
    ASSERT_EQ(copy_picture(again), want) << what << " " << round;
    // Another store of g's size (its node data changed) meets the blocks of a dropped copy of g.
    Store other = copy_of(g);
    for (std::uint64_t s = 1; s < n; s += 4)
      if (auto name = other.node_table().name_in_slot(s)) other.add_node(std::string(*name), weight_map(-2.0));
    {
      Store dropped = copy_of(g);
    }
    const Store other_copy = copy_of(other);
    ASSERT_EQ(copy_picture(other_copy), copy_picture(other)) << what << " " << round;
    ASSERT_NE(copy_picture(other_copy), want) << what << " " << round;
    // Edits on either side stay there.
    g.add_node("only in the source", AttrMap());
    EXPECT_FALSE(again.node_table().slot_of("only in the source")) << what;
    EXPECT_EQ(copy_picture(copy_of(again)), want) << what;
  }
  EXPECT_EQ(reused, 12u) << what;
  drop_kept_blocks();
}

TEST(KeptBlocks, CopiesOfEveryClassTakeTheBlocksOfDroppedCopies) {
  check_copies_on_kept_blocks<Graph>("Graph", [](const Graph& g) { return g.clone_canonical(); });
  check_copies_on_kept_blocks<qvx_classes::DiGraph>("DiGraph", [](const qvx_classes::DiGraph& g) { return g.clone_canonical(); });
  check_copies_on_kept_blocks<qvx_classes::MultiGraph>("MultiGraph", [](const qvx_classes::MultiGraph& g) { return g.clone(); });
  check_copies_on_kept_blocks<qvx_classes::MultiDiGraph>("MultiDiGraph",
                                                         [](const qvx_classes::MultiDiGraph& g) { return g.clone_canonical(); });
}

// The first ask of a process for a kept block, made when memory has run out, finds none: it ends
// neither in a refused allocation's exit nor in the process's end. Run in a fresh process, where
// nothing has asked before.
TEST(KeptBlocksDeathTest, FirstAskWithMemoryRefusedFindsNoBlock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::vector<std::uint64_t> v;
        bool took = true;
        {
          qvx_test::Refused refused;
          took = qvx_classes::detail::take_kept_block(v, std::size_t{1} << 14);
        }
        std::_Exit(took ? 2 : 0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
