// Node-link JSON records: every decoding fault with its position, the forms of a record and of its
// mode, the reader kernel's decisions, and the laid-out writer's exact text.

#include <gtest/gtest.h>

#include <string>

#include "classes/digraph_store.hpp"
#include "classes/graph_store.hpp"
#include "readwrite/node_link.hpp"
#include "runtime/attr_map.hpp"
#include "runtime/json/json_error.hpp"
#include "runtime/json/json_writer.hpp"

namespace {

using namespace qvx::io;
using qvx::runtime::CgseValue;
constexpr auto kStrict = qvx::runtime::CompatibilityMode::strict;
constexpr auto kHardened = qvx::runtime::CompatibilityMode::hardened;

// Success gives the marker "(decoded)", so one table can mix accepted and refused texts. Only
// JsonError is turned into text. An exception of another type leaves this helper and fails the
// test that called it.
std::string payload_fault(std::string_view text) {
  try {
    parse_json_graph_payload(text);
  } catch (const qvx::json::JsonError& e) {
    return e.message();
  }
  return "(decoded)";
}

// Same marker and catch rule as payload_fault, with the flag fixed at false, which makes the
// faults name GraphSnapshot. With true they name DiGraphSnapshot, as the test on the bare text
// "true" shows.
std::string snapshot_fault(std::string_view text) {
  try {
    parse_graph_snapshot(text, false);
  } catch (const qvx::json::JsonError& e) {
    return e.message();
  }
  return "(decoded)";
}

TEST(NodeLinkRecords, PayloadFaults) {
  struct Case {
    const char* text;
    const char* fault;
  };
  // Messages are compared whole, so wording and position are both part of the contract. Columns
  // count from 1 and restart on each line: in the second case the closing brace is character 28,
  // where the missing `nodes` is noticed. A repeated key is refused at the end of its second name,
  // column 43, before its value is read, and an earlier null counts as a first use. Unknown keys
  // are skipped, yet their numbers must still be in range, as 1e400 shows. In the array form,
  // ["strict"] reports length 3 because positions 1 and 2 (directed, graph_attrs) may be absent
  // while position 3 (nodes) may not.
  const Case cases[] = {
      {R"({"mode":"strict","nodes":[],"edges":[]})", "(decoded)"},
      {R"({"mode":"strict","edges":[]})", "missing field `nodes` at line 1 column 28"},
      {R"({"nodes":[]})", "missing field `mode` at line 1 column 12"},
      {R"({"Mode":"strict","NODES":[]})", "missing field `mode` at line 1 column 28"},
      {R"({"mode":"strict","directed":null,"directed":true,"nodes":[],"edges":[]})",
       "duplicate field `directed` at line 1 column 43"},
      {R"({"mode":"Strict","nodes":[],"edges":[]})",
       "unknown variant `Strict`, expected `strict` or `hardened` at line 1 column 16"},
      {R"({"mode":1,"nodes":[],"edges":[]})", "expected value at line 1 column 9"},
      {R"({"mode":{"hardened":null},"nodes":[],"edges":[]})", "(decoded)"},
      {R"({"mode":{"hardened":1},"nodes":[],"edges":[]})", "invalid type: integer `1`, expected unit at line 1 column 21"},
      {R"({"mode":{},"nodes":[],"edges":[]})", "expected value at line 1 column 10"},
      {R"({"mode":{"strict":null,"x":1},"nodes":[],"edges":[]})", "expected value at line 1 column 23"},
      {R"({"mode":"strict","directed":"yes","nodes":[],"edges":[]})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 33"},
      {R"({"mode":"strict","nodes":[1],"edges":[]})", "invalid type: integer `1`, expected a string at line 1 column 27"},
      {R"({"mode":"strict","nodes":{},"edges":[]})", "invalid type: map, expected a sequence at line 1 column 26"},
      {R"({"mode":"strict","graph_attrs":5,"nodes":[],"edges":[]})",
       "invalid type: integer `5`, expected a map of attribute names to values at line 1 column 32"},
      {R"({"mode":"strict","nodes":[],"edges":[{"left":"a","right":"b"}]})",
       "missing field `attrs` at line 1 column 61"},
      {R"({"mode":"strict","nodes":[],"edges":[{"left":"a","right":"b","attrs":{},"weight":1}]})", "(decoded)"},
      {R"({"mode":"strict","nodes":[],"edges":[["a","b"]]})",
       "invalid length 2, expected struct EdgeSnapshot with 3 elements at line 1 column 46"},
      {R"({"mode":"strict","nodes":[],"edges":[5]})",
       "invalid type: integer `5`, expected struct EdgeSnapshot at line 1 column 38"},
      {R"({"mode":"strict","nodes":[],"edges":[{"left":"a","right":"b","attrs":{"x":null}}]})",
       "data did not match any variant of untagged enum CgseValue at line 1 column 78"},
      {R"(["strict"])", "invalid length 3, expected struct JsonGraphPayload with 5 elements at line 1 column 10"},
      {R"(["strict",null,{},[],[]])", "(decoded)"},
      {R"(["strict",null,{},[],[],1])", "trailing characters at line 1 column 25"},
      {R"(["strict",null,{},[],[],])", "trailing comma at line 1 column 25"},
      {R"([])", "invalid length 0, expected struct JsonGraphPayload with 5 elements at line 1 column 2"},
      {R"(null)", "invalid type: null, expected struct JsonGraphPayload at line 1 column 4"},
      {R"({"mode":"strict","nodes":[],"edges":[]} x)", "trailing characters at line 1 column 41"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\n\"mode\":\"strict\",\n\"nodes\":[],\n\"edges\":[}", "expected value at line 4 column 10"},
      {R"({"mode":"strict","nodes":[],"edges":[],"x":1e400})", "number out of range at line 1 column 48"},
  };
  for (const Case& c : cases) EXPECT_EQ(payload_fault(c.text), c.fault) << c.text;
}

TEST(NodeLinkRecords, SnapshotsAndTheirFallbackForms) {
  // A payload whose directed is no boolean, or whose graph_attrs is a number, is a snapshot.
  EXPECT_EQ(snapshot_fault(R"({"mode":"strict","directed":"yes","nodes":["a"],"edges":[]})"), "(decoded)");
  // The payload reader refuses this same graph_attrs value with "invalid type: integer `5`". The
  // snapshot record has no such field, so the key is skipped like an unknown one.
  EXPECT_EQ(snapshot_fault(R"({"mode":"strict","graph_attrs":5,"nodes":["a"],"edges":[]})"), "(decoded)");
  // The second array position tells the two records apart: a payload expects directed there, a
  // snapshot expects its nodes. The empty list at column 11 is therefore a fault for the first and
  // a valid value for the second.
  EXPECT_EQ(payload_fault(R"(["strict",[],{},[]])"),
            "invalid type: sequence, expected a boolean at line 1 column 11");
  EXPECT_EQ(snapshot_fault(R"(["strict",[],{},[]])"), "(decoded)");
  // The length is 1 here, not 3 as for the payload, because nodes comes directly after mode and
  // has no default.
  EXPECT_EQ(snapshot_fault(R"(["strict"])"),
            "invalid length 1, expected struct GraphSnapshot with 4 elements at line 1 column 10");
  try {
    parse_graph_snapshot("true", true);
    FAIL();
  } catch (const qvx::json::JsonError& e) {
    EXPECT_EQ(e.message(), "invalid type: boolean `true`, expected struct DiGraphSnapshot at line 1 column 4");
  }
  // A name repeated inside node_attrs is no fault, unlike a repeated record field. The later map
  // replaces the earlier one whole: "b" ends with y alone, and x is not merged in. Iteration
  // follows the names, so "a" comes first although "b" is written first.
  const NodeLinkDocument d = parse_graph_snapshot(
      R"({"mode":"hardened","nodes":[],"node_attrs":{"b":{"x":1},"a":{},"b":{"y":2}},"edges":[]})", false);
  ASSERT_EQ(d.node_attrs.size(), 2u);
  EXPECT_EQ(d.node_attrs.begin()->first, "a");
  EXPECT_NE(d.node_attrs.at("b").get("y"), nullptr);
  EXPECT_EQ(d.node_attrs.at("b").get("x"), nullptr);
  EXPECT_EQ(d.mode, kHardened);
}

TEST(NodeLinkRecords, NestingLimit) {
  const auto nested = [](int levels) {
    // The record is the first level; graph_attrs the second; then levels - 2 nested maps.
    std::string inner = "1";
    // For levels = 127 the loop wraps 125 maps (i from 2 to 126). With graph_attrs and the record
    // around them that makes exactly 127 open levels.
    for (int i = 2; i < levels; ++i) inner = "{\"k\":" + inner + "}";
    return R"({"mode":"strict","graph_attrs":)" + (levels > 1 ? "{\"k\":" + inner + "}" : std::string("{}")) +
           R"(,"nodes":[],"edges":[]})";
  };
  EXPECT_EQ(payload_fault(nested(127)), "(decoded)");
  // One level more is refused. Only the phrase is searched for, so the reported position is left
  // open.
  EXPECT_NE(payload_fault(nested(128)).find("recursion limit exceeded"), std::string::npos);
}

TEST(NodeLinkReader, DecisionsAndOrder) {
  {
    // The engine's mode and the document's mode are set against each other on purpose. The
    // hardened engine skips bad entries with a warning even though the record says strict, so the
    // engine's mode decides.
    ReadWriteEngine engine(kHardened);
    const auto r = read_json_graph_kernel(
        engine, R"({"mode":"strict","directed":true,"nodes":["c","","a"],"edges":[
          {"left":"a","right":"z","attrs":{"w":1}},{"left":"","right":"q","attrs":{}},
          {"left":"z","right":"a","attrs":{"w":2}}]})");
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"json graph directed=true but read into undirected Graph",
                                                    "empty node id in json graph",
                                                    "empty edge endpoint in json graph"}));
    // Listed nodes come first, in record order and without the empty id. "z" is added at the end
    // by the edge that names it. The edge with an empty endpoint is dropped whole, so its other
    // end "q" never becomes a node.
    EXPECT_EQ(r.store.node_table().live_names(), (std::vector<std::string_view>{"c", "a", "z"}));
    ASSERT_EQ(r.store.edge_count(), 1u);  // z-a merged into a-z
    // The later record wins for a shared key: z-a carries w = 2 and overwrites the 1 from a-z.
    EXPECT_EQ(r.store.edge_attrs("a", "z")->get("w")->as_int(), 2);
  }
  {
    // The opposite pairing: the record says hardened, but the strict engine throws at the first
    // bad entry instead of collecting a warning.
    ReadWriteEngine engine(kStrict);
    try {
      (void)read_json_graph_kernel(engine, R"({"mode":"hardened","nodes":["a",""],"edges":[]})");
      FAIL();
    } catch (const ReadWriteError& e) {
      EXPECT_STREQ(e.what(), "readwrite `read_json_graph` failed closed: empty node id in json graph");
    }
  }
}

TEST(NodeLinkWriter, LaidOutText) {
  qvx_classes::Graph g(kStrict);
  qvx::runtime::AttrMap w;
  w.insert("weight", CgseValue::from_float(1.5));
  g.add_edge("1", "2", std::move(w));
  ReadWriteEngine engine(kHardened);
  // The engine is hardened while the text says strict, so the written mode is the store's. Nesting
  // indents by two spaces, empty maps and lists stay closed on one line, and no newline follows
  // the last brace.
  EXPECT_EQ(write_json_graph_kernel(engine, g, {}),
            "{\n  \"mode\": \"strict\",\n  \"directed\": false,\n  \"graph_attrs\": {},\n  \"nodes\": [\n    \"1\",\n"
            "    \"2\"\n  ],\n  \"edges\": [\n    {\n      \"left\": \"1\",\n      \"right\": \"2\",\n"
            "      \"attrs\": {\n        \"weight\": 1.5\n      }\n    }\n  ]\n}");
  qvx_classes::DiGraph d(kHardened);
  ReadWriteEngine e2(kHardened);
  // "directed" follows the store type, and an empty store still writes all five fields.
  EXPECT_EQ(write_json_graph_kernel(e2, d, {}),
            "{\n  \"mode\": \"hardened\",\n  \"directed\": true,\n  \"graph_attrs\": {},\n  \"nodes\": [],\n"
            "  \"edges\": []\n}");
}

TEST(NodeLinkWriter, CompactFormIsUnchanged) {
  std::string out;
  // No layout is asked for, so the text must carry no whitespace. The writer places the colon and
  // the comma between 1 and {} itself; the caller only opens, closes and gives values.
  qvx::json::JsonWriter w(out);
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.u64_value(1);
  w.begin_object();
  w.end_object();
  w.end_array();
  w.end_object();
  EXPECT_EQ(out, R"({"a":[1,{}]})");
}

}  // namespace
