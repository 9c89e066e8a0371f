/*
 * Checks a generator's size and probability, writes its decision records and builds the
 * integer-node stores that edges are later added to. A kernel must go on with the value a gate
 * returns, since that may be a clamped one. Both gates share the caller's policy and warning list:
 * a clamp puts the same text in each, while a refusal is recorded and then thrown without a
 * warning. Values that pass leave no trace in either.
 */
#include "generators/generator_framework.hpp"

#include <cmath>

#include "runtime/caller_decision.hpp"
#include "runtime/float_text.hpp"

namespace qvx::gen {

using qvx::runtime::CompatibilityMode;
using qvx::runtime::RecordText;

namespace {

// Below what a node of any store costs (its name and row headers).
constexpr std::uint64_t kNodeRoomBytes = 32;

}  // namespace

void generator_rationale(RuntimePolicy& policy, std::string_view operation, DecisionAction action,
                         std::string_view text, double probability) {
  runtime::record_caller_decision(policy, RecordText::fixed(operation), action, probability, text,
                                  RecordText::fixed("generator_rationale"));
}

std::uint64_t guard_generator_size(RuntimePolicy& policy, std::string_view operation, std::uint64_t n,
                                   std::uint64_t limit, std::vector<std::string>& warnings) {
  if (policy.mode() == CompatibilityMode::strict || n <= limit) return n;
  // The decision rule at 0.55, unrecorded: refusal only where it is strictly the cheapest.
  const auto& l = policy.loss_matrix();
  // Expected losses with 0.55 as the chance that the request is bad; validation has a flat cost.
  // With losses of 100 for a false allow, 10 for validation and 20 for a false reject, they are
  // 55, 10 and 9, so the request is refused.
  const double allow = 0.55 * l.allow_false_negative, validate = l.validate_cost,
               reject = 0.45 * l.reject_false_positive;
  // Both comparisons are strict, so a tie clamps. Allowing is never an outcome here: even where it
  // is the cheapest, the size is clamped.
  if (reject < validate && reject < allow) {
    std::string text = "n=" + std::to_string(n) + " exceeds max_allowed=" + std::to_string(limit);
    // Recorded before the throw, so the caller's policy keeps the refusal, and before `text` is
    // moved from.
    generator_rationale(policy, operation, DecisionAction::fail_closed, text, 0.95);
    throw qvx_classes::FailClosed(std::string(operation), std::move(text));
  }
  std::string text = std::string(operation) + " received n=" + std::to_string(n) + "; clamped to " +
                     std::to_string(limit) + " in hardened mode";
  generator_rationale(policy, operation, DecisionAction::full_validate, text, 0.65);
  warnings.push_back(std::move(text));
  return limit;
}

double guard_probability(RuntimePolicy& policy, std::string_view operation, double p,
                         std::vector<std::string>& warnings) {
  // A NaN fails both comparisons and so falls through to the checks below.
  if (p >= 0.0 && p <= 1.0) return p;
  const bool strict = policy.mode() == CompatibilityMode::strict;
  // Must precede the clamp at the end, where NaN < 0.0 is false and would give 1.0 instead of 0.0.
  if (std::isnan(p)) {
    if (strict) {
      generator_rationale(policy, operation, DecisionAction::fail_closed, "p is NaN", 1.0);
      throw qvx_classes::FailClosed(std::string(operation), "p is NaN");
    }
    std::string text = std::string(operation) + " received NaN probability; clamped to p=0.0";
    generator_rationale(policy, operation, DecisionAction::full_validate, text, 0.7);
    warnings.push_back(std::move(text));
    return 0.0;
  }
  const std::string shown = runtime::float_to_positional(p);
  if (strict) {
    std::string reason = "p=" + shown + " is outside [0.0, 1.0]";
    generator_rationale(policy, operation, DecisionAction::fail_closed, reason, 1.0);
    throw qvx_classes::FailClosed(std::string(operation), std::move(reason));
  }
  // Only values outside the range get here, so the sign settles it: -0.2 becomes 0.0, while 1.5 or
  // +infinity becomes 1.0.
  const double q = p < 0.0 ? 0.0 : 1.0;
  std::string text = std::string(operation) + " received out-of-range probability p=" + shown + "; clamped to p=" +
                     runtime::float_to_positional(q);
  generator_rationale(policy, operation, DecisionAction::full_validate, text, 0.7);
  warnings.push_back(std::move(text));
  return q;
}

qvx_classes::Graph integer_node_graph(CompatibilityMode mode, std::uint64_t n) {
  qvx_classes::Graph g(mode);
  // Refuses a hopeless size before any node is inserted. 32 bytes a node is a lower bound, so the
  // insert can still run out of room after this passes; insert_or_memory_error turns a
  // length_error from it into the same kind of error.
  if (!runtime::items_fit(n, kNodeRoomBytes)) qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to hold the nodes");
  insert_or_memory_error([&] { g.extend_nodes_unrecorded(n); }, "the nodes");
  return g;
}

// The directed twin of integer_node_graph, with the same room check ahead of the insert; keep the
// two in step.
qvx_classes::DiGraph integer_node_digraph(CompatibilityMode mode, std::uint64_t n) {
  qvx_classes::DiGraph g(mode);
  if (!runtime::items_fit(n, kNodeRoomBytes)) qvx::throw_error(qvx::ErrorKind::Memory, "not enough memory to hold the nodes");
  insert_or_memory_error([&] { g.extend_nodes_unrecorded(n); }, "the nodes");
  return g;
}

}  // namespace qvx::gen
