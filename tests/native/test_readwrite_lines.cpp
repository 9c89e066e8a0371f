/*
 * Checks the readers and writers of the line-based formats together with the engine that runs
 * them. A kernel asks the engine for a backend, reads the text line by line into a graph store,
 * and leaves its decisions in policy logs, which the tests inspect next to nodes, edges and
 * warnings. Strict mode stops at a malformed line with an error, whereas hardened mode skips it
 * and warns. The lower layers, white space splitting, UTF-8 checks and attribute unescaping, have
 * tests of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "classes/fail_closed.hpp"
#include "readwrite/engine.hpp"
#include "readwrite/line_formats.hpp"
#include "readwrite/text_lines.hpp"

namespace {

using namespace qvx::io;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::DecisionAction;

// Operation names come back in log order, so comparing the whole vector also proves that no
// further record was written.
std::vector<std::string> operations(const qvx::runtime::RuntimePolicy& p) {
  std::vector<std::string> out;
  for (const auto& r : p.decision_log().records()) out.emplace_back(r.operation.view());
  return out;
}

std::vector<std::string> node_names(const qvx_classes::Graph& g) {
  std::vector<std::string> out;
  for (auto n : g.nodes()) out.emplace_back(n);
  return out;
}

std::vector<std::string> edge_texts(const qvx_classes::Graph& g) {
  std::vector<std::string> out;
  for (const auto& e : g.edges_ordered()) out.push_back(std::string(e.u) + "-" + std::string(e.v));
  return out;
}

std::string error_text(CompatibilityMode mode, std::string_view text) {
  // A fresh engine for each call keeps records of one failed read out of the next.
  ReadWriteEngine engine(mode);
  try {
    read_edgelist_kernel(engine, text);
  } catch (const ReadWriteError& e) {
    return e.message();
  }
  // An empty string means that the read did not fail, so a missing error shows up as a text
  // mismatch.
  return "";
}

TEST(ReadWriteEngine, DispatchRecordsStayInTheRegistryPolicy) {
  ReadWriteEngine engine(CompatibilityMode::hardened);
  auto report = read_edgelist_kernel(engine, "a b\n");
  // Choosing the backend and reading the text are logged apart: the store's policy must hold the
  // read record alone, without the dispatch record.
  EXPECT_EQ(operations(engine.registry_policy()), std::vector<std::string>{"dispatch::read_edgelist"});
  EXPECT_EQ(operations(report.store.runtime_policy()), std::vector<std::string>{"read_edgelist"});
  ASSERT_EQ(engine.registry().size(), 1u);
  EXPECT_EQ(engine.registry()[0].name, "native_edgelist");
  EXPECT_EQ(engine.registry()[0].features.size(), 12u);
}

TEST(ReadWriteEngine, RecordClampsAndUpdatesThePosterior) {
  ReadWriteEngine engine(CompatibilityMode::strict);
  engine.record_decision("x", DecisionAction::full_validate, "m", 0.7);
  engine.record_decision("x", DecisionAction::allow, "done", 0.04);
  const auto& post = engine.policy().posterior();
  // The posterior is the mean of the recorded probabilities: (0.7 + 0.04) / 2 = 0.37. Confidence
  // grows with the count, from 0.48 after two records to 0.5 after three.
  EXPECT_DOUBLE_EQ(post.incompatibility_probability, 0.37);
  EXPECT_EQ(post.observation_count, 2u);
  EXPECT_DOUBLE_EQ(post.confidence, 0.48);
  engine.record_decision("x", DecisionAction::allow, "big", 1.5);
  const auto records = engine.policy().decision_log().records();
  // The 1.5 passed in is stored as 1.0, so the log holds a valid probability.
  EXPECT_EQ(records[2].incompatibility_probability, 1.0);
  EXPECT_DOUBLE_EQ(engine.policy().posterior().confidence, 0.5);
  ASSERT_EQ(records[0].evidence.size(), 1u);
  EXPECT_EQ(records[0].evidence[0].signal.view(), "message");
  // The sign of the evidence follows the action: full_validate counts towards incompatibility,
  // allow against it.
  EXPECT_EQ(records[0].evidence[0].log_likelihood_ratio, 2.0);
  EXPECT_EQ(records[1].evidence[0].log_likelihood_ratio, -1.0);
  EXPECT_EQ(records[1].rationale.view(), "done");
}

TEST(ReadWriteEngine, RefusedRequestsFailWithTheDispatchText) {
  ReadWriteEngine engine(CompatibilityMode::strict);
  try {
    engine.request_backend("read_nothing", 0.01);
    FAIL();
  } catch (const ReadWriteError& e) {
    EXPECT_EQ(e.message(), "no compatible backend available for `read_nothing`");
    EXPECT_EQ(e.variant(), ReadWriteError::Variant::dispatch);
  }
  try {
    // NaN compares false with any threshold, so it needs a check of its own and gets its own
    // message.
    engine.request_backend("read_edgelist", std::numeric_limits<double>::quiet_NaN());
    FAIL();
  } catch (const ReadWriteError& e) {
    EXPECT_EQ(e.message(), "dispatch for `read_edgelist` failed closed: risk probability is NaN");
  }
  // Neither refusal leaves a record in the engine's main policy.
  EXPECT_TRUE(engine.policy().decision_log().records().size() == 0);
}

TEST(EdgelistReader, AttributesTypedInOrder) {
  ReadWriteEngine engine(CompatibilityMode::strict);
  auto r = read_edgelist_kernel(engine, "a b k=1.5;c=x\n");
  EXPECT_EQ(node_names(r.store), (std::vector<std::string>{"a", "b"}));
  const auto* m = r.store.edge_attrs("a", "b");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ(m->entry(0).key(), "k");
  EXPECT_EQ(m->entry(0).value(), CgseValue::parse_text("1.5"));
  EXPECT_EQ(m->entry(1).key(), "c");
  EXPECT_EQ(m->entry(1).value(), CgseValue::parse_text("x"));
}

TEST(EdgelistReader, Unescaping) {
  // Only certain codes are decoded, in either letter case, so %41 stays as it is. The pass runs
  // once: %2541 becomes %41 and is not decoded again. A percent sign without two digits after it
  // is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"k%3Dx", "k=x"}, {"a%20b", "a b"}, {"%41", "%41"}, {"%2541", "%41"}, {"ab%", "ab%"},
      {"ab%2", "ab%2"}, {"%0a%0D%09", "\n\r\t"}, {"%3b%23", ";#"}, {"%3d", "="},
  };
  for (auto [in, out] : cases) EXPECT_EQ(unescape_attr_text(in), out) << in;
}

TEST(EdgelistReader, LineNumbersCountCommentsAndBlankLines) {
  // The count covers physical lines, so the two comments push the bad line to number 3.
  EXPECT_EQ(error_text(CompatibilityMode::strict, "#x\n#y\na\n"),
            "readwrite `read_edgelist` failed closed: line 3 malformed: expected `left right [attrs]`");
  EXPECT_EQ(error_text(CompatibilityMode::strict, "a b\n\na b c d\n"),
            "readwrite `read_edgelist` failed closed: line 3 malformed: expected `left right [attrs]`");
  // Pairs are split at the semicolon first, which leaves "k" without an equals sign, and strict
  // mode reports that pair before it gets to j=1.
  EXPECT_EQ(error_text(CompatibilityMode::strict, "a b k;j=1\n"),
            "readwrite `read_edgelist` failed closed: line 1 malformed attr pair `k`");
  EXPECT_EQ(error_text(CompatibilityMode::strict, "a b {}\n"),
            "readwrite `read_edgelist` failed closed: line 1 malformed attr pair `{}`");
  // Hardened mode forgives malformed lines, but a refusal by the graph's own add_edge still ends
  // the read.
  EXPECT_EQ(error_text(CompatibilityMode::hardened, "a b __qvx_incompatible=1\n"),
            "operation `add_edge` failed closed: incompatible edge metadata");
}

TEST(EdgelistReader, HardenedSkipsAndWarns) {
  ReadWriteEngine engine(CompatibilityMode::hardened);
  // A bad line is lost whole, but a bad pair costs only itself: the edge b-c is added with k=2. In
  // the last line the semicolon belongs to the second token, so the node is named "d;".
  auto r = read_edgelist_kernel(engine, "a\nb c =1;k=2\r\nc d;\n");
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"line 1 malformed: expected `left right [attrs]`",
                                                  "line 2 malformed attr pair `=1`"}));
  EXPECT_EQ(edge_texts(r.store), (std::vector<std::string>{"b-c", "c-d;"}));
  ASSERT_EQ(r.store.edge_attrs("b", "c")->size(), 1u);
  // The bad line has its record; the bad pair has none; the completion record ends the log.
  const auto records = r.store.runtime_policy().decision_log().records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].action, DecisionAction::full_validate);
  EXPECT_EQ(records[0].incompatibility_probability, 0.7);
  EXPECT_EQ(records[1].rationale.view(), "edgelist parse completed");
  EXPECT_EQ(records[1].incompatibility_probability, 0.04);
}

TEST(EdgelistReader, RepeatedEdgesMergeAttributes) {
  ReadWriteEngine engine(CompatibilityMode::strict);
  // The graph is undirected, so "b a" meets the edge a-b again: x is overwritten with 3 in its
  // first place and y stays.
  auto r = read_edgelist_kernel(engine, "a b x=1;y=2\nb a x=3\na a\n");
  EXPECT_EQ(edge_texts(r.store), (std::vector<std::string>{"a-b", "a-a"}));
  const auto* m = r.store.edge_attrs("a", "b");
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ(m->entry(0).value(), CgseValue::parse_text("3"));
}

TEST(TextLines, WhiteSpaceSplitsTokens) {
  std::vector<std::string> toks;
  // U+00A0, U+2003, U+3000 and U+0085 separate; U+200B (zero width space) does not.
  for_each_token("a\xC2\xA0" "b\xE2\x80\x83" "c\xE3\x80\x80" "d\xC2\x85" "e\xE2\x80\x8B" "f",
                 [&](std::string_view t) { toks.emplace_back(t); });
  // The literals are split because a hex escape takes in as many hex digits as follow, and the
  // letters a to f are hex digits.
  EXPECT_EQ(toks, (std::vector<std::string>{"a", "b", "c", "d", "e\xE2\x80\x8B" "f"}));
}

// UTF-8 of a code point below U+10000.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // Two bytes carry 5 and 6 bits: U+00A0 gives C2 A0.
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Three bytes carry 4, 6 and 6 bits: U+2003 gives E2 80 83.
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

TEST(TextLines, WhiteSpaceIsExactlyTheUnicodeSet) {
  const std::vector<char32_t> space = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001,
                                       0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                       0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c = 1; c < 0x10000; ++c) {
    // Surrogates are not characters and have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string s = utf8(c);
    const bool expected = std::find(space.begin(), space.end(), c) != space.end();
    // The function gives the byte length of the white space found at the pointer, so a space
    // character must yield its full encoded size and other characters must not.
    EXPECT_EQ(white_space_at(s.data(), s.data() + s.size()) == s.size(), expected) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(TextLines, Utf8Faults) {
  struct Case {
    std::string bytes;
    const char* text;  // nullptr: valid
  };
  const Case cases[] = {
      {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"a\xE2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x9F\x98z", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // a surrogate
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"h\xC3\xA9\xF0\x9F\x98\x80", nullptr},
  };
  for (const auto& c : cases) {
    // The byte count covers the part that could still have begun a character: after E2 82 a "z"
    // gives 2 bytes, while ED A0 already fails at its second byte and gives 1. Input that ends
    // inside a character is called incomplete instead.
    auto f = check_utf8(c.bytes);
    if (c.text == nullptr) {
      EXPECT_FALSE(f.has_value());
    } else {
      ASSERT_TRUE(f.has_value()) << c.text;
      EXPECT_EQ(f->text(), c.text);
    }
  }
}

TEST(AdjlistReader, OrdersAndComments) {
  ReadWriteEngine engine(CompatibilityMode::strict);
  auto r = read_adjlist_kernel(engine, "a c\nb a\n  x#y z\n\n a\tb  \r\nq q\n");
  // Nodes keep the order of first sight. The comment cuts the third line to "x", which adds a node
  // without an edge, and the later line "a b" repeats the edge from "b a" and adds nothing.
  EXPECT_EQ(node_names(r.store), (std::vector<std::string>{"a", "c", "b", "x", "q"}));
  EXPECT_EQ(edge_texts(r.store), (std::vector<std::string>{"a-c", "a-b", "q-q"}));
  EXPECT_EQ(operations(r.store.runtime_policy()), std::vector<std::string>{"read_adjlist"});
  EXPECT_EQ(operations(engine.registry_policy()), std::vector<std::string>{"dispatch::read_adjlist"});
}

TEST(AdjlistWriter, EachEdgeOnceOnItsLowerLine) {
  ReadWriteEngine e1(CompatibilityMode::hardened);
  auto g = read_adjlist_kernel(e1, "0 1\n1 2\n2 0\n5 5\n").store;
  ReadWriteEngine e2(CompatibilityMode::hardened);
  // An edge goes on the line of the endpoint that was added first, so 2-0 appears under 0 and the
  // line of 2 holds only its name. The self-loop is written once, and no line end follows the last
  // line.
  EXPECT_EQ(write_adjlist_kernel(e2, g), "0 1 2\n1 2\n2\n5 5");
  EXPECT_EQ(operations(e2.policy()), std::vector<std::string>{"write_adjlist"});
  qvx_classes::DiGraph d(CompatibilityMode::strict);
  d.add_edge("0", "1", {});
  d.add_edge("1", "2", {});
  d.add_edge("2", "0", {});
  // In a directed graph the edge 2 to 0 must stay on the line of its source.
  EXPECT_EQ(write_adjlist_digraph(e2, d), "0 1\n1 2\n2 0");
  EXPECT_EQ(write_adjlist_kernel(e2, qvx_classes::Graph(CompatibilityMode::strict)), "");
}

TEST(AdjlistWriter, HolesAreNotWritten) {
  qvx_classes::Graph g(CompatibilityMode::strict);
  g.add_edge("a", "b", {});
  g.add_edge("b", "c", {});
  g.add_edge("c", "a", {});
  // Removing the first node leaves a gap in front of the others. The writer must pass over it
  // without an empty line or the removed name, and still place b-c on the line of b.
  g.remove_node("a");
  ReadWriteEngine e(CompatibilityMode::hardened);
  EXPECT_EQ(write_adjlist_kernel(e, g), "b c\nc");
}

TEST(SimpleAdjlist, NarrowForm) {
  auto ok = parse_adjlist_simple("a b c\n#skip\nb d #x\n");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->tokens, (std::vector<std::string_view>{"a", "b", "c", "d"}));
  // Pairs hold positions in the token list, given at first sight: a, b, c and d are 0 to 3, so "b
  // d" becomes 1 and 3.
  EXPECT_EQ(ok->pairs, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 1}, {0, 2}, {1, 3}}));
  // This narrow parser declines empty text, blank lines and indented comments rather than skipping
  // them.
  for (const char* refused : {"", "a\n\n", "a\n  #x\n", "a\n \nb\n"}) EXPECT_FALSE(parse_adjlist_simple(refused)) << refused;
}

}  // namespace
