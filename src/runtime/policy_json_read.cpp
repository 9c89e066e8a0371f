// Reading the serialised runtime policy. Each struct is read by `read_struct` in either of its two
// forms; field values by small typed readers that name the field in their faults.

#include <array>
#include <string>
#include <unordered_set>

#include "runtime/error.hpp"
#include "runtime/json/json_error.hpp"
#include "runtime/json/json_reader.hpp"
#include "runtime/policy_json.hpp"

namespace qvx::runtime {

namespace {

using json::JsonKind;
using json::JsonReader;

// Decodes one policy from r_. Each struct has a method that gives read_struct its field names and
// a lambda storing field i in a local, so policy() descends through the nested structs by these
// calls. path_ follows the descent so that faults can name the field. A fault leaves by exception
// without restoring path_, so an instance serves one read.
class PolicyDecoder {
 public:
  explicit PolicyDecoder(std::string_view text) : r_(text) {}

  RuntimePolicy policy();
  void finish() { r_.finish(); }

 private:
  // One struct: `fields` in order, `defaulted` marks fields that may be absent (their target keeps
  // its default); `field(i)` reads the value of field i.
  template <std::size_t N, class F>
  void read_struct(std::string_view name, const std::array<std::string_view, N>& fields, unsigned defaulted, F&& field);

  // Empty while no field has been entered, so a fault on the outermost value carries no suffix.
  std::string note() const { return path_.empty() ? std::string() : " (field `" + path_ + "`)"; }
  [[noreturn]] void fail_value(const json::JsonNumber& n, std::string_view expected);

  std::string read_text();
  double read_f64();
  std::uint64_t read_u64();
  unsigned __int128 read_u128();
  CompatibilityMode read_mode();
  DecisionAction read_action();
  // A variant: a name string, or a one-member object naming it with a null value.
  std::string read_variant_name();

  RuntimePolicy::Allowlist allowlist();
  EvidenceLedger ledger();
  DecisionRecord record();
  EvidenceTerm term();
  RuntimePolicyPosterior posterior();
  LossMatrix losses();

  // Extends the field path for the faults of one nested read.
  template <class F>
  auto in(std::string_view part, F&& f) {
    // Only the old length is saved, and the path is cut back to it afterwards. Named parts take a
    // dot and index parts do not: `decision_log`, `records`, `[2]`, `mode` become
    // `decision_log.records[2].mode`. A part must not be empty, because its first character is
    // examined.
    const std::size_t keep = path_.size();
    if (!path_.empty() && part.front() != '[') path_.push_back('.');
    path_.append(part);
    // The result is held so that the path can be shortened before returning, which means f must
    // return a value.
    auto v = f();
    path_.resize(keep);
    return v;
  }

  JsonReader r_;
  std::string path_;
};

// The kind of the next value selects the form. In both forms field(i) runs at most once per field,
// and a field missing without its bit in `defaulted` is a fault. The mask is an unsigned tested
// with 1u << i, so field indexes must stay below its bit width.
template <std::size_t N, class F>
void PolicyDecoder::read_struct(std::string_view name, const std::array<std::string_view, N>& fields, unsigned defaulted,
                                F&& field) {
  const JsonKind kind = r_.next_kind();
  if (kind == JsonKind::Array) {
    r_.begin_array();
    for (std::size_t i = 0; i < N; ++i) {
      if (!r_.array_has_next(i == 0)) {
        // An array can only be cut short at its end, so one test at the first absent field is
        // enough when the defaulted fields come last, as they do in ledger().
        if (defaulted & (1u << i)) return;  // the closing bracket is read; later fields default too
        r_.fail("invalid length " + std::to_string(i) + ", expected struct " + std::string(name) + " with " +
                std::to_string(N) + " elements");
      }
      // The comma expression gives the void field reader a value of 0, which in() needs to store
      // and return.
      in(fields[i], [&] { return field(i), 0; });
    }
    // All N values are read by now. This call also consumes the closing bracket, so it is needed
    // even when the length is right.
    if (r_.array_has_next(false)) r_.fail_at_next("trailing characters");
    return;
  }
  if (kind != JsonKind::Object) r_.invalid_type("struct " + std::string(name), note());
  r_.begin_object();
  // Marks the fields already read, both to refuse a repeat and to find the missing ones at the
  // end.
  std::array<bool, N> seen{};
  std::unordered_set<std::string> skipped;  // keys the struct does not define; a repeat is refused too
  std::string key;
  for (bool first = true; r_.object_next_key(first, key); first = false) {
    std::size_t i = 0;
    while (i < N && fields[i] != key) ++i;
    if (i == N) {
      // An unknown key is remembered only to refuse its repeat; its value is passed over without
      // being checked against a type.
      if (!skipped.insert(key).second) r_.fail("duplicate field `" + key + "`");
      r_.expect_colon();
      r_.skip_value();
      continue;
    }
    if (seen[i]) r_.fail("duplicate field `" + key + "`");
    r_.expect_colon();
    in(fields[i], [&] { return field(i), 0; });
    seen[i] = true;
  }
  // Absence can be judged only after the closing brace, since keys may come in any order. The
  // first missing field in declaration order is the one reported.
  for (std::size_t i = 0; i < N; ++i)
    if (!seen[i] && !(defaulted & (1u << i))) r_.fail("missing field `" + std::string(fields[i]) + "`");
}

// Words the fault by what was found: an integer has the right type but an unusable value, while
// another number has the wrong type. So -1 for a u64 is an "invalid value" and 1.5 an "invalid
// type".
void PolicyDecoder::fail_value(const json::JsonNumber& n, std::string_view expected) {
  const std::string found = n.describe();
  const bool integer = found.compare(0, 7, "integer") == 0;
  r_.fail(std::string(integer ? "invalid value: " : "invalid type: ") + found + ", expected " + std::string(expected) +
          note());
}

std::string PolicyDecoder::read_text() {
  if (r_.next_kind() != JsonKind::String) r_.invalid_type("a string", note());
  return r_.read_string();
}

double PolicyDecoder::read_f64() {
  if (r_.next_kind() != JsonKind::Number) r_.invalid_type("f64", note());
  return r_.read_number().as_f64();
}

std::uint64_t PolicyDecoder::read_u64() {
  if (r_.next_kind() != JsonKind::Number) r_.invalid_type("u64", note());
  const json::JsonNumber n = r_.read_number();
  // No value here means that the number does not fit a u64, and fail_value does not return.
  if (auto v = n.as_u64()) return *v;
  fail_value(n, "u64");
}

unsigned __int128 PolicyDecoder::read_u128() {
  if (r_.next_kind() != JsonKind::Number) r_.invalid_type("u128", note());
  const json::JsonNumber n = r_.read_number();
  if (auto v = n.as_u128()) return *v;
  // A non-negative integer that is still refused is too large for 128 bits, so the message quotes
  // its digits as written. Negative and non-integer numbers take the general wording below.
  if (n.integer && !n.negative) r_.fail("invalid value: integer `" + std::string(n.text) + "`, expected u128" + note());
  fail_value(n, "u128");
}

// Both "strict" and {"strict": null} give the name strict. The name is not checked here; read_mode
// and read_action match it against their own sets.
std::string PolicyDecoder::read_variant_name() {
  const JsonKind kind = r_.next_kind();
  if (kind == JsonKind::String) return r_.read_string();
  if (kind != JsonKind::Object) r_.invalid_type("variant identifier", note());
  r_.begin_object();
  std::string name;
  if (!r_.object_next_key(true, name)) r_.fail("invalid type: empty map, expected variant identifier" + note());
  r_.expect_colon();
  // The variants carry no data, so null is the only value accepted beside the name.
  if (r_.next_kind() != JsonKind::Null) r_.invalid_type("unit", note());
  r_.read_null();
  std::string extra;
  // Besides refusing a second member, this call reads past the closing brace, which leaves the
  // reader ready for whatever follows the variant.
  if (r_.object_next_key(false, extra)) r_.fail("invalid type: map of several members, expected variant identifier" + note());
  return name;
}

CompatibilityMode PolicyDecoder::read_mode() {
  const std::string name = read_variant_name();
  if (auto m = mode_from_text(name)) return *m;
  r_.fail("unknown variant `" + name + "`, expected `strict` or `hardened`" + note());
}

DecisionAction PolicyDecoder::read_action() {
  const std::string name = read_variant_name();
  if (auto a = action_from_text(name)) return *a;
  r_.fail("unknown variant `" + name + "`, expected one of `allow`, `full_validate`, `fail_closed`" + note());
}

RuntimePolicy::Allowlist PolicyDecoder::allowlist() {
  if (r_.next_kind() != JsonKind::Array) r_.invalid_type("a sequence", note());
  RuntimePolicy::Allowlist out;
  r_.begin_array();
  // Each entry is read under its index, so a number in third place is reported at `allowlist[2]`.
  for (std::size_t i = 0; r_.array_has_next(i == 0); ++i)
    out.insert(in("[" + std::to_string(i) + "]", [&] { return read_text(); }));
  return out;
}

EvidenceTerm PolicyDecoder::term() {
  static constexpr std::array<std::string_view, 3> kFields{"signal", "observed_value", "log_likelihood_ratio"};
  EvidenceTerm t;
  // No field is defaulted, so t is returned only after all three members have been assigned.
  read_struct("EvidenceTerm", kFields, 0, [&](std::size_t i) {
    if (i == 0) t.signal = RecordText::owned(read_text());
    else if (i == 1) t.observed_value = RecordText::owned(read_text());
    else t.log_likelihood_ratio = read_f64();
  });
  return t;
}

DecisionRecord PolicyDecoder::record() {
  static constexpr std::array<std::string_view, 7> kFields{
      "ts_unix_ms", "operation", "mode", "action", "incompatibility_probability", "rationale", "evidence"};
  DecisionRecord rec;
  read_struct("DecisionRecord", kFields, 0, [&](std::size_t i) {
    // The case numbers are positions in kFields. Reordering the names means reordering the cases,
    // and it also changes which arrays are accepted.
    switch (i) {
      case 0: rec.ts_unix_ms = read_u128(); break;
      case 1: rec.operation = RecordText::owned(read_text()); break;
      case 2: rec.mode = read_mode(); break;
      case 3: rec.action = read_action(); break;
      case 4: rec.incompatibility_probability = read_f64(); break;
      case 5: rec.rationale = RecordText::owned(read_text()); break;
      default: {
        if (r_.next_kind() != JsonKind::Array) r_.invalid_type("a sequence", note());
        // Starts from an empty list whatever a default DecisionRecord holds, so the result has
        // just the terms in the text.
        rec.evidence.clear();
        r_.begin_array();
        for (std::size_t k = 0; r_.array_has_next(k == 0); ++k)
          rec.evidence.push_back(in("[" + std::to_string(k) + "]", [&] { return term(); }));
      }
    }
  });
  return rec;
}

// Gathers the parts in locals and builds the ledger once at the end, because object keys may
// arrive in any order.
EvidenceLedger PolicyDecoder::ledger() {
  static constexpr std::array<std::string_view, 3> kFields{"records", "retired_records", "retained_capacity"};
  std::vector<DecisionRecord> records;
  std::uint64_t retired = 0;
  std::uint64_t capacity = EvidenceLedger::kDefaultCapacity;
  // Bits 1 and 2 make the last two fields optional. The array [[]] therefore gives no records, a
  // retired count of 0 and the default capacity, while [] fails for want of `records`.
  read_struct("EvidenceLedger", kFields, 0b110, [&](std::size_t i) {
    if (i == 0) {
      if (r_.next_kind() != JsonKind::Array) r_.invalid_type("a sequence", note());
      records.clear();
      r_.begin_array();
      for (std::size_t k = 0; r_.array_has_next(k == 0); ++k)
        records.push_back(in("[" + std::to_string(k) + "]", [&] { return record(); }));
    } else if (i == 1) {
      retired = read_u64();
    } else {
      capacity = read_u64();
    }
  });
  return EvidenceLedger(std::move(records), retired, capacity);
}

RuntimePolicyPosterior PolicyDecoder::posterior() {
  static constexpr std::array<std::string_view, 3> kFields{"incompatibility_probability", "confidence",
                                                           "observation_count"};
  RuntimePolicyPosterior p;
  read_struct("RuntimePolicyPosterior", kFields, 0, [&](std::size_t i) {
    if (i == 0) p.incompatibility_probability = read_f64();
    else if (i == 1) p.confidence = read_f64();
    else p.observation_count = read_u64();
  });
  return p;
}

LossMatrix PolicyDecoder::losses() {
  static constexpr std::array<std::string_view, 3> kFields{"allow_false_negative", "validate_cost",
                                                           "reject_false_positive"};
  LossMatrix m;
  read_struct("LossMatrix", kFields, 0, [&](std::size_t i) {
    if (i == 0) m.allow_false_negative = read_f64();
    else if (i == 1) m.validate_cost = read_f64();
    else m.reject_false_positive = read_f64();
  });
  return m;
}

RuntimePolicy PolicyDecoder::policy() {
  static constexpr std::array<std::string_view, 5> kFields{"mode", "allowlist", "decision_log", "posterior",
                                                           "loss_matrix"};
  // These starting values never reach the result: all five fields are required, so each is
  // overwritten or the read fails.
  CompatibilityMode mode = CompatibilityMode::strict;
  RuntimePolicy::Allowlist list;
  EvidenceLedger log;
  RuntimePolicyPosterior post;
  LossMatrix loss;
  read_struct("RuntimePolicy", kFields, 0, [&](std::size_t i) {
    switch (i) {
      case 0: mode = read_mode(); break;
      case 1: list = allowlist(); break;
      case 2: log = ledger(); break;
      case 3: post = posterior(); break;
      default: loss = losses();
    }
  });
  return RuntimePolicy(mode, std::move(list), std::move(log), post, loss);
}

}  // namespace

RuntimePolicy runtime_policy_from_json(std::string_view text) {
  try {
    PolicyDecoder d(text);
    RuntimePolicy p = d.policy();
    // policy() stops at the end of the outermost value, so the reader is closed separately before
    // the result is handed out.
    d.finish();
    return p;
  } catch (const json::JsonError& e) {
    // Only the reader's own faults are turned into a ValueError; any other exception passes
    // through unchanged.
    qvx::value_error(std::string(kDeserializeFailed) + e.message());
  }
}

}  // namespace qvx::runtime
