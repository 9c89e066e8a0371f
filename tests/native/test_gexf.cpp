/*
 * Checks GEXF reading and writing end to end: finding a document's edge direction, typing
 * attribute texts, building a store from XML and printing a store back as XML. Most reader cases
 * run twice, with a strict engine that must throw and a hardened one that must carry on and report
 * the same reason as a warning and in its policy log. Faults such as undecodable entities or
 * duplicated attributes on a node must throw in both modes. Expected values are compared as exact
 * text, so node order, attribute order and message wording are part of what is fixed here. The
 * writer tests end with a round trip through the strict reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "readwrite/engine.hpp"
#include "readwrite/gexf.hpp"
#include "reader_test_texts.hpp"
#include "runtime/attr_json.hpp"

namespace {

using namespace qvx::io;
using qvx::runtime::AttrMap;
using qvx::runtime::CgseValue;
using qvx::runtime::CompatibilityMode;
using V = reader_test::V;
using reader_test::edge_texts;
using reader_test::json;
using reader_test::json_of;
using reader_test::node_names;
using reader_test::rationales;

constexpr CompatibilityMode kStrict = CompatibilityMode::strict;
constexpr CompatibilityMode kHardened = CompatibilityMode::hardened;

// The body lands directly under `graph`, so a case can drop in a bare `node`, `edge` or
// `attribute` without its usual container. `type` has to suit the kernel that reads the text: a
// mismatch is a defect of its own, reported before anything in the body.
std::string doc(std::string_view body, std::string_view type = "undirected") {
  return "<?xml version=\"1.0\"?><gexf version=\"1.2\"><graph defaultedgetype=\"" + std::string(type) + "\">" +
         std::string(body) + "</graph></gexf>";
}

// Strict errors carry this prefix, while warnings and the policy log hold the bare reason. Tables
// therefore store the reason alone and use it for both modes.
std::string failed(std::string_view reason) { return "readwrite `read_gexf` failed closed: " + std::string(reason); }

// The error text of a read that must fail ("" when it succeeds).
std::string read_error(CompatibilityMode mode, std::string_view text, bool directed = false) {
  // The lambdas discard what the kernels return, so callers compare nothing but the error text.
  return reader_test::read_error(
      mode, text, directed, [](ReadWriteEngine& e, std::string_view t) { read_gexf_kernel(e, t); },
      [](ReadWriteEngine& e, std::string_view t) { read_gexf_digraph_kernel(e, t); });
}

// Insertion follows the order of the list, and the writer tests depend on it: `attvalue` elements
// come out in the order of the map, not sorted.
AttrMap map(std::initializer_list<std::pair<const char*, CgseValue>> kv) {
  AttrMap m;
  for (const auto& [k, v] : kv) m.insert(k, v);
  return m;
}

// ---------------------------------------------------------------- direction

TEST(GexfDirection, DefaultedgetypeCases) {
  struct Case {
    std::string text;
    // False when no usable direction was found; the expected `directed` is then false as well.
    bool declared;
    bool directed;
    const char* message;  // "" when none
  };
  // Values match after trimming and without regard to case, names match without their prefix, and
  // `&#100;` is decoded to `d` first. Messages keep the value as written, hence ` both ` with its
  // spaces. A duplicate after the deciding attribute goes unnoticed, but one before it is an
  // error. Its positions count from the start of the whole text: `<gexf><graph ` is 13 bytes, so
  // the first `x` is at 13 and the second at 19.
  const Case cases[] = {
      {"<gexf><graph defaultedgetype=\" Directed \"/></gexf>", true, true, ""},
      {"<gexf><graph defaultedgetype=\"MUTUAL\"/></gexf>", true, true, ""},
      {"<gexf><graph defaultedgetype=\"Undirected\"/></gexf>", true, false, ""},
      {"<gexf><x:graph x:defaultedgetype=\"directed\"/></gexf>", true, true, ""},
      {"<gexf><graph defaultedgetype=\"&#100;irected\"/></gexf>", true, true, ""},
      // The first attribute and the first graph decide.
      {"<gexf><graph defaultedgetype=\"directed\" a:defaultedgetype=\"undirected\"/></gexf>", true, true, ""},
      {"<gexf><graph defaultedgetype=\"undirected\"/><graph defaultedgetype=\"directed\"/></gexf>", true, false, ""},
      {"<gexf><graph defaultedgetype=\"directed\" x='1' x='2'/></gexf>", true, true, ""},
      {"<gexf><node/></gexf>", false, false, ""},
      {"<gexf><graph mode=\"static\"/></gexf>", false, false, ""},
      {"<gexf><graph defaultedgetype=\"static\"/></gexf>", false, false, "gexf defaultedgetype invalid: value=static"},
      {"<gexf><graph defaultedgetype=\" both \"/></gexf>", false, false, "gexf defaultedgetype invalid: value= both "},
      {"<gexf><graph x='1' x='2' defaultedgetype=\"directed\"/></gexf>", false, false,
       "gexf graph attribute parse error: position 19: duplicated attribute, previous declaration at position 13"},
      {"<gexf></meta><graph defaultedgetype=\"directed\"/></gexf>", false, false,
       "gexf directed detection failed: ill-formed document: expected `</gexf>`, but `</meta>` was found"},
  };
  for (const Case& c : cases) {
    ReadWriteEngine hardened(kHardened);
    const GexfDirection d = detect_gexf_directed(hardened, c.text);
    EXPECT_EQ(d.declared, c.declared) << c.text;
    EXPECT_EQ(d.directed, c.directed) << c.text;
    // A successful detection logs nothing, unlike the read kernels, which add a completion entry.
    EXPECT_EQ(rationales(hardened.policy()), *c.message ? V{c.message} : V{}) << c.text;
    ReadWriteEngine strict(kStrict);
    if (*c.message == 0) {
      EXPECT_NO_THROW(detect_gexf_directed(strict, c.text));
      continue;
    }
    try {
      detect_gexf_directed(strict, c.text);
      // Reached only if the call did not throw; without it a strict run that wrongly succeeds
      // would pass unnoticed.
      ADD_FAILURE() << c.text;
    } catch (const ReadWriteError& e) {
      EXPECT_EQ(e.message(), failed(c.message));
    }
  }
}

// The range in the message is relative to the attribute value, not to the document: `&bad;` fills
// bytes 0 to 4, written as 0..5. The fault is thrown even when hardened, and it leaves no entry in
// the log.
TEST(GexfDirection, UndecodableValueFailsInBothModes) {
  for (CompatibilityMode mode : {kStrict, kHardened}) {
    ReadWriteEngine engine(mode);
    try {
      detect_gexf_directed(engine, "<gexf><graph defaultedgetype=\"&bad;\"/></gexf>");
      ADD_FAILURE();
    } catch (const ReadWriteError& e) {
      EXPECT_EQ(e.message(), failed("xml attribute decode error: at 0..5: unrecognized entity `bad`"));
    }
    EXPECT_TRUE(rationales(engine.policy()).empty());
  }
}

// ---------------------------------------------------------------- value typing

TEST(GexfValues, TypedTexts) {
  struct Case {
    const char* type;
    std::string text;
    CgseValue want;
  };
  // Type names are trimmed and matched without regard to case, as ` LONG` shows. Numbers and
  // booleans are trimmed before parsing, strings keep their spaces, and an empty integer stays an
  // empty string instead of failing. With `date` and `number` the text decides the result: 2020
  // becomes an integer and 2.5 a float. An empty type name, by contrast, keeps ` 2.5 ` as a
  // string.
  const Case cases[] = {
      {"integer", " 42 ", CgseValue::from_int(42)},
      {" LONG", "-7", CgseValue::from_int(-7)},
      {"integer", "", CgseValue::from_string("")},
      {"double", "1e3", CgseValue::from_float(1000.0)},
      {"float", " -Infinity ", CgseValue::from_float(-INFINITY)},
      {"boolean", "1", CgseValue::from_bool(true)},
      {"boolean", " FALSE ", CgseValue::from_bool(false)},
      {"string", " x ", CgseValue::from_string(" x ")},
      {"anyURI", " u ", CgseValue::from_string(" u ")},
      {"liststring", "a|b", CgseValue::from_string("a|b")},
      {"date", "2020", CgseValue::from_int(2020)},
      {"", " 2.5 ", CgseValue::from_string(" 2.5 ")},
      {"number", " 2.5 ", CgseValue::from_float(2.5)},
  };
  for (const Case& c : cases) {
    ReadWriteEngine engine(kStrict);
    V warnings;
    EXPECT_EQ(parse_gexf_value(engine, "k", c.type, c.text, warnings), c.want) << c.type << " " << c.text;
    EXPECT_TRUE(warnings.empty());
  }
}

TEST(GexfValues, BadTextsFailStrictAndStayStringsHardened) {
  struct Case {
    const char* type;
    const char* text;
    const char* message;
  };
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold, so it must be
  // refused and not wrapped. 1.5 is likewise refused as an integer, not truncated. Messages repeat
  // the type and the text exactly as given, including the capital in `Double` and the space in `
  // x`.
  const Case cases[] = {
      {"integer", "1.5", "gexf attr parse failed: key=k type=integer expected=integer value=1.5"},
      {"long", "9223372036854775808",
       "gexf attr parse failed: key=k type=long expected=integer value=9223372036854775808"},
      {"Double", " x", "gexf attr parse failed: key=k type=Double expected=float value= x"},
      {"boolean", "yes", "gexf attr parse failed: key=k type=boolean expected=boolean value=yes"},
  };
  for (const Case& c : cases) {
    ReadWriteEngine hardened(kHardened);
    V warnings;
    // Hardened mode hands back the original text as a string, untrimmed, and appends the reason to
    // the caller's vector.
    EXPECT_EQ(parse_gexf_value(hardened, "k", c.type, c.text, warnings), CgseValue::from_string(c.text));
    EXPECT_EQ(warnings, V{c.message});
    ReadWriteEngine strict(kStrict);
    try {
      parse_gexf_value(strict, "k", c.type, c.text, warnings);
      ADD_FAILURE() << c.text;
    } catch (const ReadWriteError& e) {
      EXPECT_EQ(e.message(), failed(c.message));
    }
  }
}

// A blank class admits the targets tried here. Otherwise the trimmed, case-folded class must equal
// the whole target name, so `nodes` does not pass for `node`.
TEST(GexfValues, ClassesAdmitTargets) {
  EXPECT_TRUE(gexf_class_allows("", "graph"));
  EXPECT_TRUE(gexf_class_allows("  ", "edge"));
  EXPECT_TRUE(gexf_class_allows(" NODE ", "node"));
  EXPECT_FALSE(gexf_class_allows("edge", "node"));
  EXPECT_FALSE(gexf_class_allows("nodes", "node"));
}

// ---------------------------------------------------------------- the reader kernel

TEST(GexfReader, NodesEdgesAndTypedAttributes) {
  ReadWriteEngine engine(kStrict);
  // Attribute `g` is declared outside an `attributes` block and so has no class, which lets it
  // serve the graph and an edge alike. Ids are compared as text, keeping `1` and `01` apart. Node
  // `3` is never declared: the edge that names it creates it, after the declared nodes.
  auto r = read_gexf_kernel(engine, doc("<attributes class=\"node\"><attribute id=\"0\" title=\"n\" type=\"integer\"/>"
                                        "</attributes><attribute id=\"g\" title=\"all\"/>"
                                        "<attvalue for=\"g\" value=\" top \"/>"
                                        "<nodes><node id=\"1\" label=\"one\"><attvalues>"
                                        "<attvalue for=\"0\" value=\" 4 \"/></attvalues></node>"
                                        "<node id=\"01\" label=\"\"/><node id=\"2\"/></nodes>"
                                        "<edges><edge id=\"e\" weight=\"2.5\" source=\"1\" target=\"3\" label=\"L\">"
                                        "<attvalue for=\"g\" value=\"v\"/></edge>"
                                        "<edge source=\"2\" target=\"2\" weight=\" 2.5\"/>"
                                        "<edge source=\"01\" target=\"2\" weight=\"abc\" kind=\"x\"/></edges>"));
  EXPECT_EQ(node_names(r.store), (V{"1", "01", "2", "3"}));
  EXPECT_EQ(json_of(r.store.node_attrs("1")), "{\"label\":\"one\",\"n\":4}");
  EXPECT_EQ(json_of(r.store.node_attrs("01")), "{\"label\":\"\"}");
  EXPECT_EQ(json_of(r.store.node_attrs("2")), "{}");
  // Edges are listed by the order of their nodes, not of the document: `01` was created before
  // `2`, so `01-2` precedes `2-2` although it was read later.
  EXPECT_EQ(edge_texts(r.store), (V{"1-3", "01-2", "2-2"}));
  // Attributes of the edge element in document order, then its values.
  EXPECT_EQ(json_of(r.store.edge_attrs("1", "3")), "{\"id\":\"e\",\"weight\":2.5,\"label\":\"L\",\"all\":\"v\"}");
  // An edge weight becomes a float only if its text parses untrimmed. `2.5` does, while ` 2.5` and
  // `abc` stay strings. The unknown attribute `kind` on the third edge is dropped without a
  // warning.
  EXPECT_EQ(json_of(r.store.edge_attrs("2", "2")), "{\"weight\":\" 2.5\"}");
  EXPECT_EQ(json_of(r.store.edge_attrs("01", "2")), "{\"weight\":\"abc\"}");
  EXPECT_EQ(json(r.graph_attrs), "{\"all\":\" top \"}");
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_EQ(rationales(r.store.runtime_policy()), V{"gexf parse completed"});
}

TEST(GexfReader, GraphNameRepeatedNodesAndReferences) {
  ReadWriteEngine engine(kStrict);
  // `a&amp;b` and `a&#38;b` both decode to `a&b`, so the second element updates the first node
  // instead of adding one. Its label replaces `x` by `y`, and `k` from the first element survives.
  // The edge is written from `c` to `a&b` but is listed as `a&b-c`, since the undirected listing
  // follows node order.
  auto r = read_gexf_kernel(engine, "<gexf><graph name=\"G&lt;\"><attribute id=\"k\" title=\"k\" type=\"long\"/>"
                                    "<node id=\"a&amp;b\" label=\"x\"><attvalue for=\"k\" value=\"1\"/></node>"
                                    "<node id=\"a&#38;b\" label=\"y\"/>"
                                    "<edge source=\"&#99;\" target=\"a&amp;b\"/></graph></gexf>");
  EXPECT_EQ(node_names(r.store), (V{"a&b", "c"}));
  EXPECT_EQ(json_of(r.store.node_attrs("a&b")), "{\"label\":\"y\",\"k\":1}");
  EXPECT_EQ(edge_texts(r.store), V{"a&b-c"});
  EXPECT_EQ(json(r.graph_attrs), "{\"name\":\"G<\"}");
}

TEST(GexfReader, ElementDefects) {
  struct Case {
    std::string body;
    bool directed;
    const char* message;
    // What must remain after a hardened read: the defective part is gone and the rest of the
    // document is still there.
    V nodes;  // hardened
    V edges;
  };
  // Declared without class or type, so a failure in a case that uses it comes from the defect
  // under test and not from this declaration.
  const std::string k = "<attribute id=\"k\" title=\"k\"/>";
  // A refused edge creates neither endpoint: with `target` missing, node `a` does not appear, and
  // the rejected metadata leaves only `c`. A multiedge depends on the store: b to a repeats a to b
  // when undirected, while the directed case needs the same direction twice. After the mismatched
  // end tag reading stops, but what was built before it is kept.
  const Case cases[] = {
      {"<attribute id=\"\" title=\"t\"/><node id=\"a\"/>", false,
       "gexf attribute missing id/title: id=\"\" title=\"t\"", {"a"}, {}},
      {"<attribute id=\"i\"/><node id=\"a\"/>", false, "gexf attribute missing id/title: id=\"i\" title=\"\"",
       {"a"}, {}},
      {"<node label=\"x\"/><node id=\"a\"/>", false, "gexf node missing id attribute", {"a"}, {}},
      {k + "<edge source=\"a\"><attvalue for=\"k\" value=\"v\"/></edge><node id=\"b\"/>", false,
       "gexf edge missing source/target: source=\"a\" target=\"\"", {"b"}, {}},
      {"<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"a\"/>", false,
       "gexf multiedge not supported: source=\"b\" target=\"a\"", {"a", "b"}, {"a-b"}},
      {"<edge source=\"a\" target=\"b\"/><edge source=\"a\" target=\"b\"/>", true,
       "gexf multiedge not supported: source=\"a\" target=\"b\"", {"a", "b"}, {"a-b"}},
      {"<node id=\"a\"><attvalue for=\"z\" value=\"1\"/></node>", false, "gexf attvalue key not declared: key=z",
       {"a"}, {}},
      {"<attributes class=\"edge\">" + k + "</attributes><node id=\"a\"><attvalue for=\"k\" value=\"1\"/></node>",
       false, "gexf attvalue class mismatch: key=k declared_for=\"edge\" target=node", {"a"}, {}},
      {"<attribute id=\"bad\" title=\"__qvx_incompatible_x\"/><edge source=\"a\" target=\"b\">"
       "<attvalue for=\"bad\" value=\"1\"/></edge><node id=\"c\"/>",
       false, "gexf edge add failed: operation `add_edge` failed closed: incompatible edge metadata", {"c"}, {}},
      {"<node id=\"a\"/><edge source=\"a\" target=\"b\"/><node id=\"c\">" + k +
           "<attvalue for=\"k\" value=\"1\"/></edges>",
       false, "gexf xml parse error: ill-formed document: expected `</node>`, but `</edges>` was found",
       {"a", "b", "c"}, {"a-b"}},
  };
  for (const Case& c : cases) {
    const std::string text = doc(c.body, c.directed ? "directed" : "undirected");
    // The kernel and the declared direction are switched together; otherwise the strict run would
    // fail on the contradiction before reaching the defect.
    EXPECT_EQ(read_error(kStrict, text, c.directed), failed(c.message)) << c.body;
    ReadWriteEngine engine(kHardened);
    V nodes, edges, warnings;
    if (c.directed) {
      auto r = read_gexf_digraph_kernel(engine, text);
      nodes = node_names(r.store), edges = edge_texts(r.store), warnings = r.warnings;
      // The log order matters: the defect first, then the completion entry, which shows that the
      // hardened read ran to its end.
      EXPECT_EQ(rationales(r.store.runtime_policy()), (V{c.message, "digraph gexf parse completed"})) << c.body;
    } else {
      auto r = read_gexf_kernel(engine, text);
      nodes = node_names(r.store), edges = edge_texts(r.store), warnings = r.warnings;
      EXPECT_EQ(rationales(r.store.runtime_policy()), (V{c.message, "gexf parse completed"})) << c.body;
      // An element open at a syntax error brings only what its start did.
      if (c.nodes.size() == 3) { EXPECT_EQ(json_of(r.store.node_attrs("c")), "{}"); }
    }
    // Exactly one warning is expected, so values inside a skipped element must not raise further
    // ones.
    EXPECT_EQ(warnings, V{c.message}) << c.body;
    EXPECT_EQ(nodes, c.nodes) << c.body;
    EXPECT_EQ(edges, c.edges) << c.body;
  }
}

TEST(GexfReader, NodeWithoutIdIsSkippedWhole) {
  // Its values reach neither the node open around it nor the graph, and its end tag closes nothing.
  ReadWriteEngine engine(kHardened);
  // The inner node has no id, and everything inside it goes too, including node `in` with its
  // valid id. The reader has to match up the nested end tags to know where the skipping stops.
  // Value 3 then reaches `a`, which is still open, and `g` reaches the graph once `a` has closed.
  auto r = read_gexf_kernel(engine, doc("<attribute id=\"k\" title=\"k\"/>"
                                        "<node id=\"a\"><attvalue for=\"k\" value=\"1\"/>"
                                        "<node label=\"x\"><attvalue for=\"k\" value=\"2\"/><node id=\"in\"/></node>"
                                        "<attvalue for=\"k\" value=\"3\"/></node><attvalue for=\"k\" value=\"g\"/>"));
  EXPECT_EQ(r.warnings, V{"gexf node missing id attribute"});
  EXPECT_EQ(node_names(r.store), V{"a"});
  // The later value for a key replaces the earlier one, so 3 stands in place of 1.
  EXPECT_EQ(json_of(r.store.node_attrs("a")), "{\"k\":\"3\"}");
  EXPECT_EQ(json(r.graph_attrs), "{\"k\":\"g\"}");
}

TEST(GexfReader, DirectionContradictingTheStore) {
  const std::string directed = doc("<edge source=\"a\" target=\"b\"/><edge source=\"b\" target=\"a\"/>", "directed");
  // The contradiction is found before the edges are read, so the strict error names it and not the
  // multiedge that follows.
  EXPECT_EQ(read_error(kStrict, directed), failed("GEXF declares directed but read into undirected Graph"));
  EXPECT_EQ(read_error(kStrict, doc(""), true), failed("GEXF declares undirected but read into directed DiGraph"));
  ReadWriteEngine engine(kHardened);
  auto r = read_gexf_kernel(engine, directed);
  // Folding a directed document into an undirected store makes b to a a repeat of a to b, hence
  // the second warning. The digraph kernel below keeps both edges and has nothing to report.
  EXPECT_EQ(r.warnings, (V{"GEXF declares directed but read into undirected Graph",
                           "gexf multiedge not supported: source=\"b\" target=\"a\""}));
  ReadWriteEngine di(kStrict);
  EXPECT_EQ(edge_texts(read_gexf_digraph_kernel(di, directed).store), (V{"a-b", "b-a"}));
}

TEST(GexfReader, TypeFaultsByMode) {
  const std::string text = doc("<attribute id=\"k\" title=\"t\" type=\"Boolean\"/><node id=\"a\">"
                               "<attvalue for=\"k\" value=\"yes\"/></node>");
  // The message names the attribute by its id `k`, while the stored value goes under its title
  // `t`. The type is matched as boolean but printed as `Boolean`, the way the document spells it.
  const char* msg = "gexf attr parse failed: key=k type=Boolean expected=boolean value=yes";
  EXPECT_EQ(read_error(kStrict, text), failed(msg));
  ReadWriteEngine engine(kHardened);
  auto r = read_gexf_kernel(engine, text);
  EXPECT_EQ(r.warnings, V{msg});
  EXPECT_EQ(json_of(r.store.node_attrs("a")), "{\"t\":\"yes\"}");
}

TEST(GexfReader, FaultyBytesFailInBothModes) {
  struct Case {
    std::string body;
    // Only the start of the message is fixed; positions and parser details after it are left open.
    std::string prefix;
  };
  // In `gexf attribute attribute` the first word is the element's name and the second belongs to
  // the fixed wording. `&#0;` names a character XML does not allow, and the byte ff never occurs
  // in UTF-8.
  const Case cases[] = {
      {"<node id=\"a\" id=\"b\"/>", "gexf node attribute parse error: position "},
      {"<edge source=\"a\" source=\"b\"/>", "gexf edge attribute parse error: position "},
      {"<attvalue for=\"a\" value=\"x\" value=\"y\"/>", "gexf attvalue attribute parse error: position "},
      {"<attribute id=1/>", "gexf attribute attribute parse error: "},
      {"<attributes class=\"a\" class=\"b\"/>", "gexf attributes attribute parse error: "},
      {"<node id=\"&bad;\"/>", "xml attribute decode error: at 0..5: unrecognized entity `bad`"},
      {"<edge source=\"a\" target=\"&#0;\"/>", "xml attribute decode error: "},
      {"<node id=\"\xff\"/>", "xml attribute decode error: "},
  };
  for (const Case& c : cases)
    for (CompatibilityMode mode : {kStrict, kHardened}) {
      const std::string err = read_error(mode, doc(c.body));
      // `rfind` with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(err.rfind(failed(c.prefix), 0), 0u) << c.body << " -> " << err;
    }
  // The graph element's own list fails here too, though the pre-pass only logs it when hardened.
  const std::string graph = "<gexf><graph name=\"a\" name=\"b\"/></gexf>";
  EXPECT_EQ(read_error(kHardened, graph).rfind(failed("gexf graph attribute parse error: "), 0), 0u);
}

TEST(GexfReader, HostileDocumentsEndCleanly) {
  // Deep nesting reads without recursion; a DOCTYPE's entities are never expanded.
  std::string deep = "<gexf><graph>";
  // Every level repeats the id `a`, so nesting grows to 200,000 open elements while the store
  // still holds a single node.
  for (int i = 0; i < 200000; ++i) deep += "<node id=\"a\">";
  ReadWriteEngine engine(kHardened);
  EXPECT_EQ(node_names(read_gexf_kernel(engine, deep).store), V{"a"});
  // Strict mode reads it as far and then refuses the elements left open.
  EXPECT_EQ(read_error(kStrict, deep), failed("gexf xml parse error: element `node` left open at end of input"));
  const std::string bomb = "<!DOCTYPE g [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><gexf><graph>"
                           "<node id=\"&b;\"/></graph></gexf>";
  // Expanded, `b` would be sixteen letters. The reader instead treats it as an unknown entity, and
  // even hardened mode refuses the document.
  EXPECT_EQ(read_error(kHardened, bomb), failed("xml attribute decode error: at 0..3: unrecognized entity `b`"));
  // Every cut of a valid document either reads or fails closed, in both modes and both kinds.
  const std::string whole = doc("<attributes class=\"node\"><attribute id=\"0\" title=\"n\" type=\"long\"/>"
                                "</attributes>"
                                "<nodes><node id=\"a&amp;\" label=\"x\"><attvalues><attvalue for=\"0\" value=\"4\"/>"
                                "</attvalues></node></nodes><edges><edge source=\"a&amp;\" target=\"b\" weight=\"1\"/>"
                                "</edges>");
  // The bound is inclusive, so the cuts run from the empty text to the whole document and also
  // fall inside tags and entities. The returned texts are ignored because either outcome is
  // allowed; what counts is that the calls come back.
  for (std::size_t n = 0; n <= whole.size(); ++n)
    for (CompatibilityMode mode : {kStrict, kHardened}) {
      read_error(mode, whole.substr(0, n));
      read_error(mode, whole.substr(0, n), true);
    }
}

// ---------------------------------------------------------------- the writer

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gexf xmlns=\"http://www.gexf.net/1.2draft\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"http://www.gexf.net/1.2draft http://www.gexf.net/1.2draft/gexf.xsd\" version=\"1.2\">\n"
    "  <meta>\n"
    "    <creator>Quorvex</creator>\n"
    "  </meta>\n";

TEST(GexfWriter, EmptyGraph) {
  ReadWriteEngine engine(kHardened);
  qvx_classes::Graph g(kStrict);
  // Even without content the `nodes` and `edges` elements are written as open and close pairs, the
  // `attributes` blocks are left out, and no newline follows the last tag.
  EXPECT_EQ(write_gexf_kernel(engine, g, AttrMap()),
            kHead + "  <graph defaultedgetype=\"undirected\" mode=\"static\" name=\"\">\n"
                    "    <nodes>\n    </nodes>\n    <edges>\n    </edges>\n  </graph>\n</gexf>");
  EXPECT_EQ(rationales(engine.policy()), V{"gexf serialization completed"});
}

TEST(GexfWriter, DeclarationsSpecialNamesAndValueTexts) {
  qvx_classes::Graph g(kStrict);
  AttrMap inner = map({{"x", CgseValue::from_float(NAN)}});
  // `a` is an integer here and a float on `n2`, and `B` a boolean here and an integer there, so
  // both are declared as strings; `b` has one type and becomes `long`. The label moves into the
  // node element, while `id` and `weight` have no special place on a node and are declared like
  // other attributes.
  g.add_node("n1", map({{"b", CgseValue::from_int(1)},
                        {"a", CgseValue::from_int(2)},
                        {"label", CgseValue::from_int(7)},
                        {"B", CgseValue::from_bool(true)},
                        {"id", CgseValue::from_string("i<")}}));
  g.add_node("n2", map({{"a", CgseValue::from_float(0.5)}, {"ab", CgseValue::from_map(inner)},
                        {"B", CgseValue::from_int(3)}, {"weight", CgseValue::from_float(INFINITY)}}));
  g.add_node("n3", AttrMap());
  // On an edge the roles change: `id` and `weight` go into the element, and `label` becomes a
  // declared attribute.
  g.add_edge("n1", "n2", map({{"c", CgseValue::from_string("'\"&")}, {"id", CgseValue::from_string("x")},
                              {"weight", CgseValue::from_string("w")}, {"label", CgseValue::from_float(-0.0)}}));
  g.add_edge("n3", "n3", map({{"weight", CgseValue::from_bool(false)}}));
  // Added last but written second, because edges are printed by node order. It has no id and gets
  // its position, 1; the first edge uses up position 0 although it brings its own id `x`.
  g.add_edge("n2", "n3", AttrMap());
  AttrMap graph = map({{"other", CgseValue::from_int(1)}, {"name", CgseValue::from_int(5)}});
  ReadWriteEngine engine(kHardened);
  // Titles are numbered in byte order, capitals first, and edge declarations continue after the
  // node ones, at 6. Each `attvalue` list keeps its map's order, so `n1` gives 3, 1, 0, 4. The NaN
  // inside the nested map is printed as null, a top-level infinity as `inf`. Of the graph
  // attributes only `name` is written.
  EXPECT_EQ(write_gexf_kernel(engine, g, graph),
            kHead +
                "  <graph defaultedgetype=\"undirected\" mode=\"static\" name=\"5\">\n"
                "    <attributes mode=\"static\" class=\"node\">\n"
                "      <attribute id=\"0\" title=\"B\" type=\"string\"/>\n"
                "      <attribute id=\"1\" title=\"a\" type=\"string\"/>\n"
                "      <attribute id=\"2\" title=\"ab\" type=\"string\"/>\n"
                "      <attribute id=\"3\" title=\"b\" type=\"long\"/>\n"
                "      <attribute id=\"4\" title=\"id\" type=\"string\"/>\n"
                "      <attribute id=\"5\" title=\"weight\" type=\"double\"/>\n"
                "    </attributes>\n"
                "    <attributes mode=\"static\" class=\"edge\">\n"
                "      <attribute id=\"6\" title=\"c\" type=\"string\"/>\n"
                "      <attribute id=\"7\" title=\"label\" type=\"double\"/>\n"
                "    </attributes>\n"
                "    <nodes>\n"
                "      <node id=\"n1\" label=\"7\">\n"
                "        <attvalues>\n"
                "          <attvalue for=\"3\" value=\"1\"/>\n"
                "          <attvalue for=\"1\" value=\"2\"/>\n"
                "          <attvalue for=\"0\" value=\"true\"/>\n"
                "          <attvalue for=\"4\" value=\"i&lt;\"/>\n"
                "        </attvalues>\n"
                "      </node>\n"
                "      <node id=\"n2\" label=\"n2\">\n"
                "        <attvalues>\n"
                "          <attvalue for=\"1\" value=\"0.5\"/>\n"
                "          <attvalue for=\"2\" value=\"{&quot;x&quot;:null}\"/>\n"
                "          <attvalue for=\"0\" value=\"3\"/>\n"
                "          <attvalue for=\"5\" value=\"inf\"/>\n"
                "        </attvalues>\n"
                "      </node>\n"
                "      <node id=\"n3\" label=\"n3\"/>\n"
                "    </nodes>\n"
                "    <edges>\n"
                "      <edge source=\"n1\" target=\"n2\" id=\"x\" weight=\"w\">\n"
                "        <attvalues>\n"
                "          <attvalue for=\"6\" value=\"&apos;&quot;&amp;\"/>\n"
                "          <attvalue for=\"7\" value=\"-0\"/>\n"
                "        </attvalues>\n"
                "      </edge>\n"
                "      <edge source=\"n2\" target=\"n3\" id=\"1\"/>\n"
                "      <edge source=\"n3\" target=\"n3\" id=\"2\" weight=\"false\"/>\n"
                "    </edges>\n"
                "  </graph>\n"
                "</gexf>");
}

TEST(GexfWriter, EdgeAttributesAloneStartAtZeroAndDigraphsKeepDirection) {
  qvx_classes::DiGraph g(kStrict);
  // `b` is created first, so its edge gets id 0. The reverse edge is a separate one with id 1, and
  // having no attributes left to list, it is written as a self-closing element.
  g.add_edge("b", "a", map({{"c", CgseValue::from_int(1)}}));
  g.add_edge("a", "b", AttrMap());
  ReadWriteEngine engine(kHardened);
  const std::string text = write_gexf_kernel(engine, g, map({{"name", CgseValue::from_string("d")}}));
  EXPECT_NE(text.find("<graph defaultedgetype=\"directed\" mode=\"static\" name=\"d\">\n"
                      "    <attributes mode=\"static\" class=\"edge\">\n"
                      "      <attribute id=\"0\" title=\"c\" type=\"long\"/>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<edge source=\"b\" target=\"a\" id=\"0\">"), std::string::npos);
  EXPECT_NE(text.find("<edge source=\"a\" target=\"b\" id=\"1\"/>"), std::string::npos);
}

TEST(GexfWriter, OutputReadsBack) {
  qvx_classes::DiGraph g(kStrict);
  g.add_node("x", map({{"f", CgseValue::from_float(-1.25)}, {"s", CgseValue::from_string(" <&> ")},
                       {"t", CgseValue::from_bool(true)}, {"label", CgseValue::from_string("X")}}));
  g.add_edge("y", "x", map({{"weight", CgseValue::from_float(0.1)}, {"n", CgseValue::from_int(-3)}}));
  g.add_edge("x", "y", AttrMap());
  ReadWriteEngine w(kHardened);
  const std::string text = write_gexf_kernel(w, g, map({{"name", CgseValue::from_string("n")}}));
  // Strict on purpose: a defect in the writer's own output would throw here instead of turning
  // into a warning.
  ReadWriteEngine r(kStrict);
  ASSERT_TRUE(detect_gexf_directed(r, text).directed);
  auto back = read_gexf_digraph_kernel(r, text);
  EXPECT_EQ(node_names(back.store), (V{"x", "y"}));
  // The label now comes first, because attributes of the element itself are stored before its
  // `attvalue` entries.
  EXPECT_EQ(json_of(back.store.node_attrs("x")), "{\"label\":\"X\",\"f\":-1.25,\"s\":\" <&> \",\"t\":true}");
  // The generated ids come back as edge attributes that the original graph lacked. This edge was
  // added first but gets 1, since `x` precedes `y` in node order and its edge is written first.
  EXPECT_EQ(json_of(back.store.edge_attrs("y", "x")), "{\"id\":\"1\",\"weight\":0.1,\"n\":-3}");
  EXPECT_EQ(json_of(back.store.edge_attrs("x", "y")), "{\"id\":\"0\"}");
  EXPECT_EQ(json(back.graph_attrs), "{\"name\":\"n\"}");
}

}  // namespace
