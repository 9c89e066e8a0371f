// The adjacency row type: a vector whose first entries live inside the object. Checked against
// std::vector as the model, across the inline/heap boundary in both directions, and for rows carved
// out of shared chunks (Row::ChunkCarver): the same contents, edits, moves and copies as any row,
// and every chunk gone with its last row.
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

#include "classes/detail/row_chunks.hpp"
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

using qvx_classes::detail::live_row_chunks;

// Rows of random lengths (0 .. 40, some past the inline ones) with distinct-ish entries.
std::vector<Model> random_models(std::mt19937& rng, std::size_t rows) {
  std::vector<Model> out(rows);
  for (auto& m : out) {
    const std::size_t n = rng() % 5 == 0 ? rng() % 41 : rng() % 12;
    for (std::size_t k = 0; k < n; ++k) m.push_back(static_cast<std::uint32_t>(rng() % 1000));
  }
  return out;
}

std::size_t past_inline(const std::vector<Model>& ms) {
  std::size_t total = 0;
  for (const auto& m : ms) total += m.size() > Row::inline_capacity ? m.size() : 0;
  return total;
}

// Each model carved into a row: by copy(), or by place() and the entries written after.
std::vector<Row> carved(const std::vector<Model>& ms, std::size_t sized_for, bool by_place) {
  std::vector<Row> rows(ms.size());
  Row::ChunkCarver carver(sized_for);
  for (std::size_t i = 0; i < ms.size(); ++i) {
    if (by_place) {
      std::uint32_t* at = carver.place(rows[i], ms[i].size());
      std::copy(ms[i].begin(), ms[i].end(), at);
    } else {
      carver.copy(ms[i].data(), ms[i].size(), rows[i]);
    }
  }
  return rows;
}

// One random edit on both; the row's soundness checked by the caller.
void edit_both(std::mt19937& rng, Row& r, Model& m) {
  const auto v = static_cast<std::uint32_t>(rng() % 1000);
  switch (rng() % 9) {
    case 0: case 1:
      r.push_back(v);
      m.push_back(v);
      break;
    case 2:
      if (!m.empty()) {
        const std::size_t at = rng() % m.size();
        r.erase(r.begin() + static_cast<std::ptrdiff_t>(at));
        m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
      }
      break;
    case 3: {
      const std::size_t at = rng() % (m.size() + 1);
      r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), 3, v);
      m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), 3, v);
      break;
    }
    case 4: {
      const std::size_t n = rng() % 30;
      r.resize(n, v);
      m.resize(n, v);
      break;
    }
    case 5:
      r.shrink_to_fit();
      break;
    case 6:
      if (!m.empty()) {
        const std::size_t at = rng() % m.size();
        r[at] = v;
        m[at] = v;
      }
      break;
    case 7: {
      Row moved(std::move(r));
      r = std::move(moved);
      break;
    }
    case 8: {
      const Row copy(r);  // a copy of a share is a block of its own
      EXPECT_FALSE(copy.in_shared_chunk());
      r = copy;
      break;
    }
  }
}

TEST(InlineVector, CarvedRowsMatchTheirSourcesAndThenTheModelUnderEdits) {
  const std::size_t chunks_before = live_row_chunks();
  for (std::uint32_t seed = 0; seed < 60; ++seed) {
    std::mt19937 rng(seed);
    // Some tables small enough for blocks of their own, most past it; some carved with a total
    // that is too small (the chunks then run out and more are opened).
    const std::size_t rows = seed % 4 == 0 ? 1 + rng() % 40 : 300 + rng() % 3000;
    std::vector<Model> models = random_models(rng, rows);
    const std::size_t total = past_inline(models);
    const std::size_t sized_for = seed % 5 == 1 ? total / 7 : total;
    std::vector<Row> rs = carved(models, sized_for, seed % 2 == 0);
    std::size_t shared = 0;
    for (std::size_t i = 0; i < rows; ++i) {
      expect_sound(rs[i], models[i]);
      ASSERT_EQ(rs[i].is_inline(), models[i].size() <= Row::inline_capacity);
      if (rs[i].in_shared_chunk()) {
        ++shared;
        EXPECT_EQ(rs[i].capacity(), rs[i].size()) << "a share holds exactly its row";
      }
    }
    // Large totals (as the carver was told them) go to chunks; small ones to blocks of their own,
    // as rows copied one by one.
    if (sized_for * sizeof(std::uint32_t) >= (std::size_t{1} << 14)) {
      EXPECT_GT(shared, 0u) << seed;
    } else {
      EXPECT_EQ(shared, 0u) << seed;
    }
    // The rows' vector reallocates and rows move about while they are edited.
    for (int step = 0; step < 4000; ++step) {
      const std::size_t i = rng() % rows;
      edit_both(rng, rs[i], models[i]);
      expect_sound(rs[i], models[i]);
      if (::testing::Test::HasFatalFailure()) return;
      if (step % 997 == 0) rs.reserve(rs.capacity() * 2 + 1);
    }
    for (std::size_t i = 0; i < rows; ++i) expect_sound(rs[i], models[i]);
  }
  EXPECT_EQ(live_row_chunks(), chunks_before);
}

TEST(InlineVector, ChunksGoWithTheirLastRowWhereverTheRowsWent) {
  const std::size_t chunks_before = live_row_chunks();
  std::mt19937 rng(77);
  const std::vector<Model> models = random_models(rng, 5000);
  std::vector<Row> rs = carved(models, past_inline(models), false);
  ASSERT_GT(live_row_chunks(), chunks_before);
  // Half the rows moved to another vector, a few grown out of their shares, the rest dropped in
  // a random order: the chunks stay while any row holds a share of them.
  std::vector<Row> moved;
  for (std::size_t i = 0; i < rs.size(); i += 2) moved.push_back(std::move(rs[i]));
  for (std::size_t i = 1; i < rs.size(); i += 7) rs[i].push_back(1);
  std::vector<std::size_t> order(rs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::shuffle(order.begin(), order.end(), rng);
  for (std::size_t i : order) rs[i] = Row();
  EXPECT_GT(live_row_chunks(), chunks_before) << "the moved rows still hold their shares";
  for (std::size_t i = 0; i < moved.size(); ++i) expect_sound(moved[i], models[2 * i]);
  moved.clear();
  EXPECT_EQ(live_row_chunks(), chunks_before);
  // A carver given up before any row: its chunk goes with it.
  {
    Row::ChunkCarver carver(100000);
    Row r;
    const Model none;
    carver.copy(none.data(), 0, r);
    EXPECT_TRUE(r.empty());
  }
  {
    std::vector<Row> few(3);
    Row::ChunkCarver carver(100000);
    const Model big(9, 5);
    carver.copy(big.data(), big.size(), few[1]);
    EXPECT_TRUE(few[1].in_shared_chunk());
  }
  EXPECT_EQ(live_row_chunks(), chunks_before);
}

// The carver takes a chunk's shares for its rows when it opens the chunk and gives back the unused
// ones when it moves on or ends. Rows dropped, grown out of their shares or moved away while it is
// still carving must leave the chunk to the carver and the other rows, whichever way they went, and
// the chunk must go with the last of them; with many chunks too (rows that span several).
TEST(InlineVector, RowsLeavingWhileTheCarverCarvesLeaveTheirChunkToTheRest) {
  const std::size_t chunks_before = live_row_chunks();
  enum class Leave { Dropped, Grown, Kept };
  struct Case {
    const char* what;
    std::size_t rows;
    std::size_t row_size;
    Leave (*fate)(std::size_t i);
  };
  const Case cases[] = {
      {"every row dropped as soon as it is carved", 600, 9, [](std::size_t) { return Leave::Dropped; }},
      {"odd rows dropped, every third grown", 600, 9,
       [](std::size_t i) { return i % 2 ? Leave::Dropped : i % 3 == 0 ? Leave::Grown : Leave::Kept; }},
      {"all but the last dropped, over several chunks", 3000, 700,
       [](std::size_t i) { return i + 1 == 3000 ? Leave::Kept : Leave::Dropped; }},
      {"every row grown out, over several chunks", 3000, 700, [](std::size_t) { return Leave::Grown; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m(c.row_size);
    std::iota(m.begin(), m.end(), std::uint32_t{3});
    std::vector<Row> kept;
    std::vector<Model> kept_models;
    {
      Row::ChunkCarver carver(c.rows * c.row_size);
      for (std::size_t i = 0; i < c.rows; ++i) {
        Row r;
        carver.copy(m.data(), m.size(), r);
        ASSERT_TRUE(r.in_shared_chunk()) << i;
        // The chunk carved from now is held by the carver whatever happens to the row.
        switch (c.fate(i)) {
          case Leave::Dropped:
            r = Row();
            break;
          case Leave::Grown: {
            r.push_back(7);
            ASSERT_FALSE(r.in_shared_chunk());
            Model grown = m;
            grown.push_back(7);
            expect_sound(r, grown);
            break;
          }
          case Leave::Kept:
            kept.push_back(std::move(r));
            kept_models.push_back(m);
            break;
        }
        ASSERT_GT(live_row_chunks(), chunks_before) << i;
      }
    }
    for (std::size_t i = 0; i < kept.size(); ++i) expect_sound(kept[i], kept_models[i]);
    EXPECT_EQ(live_row_chunks() > chunks_before, !kept.empty());
    kept.clear();
    EXPECT_EQ(live_row_chunks(), chunks_before);
  }
}

TEST(InlineVector, CarvedRowsTooLongForAChunkGetABlockOfTheirOwn) {
  const std::size_t chunks_before = live_row_chunks();
  const Model huge(std::size_t{1} << 21, 3);  // 8 MiB: past the largest chunk
  const Model small(6, 2);
  {
    std::vector<Row> rs(3);
    Row::ChunkCarver carver(huge.size() + 2 * small.size());
    carver.copy(small.data(), small.size(), rs[0]);
    carver.copy(huge.data(), huge.size(), rs[1]);
    carver.copy(small.data(), small.size(), rs[2]);
    expect_sound(rs[1], huge);
    EXPECT_FALSE(rs[1].in_shared_chunk());
    EXPECT_TRUE(rs[0].in_shared_chunk());
    EXPECT_TRUE(rs[2].in_shared_chunk());
    rs[1].push_back(4);
    EXPECT_EQ(rs[1].back(), 4u);
  }
  EXPECT_EQ(live_row_chunks(), chunks_before);
}

}  // namespace
