/*
 * Checks the JSON form of a runtime policy in both directions: the exact text
 * runtime_policy_to_json writes, the looser forms runtime_policy_from_json accepts, and the
 * message, with line and column, that bad input gives. kFreshStrict, the text of a new strict
 * policy, is the shared base: one test compares the writer's output with it whole, while the
 * ledger-default and fault tests splice a change into a copy. Reader failures go through
 * deserialize_error, which turns a thrown qvx::Error into a comparable string. The tests share no
 * mutable state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runtime/error.hpp"
#include "runtime/policy_json.hpp"

namespace {

using namespace qvx::runtime;

// The columns expected in Faults are counted on this 289-character text, so editing it moves them.
// Trailing input is reported at 291, for instance: 289 characters, a space, then the offending
// brace.
const char kFreshStrict[] =
    R"({"mode":"strict","allowlist":[],"decision_log":{"records":[],"retired_records":0,"retained_capacity":8192},)"
    R"("posterior":{"incompatibility_probability":0.0,"confidence":0.0,"observation_count":0},)"
    R"("loss_matrix":{"allow_false_negative":100.0,"validate_cost":25.0,"reject_false_positive":60.0}})";

std::string deserialize_error(std::string_view text) {
  try {
    runtime_policy_from_json(text);
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.kind(), qvx::ErrorKind::Value);
    return e.message();
  }
  // Reached when the reader accepts the text. The placeholder matches no expected message, so the
  // comparison fails with a readable value.
  return "(no error)";
}

// A policy that exercises every field: records with evidence, escapes, a large stamp, counters.
RuntimePolicy busy_policy() {
  RuntimePolicy p(CompatibilityMode::hardened);
  // The values pick out number formatting: 1e-7 must come out in exponent form, and 1.0 / 3.0
  // further down needs sixteen digits to read back as the same double.
  p.record_decision(RecordText::fixed("add_edge"), 0.08, false,
                    {{RecordText::fixed("self_loop"), RecordText::fixed("false"), -0.25},
                     {RecordText::fixed("edge_attr_count"), RecordText::fixed("3"), 1e-7}});
  p.record_decision(RecordText::fixed("add_node"), 0.58, false, {});
  // The rationale mixes characters with short escapes (quote, newline, tab, backslash), a control
  // byte without one, and a two-byte UTF-8 character. The space after \x01 also ends that hex
  // escape in the C++ literal.
  p.record_recovery(RecordText::owned("read_gml"), RecordText::owned("line \"7\"\n\tskipped \\ \x01 \xc3\xa9"), {});
  p.record_decision(RecordText::fixed("add_edge"), 1.0 / 3.0, true, {});
  return p;
}

TEST(PolicyJson, FreshStrictText) {
  EXPECT_EQ(runtime_policy_to_json(RuntimePolicy(CompatibilityMode::strict)), kFreshStrict);
}

TEST(PolicyJson, FreshHardenedAllowlistInByteOrder) {
  const std::string t = runtime_policy_to_json(RuntimePolicy(CompatibilityMode::hardened));
  // Byte order puts capitals before lower case, so the CGSE entries come first and
  // bounded_diagnostic_enrichment follows them at the end of the list.
  EXPECT_NE(t.find(R"("allowlist":["CGSE-AMB-001","CGSE-AMB-002",)"), std::string::npos) << t;
  EXPECT_NE(t.find(R"("CGSE-AMB-011","bounded_diagnostic_enrichment"],)"), std::string::npos) << t;
  EXPECT_NE(t.find(R"("allow_false_negative":120.0,"validate_cost":30.0,"reject_false_positive":70.0)"),
            std::string::npos);
}

TEST(PolicyJson, RoundTripByteForByte) {
  const RuntimePolicy p = busy_policy();
  const std::string text = runtime_policy_to_json(p);
  const RuntimePolicy back = runtime_policy_from_json(text);
  EXPECT_EQ(back, p);
  // Writing the parsed policy again must give the same bytes, which also pins key order and number
  // spelling, things that equality of the two policies can't show.
  EXPECT_EQ(runtime_policy_to_json(back), text);
  EXPECT_NE(text.find(R"("rationale":"line \"7\"\n\tskipped \\ \u0001 )" "\xc3\xa9\""), std::string::npos) << text;
  EXPECT_NE(text.find(R"("log_likelihood_ratio":1e-7)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("incompatibility_probability":0.3333333333333333)"), std::string::npos) << text;
}

TEST(PolicyJson, RetentionCountersAndLargeStampSurvive) {
  std::vector<DecisionRecord> recs(1);
  // The cast comes before the shift because the product needs more than 64 bits: 5 *
  // 18446744073709551616 + 7 = 92233720368547758087, the number looked for in the text below.
  recs[0].ts_unix_ms = (static_cast<unsigned __int128>(1) << 64) * 5 + 7;  // above 2^64
  recs[0].operation = RecordText::owned("op");
  RuntimePolicy p(CompatibilityMode::strict, {}, EvidenceLedger(std::move(recs), 12345, 0), {2.0, -1.0, 9},
                  {1.0, 2.0, 3.0});
  const std::string text = runtime_policy_to_json(p);
  EXPECT_NE(text.find(R"("ts_unix_ms":92233720368547758087,)"), std::string::npos) << text;
  const RuntimePolicy back = runtime_policy_from_json(text);
  EXPECT_EQ(back, p);  // out-of-range probabilities and a zero capacity are kept as stored
  EXPECT_EQ(back.decision_log().retained_capacity(), 0u);
}

TEST(PolicyJson, ReaderAcceptsTheAlternativeForms) {
  // Arrays in field order, variant objects, keys in any order, unknown keys, whitespace, integers as floats.
  const std::string text =
      " \n{\"loss_matrix\":[100,25,60],\"extra\":{\"x\":[1,{\"y\":null}]},\"mode\":{\"strict\":null},"
      "\"allowlist\":[\"b\",\"a\",\"a\"],\"posterior\":[0.5,0.25,3],"
      "\"decision_log\":[[[12,\"op\",\"hardened\",{\"fail_closed\":null},0.9,\"r\",[[\"s\",\"v\",1.5]]]]]}\t\r\n";
  const RuntimePolicy p = runtime_policy_from_json(text);
  EXPECT_EQ(p.mode(), CompatibilityMode::strict);
  EXPECT_EQ(p.loss_matrix(), (LossMatrix{100.0, 25.0, 60.0}));
  // The input lists b, a, a: the repeat collapses and the input order is not kept as a difference.
  EXPECT_EQ(p.allowlist(), (RuntimePolicy::Allowlist{"a", "b"}));
  EXPECT_EQ(p.posterior().observation_count, 3u);
  const EvidenceLedger& l = p.decision_log();
  // The ledger was given as an array holding just its records, so the other two fields take their
  // defaults, 0 retired and a capacity of 8192.
  EXPECT_EQ(l.retired_records(), 0u);
  EXPECT_EQ(l.retained_capacity(), 8192u);
  ASSERT_EQ(l.records().size(), 1u);
  EXPECT_EQ(l.records()[0].mode, CompatibilityMode::hardened);  // differs from the policy's: kept
  EXPECT_EQ(l.records()[0].action, DecisionAction::fail_closed);
  EXPECT_EQ(l.records()[0].evidence[0].log_likelihood_ratio, 1.5);
}

TEST(PolicyJson, LedgerDefaults) {
  std::string base(kFreshStrict);
  std::string obj = base;
  // 59 is the length of the ledger object being replaced. It must match the search text exactly,
  // or the splice leaves broken JSON behind.
  obj.replace(obj.find(R"({"records":[],"retired_records":0,"retained_capacity":8192})"), 59, R"({"records":[]})");
  EXPECT_EQ(runtime_policy_from_json(obj).decision_log(), EvidenceLedger());
  std::string arr = base;
  // In array form the fields are positional: an empty record list, then 7 as the retired count.
  // The capacity is left off the end and defaults.
  arr.replace(arr.find(R"({"records":[],"retired_records":0,"retained_capacity":8192})"), 59, "[[],7]");
  EXPECT_EQ(runtime_policy_from_json(arr).decision_log().retired_records(), 7u);
  EXPECT_EQ(runtime_policy_from_json(arr).decision_log().retained_capacity(), 8192u);
}

// One bad input and the message expected for it. The common prefix is added in the loop that runs
// the cases, so the table holds only the part that varies.
struct ErrorCase {
  std::string text;
  std::string message;  // after the prefix
};

// Returns a copy of kFreshStrict with the first occurrence of `from` replaced. `from` must occur
// in it: otherwise find gives npos and replace throws std::out_of_range.
std::string with(std::string_view from, std::string_view to) {
  std::string s(kFreshStrict);
  s.replace(s.find(from), from.size(), to);
  return s;
}

TEST(PolicyJson, Faults) {
  // Columns count from 1 and point at the last character read when the fault was noticed. A second
  // `mode` key is reported at 23, its closing quote: 17 characters through the first comma, then
  // six for the key. A missing field shows only at the closing brace, hence 273 = 289 - 16 once
  // the mode entry is cut. A newline restarts the count. Unknown keys are ignored but still may
  // not repeat, at the top level or inside a nested object.
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected struct RuntimePolicy at line 1 column 1"},
      {"\"x\"", "invalid type: string \"x\", expected struct RuntimePolicy at line 1 column 3"},
      {"[1]", "invalid type: integer `1`, expected variant identifier (field `mode`) at line 1 column 2"},
      {"[\"strict\"]", "invalid length 1, expected struct RuntimePolicy with 5 elements at line 1 column 10"},
      {std::string(kFreshStrict) + " {}", "trailing characters at line 1 column 291"},
      {with(R"("mode":"strict")", R"("mode":"Strict")"),
       "unknown variant `Strict`, expected `strict` or `hardened` (field `mode`) at line 1 column 16"},
      {with(R"("mode":"strict",)", R"("mode":"strict","mode":"strict",)"), "duplicate field `mode` at line 1 column 23"},
      {with(R"("mode":"strict",)", ""), "missing field `mode` at line 1 column 273"},
      {with(R"("mode":"strict",)", R"("mode":"strict","x":1,"x":[2],)"), "duplicate field `x` at line 1 column 26"},
      {with(R"("mode":"strict",)", R"("x":{},"mode":"strict","x":{},)"), "duplicate field `x` at line 1 column 27"},
      {with(R"("confidence":0.0,)", R"("confidence":0.0,"n":null,"n":null,)"),
       "duplicate field `n` at line 1 column 183"},
      {with(R"("validate_cost":25.0)", R"("validate_cost":null)"),
       "invalid type: null, expected f64 (field `loss_matrix.validate_cost`) at line 1 column 258"},
      {with(R"("validate_cost":25.0)", R"("validate_cost":"25")"),
       "invalid type: string \"25\", expected f64 (field `loss_matrix.validate_cost`) at line 1 column 258"},
      {with(R"("observation_count":0)", R"("observation_count":1.5)"),
       "invalid type: floating point `1.5`, expected u64 (field `posterior.observation_count`) at line 1 column 194"},
      {with(R"("retired_records":0)", R"("retired_records":-1)"),
       "invalid value: integer `-1`, expected u64 (field `decision_log.retired_records`) at line 1 column 81"},
      {with(R"("loss_matrix":{"allow_false_negative":100.0,"validate_cost":25.0,"reject_false_positive":60.0})",
            R"("loss_matrix":[1,2])"),
       "invalid length 2, expected struct LossMatrix with 3 elements at line 1 column 213"},
      {with(R"("loss_matrix":{"allow_false_negative":100.0,"validate_cost":25.0,"reject_false_positive":60.0})",
            R"("loss_matrix":[1,2,3,4])"),
       "trailing characters at line 1 column 216"},
      {with(R"("loss_matrix":{"allow_false_negative":100.0,"validate_cost":25.0,"reject_false_positive":60.0})",
            R"("loss_matrix":true)"),
       "invalid type: boolean `true`, expected struct LossMatrix (field `loss_matrix`) at line 1 column 212"},
      {with(R"("records":[])", R"("records":[[1,"op","strict","allow",0.5,"r"]])"),
       "invalid length 6, expected struct DecisionRecord with 7 elements at line 1 column 92"},
      {with(R"("records":[])", R"("records":[[-1,"op","strict","allow",0.5,"r",[]]])"),
       "invalid value: integer `-1`, expected u128 (field `decision_log.records[0].ts_unix_ms`) at line 1 column 62"},
      {with(R"("records":[])", R"("records":[[1,"op","strict","deny",0.5,"r",[]]])"),
       "unknown variant `deny`, expected one of `allow`, `full_validate`, `fail_closed` (field "
       "`decision_log.records[0].action`) at line 1 column 82"},
      {with(R"("records":[])", R"("records":[[1,"op","strict",{"allow":0},0.5,"r",[]]])"),
       "invalid type: integer `0`, expected unit (field `decision_log.records[0].action`) at line 1 column 86"},
      {with(R"("records":[])", R"("records":[[1,"op","strict","allow",0.5,"r",[["s","v"]]]])"),
       "invalid length 2, expected struct EvidenceTerm with 3 elements at line 1 column 102"},
      {with(R"("records":[])", R"("records":[{}])"), "missing field `ts_unix_ms` at line 1 column 61"},
      {with(R"("allowlist":[])", R"("allowlist":["a")").substr(0, 33), "EOF while parsing a list at line 1 column 33"},
      {with(R"("allowlist":[])", R"("allowlist":[1])"),
       "invalid type: integer `1`, expected a string (field `allowlist[0]`) at line 1 column 31"},
      {with(R"("allowlist":[])", R"("allowlist":["a",])"), "trailing comma at line 1 column 35"},
      {with(R"("allowlist":[])", R"("allowlist":["a" "b"])"), "expected `,` or `]` at line 1 column 35"},
      {with(R"("posterior":{)", R"("posterior":{,)"), "key must be a string at line 1 column 121"},
      {"{\n\"mode\" \"strict\"}", "expected `:` at line 2 column 8"},
  };
  // The input is streamed with a failure, since the loop gives all cases the same source line.
  for (const ErrorCase& c : cases)
    EXPECT_EQ(deserialize_error(c.text), "failed to deserialize runtime policy: " + c.message) << c.text;
}

TEST(PolicyJson, ModeCheck) {
  const RuntimePolicy h(CompatibilityMode::hardened);
  EXPECT_NO_THROW(check_policy_mode(h, CompatibilityMode::hardened));
  try {
    check_policy_mode(h, CompatibilityMode::strict);
    // Runs only if the mismatch was let through; without it a check that never threw would pass
    // this test.
    ADD_FAILURE();
  } catch (const qvx::Error& e) {
    EXPECT_EQ(e.message(), "runtime policy mode `hardened` does not match graph mode `strict`");
  }
}

TEST(PolicyJson, NonFiniteFloatsWriteNullAndAreRefusedOnRead) {
  // JSON has no spelling for infinity, so the writer puts null, and the reader wants a number
  // there. A policy with such a value can be written but not read back.
  RuntimePolicy p(CompatibilityMode::strict, {}, {}, {std::numeric_limits<double>::infinity(), 0.0, 0}, {1, 2, 3});
  const std::string text = runtime_policy_to_json(p);
  EXPECT_NE(text.find(R"("incompatibility_probability":null)"), std::string::npos);
  // Searches for the start of the message only, leaving the field path and column out of the
  // check.
  EXPECT_NE(deserialize_error(text).find("invalid type: null, expected f64"), std::string::npos);
}

}  // namespace
