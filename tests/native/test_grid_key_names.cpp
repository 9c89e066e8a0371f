// The named grids (grid_2d_graph, grid_graph) against their former construction, a string per key
// formatted by division and handed over as a vector: every slot, row, edge-store entry,
// orientation, revision and record must agree, on sides around the decimal carries (9, 10, 99,
// 100, ...), sides of one point and seeded shapes of two to four dimensions.

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <vector>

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
