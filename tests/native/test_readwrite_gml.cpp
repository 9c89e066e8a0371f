/*
 * Checks GML reading and writing from the bottom up: text is cut into tokens, tokens become
 * scalars or nested lists, a pre-pass finds whether the graph is directed, and the kernels build a
 * graph store from the result. The quoted flag of a token matters at each stage, since it
 * separates a bracket or number meant as text from syntax. The writer tests close the circle by
 * escaping text and reading it back.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "readwrite/engine.hpp"
#include "readwrite/gml.hpp"

namespace {

using namespace qvx::io;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;

// Tokens shown as text, quoted ones in double quotes.
std::vector<std::string> shown(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& t : tokenize_gml(text)) out.push_back(t.quoted ? "\"" + t.text + "\"" : t.text);
  return out;
}

using Strings = std::vector<std::string>;

// A backslash inside quotes keeps the next character as it is, so a quoted \n gives the letter n.
// A string left open runs to the end of the text, and a comment ends at the line feed, not at the
// carriage return before it.
TEST(GmlTokens, CutsTextAsWritten) {
  const std::vector<std::pair<std::string, Strings>> cases = {
      {"graph [\n# a comment\n]", {"graph", "[", "]"}},
      {"abc#def", {"abc#def"}},
      {"abc\"def\"", {"abc", "\"def\""}},
      {"a[b", {"a", "[", "b"}},
      {"\"a\\\"b\" \"\\n\"", {"\"a\"b\"", "\"n\""}},
      {"\"x", {"\"x\""}},
      {"\"\"", {"\"\""}},
      {"\"a\\", {"\"a\""}},
      {"one\xC2\xA0two\xE3\x80\x80three", {"one", "two", "three"}},
      {"#c\r x\ny", {"y"}},
      {"a\\b \"[\"", {"a\\b", "\"[\""}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(shown(text), want) << text;
}

std::string scalar_text(std::string_view token, bool quoted = false) {
  // The quoted flag goes in with the token because the same characters can give two types: 42 is
  // an int when bare and a string when quoted.
  const CgseValue v = parse_gml_scalar(GmlToken{std::string(token), quoted});
  if (v.is_int()) return "int " + std::to_string(v.as_int());
  if (v.is_float()) return "float " + v.to_text();
  return "str " + std::string(v.as_string());
}

// Integers that overflow 64 bits become floats, and a number too large for a double, such as
// 1e400, stays text instead of turning into infinity.
TEST(GmlTokens, ScalarValues) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"42", "int 42"},
      {"+5", "int 5"},
      {"-0", "int 0"},
      {"9223372036854775807", "int 9223372036854775807"},
      {"9223372036854775808", "float 9223372036854776000"},
      {"1e3", "float 1000"},
      {".5", "float 0.5"},
      {"1.", "float 1"},
      {"1e400", "str 1e400"},
      {"+INF", "str +INF"},
      {"-nan", "str -nan"},
      {"NAN", "str NAN"},
      {"true", "str true"},
      {"-", "str -"},
      {"0x1F", "str 0x1F"},
      {"1_0", "str 1_0"},
      {"caf&#233;", "str caf\xC3\xA9"},
  };
  for (const auto& [tok, want] : cases) EXPECT_EQ(scalar_text(tok), want) << tok;
  EXPECT_EQ(scalar_text("42", true), "str 42");
}

// References that name no character stay as written: a surrogate, 1114112 (one past the last code
// point, 0x10FFFF) and 2 to the power 32. Decoding is a single pass, so &amp;lt; ends as &lt; and
// not as a bare less-than sign.
TEST(GmlTokens, CharacterReferences) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"&#65;&#x42;&lt;", "AB<"},
      {"&#+65;&#X+43;", "AC"},
      {"&#xD800;&#1114112;&#4294967296;", "&#xD800;&#1114112;&#4294967296;"},
      {"AT&T &amp; co", "AT&T &amp; co"},
      {"x &amp", "x &amp"},
      {"&amp;lt;", "&lt;"},
      {"&;&#;&#x;&#-1;&LT;", "&;&#;&#x;&#-1;&LT;"},
      {"&#128512;", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(gml_unescape_string(in), want) << in;
}

std::vector<GmlToken> tokens_of(std::string_view text) { return tokenize_gml(text); }

TEST(GmlTokens, Lists) {
  GmlList r = parse_gml_list(tokens_of("[ a 1 a 2 ]"), 0);
  ASSERT_TRUE(r.closed);
  ASSERT_EQ(r.map.size(), 1U);
  // A repeated key keeps one entry holding the last value.
  EXPECT_EQ(r.map.get("a")->as_int(), 2);
  r = parse_gml_list(tokens_of("[ a ]"), 0);
  // A key with no value before the bracket is dropped, and next points just past the three tokens.
  EXPECT_TRUE(r.closed && r.map.empty() && r.next == 3);
  r = parse_gml_list(tokens_of("[ a [ b 1 ] c x ]"), 0);
  ASSERT_TRUE(r.closed);
  EXPECT_EQ(r.map.get("a")->as_map().get("b")->as_int(), 1);
  EXPECT_EQ(r.map.get("c")->as_string(), "x");
  r = parse_gml_list(tokens_of("[ a 1"), 0);
  EXPECT_FALSE(r.closed);
  // What was read before the tokens ran out is kept, so callers must look at closed to tell a
  // cut-off list from a whole one.
  EXPECT_EQ(r.map.get("a")->as_int(), 1);
  // A quoted bracket is a value, never the list's end.
  r = parse_gml_list(tokens_of("[ k \"]\""), 0);
  EXPECT_FALSE(r.closed);
  ASSERT_NE(r.map.get("k"), nullptr);
  EXPECT_EQ(r.map.get("k")->as_string(), "]");
  r = parse_gml_list(tokens_of("x"), 0);
  // A start token that is not a bracket consumes nothing, so next stays at the start index.
  EXPECT_TRUE(!r.closed && r.next == 0);
}

TEST(GmlTokens, ListDepthIsBounded) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "[ a ";
  const std::vector<GmlToken> t = tokens_of("a " + text);
  // The list starts at index 1, after the key "a", and counts as depth 2. The nesting is far
  // beyond the limit, so the parse has to give up through too_deep.
  const GmlList r = parse_gml_list(t, 1, 2);
  EXPECT_TRUE(r.too_deep);
  EXPECT_FALSE(r.closed);
  // A list opened at the last allowed level still reads.
  const GmlList ok = parse_gml_list(tokens_of("[ b 1 ]"), 0, kGmlMaxDepth);
  EXPECT_TRUE(ok.closed && !ok.too_deep);
  EXPECT_TRUE(parse_gml_list(tokens_of("[ b 1 ]"), 0, kGmlMaxDepth + 1).too_deep);
}

TEST(GmlReader, PrePassReadsTheFirstDirectedKeyAtDepthOne) {
  ReadWriteEngine e(CompatibilityMode::strict);
  // The nested directed is at depth two and does not count. The quoted " 1 " is accepted despite
  // its spaces, and it settles the answer before the later directed 0.
  EXPECT_TRUE(detect_gml_directed(e, "graph [ x [ directed 0 ] directed \" 1 \" directed 0 ]"));
  EXPECT_FALSE(detect_gml_directed(e, "graph [ ] directed 1"));
  EXPECT_FALSE(detect_gml_directed(e, "directed 1"));
  EXPECT_THROW(detect_gml_directed(e, "graph [ directed yes ]"), ReadWriteError);
  ReadWriteEngine h(CompatibilityMode::hardened);
  // Hardened mode takes an unreadable value as undirected where strict mode throws.
  EXPECT_FALSE(detect_gml_directed(h, "graph [ directed yes ]"));
}

TEST(GmlReader, PrePassPairsKeysWithValues) {
  ReadWriteEngine e(CompatibilityMode::strict);
  // A value reading "directed" is not the key, nor is a quoted bracket a list.
  EXPECT_TRUE(detect_gml_directed(e, "graph [ name \"directed\" directed 1 ]"));
  EXPECT_FALSE(detect_gml_directed(e, "graph [ name directed node [ id 0 label \"directed\" ] ]"));
  EXPECT_TRUE(detect_gml_directed(e, "graph [ a \"[\" directed 1 ]"));
  // The quoted bracket is the value of a, so the bare one closes the graph and directed lies
  // outside it.
  EXPECT_FALSE(detect_gml_directed(e, "graph [ a \"]\" ] directed 1"));
  EXPECT_FALSE(detect_gml_directed(e, "graph [ a ] directed 1 ]"));  // a key before "]" is dropped: "]" ends
  EXPECT_FALSE(detect_gml_directed(e, "graph [ x directed 1 ]"));    // directed is x's value
  // A leading UTF-8 byte order mark must not become part of the first key.
  EXPECT_TRUE(detect_gml_directed(e, "\xEF\xBB\xBFgraph [ directed 1 ]"));
}

TEST(GmlReader, QuotedBracketsAndEscapedBackslashesAreValues) {
  ReadWriteEngine e(CompatibilityMode::strict);
  // A backslash right before the closing quote would escape that quote, so the text writes it as
  // &#92;. References are decoded only after the tokens are cut.
  auto r = read_gml_graph_kernel(e,
                                 "graph [ g \"]\" node [ id 0 label \"[\" a \"]\" ] node [ id 1 label \"a&#92;\" ] "
                                 "edge [ source 0 target 1 p \"C:&#92;d&#92;\" q \"[\" ] ]");
  EXPECT_EQ(r.graph_attrs.get("g")->as_string(), "]");
  ASSERT_NE(r.store.node_attrs("["), nullptr);
  EXPECT_EQ(r.store.node_attrs("[")->get("a")->as_string(), "]");
  const auto edges = r.store.edges_ordered();
  ASSERT_EQ(edges.size(), 1U);
  EXPECT_EQ(edges[0].v, "a\\");
  EXPECT_EQ(edges[0].attrs->get("p")->as_string(), "C:\\d\\");
  EXPECT_EQ(edges[0].attrs->get("q")->as_string(), "[");
}

TEST(GmlReader, KernelsBuildTheirStoreKind) {
  ReadWriteEngine e(CompatibilityMode::strict);
  auto r = read_gml_digraph_kernel(
      e, "graph [ directed 1 node [ id 0 label \"b\" c 1 ] node [ id 1 label \"a\" ] edge [ source 1 target 0 w 2 ] ]");
  EXPECT_EQ(r.store.node_count(), 2U);
  ASSERT_NE(r.store.node_attrs("b"), nullptr);
  EXPECT_EQ(r.store.node_attrs("b")->get("c")->as_int(), 1);
  const auto edges = r.store.edges_ordered();
  ASSERT_EQ(edges.size(), 1U);
  EXPECT_EQ(edges[0].u, "a");
  EXPECT_EQ(edges[0].attrs->get("w")->as_int(), 2);
  ReadWriteEngine s(CompatibilityMode::strict);
  // The directed kernel refuses a graph that declares itself undirected.
  EXPECT_THROW(read_gml_digraph_kernel(s, "graph [ directed 0 ]"), ReadWriteError);
}

TEST(GmlWriter, EscapesAndKeys) {
  EXPECT_EQ(gml_escape_string("a\"b&c\xC3\xA9\n\x7F<'\\"), "a&#34;b&#38;c&#233;&#10;&#127;<'&#92;");
  for (std::string_view bad : {"", "a b", "a\"", "[", "x]", "#x", "a\xE2\x80\xA8"})
    EXPECT_FALSE(gml_key_is_writable(bad)) << bad;
  // A hash sign starts a comment only at the start of a token, so "k#" is a usable key while "#x"
  // is not.
  for (std::string_view good : {"a", "a-b", "k#", "\xC3\xA9", "1"}) EXPECT_TRUE(gml_key_is_writable(good)) << good;
  // Escaped text reads back through the tokenizer and the reference decoder unchanged.
  for (std::string_view s : {"\\", "a\\ b", "C:\\d\\", "\\\"", "[", "]", "&#92;", "x\r\n\t\xC3\xA9"}) {
    // The sample &#92; shows why ampersands are escaped too: left alone, it would come back as a
    // backslash.
    const auto t = tokenize_gml("\"" + gml_escape_string(s) + "\"");
    ASSERT_EQ(t.size(), 1U) << s;
    EXPECT_EQ(gml_unescape_string(t[0].text), s);
  }
}

}  // namespace
