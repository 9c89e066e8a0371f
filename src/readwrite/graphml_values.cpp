// GraphML value typing, key scopes and the direction pre-pass.

#include <utility>

#include "readwrite/graphml.hpp"
#include "runtime/interrupt_unlocked.hpp"
#include "readwrite/text_lines.hpp"
#include "readwrite/xml/pull_reader.hpp"
#include "readwrite/xml/value_text.hpp"

namespace qvx::io {

namespace {

// Turns GraphML text into typed values and flags, and reads from a document's first graph element
// whether it is directed. Value parsing and direction detection treat a defect alike: they build
// one message, pass it to the engine's fail_closed in strict mode, and otherwise record it and
// hand it back, in the warnings list or in the result. The scope and boolean checks report
// nothing; a caller sees only their return value.
constexpr std::string_view kOp = "read_graphml";

using qvx::runtime::CgseValue;

}  // namespace

CgseValue parse_graphml_value(ReadWriteEngine& engine, std::string_view key_id, std::string_view type,
                              std::string text, std::vector<std::string>& warnings) {
  // Empty text becomes an empty string whatever type is declared, so an empty value of type int
  // gives no warning.
  if (text.empty()) return CgseValue::from_string("");
  const std::string norm = xml::ascii_lower(xml::trim_unicode_space(type));
  xml::TypedValue read = xml::read_typed_value(norm, text, {"int", "long"}, "int", {"string"});
  if (read.value) return std::move(*read.value);
  const char* expected = read.expected;
  std::string msg = "graphml attr parse failed: key=" + std::string(key_id) + " type=" + norm +
                    " expected=" + expected + " value=" + xml::debug_quoted(text);
  if (engine.mode() == CompatibilityMode::strict) engine.fail_closed(kOp, msg);
  engine.record_decision(kOp, DecisionAction::full_validate, msg, 0.8);
  warnings.push_back(std::move(msg));
  return CgseValue::from_string(text);
}

bool key_scope_matches(std::string_view for_text, std::string_view target) noexcept {
  const std::string_view t = xml::trim_unicode_space(for_text);
  if (t.empty()) return true;
  // 3 is the length of "all"; other lengths are turned away before a lowered copy is made. For
  // target "node", " Node " trims to 4 bytes, passes and matches. Only the text is lowered, so the
  // target must already be lower case.
  if (t.size() != 3 && t.size() != target.size()) return false;
  const std::string lower = xml::ascii_lower(t);
  return lower == "all" || lower == target;
}

std::optional<bool> parse_xml_bool(std::string_view bytes) noexcept {
  if (check_utf8(bytes)) return std::nullopt;
  const std::string_view t = xml::trim_unicode_space(bytes);
  // "false" is the longest accepted word, at 5 bytes.
  if (t.size() > 5) return std::nullopt;
  const std::string lower = xml::ascii_lower(t);
  if (lower == "1" || lower == "true") return true;
  if (lower == "0" || lower == "false") return false;
  return std::nullopt;
}

GraphmlDirection detect_graphml_directed(ReadWriteEngine& engine, std::string_view text) {
  std::string msg;
  xml::PullReader reader(text);
  xml::Event ev;
  qvx::runtime::UnlockedInterruptTicker ticker;
  for (;;) {
    ticker.tick();
    if (!reader.next(ev)) {
      msg = "graphml directed detection failed: " + reader.error();
      break;
    }
    // A document that ends without a graph element yields the default result with no message,
    // unlike the failures below.
    if (ev.kind == xml::EventKind::eof) return {};
    if ((ev.kind != xml::EventKind::start && ev.kind != xml::EventKind::empty) || xml::local_name(ev.name) != "graph")
      continue;
    // From here every path returns or breaks, so later graph elements are not looked at.
    std::vector<xml::RawAttribute> attrs;
    if (auto fault = xml::read_attributes(ev, attrs)) {
      msg = "graphml attribute parse error: " + *fault;
      break;
    }
    const xml::RawAttribute* found = nullptr;
    for (const auto& a : attrs)
      if (xml::local_name(a.name) == "edgedefault") {
        found = &a;
        break;
      }
    if (found == nullptr) {
      msg = "graphml missing edgedefault attribute";
      break;
    }
    // Decoded like every attribute value, so that a reference reads as its character.
    std::string scratch;
    std::string_view value;
    if (auto fault = xml::decode_attribute_value(found->value, scratch, value)) {
      msg = "graphml attribute parse error: " + *fault;
      break;
    }
    const std::string v = xml::ascii_lower(xml::trim_unicode_space(value));
    if (v == "directed") return {true, true, std::nullopt};
    if (v == "undirected") return {true, false, std::nullopt};
    msg = "graphml edgedefault invalid: value=" + xml::debug_quoted(found->value);
    break;
  }
  // Each break above has filled msg first, so this shared tail has a reason to report.
  if (engine.mode() == CompatibilityMode::strict) engine.fail_closed(kOp, msg);
  engine.record_decision(kOp, DecisionAction::full_validate, msg, 0.7);
  return {false, false, std::move(msg)};
}

}  // namespace qvx::io
