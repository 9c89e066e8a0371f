// Rows copied into shared chunks (CompactOrderedMap::ChunkCopier and the keyed stores' copies that
// use it): each copied row against its source and then, edited, against the insertion-ordered map
// it stands in for; key sets copied deep; rows past a chunk's size; a copy that throws half way; and
// the chunks' ends, counted: every chunk goes with its last row, wherever the rows were moved to.
// The stores' copies are then edited like their sources, on seeded tables, and must stay equal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "classes/detail/compact_ordered_map.hpp"
#include "classes/detail/keyed_row_copies.hpp"
#include "classes/detail/ordered_map.hpp"
#include "classes/detail/row_chunks.hpp"
#include "classes/multidigraph_store.hpp"
#include "classes/multigraph_store.hpp"

namespace {

using qvx::runtime::CompatibilityMode;
using qvx_classes::KeySet;
using qvx_classes::MultiDiGraph;
using qvx_classes::MultiGraph;
using qvx_classes::detail::live_row_chunks;
using Compact = qvx_classes::detail::CompactOrderedMap<std::uint64_t, std::uint64_t>;
using Model = qvx_classes::detail::OrderedMap<std::uint64_t, std::uint64_t>;
using KeyedRow = qvx_classes::KeyedRow;

std::vector<std::pair<std::uint64_t, std::uint64_t>> entries_of(const Compact& c) {
  return {c.begin(), c.end()};
}
std::vector<std::pair<std::uint64_t, std::uint64_t>> entries_of(const Model& m) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& [k, v] : m) out.emplace_back(k, v);
  return out;
}

// A row of `n` distinct keys in random order, its values tied to the keys.
Compact random_row(std::mt19937_64& rng, std::size_t n, Model& model) {
  std::vector<std::uint64_t> keys(n);
  std::iota(keys.begin(), keys.end(), std::uint64_t{0});
  for (auto& k : keys) k = k * 3 + rng() % 3;
  std::shuffle(keys.begin(), keys.end(), rng);
  Compact row;
  for (auto k : keys) {
    row.append_absent(k, k * 11);
    model.try_emplace(k, k * 11);
  }
  return row;
}

// One random edit on both, the copy's lookups checked against the model on the way.
void edit_both(std::mt19937_64& rng, Compact& c, Model& m) {
  const std::uint64_t k = rng() % 200;
  switch (rng() % 6) {
    case 0:
    case 1: {
      auto [pc, nc] = c.try_emplace(k, k + 5);
      auto [pm, nm] = m.try_emplace(k, k + 5);
      ASSERT_EQ(nc, nm);
      ASSERT_EQ(*pc, *pm);
      break;
    }
    case 2:
      ASSERT_EQ(c.shift_remove(k), m.shift_remove(k));
      break;
    case 3:
      ASSERT_EQ(c.swap_remove(k), m.swap_remove(k));
      break;
    case 4:
      ASSERT_EQ(c.insert(k, k * 2), m.insert(k, k * 2));
      break;
    default:
      ASSERT_EQ(c.index_of(k), m.index_of(k));
      if (auto* v = c.get_mut(k)) {
        *v += 1;
        *m.get_mut(k) += 1;
      }
  }
}

// Sizes that matter: empty rows, the scan-only rows, rows past the index threshold, the chunk's
// edge cases (a row that just fills what a chunk has left is handled where the copier opens one).
const std::size_t kSizes[] = {0, 1, 2, 5, 31, 32, 33, 100, 0, 7};

TEST(RowChunks, CopiedRowsMatchTheirSourcesAndThenTheModelUnderEdits) {
  const std::size_t chunks_before = live_row_chunks();
  for (std::uint64_t seed = 0; seed < 300; ++seed) {
    std::mt19937_64 rng(seed);
    const std::size_t rows = 1 + rng() % 40;
    std::vector<Compact> src;
    std::vector<Model> models(rows);
    for (std::size_t i = 0; i < rows; ++i) {
      const std::size_t n = rng() % 4 == 0 ? kSizes[rng() % std::size(kSizes)] : rng() % 12;
      src.push_back(random_row(rng, n, models[i]));
    }
    // Half the seeds copy with reordering: the model's entries are then reordered the same way.
    const bool reorder = seed % 2 == 1;
    std::vector<Compact> out(rows);
    {
      Compact::ChunkCopier copier(qvx_classes::detail::keyed_row_entries(src));
      for (std::size_t i = 0; i < rows; ++i) {
        if (!reorder || src[i].size() < 2) {
          copier.copy(src[i], out[i]);
          continue;
        }
        std::vector<std::uint32_t> order(src[i].size());
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), rng);
        copier.copy_in_order(src[i], order.data(), out[i]);
        Model reordered;
        for (auto p : order) reordered.try_emplace(src[i].at_position(p).first, src[i].at_position(p).second);
        models[i] = std::move(reordered);
      }
    }
    const std::string what = "seed " + std::to_string(seed);
    for (std::size_t i = 0; i < rows; ++i) {
      ASSERT_EQ(entries_of(out[i]), entries_of(models[i])) << what << " row " << i;
      EXPECT_EQ(out[i].in_shared_chunk(), !out[i].empty()) << what;
      EXPECT_EQ(out[i].capacity(), out[i].size()) << what;
      EXPECT_EQ(out[i].has_index(), out[i].size() >= Compact::kIndexFrom) << what;
      for (std::size_t p = 0; p < out[i].size(); ++p)
        ASSERT_EQ(out[i].index_of(out[i].at_position(p).first), std::optional(p)) << what;
    }
    src.clear();  // the copies must not lean on their sources
    // Rows moved about (into another vector, swapped, assigned over), then edited and dropped in a
    // random order: the chunks must outlive every share and go with the last.
    std::shuffle(out.begin(), out.end(), rng);
    std::vector<std::size_t> at(rows);
    std::iota(at.begin(), at.end(), std::size_t{0});
    std::shuffle(at.begin(), at.end(), rng);
    std::vector<Compact> moved;
    for (std::size_t i : at) moved.push_back(std::move(out[i]));
    out.clear();
    for (std::size_t step = 0; step < 200 && !moved.empty(); ++step) {
      const std::size_t i = rng() % moved.size();
      Compact& c = moved[i];
      Model shadow;
      for (const auto& [k, v] : c) shadow.try_emplace(k, v);
      for (int e = 0; e < 3; ++e) edit_both(rng, c, shadow);
      ASSERT_EQ(entries_of(c), entries_of(shadow)) << what;
      for (std::size_t p = 0; p < c.size(); ++p) ASSERT_EQ(c.index_of(c.at_position(p).first), std::optional(p)) << what;
      const auto act = rng() % 30;
      if (act < 3) {
        moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (act < 5) {
        c.clear();
      } else if (act < 7 && moved.size() > 1) {
        c = moved[(i + 1) % moved.size()];
        ASSERT_EQ(entries_of(c), entries_of(moved[(i + 1) % moved.size()])) << what;
      }
    }
  }
  EXPECT_EQ(live_row_chunks(), chunks_before);
}

// Edits of a copied row against a model made from the same row, a row that stays in its chunk
// (removals, in-place values) and one that outgrows it at the first append.
TEST(RowChunks, AnEditedCopyStaysInItsChunkUntilItGrows) {
  std::mt19937_64 rng(5);
  Model model;
  Compact src = random_row(rng, 40, model);
  std::vector<Compact> rows(1);
  {
    Compact::ChunkCopier copier(src.size());
    copier.copy(src, rows[0]);
  }
  Compact& c = rows[0];
  ASSERT_TRUE(c.in_shared_chunk());
  const std::uint64_t first = c.at_position(0).first, last = c.at_position(39).first;
  ASSERT_EQ(c.shift_remove(first), model.shift_remove(first));
  ASSERT_EQ(c.swap_remove(last), model.swap_remove(last));
  ASSERT_EQ(c.insert(c.at_position(3).first, 1), model.insert(c.at_position(3).first, 1));
  EXPECT_TRUE(c.in_shared_chunk());
  EXPECT_EQ(entries_of(c), entries_of(model));
  ASSERT_TRUE(c.try_emplace(1000, 1).second);
  ASSERT_TRUE(c.try_emplace(1001, 1).second);
  model.try_emplace(1000, 1);
  model.try_emplace(1001, 1);
  ASSERT_TRUE(c.try_emplace(1002, 2).second);  // past the share (38 entries in room for 40)
  model.try_emplace(1002, 2);
  EXPECT_FALSE(c.in_shared_chunk());
  EXPECT_EQ(c.capacity(), 80u);  // doubled, as a vector's copy would
  EXPECT_EQ(entries_of(c), entries_of(model));
  for (std::size_t p = 0; p < c.size(); ++p) ASSERT_EQ(c.index_of(c.at_position(p).first), std::optional(p));
  // Its source's edits do not reach it.
  *src.get_mut(src.at_position(5).first) = 99;
  EXPECT_EQ(entries_of(c), entries_of(model));
}

TEST(RowChunks, ChunkCountsFollowTheRows) {
  const std::size_t before = live_row_chunks();
  Model model;
  std::mt19937_64 rng(9);
  // Rows of 5 entries: ~16 KiB in all, one chunk; dropped one by one it must go with the last.
  std::vector<Compact> src;
  for (int i = 0; i < 200; ++i) src.push_back(random_row(rng, 5, model));
  std::vector<Compact> out(src.size());
  {
    Compact::ChunkCopier copier(qvx_classes::detail::keyed_row_entries(src));
    for (std::size_t i = 0; i < src.size(); ++i) copier.copy(src[i], out[i]);
  }
  EXPECT_EQ(live_row_chunks(), before + 1);
  // Outgrowing a share leaves the chunk to the others.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    out[i].try_emplace(100000 + i, 0);
    ASSERT_FALSE(out[i].in_shared_chunk());
  }
  EXPECT_EQ(live_row_chunks(), before + 1);
  out.back() = Compact();
  EXPECT_EQ(live_row_chunks(), before);
  // A copier that carved nothing leaves nothing; nor one whose rows were all empty.
  {
    Compact::ChunkCopier copier(10);
    Compact empty, into;
    copier.copy(empty, into);
  }
  EXPECT_EQ(live_row_chunks(), before);
}

// The copier takes a chunk's shares for its rows when it opens the chunk and gives back the unused
// ones when it moves on or ends: rows dropped or grown out of their shares while it still copies
// leave the chunk to it and to the other rows, over one chunk and over several.
TEST(RowChunks, RowsLeavingWhileTheCopierCopiesLeaveTheirChunkToTheRest) {
  const std::size_t before = live_row_chunks();
  struct Case {
    const char* what;
    std::size_t rows;
    std::size_t row_size;
    int keep_every;  // 0: none kept; odd rows of the rest are dropped, even ones grown out
  };
  const Case cases[] = {
      {"one chunk, every row dropped or grown", 300, 5, 0},
      {"one chunk, every third row kept", 300, 5, 3},
      {"several chunks, every row dropped or grown", 1500, 300, 0},
      {"several chunks, every seventh row kept", 1500, 300, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    std::mt19937_64 rng(c.rows);
    const Compact src = random_row(rng, c.row_size, model);
    std::vector<Compact> kept;
    {
      Compact::ChunkCopier copier(c.rows * c.row_size);
      for (std::size_t i = 0; i < c.rows; ++i) {
        Compact row;
        copier.copy(src, row);
        ASSERT_TRUE(row.in_shared_chunk()) << i;
        if (c.keep_every != 0 && i % c.keep_every == 0) {
          kept.push_back(std::move(row));
        } else if (i % 2) {
          row = Compact();
        } else {
          row.try_emplace(1000000 + i, 0);
          ASSERT_FALSE(row.in_shared_chunk());
          Model grown = model;
          grown.try_emplace(1000000 + i, 0);
          ASSERT_EQ(entries_of(row), entries_of(grown));
        }
        ASSERT_GT(live_row_chunks(), before) << "the copier still holds its chunk, row " << i;
      }
    }
    for (const Compact& row : kept) ASSERT_EQ(entries_of(row), entries_of(model));
    EXPECT_EQ(live_row_chunks() > before, !kept.empty());
    kept.clear();
    EXPECT_EQ(live_row_chunks(), before);
  }
}

// A carve's next chunk holds its next row, is never past the largest size, and rounds what is left
// up only where that leaves at most an eighth of the chunk unused; else it takes the size below and
// leaves the rest to later chunks. A copy of 3.2 MiB of entries used to take 4 MiB.
TEST(RowChunks, NextChunkHoldsTheRowAndLeavesLittleUnused) {
  using qvx_classes::detail::kRowChunkMaxShift;
  using qvx_classes::detail::kRowChunkMinShift;
  using qvx_classes::detail::row_chunk_shift_for;
  constexpr std::size_t kMax = std::size_t{1} << kRowChunkMaxShift;
  struct Case {
    std::size_t need, want;
    unsigned shift;
  };
  const Case cases[] = {
      {40, 40, kRowChunkMinShift},                      // smallest chunk
      {100, 16016, 14},                                 // 16 KiB: 2 % unused
      {100, (std::size_t{32} << 20) / 10, 21},          // 3.2 MiB left: 2 MiB now, not 4
      {(std::size_t{3} << 20), (std::size_t{32} << 20) / 10, 22},  // the row itself needs 4 MiB
      {100, std::size_t{9} << 20, kRowChunkMaxShift},  // past the largest: the largest
      {100, (std::size_t{1} << 20) + 1, 20},            // just past 1 MiB: 1 MiB now
      {100, (std::size_t{15} << 16), 20},               // 960 KiB: 1 MiB, 6 % unused
  };
  for (const Case& c : cases) EXPECT_EQ(row_chunk_shift_for(c.need, c.want), c.shift) << c.need << " " << c.want;
  std::mt19937_64 rng(41);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t want = 17 + rng() % (std::size_t{12} << 20);
    const std::size_t need = std::min<std::size_t>(want, 17 + rng() % (rng() % 2 ? 4096 : want));
    if (need > kMax) continue;  // rows past the largest chunk take blocks of their own
    const unsigned shift = row_chunk_shift_for(need, want);
    const std::size_t bytes = std::size_t{1} << shift;
    ASSERT_GE(shift, kRowChunkMinShift);
    ASSERT_LE(shift, kRowChunkMaxShift);
    ASSERT_GE(bytes, need) << need << " " << want;
    if (bytes >= want && shift > kRowChunkMinShift) {
      // rounded up: little unused, or the row needed this size
      ASSERT_TRUE(bytes - want <= bytes / 8 || bytes / 2 < need) << need << " " << want;
    } else if (bytes < want) {
      // rounded down: the largest size within what is left, or the largest size of all
      ASSERT_TRUE(bytes * 2 > want || shift == kRowChunkMaxShift) << need << " " << want;
    }
  }
}

TEST(RowChunks, LargeTotalsSpanSeveralChunksAndLongRowsGetBlocksOfTheirOwn) {
  const std::size_t before = live_row_chunks();
  // 600k entries of 16 bytes: past two chunks of 4 MiB; one row longer than a chunk holds.
  std::vector<Compact> src(3);
  for (std::uint64_t k = 0; k < 100000; ++k) src[0].append_absent(k, k);
  for (std::uint64_t k = 0; k < 300000; ++k) src[1].append_absent(k, k + 1);
  for (std::uint64_t k = 0; k < 200000; ++k) src[2].append_absent(k, k + 2);
  std::vector<Compact> out(3);
  {
    Compact::ChunkCopier copier(qvx_classes::detail::keyed_row_entries(src));
    for (std::size_t i = 0; i < 3; ++i) copier.copy(src[i], out[i]);
  }
  EXPECT_TRUE(out[0].in_shared_chunk());
  EXPECT_FALSE(out[1].in_shared_chunk());  // 300k entries > one chunk's room
  EXPECT_TRUE(out[2].in_shared_chunk());
  EXPECT_EQ(live_row_chunks(), before + 2);  // the second row did not fit what the first left
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(out[i].size(), src[i].size());
    EXPECT_TRUE(std::equal(out[i].begin(), out[i].end(), src[i].begin(), src[i].end())) << i;
    ASSERT_NE(out[i].get(77777), nullptr);
    EXPECT_EQ(*out[i].get(77777), *src[i].get(77777));
  }
  out.clear();
  EXPECT_EQ(live_row_chunks(), before);
}

// Key sets held apart from the row (more than one key, or a key past the inline range) are copied,
// not shared.
TEST(RowChunks, KeySetsAreCopiedDeep) {
  std::vector<KeyedRow> src(2);
  src[0].append_absent(3, 1).add(2);
  src[0].append_absent(4, std::uint64_t{1} << 63);
  src[1].append_absent(5, 8);
  std::vector<KeyedRow> out = qvx_classes::detail::copy_keyed_rows(src);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].in_shared_chunk());
  EXPECT_EQ(out[0].get(3)->keys(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(out[0].get(4)->keys(), (std::vector<std::uint64_t>{std::uint64_t{1} << 63}));
  src[0].get_mut(3)->add(9);
  src[0].get_mut(4)->remove(std::uint64_t{1} << 63);
  src.clear();
  EXPECT_EQ(out[0].get(3)->keys(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(out[0].get(4)->keys(), (std::vector<std::uint64_t>{std::uint64_t{1} << 63}));
  EXPECT_EQ(out[1].get(5)->keys(), (std::vector<std::uint64_t>{8}));
}

// A value whose copy fails at a chosen count: a copy that throws leaves its row empty, the rows
// copied before it intact, and no chunk behind once they go.
struct Brittle {
  static inline int copies_left = 0;
  std::uint64_t v = 0;
  explicit Brittle(std::uint64_t x) : v(x) {}
  Brittle(const Brittle& o) : v(o.v) {
    if (copies_left-- == 0) throw std::runtime_error("copy refused");
  }
  Brittle(Brittle&&) noexcept = default;
  Brittle& operator=(Brittle&&) noexcept = default;
  Brittle& operator=(const Brittle&) = default;
};

// Rows carved first and filled by a scatter, as a transposed copy fills them: each holds exactly
// the entries made in it, in the order made, finds them (by scan or by its index past kIndexFrom),
// and takes further entries as a copied row does; a copy that throws half way leaves every row
// owning what was made before it and no chunk behind.
TEST(RowChunks, CarvedRowsHoldTheEntriesMadeInThem) {
  using Row = qvx_classes::detail::CompactOrderedMap<std::uint64_t, Brittle>;
  using Entry = Row::value_type;
  const std::size_t before = live_row_chunks();
  const std::vector<std::size_t> sizes = {3, Row::kIndexFrom + 9, 1, 5};
  for (std::size_t fail_at : {std::size_t{1000}, std::size_t{7}, std::size_t{0}}) {
    std::vector<Row> rows(sizes.size());
    std::vector<Entry*> next(sizes.size());
    std::vector<std::size_t> made(sizes.size(), 0);
    {
      Row::ChunkCopier copier(Row::kIndexFrom + 18);
      for (std::size_t r = 0; r < sizes.size(); ++r) next[r] = copier.carve(rows[r], sizes[r]);
      for (std::size_t r = 0; r < sizes.size(); ++r) EXPECT_TRUE(rows[r].empty()) << r;
      Brittle::copies_left = static_cast<int>(fail_at);
      bool failed = false;
      // Round-robin over the rows, entry i of row r with key 100 * r + (i ^ 5) (out of key order).
      for (std::size_t i = 0; !failed && i < sizes[1]; ++i) {
        for (std::size_t r = 0; r < sizes.size() && !failed; ++r) {
          if (made[r] == sizes[r]) continue;
          const std::uint64_t key = 100 * r + (made[r] ^ 5);
          const Brittle value(key);
          try {
            new (next[r]) Entry(key, value);  // copies the value: the copy may throw
          } catch (const std::runtime_error&) {
            failed = true;
            break;
          }
          ++next[r];
          ++made[r];
        }
      }
      EXPECT_EQ(failed, fail_at < 50) << fail_at;
      for (std::size_t r = 0; r < sizes.size(); ++r) {
        Row::ChunkCopier::take_made(rows[r], made[r]);
        Row::ChunkCopier::index_if_long(rows[r]);
      }
      Brittle::copies_left = 1000;
    }
    for (std::size_t r = 0; r < sizes.size(); ++r) {
      const std::string what = "fail at " + std::to_string(fail_at) + ", row " + std::to_string(r);
      ASSERT_EQ(rows[r].size(), made[r]) << what;
      EXPECT_EQ(rows[r].has_index(), made[r] >= Row::kIndexFrom) << what;
      for (std::size_t i = 0; i < made[r]; ++i) {
        const std::uint64_t key = 100 * r + (i ^ 5);
        EXPECT_EQ(rows[r].at_position(i).first, key) << what;
        ASSERT_NE(rows[r].get(key), nullptr) << what << " key " << key;
        EXPECT_EQ(rows[r].get(key)->v, key) << what;
      }
      EXPECT_EQ(rows[r].get(100 * r + 99), nullptr) << what;
      // A carved row grows and shrinks as any other: past its room it moves to a block of its own.
      rows[r].append_absent(100 * r + 99, Brittle(1));
      EXPECT_EQ(rows[r].get(100 * r + 99)->v, 1u) << what;
      if (made[r] > 0) {
        const std::uint64_t first = 100 * r + 5;
        ASSERT_TRUE(rows[r].shift_remove(first).has_value()) << what;
        EXPECT_EQ(rows[r].get(first), nullptr) << what;
      }
    }
    rows.clear();
    EXPECT_EQ(live_row_chunks(), before) << fail_at;
  }
}

TEST(RowChunks, AFailedCopyLeavesItsRowEmptyAndNoChunkBehind) {
  using Row = qvx_classes::detail::CompactOrderedMap<std::uint64_t, Brittle>;
  const std::size_t before = live_row_chunks();
  for (bool in_order : {false, true}) {
    std::vector<Row> src(3);
    for (std::uint64_t r = 0; r < 3; ++r)
      for (std::uint64_t k = 0; k < 4; ++k) src[r].append_absent(k, Brittle(r * 10 + k));
    std::vector<Row> out(3);
    const std::uint32_t order[] = {3, 2, 1, 0};
    {
      Row::ChunkCopier copier(12);
      Brittle::copies_left = 4 + 2;  // the first row, then half the second
      copier.copy(src[0], out[0]);
      if (in_order)
        EXPECT_THROW(copier.copy_in_order(src[1], order, out[1]), std::runtime_error);
      else
        EXPECT_THROW(copier.copy(src[1], out[1]), std::runtime_error);
      Brittle::copies_left = 100;
      copier.copy(src[2], out[2]);
    }
    EXPECT_TRUE(out[1].empty());
    ASSERT_EQ(out[0].size(), 4u);
    ASSERT_EQ(out[2].size(), 4u);
    for (std::uint64_t k = 0; k < 4; ++k) {
      EXPECT_EQ(out[0].get(k)->v, k);
      EXPECT_EQ(out[2].get(k)->v, 20 + k);
    }
    out.clear();
    EXPECT_EQ(live_row_chunks(), before) << in_order;
  }
}

// ---- the stores' copies, edited like their sources ----

using KeyedRows = std::vector<std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>>;

KeyedRows rows_of(const std::vector<KeyedRow>& rows) {
  KeyedRows out;
  for (const auto& row : rows) {
    out.emplace_back();
    for (const auto& [t, keys] : row) out.back().emplace_back(t, keys.keys());
  }
  return out;
}

template <class Store>
void edit_store(Store& g, std::uint64_t seed, std::uint64_t n, std::uint64_t steps) {
  std::mt19937_64 rng(seed);
  for (std::uint64_t e = 0; e < steps; ++e) {
    const std::string u = std::to_string(rng() % n), v = std::to_string(rng() % (n + 2));
    switch (rng() % 8) {
      case 0:
        g.remove_edge(u, v, std::nullopt);
        break;
      case 1:
        g.remove_node(u);
        break;
      case 2:
        g.add_edge(u, v, std::uint64_t{1} << 63, {});  // a key held apart
        break;
      default:
        g.add_edge(u, v, std::nullopt, {});
    }
  }
}

template <class Store>
Store random_keyed_store(std::uint64_t seed, std::uint64_t& n) {
  std::mt19937_64 rng(seed);
  n = 1 + rng() % 60;
  Store g(CompatibilityMode::strict);
  for (std::uint64_t i = 0; i < n; ++i) g.add_node(std::to_string(rng() % 2 == 0 ? i : n - 1 - i), {});
  edit_store(g, seed * 7 + 1, n, rng() % (n * 8 + 1));
  return g;
}

TEST(RowChunks, MultiGraphCopyEditedAsItsSourceStaysEqual) {
  const std::size_t before = live_row_chunks();
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    std::uint64_t n = 0;
    auto g = random_keyed_store<MultiGraph>(seed, n);
    MultiGraph c = g.clone();
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_EQ(rows_of(c.adjacency()), rows_of(g.adjacency())) << what;
    for (int round = 0; round < 3; ++round) {
      edit_store(g, seed * 31 + round, n, 40);
      edit_store(c, seed * 31 + round, n, 40);
      ASSERT_EQ(c.nodes_ordered(), g.nodes_ordered()) << what;
      ASSERT_EQ(rows_of(c.adjacency()), rows_of(g.adjacency())) << what << " round " << round;
      ASSERT_EQ(c.revision(), g.revision()) << what;
    }
    if (seed % 2 == 0) g = MultiGraph(CompatibilityMode::strict);  // the source goes first
  }
  EXPECT_EQ(live_row_chunks(), before);
}

TEST(RowChunks, MultiDiGraphCopiesEditedAsTheirSourceStayEqual) {
  const std::size_t before = live_row_chunks();
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    std::uint64_t n = 0;
    auto g = random_keyed_store<MultiDiGraph>(seed, n);
    auto sorted = random_keyed_store<MultiDiGraph>(seed, n);  // the same store, its rows put in order
    sorted.canonicalize_pred_rows();
    MultiDiGraph c = g.clone();
    MultiDiGraph cc = g.clone_canonical();
    const std::string what = "seed " + std::to_string(seed);
    for (int round = 0; round < 4; ++round) {
      ASSERT_EQ(c.nodes_ordered(), g.nodes_ordered()) << what;
      ASSERT_EQ(rows_of(c.succ_rows()), rows_of(g.succ_rows())) << what << " round " << round;
      ASSERT_EQ(rows_of(c.pred_rows()), rows_of(g.pred_rows())) << what << " round " << round;
      ASSERT_EQ(rows_of(cc.succ_rows()), rows_of(sorted.succ_rows())) << what << " round " << round;
      ASSERT_EQ(rows_of(cc.pred_rows()), rows_of(sorted.pred_rows())) << what << " round " << round;
      ASSERT_EQ(c.revision(), g.revision()) << what;
      for (auto* s : {&g, &sorted, &c, &cc}) edit_store(*s, seed * 31 + round, n, 40);
    }
    if (seed % 2 == 0) g = MultiDiGraph(CompatibilityMode::strict);  // the source goes first
  }
  EXPECT_EQ(live_row_chunks(), before);
}

}  // namespace
