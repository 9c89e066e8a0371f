/*
 * These tests pin down the GraphML reader and writer: value typing, the edgedefault pre-pass, the
 * two reader kernels, the full writer and the plain string writer. Most reader cases build a small
 * document with `doc`, run a kernel on an engine in one mode, and compare the resulting store,
 * graph attributes and warnings. Strict engines are expected to throw at a defect, while hardened
 * ones usually repair it, keep the same message as a warning and log it as a rationale. Messages
 * are compared in full, byte offsets included, so the wording is part of what is tested. Each
 * engine is made fresh for its run, because its decision log gathers what the run decided.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "readwrite/engine.hpp"
#include "readwrite/graphml.hpp"
#include "reader_test_texts.hpp"
#include "runtime/attr_json.hpp"

namespace {

using namespace qvx::io;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using qvx::runtime::DecisionAction;
using V = reader_test::V;
using reader_test::edge_texts;
using reader_test::json;
using reader_test::json_of;
using reader_test::node_names;
using reader_test::rationales;

// Strict mode turns a defect into a ReadWriteError. One exception below is a key without
// attr.type, which gives just a warning even here.
constexpr CompatibilityMode kStrict = CompatibilityMode::strict;
// Hardened mode records the defect and carries on. The limit on values made by key defaults still
// fails in this mode.
constexpr CompatibilityMode kHardened = CompatibilityMode::hardened;

// Wraps a body in one graph element. Keys passed in the body therefore sit inside the graph, where
// the reader accepts them too. With the default edgedefault the text before the body is 62 bytes
// long, and the expected messages with a "position" count from the start of the document, so a
// change to this prefix shifts those numbers.
std::string doc(std::string_view body, std::string_view edgedefault = "undirected") {
  return "<?xml version=\"1.0\"?><graphml><graph edgedefault=\"" + std::string(edgedefault) + "\">" +
         std::string(body) + "</graph></graphml>";
}

// The error text of a read that must fail ("" when it succeeds).
std::string read_error(CompatibilityMode mode, std::string_view text, bool directed = false) {
  // Both kernels are handed over and `directed` chooses between them, so one helper serves Graph
  // and DiGraph reads.
  return reader_test::read_error(
      mode, text, directed, [](ReadWriteEngine& e, std::string_view t) { read_graphml_kernel(e, t); },
      [](ReadWriteEngine& e, std::string_view t) { read_graphml_digraph_kernel(e, t); });
}

// The full text of a strict failure. The digraph kernel reports under the same `read_graphml`
// name, so this prefix fits both kernels.
std::string failed(std::string_view reason) { return "readwrite `read_graphml` failed closed: " + std::string(reason); }

// ---------------------------------------------------------------- value typing

TEST(GraphmlValues, TypedTexts) {
  // `type` is the attr.type text as a key would give it, `text` the raw content of a data or
  // default element.
  struct Case {
    const char* type;
    std::string text;
    CgseValue want;
  };
  // Type names are trimmed and lowercased, so "INT " is int. Numbers and booleans are read from
  // trimmed text, while strings keep their spaces, as does a value whose type is empty. An empty
  // int is the empty string, not zero and not an error. A type name outside the known ones lets
  // the text decide: "true" under "integer" becomes a boolean and " 12 " under "yfiles" becomes
  // the integer 12.
  const Case cases[] = {
      {"INT ", " 42 ", CgseValue::from_int(42)},
      {"int", "", CgseValue::from_string("")},
      {"long", "-9223372036854775808", CgseValue::from_int(std::numeric_limits<std::int64_t>::min())},
      {"int", "+7", CgseValue::from_int(7)},
      {"double", "1e3", CgseValue::from_float(1000.0)},
      {"float", "-inf", CgseValue::from_float(-INFINITY)},
      {"boolean", " TRUE ", CgseValue::from_bool(true)},
      {"boolean", "0", CgseValue::from_bool(false)},
      {"string", " a ", CgseValue::from_string(" a ")},
      {"", " a ", CgseValue::from_string(" a ")},
      {"integer", "true", CgseValue::from_bool(true)},
      {"yfiles", " 12 ", CgseValue::from_int(12)},
  };
  for (const Case& c : cases) {
    ReadWriteEngine engine(kStrict);
    V warnings;
    EXPECT_EQ(parse_graphml_value(engine, "d1", c.type, c.text, warnings), c.want) << c.type << "/" << c.text;
    EXPECT_TRUE(warnings.empty());
    // A value that parses leaves no trace in the log, so the record counts in other tests are made
    // up of real decisions.
    EXPECT_EQ(engine.policy().decision_log().records().size(), 0u);
  }
  // NaN needs a check of its own because it compares unequal to itself, so it can't go through the
  // table's EXPECT_EQ.
  ReadWriteEngine engine(kStrict);
  V warnings;
  EXPECT_TRUE(std::isnan(parse_graphml_value(engine, "d1", "double", "NaN", warnings).as_float()));
}

TEST(GraphmlValues, BadTextsFailStrictAndStayStringsHardened) {
  // `message` is the bare reason: strict mode wraps it with `failed`, hardened mode gives it
  // unchanged as the warning.
  struct Case {
    const char* type;
    std::string text;
    std::string message;
  };
  // Blanks alone are an error although the empty text is not. 9223372036854775808 is one more than
  // the largest signed 64-bit integer, so it is refused rather than wrapped or turned into a
  // float. A sign needs digits after it. The message shows the type lowercased but the value
  // untrimmed, with quotes and newlines escaped.
  const Case cases[] = {
      {"int", "1.5", "graphml attr parse failed: key=d1 type=int expected=int value=\"1.5\""},
      {"int", "   ", "graphml attr parse failed: key=d1 type=int expected=int value=\"   \""},
      {"int", "9223372036854775808", "graphml attr parse failed: key=d1 type=int expected=int value=\"9223372036854775808\""},
      {"long", "+", "graphml attr parse failed: key=d1 type=long expected=int value=\"+\""},
      {"Double", "1,5", "graphml attr parse failed: key=d1 type=double expected=float value=\"1,5\""},
      {"boolean", "Yes", "graphml attr parse failed: key=d1 type=boolean expected=boolean value=\"Yes\""},
      {"int", "\"q\"\n", "graphml attr parse failed: key=d1 type=int expected=int value=\"\\\"q\\\"\\n\""},
  };
  for (const Case& c : cases) {
    ReadWriteEngine strict(kStrict);
    // Shared by both runs on purpose: the later check for exactly one warning also shows that the
    // strict run threw without adding its own.
    V warnings;
    try {
      parse_graphml_value(strict, "d1", c.type, c.text, warnings);
      ADD_FAILURE() << c.text;
    } catch (const ReadWriteError& e) {
      EXPECT_EQ(e.message(), failed(c.message));
    }
    ReadWriteEngine hardened(kHardened);
    // The fallback is the original text with its blanks, so "   " stays three spaces and nothing
    // from the document is lost.
    EXPECT_EQ(parse_graphml_value(hardened, "d1", c.type, c.text, warnings), CgseValue::from_string(c.text));
    EXPECT_EQ(warnings, V{c.message});
    const auto records = hardened.policy().decision_log().records();
    // One bad value gives one record, and its action and probability are fixed along with the
    // message.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].action, DecisionAction::full_validate);
    EXPECT_DOUBLE_EQ(records[0].incompatibility_probability, 0.8);
  }
}

TEST(GraphmlValues, ScopesAndBooleans) {
  // An empty scope and "all" match every target tried here. Others must equal the target after
  // trimming and lowercasing, so the plural "nodes" does not match. The bytes C2 A0 are the UTF-8
  // form of a no-break space, which shows that trimming covers Unicode blanks and not just ASCII
  // ones.
  const std::tuple<const char*, const char*, bool> scopes[] = {
      {" Node ", "node", true}, {"", "edge", true}, {"ALL", "graph", true}, {"nodes", "node", false},
      {"edge", "node", false}, {"\xC2\xA0graph", "graph", true},
  };
  for (auto [f, target, want] : scopes) EXPECT_EQ(key_scope_matches(f, target), want) << f << "/" << target;
  // nullopt means the text is no boolean, which lets the caller tell "yes" or an empty text from a
  // real false. The byte FF can't occur in UTF-8, and it is not skipped to reach the "true" behind
  // it.
  const std::pair<const char*, std::optional<bool>> bools[] = {
      {" FALSE ", false}, {"1", true}, {"True", true}, {"0", false}, {"yes", std::nullopt}, {"", std::nullopt},
      {"\xFFtrue", std::nullopt},
  };
  for (auto [text, want] : bools) EXPECT_EQ(parse_xml_bool(text), want) << text;
}

// ---------------------------------------------------------------- direction pre-pass

TEST(GraphmlDirection, EdgedefaultCases) {
  // `declared` tells a stated "undirected" from no usable statement at all, since `directed` is
  // false in both cases.
  struct Case {
    std::string text;
    bool declared;
    bool directed;
    const char* message;  // "" when none
  };
  // The value is trimmed and compared without case, but the attribute name must match in case,
  // with a namespace prefix ignored. The first graph element decides, so a later one can't change
  // the answer. A document with no graph element is not a defect. The invalid value is quoted as
  // written, so "&amp;x" is not decoded in the message. Entity ranges such as 0..5 count within
  // the attribute value, while positions such as 23 count from the start of the document.
  const Case cases[] = {
      {"<graphml><graph edgedefault=\" Directed \"/></graphml>", true, true, ""},
      {"<graphml><graph g:edgedefault=\"directed\"/></graphml>", true, true, ""},
      {"<graphml><graph edgedefault=\"undirected\"/><graph edgedefault=\"directed\"/></graphml>", true, false, ""},
      // References read as their characters, as in every other attribute value.
      {"<graphml><graph edgedefault=\"&#100;irected\"/></graphml>", true, true, ""},
      {"<graphml><node/></graphml>", false, false, ""},
      {"<graphml><graph EdgeDefault=\"directed\"/></graphml>", false, false, "graphml missing edgedefault attribute"},
      {"<graphml><graph edgedefault=\"both\"/></graphml>", false, false, "graphml edgedefault invalid: value=\"both\""},
      {"<graphml><graph edgedefault=\"&amp;x\"/></graphml>", false, false,
       "graphml edgedefault invalid: value=\"&amp;x\""},
      {"<graphml><graph edgedefault=\"&bad;\"/></graphml>", false, false,
       "graphml attribute parse error: at 0..5: unrecognized entity `bad`"},
      {"<graphml><graph id='a' id='b'/></graphml>", false, false,
       "graphml attribute parse error: position 23: duplicated attribute, previous declaration at position 16"},
      {"<graphml></key><graph edgedefault=\"directed\"/></graphml>", false, false,
       "graphml directed detection failed: ill-formed document: expected `</graphml>`, but `</key>` was found"},
  };
  // Each text runs in both modes: hardened must return the direction with the message as its
  // warning, strict must throw that same message or, when there is none, not throw.
  for (const Case& c : cases) {
    ReadWriteEngine hardened(kHardened);
    const GraphmlDirection d = detect_graphml_directed(hardened, c.text);
    EXPECT_EQ(d.declared, c.declared) << c.text;
    EXPECT_EQ(d.directed, c.directed) << c.text;
    EXPECT_EQ(d.warning.value_or(""), c.message) << c.text;
    // The warning handed back and the logged rationale must be the same text, and a clean
    // detection logs nothing.
    EXPECT_EQ(rationales(hardened.policy()), *c.message ? V{c.message} : V{}) << c.text;
    ReadWriteEngine strict(kStrict);
    if (*c.message == 0) {
      EXPECT_NO_THROW(detect_graphml_directed(strict, c.text));
      continue;
    }
    try {
      detect_graphml_directed(strict, c.text);
      ADD_FAILURE() << c.text;
    } catch (const ReadWriteError& e) {
      EXPECT_EQ(e.message(), failed(c.message));
    }
  }
}

// ---------------------------------------------------------------- the reader kernel

TEST(GraphmlReader, WithoutGraphElement) {
  ReadWriteEngine engine(kStrict);
  // With no graph element there is no edgedefault to miss, so even strict mode accepts the
  // document and gives an empty store.
  auto r = read_graphml_kernel(engine, "<graphml></graphml>");
  EXPECT_EQ(r.store.node_count(), 0u);
  // Both default maps are present even when no key declares a default, so callers can look them up
  // without a check.
  EXPECT_EQ(json(r.graph_attrs), "{\"node_default\":{},\"edge_default\":{}}");
  EXPECT_TRUE(r.warnings.empty());
  // After a read the log is taken from the store's own policy and ends with a completion entry.
  // The writer tests look at the engine's policy instead.
  EXPECT_EQ(rationales(r.store.runtime_policy()), V{"graphml parse completed"});
}

TEST(GraphmlReader, StrictWithoutEdgedefaultFails) {
  EXPECT_EQ(read_error(kStrict, "<graphml><graph><node id=\"a\"/></graph></graphml>"),
            failed("graphml missing edgedefault attribute"));
}

// Our own writer's escapes read back: attribute values are decoded, and a data element's raw runs
// and references are joined before its key's type decides about trimming.
TEST(GraphmlReader, OwnEscapesReadBack) {
  // The values are picked for the round trip: an apostrophe and an ampersand in node ids, a "<" in
  // text, and outer blanks that a trimming reader would lose.
  qvx_classes::Graph g(kStrict);
  qvx::runtime::AttrMap attrs;
  attrs.insert("label", CgseValue::from_string("x < y"));
  attrs.insert("pad", CgseValue::from_string("  a & b  "));
  attrs.insert("n", CgseValue::from_int(7));
  g.add_node("str:4:it's", attrs);
  g.add_node("a&b", {});
  ReadWriteEngine writer(kHardened);
  const std::string text = write_graphml_kernel(writer, g, {});
  // These two checks on the written text make sure that escapes really are in it. Without them the
  // round trip could pass on a document that had nothing to decode.
  ASSERT_NE(text.find("id=\"str:4:it&apos;s\""), std::string::npos);
  ASSERT_NE(text.find(">x &lt; y<"), std::string::npos);
  ReadWriteEngine engine(kStrict);
  auto r = read_graphml_kernel(engine, text);
  EXPECT_EQ(node_names(r.store), (V{"str:4:it's", "a&b"}));
  EXPECT_EQ(json_of(r.store.node_attrs("str:4:it's")), "{\"label\":\"x < y\",\"pad\":\"  a & b  \",\"n\":7}");
  // Numbers and booleans are still read from the trimmed text.
  auto typed = read_graphml_kernel(engine, doc("<key id=\"k\" for=\"node\" attr.name=\"w\" attr.type=\"int\"/>"
                                                "<node id=\"a\"><data key=\"k\">\n  4&#50;\n</data></node>"));
  // The reference &#50; is the character 2, so the joined text is "42" with blanks and newlines
  // around it. Parsing the pieces one by one would give 4 and 2 instead.
  EXPECT_EQ(json_of(typed.store.node_attrs("a")), "{\"w\":42}");
}

TEST(GraphmlReader, EntitiesOfADoctypeAreNeverExpanded) {
  // A billion-laughs document: its entities are not defined, so the first use fails at once.
  std::string dtd = "<!DOCTYPE graphml [<!ENTITY l0 \"ha\">";
  // Each pass declares one more entity, so the last one is l9, which the document then uses.
  for (int i = 1; i < 10; ++i)
    dtd += "<!ENTITY l" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
  dtd += "]>";
  const std::string text = dtd + "<graphml><key id=\"d0\" for=\"node\" attr.name=\"x\" attr.type=\"string\"/>"
                                 "<graph edgedefault=\"undirected\"><node id=\"a\"><data key=\"d0\">&l9;</data>"
                                 "</node></graph></graphml>";
  // The failure names l9 as unrecognized although the DOCTYPE declares it, which shows that the
  // declarations are not taken up.
  EXPECT_EQ(read_error(kStrict, text), failed("graphml data text unescape error: unrecognized entity `l9`"));
  ReadWriteEngine engine(kHardened);
  auto r = read_graphml_kernel(engine, text);
  EXPECT_EQ(r.warnings, V{"graphml data text unescape error: unrecognized entity `l9`"});
  EXPECT_EQ(node_names(r.store), V{"a"});
  // Hardened mode drops the whole value instead of keeping the raw reference as text. The node
  // around it stays.
  EXPECT_EQ(json_of(r.store.node_attrs("a")), "{}");
}

TEST(GraphmlReader, DefaultsThatWouldMultiplyPastTheLimitFail) {
  // 2048 node defaults over 4096 nodes: a document of some 200 KB that would give 8 million values.
  std::string body;
  // With 4096 nodes these 2048 keys would give 2048 * 4096 = 8388608 values, twice the limit of
  // 4194304.
  for (int i = 0; i < 2048; ++i)
    body += "<key id=\"k" + std::to_string(i) + "\" for=\"node\" attr.name=\"a" + std::to_string(i) +
            "\" attr.type=\"int\"><default>1</default></key>";
  std::string nodes;
  for (int i = 0; i < 4096; ++i) nodes += "<node id=\"" + std::to_string(i) + "\"/>";
  const std::string message = "graphml key defaults would give more than 4194304 attribute values";
  // Hardened mode must fail as well: this is a limit on memory and work, not a defect that
  // dropping one element could repair.
  for (CompatibilityMode mode : {kStrict, kHardened}) {
    EXPECT_EQ(read_error(mode, doc(body + nodes)), failed(message));
    // The same count for nodes that edges bring in at the end.
    std::string edges;
    // The document has no node elements, so the nodes come from the edge ends: 2100 sources and
    // the shared target x make 2101, and 2101 * 2048 = 4302848 is past the limit.
    for (int i = 0; i < 2100; ++i) edges += "<edge source=\"" + std::to_string(i) + "\" target=\"x\"/>";
    EXPECT_EQ(read_error(mode, doc(body + edges)), failed(message));
  }
  // Below the limit the defaults reach every node.
  ReadWriteEngine engine(kStrict);
  // The text is cut just before node 1024, which leaves nodes 0 to 1023 and 1024 * 2048 = 2097152
  // values, half the limit.
  auto r = read_graphml_kernel(engine, doc(body + nodes.substr(0, nodes.find("<node id=\"1024\"/>"))));
  EXPECT_EQ(r.store.node_count(), 1024u);
  EXPECT_EQ(r.store.node_attrs("1023")->size(), 2048u);
}

TEST(GraphmlReader, DeepNestingReadsWithoutRecursion) {
  std::string body = "<node id=\"a\"/>";
  // A hundred thousand open elements would risk the call stack of a reader that made one call per
  // level. Node b after them shows that the reader also finds its way back to the graph level.
  for (int i = 0; i < 100000; ++i) body += "<desc>";
  for (int i = 0; i < 100000; ++i) body += "</desc>";
  body += "<node id=\"b\"/>";
  ReadWriteEngine engine(kStrict);
  auto r = read_graphml_kernel(engine, doc(body));
  EXPECT_EQ(node_names(r.store), (V{"a", "b"}));
}

TEST(GraphmlReader, MultiedgesAndDirection) {
  // In an undirected graph b-a is the same edge as a-b, so the second one is a duplicate. The
  // directed read below keeps both.
  const std::string both = doc("<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"a\"/>");
  EXPECT_EQ(read_error(kStrict, both), failed("graphml multiedge not supported: source=\"b\" target=\"a\""));
  {
    ReadWriteEngine engine(kHardened);
    auto r = read_graphml_digraph_kernel(engine, doc("<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"a\"/>",
                                                     "directed"));
    // The same two edges in a digraph are distinct, so neither is dropped and no warning appears.
    EXPECT_EQ(edge_texts(r.store), (V{"a-b", "b-a"}));
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(rationales(r.store.runtime_policy()), V{"digraph graphml parse completed"});
  }
  {
    ReadWriteEngine engine(kHardened);
    auto r = read_graphml_kernel(engine, doc("<edge source=\"a\" target=\"b\" directed=\"true\"/>"
                                             "<edge source=\"b\" target=\"c\" directed=\"false\"/>"));
    // Only the edge whose directed attribute contradicts the graph is dropped. An explicit
    // directed="false" agrees with an undirected graph and passes without a warning.
    EXPECT_EQ(edge_texts(r.store), V{"b-c"});
    EXPECT_EQ(r.warnings, V{"graphml edge directed mismatch: edge_directed=true graph_directed=false"});
    // One edge can give both warnings; the directed store refuses undirected edges.
    ReadWriteEngine directed(kHardened);
    auto d = read_graphml_digraph_kernel(directed, doc("<edge source=\"a\" target=\"b\"/>"
                                                       "<edge source=\"a\" target=\"b\" directed=\"0\"/>",
                                                       "directed"));
    EXPECT_EQ(edge_texts(d.store), V{"a-b"});
    // The order of the warnings follows the order of the checks for one edge: direction first,
    // then duplicates.
    EXPECT_EQ(d.warnings, (V{"graphml edge directed mismatch: edge_directed=false graph_directed=true",
                             "graphml multiedge not supported: source=\"a\" target=\"b\""}));
  }
  {
    // Declared direction against the store's kind.
    EXPECT_EQ(read_error(kStrict, doc("", "directed")), failed("graphml declares directed but read into undirected Graph"));
    EXPECT_EQ(read_error(kStrict, doc(""), true), failed("graphml declares undirected but read into directed DiGraph"));
    ReadWriteEngine engine(kHardened);
    auto r = read_graphml_kernel(engine, doc("<edge source=\"a\" target=\"b\"/>", "directed"));
    // The kernel that was called fixes the kind of store. Hardened mode keeps that kind and still
    // reads the edges.
    EXPECT_EQ(edge_texts(r.store), V{"a-b"});
    EXPECT_EQ(r.warnings, V{"graphml declares directed but read into undirected Graph"});
    const auto records = r.store.runtime_policy().decision_log().records();
    // One record is for the mismatch and the other for the completed parse, in that order.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].action, DecisionAction::full_validate);
    EXPECT_DOUBLE_EQ(records[0].incompatibility_probability, 0.7);
  }
}

TEST(GraphmlReader, KeysDataAndDefaults) {
  // The key "y" has no attr.name and takes its name from yfiles.type. The key "all" has no scope,
  // so it counts for nodes, edges and the graph. The second node "a" must not clear what the first
  // one stored, and nodes b and c exist just as edge ends.
  const std::string text = doc(
      "<key id=\"c\" for=\"Node\" attr.name=\"color\" attr.type=\"string\"/>"
      "<key id=\"n\" for=\"node\" attr.name=\"n\" attr.type=\"int\"/>"
      "<key id=\"y\" for=\"node\" yfiles.type=\"nodegraphics\"/>"
      "<key id=\"w\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"><default>1.5</default></key>"
      "<key id=\"all\" attr.name=\"tag\" attr.type=\"string\"><default> t </default></key>"
      "<key id=\"g\" for=\"graph\" attr.name=\"node_default\" attr.type=\"string\"/>"
      "<node id=\"a\"><data key=\"c\">red</data><data key=\"n\"></data><data key=\"y\">shape</data></node>"
      "<node id=\"a\"/>"
      "<edge source=\"a\" target=\"b\" id=\"7\"><data key=\"w\">2</data></edge>"
      "<edge source=\"b\" target=\"c\"/>"
      "<data key=\"all\">mine</data><data key=\"g\">x</data>");
  ReadWriteEngine engine(kStrict);
  auto r = read_graphml_kernel(engine, text);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(node_names(r.store), (V{"a", "b", "c"}));
  // An empty int data element is the empty string; the all-scope default reaches every node.
  EXPECT_EQ(json_of(r.store.node_attrs("a")), "{\"tag\":\" t \",\"color\":\"red\",\"n\":\"\",\"nodegraphics\":\"shape\"}");
  EXPECT_EQ(json_of(r.store.node_attrs("c")), "{\"tag\":\" t \"}");
  // The explicit 2 replaces the default 1.5 but keeps its place in the order, and it is a float
  // because the key says double. The edge's id attribute is stored as an ordinary value, with "7"
  // read as an integer.
  EXPECT_EQ(json_of(r.store.edge_attrs("a", "b")), "{\"weight\":2.0,\"tag\":\" t \",\"id\":7}");
  EXPECT_EQ(json_of(r.store.edge_attrs("b", "c")), "{\"weight\":1.5,\"tag\":\" t \"}");
  // A graph value named node_default replaces the nested map in first place; the graph-scope
  // default of "tag" is not added over the graph's own value.
  EXPECT_EQ(json(r.graph_attrs), "{\"node_default\":\"x\",\"edge_default\":{\"weight\":1.5,\"tag\":\" t \"},\"tag\":\"mine\"}");
}

TEST(GraphmlReader, DefaultsReachNodesReadBeforeThem) {
  ReadWriteEngine engine(kStrict);
  // The key comes after node "a", so defaults can't be filled in as each node is read. They have
  // to be applied once all keys are known.
  auto r = read_graphml_kernel(engine, doc("<node id=\"a\"/><key id=\"k\" for=\"node\" attr.name=\"x\" attr.type=\"int\">"
                                           "<default>3</default></key><key id=\"m\" for=\"graph\" attr.name=\"g\" "
                                           "attr.type=\"boolean\"><default>1</default></key><node id=\"b\"/>"));
  EXPECT_EQ(json_of(r.store.node_attrs("a")), "{\"x\":3}");
  EXPECT_EQ(json_of(r.store.node_attrs("b")), "{\"x\":3}");
  // A graph-scope default becomes a plain graph attribute when the graph has no value of that
  // name, while node defaults are kept in their nested map.
  EXPECT_EQ(json(r.graph_attrs), "{\"node_default\":{\"x\":3},\"edge_default\":{},\"g\":true}");
}

TEST(GraphmlReader, ElementDefects) {
  struct Case {
    std::string body;
    std::string message;
  };
  // A valid node key for the cases whose defect lies in the data element, so that an undeclared
  // key does not hide it.
  const std::string key = "<key id=\"k\" for=\"node\" attr.name=\"x\" attr.type=\"string\"/>";
  // Each body holds one defect, so each gives exactly one message. A key's attr.type is matched by
  // case here, which is why "Int" is unsupported. The `__qvx_incompatible` key is declared after
  // the edge that uses it: data looks up its key at the moment it is read, so a later declaration
  // is too late for it, unlike for defaults. Since that value is dropped, the edge is added
  // without it and no second warning follows. An unclosed reference is an error of the XML itself,
  // not of the data text.
  const Case cases[] = {
      {"<key for=\"node\" attr.name=\"x\" attr.type=\"int\"/>", "graphml key missing id attribute"},
      {"<key id=\"k\" attr.type=\"int\"/>", "graphml key missing attr.name: id=k"},
      {"<key id=\"k\" attr.name=\"x\" attr.type=\"Int\"/>", "graphml key has unsupported attr.type `Int`: id=k name=x"},
      {"<key id=\"k\" id=\"j\"/>", "graphml key attribute parse error: position 74: duplicated attribute, previous "
                                   "declaration at position 67"},
      {"<node/>", "graphml node missing id attribute"},
      {"<node id=\"&nbsp;\"/>", "graphml node attribute parse error: at 0..6: unrecognized entity `nbsp`"},
      {"<edge source=\"a\"/>", "graphml edge missing source/target: source=\"a\" target=\"\""},
      {"<edge source=\"a\" target=\"b\" directed=\"yes\"/>", "graphml edge directed attribute invalid: value=\"yes\""},
      {"<edge source=\"a\" target=\"b\"><data key=\"__qvx_incompatible\">1</data></edge>"
       "<key id=\"__qvx_incompatible\" attr.name=\"__qvx_incompatible_x\" attr.type=\"int\"/>",
       "graphml data key not declared: key=__qvx_incompatible"},
      {"<node id=\"a\"><data>1</data></node>", "graphml data missing key attribute"},
      {key + "<node id=\"a\"><data key=\"k\"><y:Shape/></data></node>",
       "graphml data contains nested elements (yfiles extensions not supported)"},
      {key + "<edge source=\"a\" target=\"b\"><data key=\"k\">1</data></edge>",
       "graphml data key scope mismatch: key=k declared_for=\"node\" target=edge"},
      {"<hyperedge/>", "graphml reader does not support hyperedges"},
      {key + "<node id=\"a\"><data key=\"k\">&amp</data></node>",
       "graphml xml parse error: ill-formed document: entity or character reference not closed: `;` not found before `<`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_error(kStrict, doc(c.body)), failed(c.message)) << c.body;
    // The hardened run must go on to the end with that one message as its only warning.
    ReadWriteEngine engine(kHardened);
    auto r = read_graphml_kernel(engine, doc(c.body));
    EXPECT_EQ(r.warnings, V{c.message}) << c.body;
  }
}

TEST(GraphmlReader, HardenedRepairs) {
  {
    // A refused edge and a nested data value are dropped; the rest stays.
    ReadWriteEngine engine(kHardened);
    // Edge a-b carries an attribute the store refuses. Node "c" has two data elements under one
    // key, the first with a nested element and the second usable.
    auto r = read_graphml_kernel(
        engine, doc("<key id=\"bad\" for=\"edge\" attr.name=\"__qvx_incompatible_x\" attr.type=\"int\"/>"
                    "<key id=\"k\" for=\"node\" attr.name=\"x\" attr.type=\"string\"/>"
                    "<edge source=\"a\" target=\"b\"><data key=\"bad\">1</data></edge>"
                    "<node id=\"c\"><data key=\"k\"><y:S/>t</data><data key=\"k\"> ok </data></node>"));
    EXPECT_EQ(r.warnings, (V{"graphml edge add failed: operation `add_edge` failed closed: incompatible edge metadata",
                             "graphml data contains nested elements (yfiles extensions not supported)"}));
    // Nodes a and b are missing because a refused edge does not leave its ends behind.
    EXPECT_EQ(node_names(r.store), V{"c"});
    // Dropping the nested value loses the "t" beside it too, but not the later value for the same
    // key.
    EXPECT_EQ(json_of(r.store.node_attrs("c")), "{\"x\":\" ok \"}");
  }
  {
    // A mismatched end tag part way: what closed before it stays, the graph's data does not.
    ReadWriteEngine engine(kHardened);
    // Edge b-c is still open when the wrong end tag comes, so it is never added and node c does
    // not appear.
    auto r = read_graphml_kernel(engine, doc("<node id=\"a\"/><edge source=\"a\" target=\"b\"/>"
                                             "<edge source=\"b\" target=\"c\"></node></edge>"));
    EXPECT_EQ(node_names(r.store), (V{"a", "b"}));
    EXPECT_EQ(edge_texts(r.store), V{"a-b"});
    EXPECT_EQ(r.warnings, V{"graphml xml parse error: ill-formed document: expected `</edge>`, but `</node>` was found"});
    // A hardened read that stops early still logs completion as its last entry, so that entry
    // alone does not mean the document was whole. The warnings tell.
    EXPECT_EQ(rationales(r.store.runtime_policy()).back(), "graphml parse completed");
  }
}

TEST(GraphmlReader, OnlyTheAttributesReadAreDecoded) {
  ReadWriteEngine engine(kStrict);
  // &nbsp; is not among XML's predefined entities, and as a node id it is an error. In attributes
  // the reader has no use for, such as label or x, it goes unnoticed.
  auto r = read_graphml_kernel(engine, doc("<node id=\"a\" label=\"&nbsp;\"/><edge source=\"a\" target=\"b\" x=\"&q;\"/>"));
  EXPECT_EQ(edge_texts(r.store), V{"a-b"});
  // Their syntax is still checked.
  EXPECT_EQ(read_error(kStrict, doc("<node id=\"a\" label=x/>")),
            failed("graphml node attribute parse error: position 81: attribute value must be enclosed in `\"` or `'`"));
}

TEST(GraphmlReader, MissingTypeWarnsInStrictMode) {
  ReadWriteEngine engine(kStrict);
  // An attr.type of blanks counts as missing. The value is then kept as a string, so 5 is stored
  // as "5" and not as a number.
  auto r = read_graphml_kernel(engine, doc("<key id=\"k\" for=\"node\" attr.name=\"x\" attr.type=\" \"/>"
                                           "<key id=\"c\" for=\"node\" attr.name=\"cd\" attr.type=\"string\"/>"
                                           "<node id=\"a\"><data key=\"k\">5</data><data key=\"c\"><![CDATA[q]]>"
                                           "</data></node>"));
  EXPECT_EQ(r.warnings, V{"graphml key missing attr.type: id=k name=x"});
  // The CDATA section is not text: the value is the empty string.
  EXPECT_EQ(json_of(r.store.node_attrs("a")), "{\"x\":\"5\",\"cd\":\"\"}");
  const auto records = r.store.runtime_policy().decision_log().records();
  // The missing type is logged before the completion entry, with a probability of its own.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_DOUBLE_EQ(records[0].incompatibility_probability, 0.6);
}

// ---------------------------------------------------------------- write_graphml

TEST(GraphmlWriter, EmptyGraphIsFiveLines) {
  ReadWriteEngine engine(kHardened);
  // The output has no newline after the last tag. This goes through the dispatch entry with an
  // undirected graph, while the other writer tests call the kernel directly.
  EXPECT_EQ(write_graphml_dispatch(engine, qvx_classes::Graph(kStrict), {}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
            "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n"
            "  <graph id=\"G\" edgedefault=\"undirected\">\n"
            "  </graph>\n"
            "</graphml>");
  EXPECT_EQ(rationales(engine.policy()), V{"graphml serialization completed"});
}

TEST(GraphmlWriter, KeysTypesDefaultsAndValueTexts) {
  // A digraph covers edgedefault="directed". Node "c" comes in through an edge alone, so it is
  // written as an element without data.
  qvx_classes::DiGraph g(kStrict);
  // Builds an attribute map in the order given. That order matters because data elements are
  // written in it.
  auto map = [](std::initializer_list<std::pair<const char*, CgseValue>> kv) {
    qvx::runtime::AttrMap m;
    for (const auto& [k, v] : kv) m.insert(k, v);
    return m;
  };
  // The name "w" is an int here, a float on node "a" and a boolean in node_default. A key holds
  // one type, so this one name needs three keys.
  g.add_node("b", map({{"w", CgseValue::from_int(1)}, {"color", CgseValue::from_string("a<b&\"c'd")}}));
  g.add_node("a", map({{"w", CgseValue::from_float(1.5)}, {"color", CgseValue::from_string("")}}));
  // These floats cover a whole number, a very large one, a very small one and negative zero. All
  // are written without an exponent.
  g.add_edge("b", "a", map({{"f", CgseValue::from_float(2.0)}, {"g", CgseValue::from_float(1e20)},
                            {"h", CgseValue::from_float(1.5e-7)}, {"i", CgseValue::from_float(-0.0)},
                            {"line", CgseValue::from_string("x\ny")}}));
  g.add_edge("a", "c", {});
  // `node_default` is turned into default elements on the node keys and is not written as graph
  // data, so "name" is the only graph key.
  const auto attrs = map({{"name", CgseValue::from_string("G1")},
                          {"node_default", CgseValue::from_map(map({{"color", CgseValue::from_string("red")},
                                                                    {"w", CgseValue::from_bool(true)}}))}});
  ReadWriteEngine engine(kHardened);
  // Key ids join a scope letter to one counter that runs on through graph, node and edge keys,
  // here g0 to e9. Keys from node_default come before those found on nodes. Node "b" lists n3
  // before n1 because data follows the attribute order, not the key numbers. The empty color of
  // node "a" is still written, since leaving it out would let the default "red" take its place on
  // reading.
  EXPECT_EQ(write_graphml_kernel(engine, g, attrs),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://graphml.graphdrawing.org/xmlns "
            "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd\">\n"
            "  <key id=\"g0\" for=\"graph\" attr.name=\"name\" attr.type=\"string\"/>\n"
            "  <key id=\"n1\" for=\"node\" attr.name=\"color\" attr.type=\"string\">\n"
            "    <default>red</default>\n"
            "  </key>\n"
            "  <key id=\"n2\" for=\"node\" attr.name=\"w\" attr.type=\"boolean\">\n"
            "    <default>true</default>\n"
            "  </key>\n"
            "  <key id=\"n3\" for=\"node\" attr.name=\"w\" attr.type=\"int\"/>\n"
            "  <key id=\"n4\" for=\"node\" attr.name=\"w\" attr.type=\"double\"/>\n"
            "  <key id=\"e5\" for=\"edge\" attr.name=\"f\" attr.type=\"double\"/>\n"
            "  <key id=\"e6\" for=\"edge\" attr.name=\"g\" attr.type=\"double\"/>\n"
            "  <key id=\"e7\" for=\"edge\" attr.name=\"h\" attr.type=\"double\"/>\n"
            "  <key id=\"e8\" for=\"edge\" attr.name=\"i\" attr.type=\"double\"/>\n"
            "  <key id=\"e9\" for=\"edge\" attr.name=\"line\" attr.type=\"string\"/>\n"
            "  <graph id=\"G\" edgedefault=\"directed\">\n"
            "    <data key=\"g0\">G1</data>\n"
            "    <node id=\"b\">\n"
            "      <data key=\"n3\">1</data>\n"
            "      <data key=\"n1\">a&lt;b&amp;&quot;c&apos;d</data>\n"
            "    </node>\n"
            "    <node id=\"a\">\n"
            "      <data key=\"n4\">1.5</data>\n"
            "      <data key=\"n1\"></data>\n"
            "    </node>\n"
            "    <node id=\"c\"/>\n"
            "    <edge source=\"b\" target=\"a\">\n"
            "      <data key=\"e5\">2</data>\n"
            "      <data key=\"e6\">100000000000000000000</data>\n"
            "      <data key=\"e7\">0.00000015</data>\n"
            "      <data key=\"e8\">-0</data>\n"
            "      <data key=\"e9\">x\ny</data>\n"
            "    </edge>\n"
            "    <edge source=\"a\" target=\"c\"/>\n"
            "  </graph>\n"
            "</graphml>");
}

// A node_default that is not a map can't become key defaults: hardened mode leaves it out and
// writes the rest, strict mode throws.
TEST(GraphmlWriter, BadDefaultMaps) {
  qvx_classes::Graph g(kStrict);
  qvx::runtime::AttrMap na;
  na.insert("color", CgseValue::from_string("red"));
  g.add_node("a", na);
  g.add_edge("b", "a", {});  // a came first, so it is the source
  qvx::runtime::AttrMap attrs;
  attrs.insert("node_default", CgseValue::from_int(5));
  ReadWriteEngine hardened(kHardened);
  const std::string text = write_graphml_kernel(hardened, g, attrs);
  EXPECT_EQ(text.find("<default>"), std::string::npos);
  // The id n0 shows that the bad entry used up no key number, neither as a default nor as graph
  // data.
  EXPECT_NE(text.find("<data key=\"n0\">red</data>"), std::string::npos);
  EXPECT_NE(text.find("<edge source=\"a\" target=\"b\"/>"), std::string::npos);
  EXPECT_EQ(rationales(hardened.policy()),
            (V{"graphml node_default must be a map: value=5", "graphml serialization completed"}));
  ReadWriteEngine strict(kStrict);
  try {
    write_graphml_kernel(strict, g, attrs);
    ADD_FAILURE();
  } catch (const ReadWriteError& e) {
    EXPECT_EQ(e.message(), "readwrite `write_graphml` failed closed: graphml node_default must be a map: value=5");
  }
}

TEST(GraphmlWriter, OutputReadsBackWithItsTypes) {
  qvx_classes::DiGraph g(kStrict);
  qvx::runtime::AttrMap a;
  a.insert("b", CgseValue::from_bool(false));
  a.insert("i", CgseValue::from_int(-3));
  a.insert("f", CgseValue::from_float(-INFINITY));
  // Leading and trailing blanks next to markup characters check escaping and the absence of
  // trimming at once.
  a.insert("s", CgseValue::from_string(" \t<&> "));
  g.add_node("x", a);
  qvx::runtime::AttrMap e;
  e.insert("w", CgseValue::from_float(0.1));
  // Added as y to x first, yet the edges read back start with x-y, because they are listed by the
  // order of their source nodes.
  g.add_edge("y", "x", e);
  g.add_edge("x", "y", {});
  qvx::runtime::AttrMap defaults;
  defaults.insert("w", CgseValue::from_float(2.5));
  qvx::runtime::AttrMap attrs;
  attrs.insert("edge_default", CgseValue::from_map(defaults));
  attrs.insert("name", CgseValue::from_string("n"));
  ReadWriteEngine writer(kHardened);
  const std::string text = write_graphml_kernel(writer, g, attrs);
  ReadWriteEngine engine(kStrict);
  auto r = read_graphml_digraph_kernel(engine, text);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(node_names(r.store), (V{"x", "y"}));
  EXPECT_EQ(edge_texts(r.store), (V{"x-y", "y-x"}));
  // Comparing the whole map checks types as well as texts: the key types bring back a boolean, an
  // integer, a negative infinity and a string.
  EXPECT_EQ(*r.store.node_attrs("x"), a);
  // The edge's own value wins over the key default of 2.5.
  EXPECT_EQ(json_of(r.store.edge_attrs("y", "x")), "{\"w\":0.1}");
  // The key default reaches the edge written without attributes.
  EXPECT_EQ(json_of(r.store.edge_attrs("x", "y")), "{\"w\":2.5}");
  EXPECT_EQ(json(r.graph_attrs), "{\"node_default\":{},\"edge_default\":{\"w\":2.5},\"name\":\"n\"}");
}

// ---------------------------------------------------------------- write_graphml_string_rust

TEST(GraphmlStringWriter, KeyKindsByInference) {
  // One key has to fit every value of the attribute "v". Integers alone give long, and a float
  // among them widens the key to double. A boolean does not widen to a number, so true with 1
  // falls back to string, as does any mix with text. A map has no GraphML type of its own and is
  // string too.
  const std::pair<std::vector<CgseValue>, const char*> cases[] = {
      {{CgseValue::from_int(1), CgseValue::from_int(2)}, "long"},
      {{CgseValue::from_int(1), CgseValue::from_float(2.5)}, "double"},
      {{CgseValue::from_bool(true), CgseValue::from_int(1)}, "string"},
      {{CgseValue::from_bool(true)}, "boolean"},
      {{CgseValue::from_float(0.5), CgseValue::from_string("x")}, "string"},
      {{CgseValue::from_map({})}, "string"},
  };
  for (const auto& [values, type] : cases) {
    qvx_classes::Graph g(kStrict);
    // Each value gets its own node under the same attribute name, so the kind must be inferred
    // across nodes.
    for (std::size_t i = 0; i < values.size(); ++i) {
      qvx::runtime::AttrMap m;
      m.insert("v", values[i]);
      g.add_node(std::to_string(i), m);
    }
    GraphmlStringOptions opt;
    // With inference on, integers are declared as long, while the other writer declares them as
    // int.
    opt.infer_numeric_types = true;
    const std::string text = write_graphml_string_kernel(g, {}, opt);
    // There is a single attribute, so its key is d0. This writer's ids carry no scope letter, and
    // it takes no engine, so there is no log to check.
    EXPECT_NE(text.find("<key id=\"d0\" for=\"node\" attr.name=\"v\" attr.type=\"" + std::string(type) + "\"/>"),
              std::string::npos)
        << type;
  }
}

}  // namespace
