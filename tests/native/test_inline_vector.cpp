// The adjacency row type: a vector whose first entries live inside the object. Checked against
// std::vector as the model, across the inline/heap boundary in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes/row_table.hpp"

namespace {

using qvx_classes::Row;
using Model = std::vector<std::uint32_t>;

static_assert(sizeof(Row) == 24, "a row is as small as a std::vector");
static_assert(std::is_nothrow_move_constructible_v<Row> && std::is_nothrow_move_assignable_v<Row>);
static_assert(std::ranges::contiguous_range<Row> && std::ranges::sized_range<Row>);

Model as_model(const Row& r) { return Model(r.begin(), r.end()); }

// The row's own invariants: inline exactly while the capacity is the inline one.
void expect_sound(const Row& r, const Model& m) {
  ASSERT_EQ(as_model(r), m);
  ASSERT_EQ(r.size(), m.size());
  ASSERT_EQ(r.empty(), m.empty());
  ASSERT_GE(r.capacity(), r.size());
  ASSERT_EQ(r.is_inline(), r.capacity() == Row::inline_capacity);
  ASSERT_EQ(r.end() - r.begin(), static_cast<std::ptrdiff_t>(m.size()));
}

Row filled(std::uint32_t n) {
  Row r;
  for (std::uint32_t i = 0; i < n; ++i) r.push_back(i * 10);
  return r;
}

TEST(InlineVector, MovesCarryInlineAndHeapEntriesAndEmptyTheSource) {
  for (std::uint32_t n : {0u, 1u, 4u, 5u, 37u}) {
    Row a = filled(n);
    const Model want = as_model(a);
    Row b(std::move(a));
    expect_sound(b, want);
    expect_sound(a, {});  // NOLINT(bugprone-use-after-move): a moved-from row is empty
    EXPECT_TRUE(a.is_inline());
    Row c = filled(9);
    c = std::move(b);  // a heap row taking either kind releases its own block (ASan checks the leak side)
    expect_sound(c, want);
    expect_sound(b, {});  // NOLINT(bugprone-use-after-move)
    a.push_back(7);  // a moved-from row is usable
    expect_sound(a, {7});
    Row& alias = c;
    c = std::move(alias);  // self-move keeps the entries
    expect_sound(c, want);
  }
}

TEST(InlineVector, CopiesAreIndependent) {
  for (std::uint32_t n : {0u, 3u, 4u, 5u, 20u}) {
    const Row a = filled(n);
    Row b(a);
    Row c = filled(11);
    c = a;
    b.push_back(1);
    c.clear();
    expect_sound(a, as_model(filled(n)));
    EXPECT_EQ(b.back(), 1u);
    const Row& same = c;
    c = same;  // self-copy
    EXPECT_TRUE(c.empty());
  }
}

TEST(InlineVector, EntriesReferringToTheRowItselfSurviveGrowth) {
  // push_back / insert / resize / assign of one of the row's own entries while the row must grow:
  // the entry is read before the old storage goes away.
  for (std::uint32_t n : {4u, 10u}) {
    Row r = filled(n);
    while (r.size() < r.capacity()) r.push_back(1);
    Model m = as_model(r);
    r.push_back(r[0]);
    m.push_back(m[0]);
    expect_sound(r, m);
    while (r.size() < r.capacity()) {
      r.push_back(2);
      m.push_back(2);
    }
    r.insert(r.begin() + 1, r.back());
    m.insert(m.begin() + 1, m.back());
    expect_sound(r, m);
    r.insert(r.begin() + 2, r.begin(), r.end());  // a range of the row itself, reallocating
    const Model before_insert = m;
    m.insert(m.begin() + 2, before_insert.begin(), before_insert.end());
    expect_sound(r, m);
    r.insert(r.begin(), r.begin() + 1, r.begin() + 3);  // and within capacity
    const Model head(m.begin() + 1, m.begin() + 3);
    m.insert(m.begin(), head.begin(), head.end());
    expect_sound(r, m);
    r.resize(r.capacity() + 3, r[1]);
    m.resize(r.size(), m[1]);
    expect_sound(r, m);
    r.assign(r.begin() + 2, r.begin() + 6);  // a subrange of itself, within capacity
    const Model before_assign = m;
    m.assign(before_assign.begin() + 2, before_assign.begin() + 6);
    expect_sound(r, m);
  }
}

TEST(InlineVector, AgreesWithStdVectorUnderRandomOperations) {
  std::mt19937 rng(12345);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % std::max<std::size_t>(n, 1)); };
  for (int round = 0; round < 200; ++round) {
    Row r;
    Model m;
    for (int step = 0; step < 120; ++step) {
      const auto v = static_cast<std::uint32_t>(rng() % 7);  // few values, so erase by value hits
      switch (rng() % 15) {
        case 0: case 1: case 2: case 3:
          r.push_back(v);
          m.push_back(v);
          break;
        case 4: {
          const std::size_t at = below(m.size() + 1);
          const std::size_t count = below(4);
          r.insert(r.begin() + at, count, v);
          m.insert(m.begin() + at, count, v);
          break;
        }
        case 5: {
          const Model src(below(9), v);
          const std::size_t at = below(m.size() + 1);
          r.insert(r.begin() + at, src.begin(), src.end());
          m.insert(m.begin() + at, src.begin(), src.end());
          break;
        }
        case 6:
          if (!m.empty()) {
            const std::size_t at = below(m.size());
            r.erase(r.begin() + at);
            m.erase(m.begin() + at);
          }
          break;
        case 7: {
          const std::size_t a = below(m.size() + 1), b = a + below(m.size() - a + 1);
          r.erase(r.begin() + a, r.begin() + b);
          m.erase(m.begin() + a, m.begin() + b);
          break;
        }
        case 8:
          EXPECT_EQ(erase(r, v), std::erase(m, v));
          break;
        case 9:
          EXPECT_EQ(erase_if(r, [&](std::uint32_t x) { return x % 3 == v % 3; }),
                    std::erase_if(m, [&](std::uint32_t x) { return x % 3 == v % 3; }));
          break;
        case 10: {
          const std::size_t n = below(14);
          r.resize(n, v);
          m.resize(n, v);
          break;
        }
        case 11:
          r.shrink_to_fit();
          if (r.size() <= Row::inline_capacity) { EXPECT_TRUE(r.is_inline()); }
          break;
        case 12:
          r.reserve(below(20));
          break;
        case 13:
          if (!m.empty()) {
            r.pop_back();
            m.pop_back();
          }
          break;
        case 14: {
          Row other = filled(static_cast<std::uint32_t>(below(8)));
          Model om = as_model(other);
          swap(r, other);
          std::swap(m, om);
          expect_sound(other, om);
          break;
        }
      }
      expect_sound(r, m);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(InlineVector, ReadsLikeAContiguousRange) {
  Row r{9, 3, 7, 1, 8, 2};
  std::sort(r.begin(), r.end());
  EXPECT_EQ(as_model(r), (Model{1, 2, 3, 7, 8, 9}));
  std::ranges::reverse(r);
  const qvx_classes::RowSpan s = r;
  EXPECT_EQ(s.data(), r.data());
  EXPECT_EQ(Model(s.begin(), s.end()), (Model{9, 8, 7, 3, 2, 1}));
  EXPECT_EQ(std::accumulate(r.rbegin(), r.rend(), 0u), 30u);
  EXPECT_EQ(r.front(), 9u);
  EXPECT_EQ(r.back(), 1u);
  EXPECT_THROW((void)r.at(6), std::out_of_range);
  EXPECT_EQ(Row(3, 5), (Row{5, 5, 5}));
  EXPECT_EQ(Row(2).size(), 2u);
  EXPECT_LT((Row{1, 2}), (Row{1, 3}));
  EXPECT_LT((Row{1, 2}), (Row{1, 2, 0}));
  EXPECT_NE((Row{1, 2}), (Row{2, 1}));
  r.emplace_back(4u);
  EXPECT_EQ(r.back(), 4u);
}

TEST(InlineVector, RowsKeepTheirEntriesWhenTheirVectorReallocates) {
  // A vector of rows moves every row when it grows: inline entries move with them.
  std::vector<Row> rows;
  std::vector<Model> models;
  for (std::uint32_t i = 0; i < 500; ++i) {
    rows.emplace_back();
    models.emplace_back();
    for (std::uint32_t k = 0; k <= i % 9; ++k) {
      rows.back().push_back(i + k);
      models.back().push_back(i + k);
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) expect_sound(rows[i], models[i]);
  std::vector<Row> copy = rows;
  rows.assign(3, Row());
  for (std::size_t i = 0; i < copy.size(); ++i) expect_sound(copy[i], models[i]);
}

TEST(InlineVector, RefusesMoreEntriesThanItsSizeHolds) {
  Row r;
  EXPECT_THROW(r.reserve(std::size_t{1} << 33), std::length_error);
  EXPECT_TRUE(r.empty());
  EXPECT_TRUE(r.is_inline());
}

}  // namespace
