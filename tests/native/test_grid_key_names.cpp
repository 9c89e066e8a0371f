// The named grids (grid_2d_graph, grid_graph) against their former construction, a string per key
// formatted by division and handed over as a vector: every slot, row, edge-store entry,
// orientation, revision and record must agree, on sides around the decimal carries (9, 10, 99,
// 100, ...), sides of one point and seeded shapes of two to four dimensions.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classes/detail/decimal_counter.hpp"
#include "classes/graph_store_distinct_edges.hpp"
#include "generators/named/named_graphs.hpp"
#include "runtime/policy_json.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using qvx_classes::Graph;
using qvx_classes::SlotPair;
using U64 = std::uint64_t;
namespace named = qvx::gen::named;

struct Picture {
  std::vector<std::optional<std::string>> slots;
  std::uint64_t identity = 0, live = 0;
  std::vector<std::vector<std::uint32_t>> rows;
  std::vector<SlotPair> keys, order;
  std::size_t attr_maps = 0;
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
  for (std::size_t i = 0; i < g.edge_count(); ++i) p.keys.push_back(g.edge_store().key_at_position(i));
  p.order = g.edge_order();
  p.attr_maps = g.node_attr_maps().size();
  p.revision = g.revision();
  p.policy = std::regex_replace(qvx::runtime::runtime_policy_to_json(g.runtime_policy()),
                                std::regex("\"ts_unix_ms\":[0-9]+"), "\"ts_unix_ms\":0");
  return p;
}

// The former key of a point: "str:<length>:c0,c1,...".
std::string former_key(std::span<const U64> c) {
  std::string body;
  for (std::size_t k = 0; k < c.size(); ++k) {
    if (k != 0) body += ',';
    body += std::to_string(c[k]);
  }
  return "str:" + std::to_string(body.size()) + ":" + body;
}

// The former grid_graph for two or more dimensions: the keys as strings, then the edges of each
// point to its successor along every dimension, in dimension order.
Graph former_grid(const std::vector<U64>& dim) {
  const std::size_t d = dim.size();
  U64 count = 1, edges = 0;
  for (U64 side : dim) count *= side;
  for (U64 side : dim) edges += count / side * (side - 1);
  Graph g(CompatibilityMode::strict);
  std::vector<std::string> names;
  std::vector<U64> c(d, 0);
  for (U64 u = 0; u < count; ++u) {
    names.push_back(former_key(c));
    for (std::size_t k = d; k-- > 0;) {
      if (++c[k] < dim[k]) break;
      c[k] = 0;
    }
  }
  g.extend_nodes_unrecorded(std::move(names));
  std::vector<U64> stride(d, 1);
  for (std::size_t k = d - 1; k-- > 0;) stride[k] = stride[k + 1] * dim[k + 1];
  g.extend_distinct_index_edges(
      edges,
      [&](auto&& emit) {
        std::vector<U64> at(d, 0);
        for (U64 u = 0; u < count; ++u) {
          for (std::size_t k = 0; k < d; ++k)
            if (at[k] + 1 < dim[k]) emit(u, u + stride[k]);
          for (std::size_t k = d; k-- > 0;) {
            if (++at[k] < dim[k]) break;
            at[k] = 0;
          }
        }
      },
      false);
  return g;
}

// The former grid_2d_graph: the same keys, each point's edges right, then down.
Graph former_grid_2d(U64 m, U64 n) {
  Graph g(CompatibilityMode::strict);
  std::vector<std::string> names;
  for (U64 i = 0; i < m; ++i)
    for (U64 j = 0; j < n; ++j) {
      const U64 c[2] = {i, j};
      names.push_back(former_key(c));
    }
  g.extend_nodes_unrecorded(std::move(names));
  g.extend_distinct_index_edges(
      m * (n - 1) + (m - 1) * n,
      [&](auto&& emit) {
        for (U64 i = 0; i < m; ++i)
          for (U64 j = 0; j < n; ++j) {
            const U64 b = i * n + j;
            if (j + 1 < n) emit(b, b + 1);
            if (i + 1 < m) emit(b, b + n);
          }
      },
      false);
  return g;
}

std::string shape_text(const std::vector<U64>& dim) {
  std::string s;
  for (U64 side : dim) s += std::to_string(side) + " ";
  return s;
}

TEST(GridKeyNames, Grid2dIsItsFormerConstruction) {
  std::vector<std::pair<U64, U64>> sizes = {{1, 1},  {1, 2},  {2, 1},   {1, 11},  {9, 9},   {10, 10},
                                            {11, 9}, {1, 101}, {99, 2}, {100, 3}, {101, 11}, {2, 1001}};
  std::mt19937_64 rng(1421);
  for (int k = 0; k < 200; ++k) sizes.emplace_back(1 + rng() % 40, 1 + rng() % 40);
  for (const auto& [m, n] : sizes) {
    const Graph built = named::grid_2d_graph_kernel(m, n);
    ASSERT_EQ(picture(built), picture(former_grid_2d(m, n))) << m << " x " << n;
  }
}

// Every row's room, inline or grown: a build that skips counting its rows must not leave one larger.
std::vector<std::size_t> row_rooms(const Graph& g) {
  std::vector<std::size_t> rooms;
  for (const auto& r : g.adj_indices()) rooms.push_back(r.capacity());
  return rooms;
}

// Grids of one to six dimensions (rows of up to twelve entries, grown once to their lengths) at sizes where the pair walk is sampled for its locality (rows
// and entries beyond a core's cache) and below them, sides of one and two (rows of one to three
// entries) among them: the same store and the same room in every row and in the edge store as the
// former construction, which counts its rows first.
TEST(GridKeyNames, GridsKeepTheirRowRooms) {
  std::vector<std::vector<U64>> shapes = {{1},      {2},       {7},        {200000},  {1, 1},    {1, 5000},
                                          {5000, 1}, {2, 40000}, {40000, 2}, {150, 160}, {301, 299}, {64, 65},
                                          {66, 1000}, {3, 3, 3}, {2, 2, 2, 2}, {1, 60, 70}, {40, 50, 60}, {2, 3, 50, 60},
                                          {3, 3, 3, 3, 3}, {4, 4, 4, 4, 4, 4}};
  std::mt19937_64 rng(1425);
  for (int k = 0; k < 30; ++k) shapes.push_back({1 + rng() % 300, 1 + rng() % 300});
  for (const auto& dim : shapes) {
    const Graph built = named::grid_graph_kernel(dim);
    if (dim.size() == 1) {
      Graph former(CompatibilityMode::strict);
      former.extend_nodes_unrecorded(dim[0]);
      former.extend_distinct_index_edges(dim[0] - 1, [&](auto&& emit) {
        for (U64 u = 0; u + 1 < dim[0]; ++u) emit(u, u + 1);
      }, false);
      ASSERT_EQ(picture(built), picture(former)) << shape_text(dim);
      EXPECT_EQ(row_rooms(built), row_rooms(former)) << shape_text(dim);
      EXPECT_EQ(built.edge_store().capacity(), former.edge_store().capacity()) << shape_text(dim);
      continue;
    }
    const Graph former = former_grid(dim);
    ASSERT_EQ(picture(built), picture(former)) << shape_text(dim);
    EXPECT_EQ(row_rooms(built), row_rooms(former)) << shape_text(dim);
    EXPECT_EQ(built.edge_store().capacity(), former.edge_store().capacity()) << shape_text(dim);
    if (dim.size() != 2) continue;
    const Graph built_2d = named::grid_2d_graph_kernel(dim[0], dim[1]);
    const Graph former_2d = former_grid_2d(dim[0], dim[1]);
    ASSERT_EQ(picture(built_2d), picture(former_2d)) << "2d " << shape_text(dim);
    EXPECT_EQ(row_rooms(built_2d), row_rooms(former_2d)) << "2d " << shape_text(dim);
    EXPECT_EQ(built_2d.edge_store().capacity(), former_2d.edge_store().capacity()) << "2d " << shape_text(dim);
  }
}

TEST(GridKeyNames, GridOfTwoToFourDimensionsIsItsFormerConstruction) {
  std::vector<std::vector<U64>> shapes = {{1, 1},  {2, 1},    {1, 2, 1}, {10, 10},     {9, 11, 2},
                                          {3, 100}, {101, 2}, {2, 2, 2, 2}, {1, 1, 1, 12}, {11, 1, 10}};
  std::mt19937_64 rng(1422);
  const U64 sides[] = {1, 2, 3, 5, 9, 10, 11, 13};
  for (int k = 0; k < 200; ++k) {
    std::vector<U64> dim(2 + rng() % 3);
    for (U64& side : dim) side = sides[rng() % std::size(sides)];
    shapes.push_back(dim);
  }
  for (const auto& dim : shapes) {
    const Graph built = named::grid_graph_kernel(dim);
    ASSERT_EQ(picture(built), picture(former_grid(dim))) << shape_text(dim);
    // Every key is found at its slot.
    for (std::uint64_t s = 0; s < built.node_table().slot_count(); ++s)
      ASSERT_EQ(built.node_table().slot_of(*built.node_table().name_in_slot(s)), s) << shape_text(dim);
  }
}

}  // namespace

namespace {

// d sides of one with `last` appended: the names "0,...,0,j", whose length steps from 2d + 1 to
// 2d + 2 where j reaches 10, and to 2d + 3 at 100.
std::vector<U64> ones_then(std::size_t d, U64 last) {
  std::vector<U64> dim(d, 1);
  dim.push_back(last);
  return dim;
}

// Whether a name is a str key ("str:<length>:<text>"), its text of that length.
bool is_str_key(std::string_view name) {
  if (name.substr(0, 4) != "str:") return false;
  const auto colon = name.find(':', 4);
  if (colon == std::string_view::npos) return false;
  std::size_t length = 0;
  const auto r = std::from_chars(name.data() + 4, name.data() + colon, length);
  return r.ptr == name.data() + colon && name.size() - colon - 1 == length;
}

}  // namespace

// Each edge's orientation, given by the builder from its coordinates, must be what the names say:
// the keys' length heads decide where a coordinate gains a digit, and a head of 10, 100, ...
// sorts before one of 9, 99, ... ("str:10:" before "str:9:"). The shapes put the text lengths
// across 9 -> 10 and 99 -> 100 at such a gain, in the last and in the first coordinate, and just
// beside them (8 -> 9, 10 -> 11, 98 -> 99).
TEST(GridKeyNames, OrientationAcrossKeyLengthHeadsIsTheNames) {
  std::vector<std::vector<U64>> shapes = {ones_then(4, 11), ones_then(4, 101), ones_then(3, 11), ones_then(5, 11),
                                          ones_then(3, 101), ones_then(49, 11), ones_then(48, 11), ones_then(49, 3),
                                          ones_then(48, 101), ones_then(44, 1001)};
  for (std::vector<U64> dim : {ones_then(4, 11), ones_then(49, 11), ones_then(48, 101)}) {
    std::reverse(dim.begin(), dim.end());
    shapes.push_back(dim);
  }
  // Two changing coordinates with the rest at one: lengths cross 10 at either coordinate's gain.
  shapes.push_back({1, 1, 1, 11, 11});
  shapes.push_back({11, 1, 1, 1, 12});
  shapes.push_back({1, 1, 101, 1, 11});
  std::mt19937_64 rng(1423);
  const U64 sides[] = {1, 1, 1, 2, 9, 10, 11, 12, 101};
  for (int k = 0; k < 150; ++k) {
    std::vector<U64> dim(2 + rng() % 6);
    for (U64& side : dim) side = sides[rng() % std::size(sides)];
    U64 count = 1;
    for (U64 side : dim) count *= side;
    if (count <= 20000) shapes.push_back(dim);
  }
  for (const auto& dim : shapes) {
    const Graph built = named::grid_graph_kernel(dim);
    ASSERT_EQ(picture(built), picture(former_grid(dim))) << shape_text(dim);
  }
}

// The builders say that their names are str keys exactly when they are: grids of two or more
// dimensions with a point; one dimension names its points by decimal texts, no point names none.
TEST(GridKeyNames, StrNamesSignalIsTheNames) {
  const std::vector<std::vector<U64>> shapes = {{5}, {1}, {0}, {}, {0, 3}, {3, 0}, {1, 1}, {2, 3}, {1, 1, 12}, {4, 0, 2}};
  for (const auto& dim : shapes) {
    bool str_names = true;
    const Graph built = named::grid_graph_kernel(dim, &str_names);
    const auto& t = built.node_table();
    bool all_str = t.slot_count() > 0;
    for (std::uint64_t s = 0; s < t.slot_count(); ++s) all_str = all_str && is_str_key(*t.name_in_slot(s));
    EXPECT_EQ(str_names, all_str) << shape_text(dim);
    EXPECT_EQ(picture(built), picture(named::grid_graph_kernel(dim))) << shape_text(dim);
  }
  for (const auto& [m, n] : std::vector<std::pair<U64, U64>>{{0, 0}, {0, 4}, {4, 0}, {1, 1}, {3, 7}}) {
    bool str_names = true;
    const Graph built = named::grid_2d_graph_kernel(m, n, &str_names);
    const auto& t = built.node_table();
    bool all_str = t.slot_count() > 0;
    for (std::uint64_t s = 0; s < t.slot_count(); ++s) all_str = all_str && is_str_key(*t.name_in_slot(s));
    EXPECT_EQ(str_names, all_str) << m << " x " << n;
  }
}

namespace {

// Seeded lists of distinct names: some open with "0", "1", ... (the table's identity prefix), the
// rest str keys, tuple texts and texts past the inline room of a slot (heap texts).
std::vector<std::vector<std::string>> distinct_name_lists() {
  std::mt19937_64 rng(1426);
  std::vector<std::vector<std::string>> lists = {{"a"}, {"0"}, {"0", "1", "2"}, {"1", "0"}, {"0", "str:1:0"}};
  for (const std::size_t n : {2u, 17u, 300u, 5000u, 40000u}) {
    for (int k = 0; k < 6; ++k) {
      std::vector<std::string> names;
      const std::size_t prefix = k % 3 == 0 ? rng() % (n + 1) : 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (i < prefix) names.push_back(std::to_string(i));
        else if (k % 2 == 0) names.push_back("str:" + std::to_string(i) + ":" + std::to_string(rng() % 1000));
        else names.push_back("(" + std::to_string(rng() % 100000) + ", " + std::string(rng() % 24, 'x') + std::to_string(i) + ")");
      }
      lists.push_back(std::move(names));
    }
  }
  return lists;
}

}  // namespace

// Names formed one at a time in one reused buffer, as the grids form their keys, make the store that
// the node batch of the same names makes (slots, index, revision, record), whatever their kind; each
// is found at its slot and an absent name is not. A store that holds a node refuses the run unchanged.
TEST(GridKeyNames, DistinctNameRunIsTheNodeBatch) {
  for (const auto& names : distinct_name_lists()) {
    Graph run(CompatibilityMode::strict), batch(CompatibilityMode::strict);
    std::vector<std::string> copy = names;
    batch.extend_nodes_unrecorded(std::move(copy));
    std::string buffer;
    std::vector<std::size_t> calls;
    run.extend_new_distinct_nodes_unrecorded(names.size(), [&](std::size_t i) {
      calls.push_back(i);
      // The former name scrubbed first: a table that kept the view would read the scrub.
      std::fill(buffer.begin(), buffer.end(), '#');
      buffer.assign(names[i]);
      return std::string_view(buffer);
    });
    ASSERT_EQ(calls.size(), names.size());
    for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i], i);
    ASSERT_EQ(picture(run), picture(batch)) << names.size();
    EXPECT_EQ(run.node_table().identity_prefix(), batch.node_table().identity_prefix());
    for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(run.node_table().slot_of(names[i]), i) << names[i];
    for (const char* absent : {"#", "absent", "99999999", "str:1:", "(1, "})
      EXPECT_EQ(run.node_table().slot_of(absent), batch.node_table().slot_of(absent)) << absent;
  }
  Graph held(CompatibilityMode::strict);
  held.add_node("a", {});
  const Picture before = picture(held);
  EXPECT_THROW(held.extend_new_distinct_nodes_unrecorded(1, [](std::size_t) { return std::string_view("b"); }), qvx::Error);
  EXPECT_EQ(picture(held), before);
}

// The 2-d grid's keys at sizes past the cache and across the digit steps of either coordinate: every
// key is found at its slot, and keys of the next row or column outside the grid are not.
TEST(GridKeyNames, Grid2dKeysAreFoundAtTheirSlots) {
  for (const auto& [m, n] : std::vector<std::pair<U64, U64>>{{1, 1}, {10, 10}, {1, 1000}, {317, 316}, {99, 1011}, {1001, 3}}) {
    const Graph built = named::grid_2d_graph_kernel(m, n);
    const auto& t = built.node_table();
    ASSERT_EQ(t.slot_count(), m * n);
    for (U64 i = 0; i < m; ++i)
      for (U64 j = 0; j < n; ++j) {
        const U64 c[2] = {i, j};
        ASSERT_EQ(t.slot_of(former_key(c)), i * n + j) << m << " x " << n << " at " << i << "," << j;
      }
    const U64 past_row[2] = {m, 0}, past_column[2] = {0, n};
    EXPECT_FALSE(t.slot_of(former_key(past_row)).has_value());
    EXPECT_FALSE(t.slot_of(former_key(past_column)).has_value());
  }
}

// The coordinates' counter spells every value from 0 on, as the interpreter's str would, through
// the word it counts in (up to seven digits) and past it into eight, with its reports of a digit
// gained and its copies ending where the digits do; reset starts it over at "0".
TEST(GridKeyNames, DecimalCounterSpellsEveryValue) {
  qvx_classes::detail::DecimalCounter c;
  char out[40];
  for (U64 v = 0; v <= 20'000'000; ++v) {
    char want[24];
    const auto end = std::to_chars(want, want + sizeof want, v).ptr;
    if (c.view() != std::string_view(want, static_cast<std::size_t>(end - want))) FAIL() << v << " reads " << c.view();
    if (v % 9973 == 0 || v % 10 == 9) {
      std::memset(out, '#', sizeof out);
      char* stop = c.copy_to(out + 1);
      ASSERT_EQ(std::string_view(out + 1, static_cast<std::size_t>(stop - out - 1)), c.view()) << v;
      ASSERT_EQ(out[0], '#') << v;
    }
    const std::size_t digits = c.len;
    const bool kept = c.count_up();
    ASSERT_EQ(kept, c.len == digits) << v;
    ASSERT_EQ(kept, std::to_string(v + 1).size() == std::to_string(v).size()) << v;
  }
  c.reset();
  EXPECT_EQ(c.view(), "0");
  c.count_up();
  EXPECT_EQ(c.view(), "1");
}
