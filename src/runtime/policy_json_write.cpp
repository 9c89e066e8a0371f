/*
 * Writes a policy as one JSON object, walking it from the top and passing each decision record to
 * write_record, and separately checks a policy's mode against a graph's. Every struct is written
 * in object form, with each field present. The key names must equal the ones the decoder looks up:
 * it skips unknown keys, so a renamed key would surface there as a missing field, or silently as a
 * default for the ledger's two counters.
 */
#include <string>

#include "runtime/error.hpp"
#include "runtime/json/json_error.hpp"
#include "runtime/json/json_writer.hpp"
#include "runtime/policy_json.hpp"

namespace qvx::runtime {

namespace {

// Appends one record as a complete array element. It catches nothing itself, so a JsonError raised
// here reaches the handler in runtime_policy_to_json.
void write_record(json::JsonWriter& w, const DecisionRecord& r) {
  w.begin_object();
  w.key("ts_unix_ms");
  // The timestamp is written at the full 128-bit width that read_u128 accepts.
  w.u128_value(r.ts_unix_ms);
  w.key("operation");
  w.string_value(r.operation.view());
  w.key("mode");
  w.string_value(mode_text(r.mode));
  w.key("action");
  w.string_value(action_text(r.action));
  w.key("incompatibility_probability");
  w.f64_value(r.incompatibility_probability);
  w.key("rationale");
  w.string_value(r.rationale.view());
  w.key("evidence");
  w.begin_array();
  for (const EvidenceTerm& t : r.evidence) {
    w.begin_object();
    w.key("signal");
    w.string_value(t.signal.view());
    w.key("observed_value");
    w.string_value(t.observed_value.view());
    w.key("log_likelihood_ratio");
    w.f64_value(t.log_likelihood_ratio);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace

std::string runtime_policy_to_json(const RuntimePolicy& p) {
  std::string out;
  try {
    json::JsonWriter w(out);
    w.begin_object();
    w.key("mode");
    w.string_value(mode_text(p.mode()));
    w.key("allowlist");
    w.begin_array();
    for (const std::string& e : p.allowlist()) w.string_value(e);
    w.end_array();

    const EvidenceLedger& log = p.decision_log();
    w.key("decision_log");
    w.begin_object();
    w.key("records");
    w.begin_array();
    for (const DecisionRecord& r : log.records()) write_record(w, r);
    w.end_array();
    w.key("retired_records");
    w.u64_value(log.retired_records());
    w.key("retained_capacity");
    w.u64_value(log.retained_capacity());
    w.end_object();

    w.key("posterior");
    w.begin_object();
    w.key("incompatibility_probability");
    w.f64_value(p.posterior().incompatibility_probability);
    w.key("confidence");
    w.f64_value(p.posterior().confidence);
    w.key("observation_count");
    w.u64_value(p.posterior().observation_count);
    w.end_object();

    w.key("loss_matrix");
    w.begin_object();
    w.key("allow_false_negative");
    w.f64_value(p.loss_matrix().allow_false_negative);
    w.key("validate_cost");
    w.f64_value(p.loss_matrix().validate_cost);
    w.key("reject_false_positive");
    w.f64_value(p.loss_matrix().reject_false_positive);
    w.end_object();
    w.end_object();
  } catch (const json::JsonError& e) {
    // The partly written text in `out` is dropped, so a caller gets a whole document or an error.
    qvx::value_error(std::string(kSerializeFailed) + e.message());
  }
  return out;
}

// Reading a policy does not make this comparison, so a caller restoring a graph has to ask for it.
// Equal modes return without effect.
void check_policy_mode(const RuntimePolicy& policy, CompatibilityMode graph_mode) {
  if (policy.mode() == graph_mode) return;
  qvx::value_error("runtime policy mode `" + std::string(mode_text(policy.mode())) + "` does not match graph mode `" +
                   std::string(mode_text(graph_mode)) + "`");
}

}  // namespace qvx::runtime
