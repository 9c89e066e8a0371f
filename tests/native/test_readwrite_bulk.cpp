/*
 * Checks the bulk edge-list parser: how many chunks a text gets, that the cuts fall on line ends,
 * and that the parse gives the same names and edges for the chunk counts tried. A generated text
 * of mixed line forms feeds the cutting and parsing tests, while the line-form test calls the
 * single-chunk parser directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readwrite/edgelist_bulk.hpp"

namespace {

using namespace qvx::io;

std::string sample_text(std::size_t lines) {
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) {
    s += "n" + std::to_string((i * 7919) % 5003) + " n" + std::to_string((i * 104729) % 4001);
    if (i % 3 != 0) s += " " + std::to_string(static_cast<double>(i) / 8.0);
    if (i % 97 == 0) s += "  # note";
    s += i % 11 == 0 ? "\r\n" : "\n";
    // The comment, the one-token line and the blank line add no edge, so the text holds exactly as
    // many edges as the lines asked for.
    if (i % 500 == 0) s += "# a comment line\nlonely\n\n";
  }
  return s;
}

TEST(BulkEdgelist, ChunkCountRule) {
  EXPECT_EQ(bulk_chunk_count(65535, 8), 1U);
  EXPECT_EQ(bulk_chunk_count(65536, 8), 1U);
  // One chunk per 65536 bytes, held down by the second argument and by 16, and at least 1: 100 *
  // 65536 bytes give 8, 16 and 1 for 8, 64 and 0.
  EXPECT_EQ(bulk_chunk_count(3 * 65536, 8), 3U);
  EXPECT_EQ(bulk_chunk_count(100 * 65536, 8), 8U);
  EXPECT_EQ(bulk_chunk_count(100 * 65536, 64), 16U);
  EXPECT_EQ(bulk_chunk_count(100 * 65536, 0), 1U);
}

TEST(BulkEdgelist, ChunksHoldWholeLinesAndConcatenateToTheText) {
  const std::string text = sample_text(20000);
  for (std::size_t k : {1U, 2U, 5U, 16U}) {
    const auto chunks = cut_bulk_chunks(text, k);
    ASSERT_GE(chunks.size(), 1U);
    ASSERT_LE(chunks.size(), k);
    std::string joined;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      if (i + 1 < chunks.size()) { EXPECT_EQ(chunks[i].back(), '\n'); }
      joined += chunks[i];
    }
    EXPECT_EQ(joined, text);
    if (k > 1) { EXPECT_GT(chunks.size(), 1U); }
  }
  // With no line end to cut at, asking for 16 chunks still gives one.
  EXPECT_EQ(cut_bulk_chunks("a b", 16).size(), 1U);
}

TEST(BulkEdgelist, ResultDoesNotDependOnTheChunkCount) {
  const std::string text = sample_text(40000);
  const auto one = parse_edgelist_bulk(text, BulkMode::weight_float, 1);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->edges.size(), 40000U);
  for (std::size_t k : {2U, 16U}) {
    const auto many = parse_edgelist_bulk(text, BulkMode::weight_float, k);
    ASSERT_TRUE(many.has_value());
    ASSERT_EQ(many->names, one->names);
    ASSERT_EQ(many->edges.size(), one->edges.size());
    for (std::size_t i = 0; i < one->edges.size(); ++i) {
      const BulkEdge& a = one->edges[i];
      const BulkEdge& b = many->edges[i];
      ASSERT_TRUE(a.u == b.u && a.v == b.v && a.has_weight == b.has_weight && a.weight == b.weight) << i;
    }
  }
}

TEST(BulkEdgelist, ADeclinedLineInAnyChunkDeclinesTheText) {
  std::string text = sample_text(40000);
  // The bad line comes last, so with several chunks the earlier ones parse well and their results
  // must still be dropped.
  text += "x y 1_0\n";
  for (std::size_t k : {1U, 2U, 16U}) EXPECT_FALSE(parse_edgelist_bulk(text, BulkMode::weight_float, k)) << k;
}

TEST(BulkEdgelist, LineForms) {
  struct Case {
    const char* text;
    BulkMode mode;
    bool ok;
  };
  const Case cases[] = {
      {"a b 2.5\n", BulkMode::weight_float, true},   {"a b -inf\n", BulkMode::weight_float, true},
      {"a b 1/2\n", BulkMode::weight_float, false},  {"a b 1 2\n", BulkMode::weight_float, false},
      {"a b 1_0\n", BulkMode::weight_float, false},  {"a b {}\n", BulkMode::data_true, true},
      {"a b x\n", BulkMode::data_true, false},       {"a b {} x\n", BulkMode::data_true, false},
      {"a b x y\n", BulkMode::data_false, true},     {"a\n#x y\n\n", BulkMode::data_true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_edgelist_chunk(c.text, c.mode).has_value(), c.ok) << c.text;
  // The comment cut leaves "a" on the first line, too few tokens for an edge, so "a" must not
  // enter the names.
  const auto r = parse_edgelist_chunk("a#b c\nq r#s t\n", BulkMode::data_true);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->names, (std::vector<std::string_view>{"q", "r"}));
  EXPECT_FALSE(bulk_mode("Data_true"));
  EXPECT_FALSE(bulk_mode("weight"));
}

}  // namespace
