#pragma once
// The runtime policy of one graph store or one reader or writer call: its compatibility mode, an
// allowlist, the decision log, a running posterior and the losses its decision rule compares.

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "runtime/compat_mode.hpp"
#include "runtime/evidence_ledger.hpp"

namespace qvx::runtime {

struct LossMatrix {
  double allow_false_negative = 0.0;
  double validate_cost = 0.0;
  double reject_false_positive = 0.0;
  friend bool operator==(const LossMatrix&, const LossMatrix&) = default;
};

struct RuntimePolicyPosterior {
  double incompatibility_probability = 0.0;  // running mean of the clamped observations
  double confidence = 0.0;                   // from the latest observation alone
  std::uint64_t observation_count = 0;
  friend bool operator==(const RuntimePolicyPosterior&, const RuntimePolicyPosterior&) = default;

  // Folds in one observation backed by `evidence_terms` terms (counted as at least one).
  void observe(double p, std::size_t evidence_terms) noexcept;
  // As `n` observe calls in a row with these arguments, to the bit; a mean at a fixed point of the
  // fold (0 or 1, equal to p) takes the rest of the run at once.
  void observe_run(double p, std::size_t evidence_terms, std::uint64_t n) noexcept;
};

// The action of least expected loss for a clamped observation p; ties go to allow, then full_validate.
DecisionAction least_loss_action(const LossMatrix& losses, double p) noexcept;

// min(1, max(0, x)); NaN stays NaN.
inline double clamp_unit(double x) noexcept { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

inline constexpr std::string_view kDecisionRationale = "argmin expected loss over {allow,full_validate,fail_closed}";

class RuntimePolicy {
 public:
  using Allowlist = std::set<std::string, std::less<>>;

  // The preset of `mode` with an empty ledger and a zero posterior.
  explicit RuntimePolicy(CompatibilityMode mode);
  static RuntimePolicy new_policy(CompatibilityMode mode) { return RuntimePolicy(mode); }
  // A policy restored field by field, as stored.
  RuntimePolicy(CompatibilityMode mode, Allowlist allowlist, EvidenceLedger log, RuntimePolicyPosterior posterior,
                LossMatrix losses)
      : mode_(mode), allowlist_(std::move(allowlist)), decision_log_(std::move(log)), posterior_(posterior),
        loss_matrix_(losses) {}

  // Decides, folds the observation into the posterior, logs one record and returns the action.
  // `operation` should be a fixed text; the evidence is moved into the record.
  // Complexity: O(1) apart from the ledger append; no allocation beyond it.
  DecisionAction record_decision(RecordText operation, double observation, bool forced, EvidenceTerms&& evidence);

  // As record_decision, with the evidence written by `fill(EvidenceTerms&)` straight into the new
  // record (handed an empty list); a fill that throws records nothing and leaves the posterior.
  template <class Fill>
  DecisionAction record_decision_with(RecordText operation, double observation, bool forced, Fill&& fill) {
    const DecisionDraft d = draft_decision(observation, forced);
    std::size_t terms = 0;
    decision_log_.emplace_filled(wall_clock_unix_ms(), std::move(operation), mode_, d.action, d.p,
                                 RecordText::fixed(kDecisionRationale), [&](EvidenceTerms& ev) {
                                   fill(ev);
                                   terms = ev.size();
                                 });
    posterior_.observe(d.p, terms);
    return d.action;
  }

  // As n record_decision_with calls in a row of one operation and observation, not forced, the
  // i-th record's evidence written by fill(i, EvidenceTerms&) with `terms` terms (it must not
  // throw): the same records, posterior and actions. When the decision is `allow` the records are
  // appended as a run (EvidenceLedger::emplace_allow_run): those its retention drops are never
  // written. `operation` is a fixed text of the program.
  template <class Fill>
  void record_decision_run(std::size_t n, std::string_view operation, double observation, std::size_t terms,
                           Fill&& fill) {
    const DecisionDraft d = draft_decision(observation, false);
    if (d.action != DecisionAction::allow) {
      for (std::size_t i = 0; i < n; ++i)
        record_decision_with(RecordText::fixed(operation), observation, false, [&](EvidenceTerms& ev) { fill(i, ev); });
      return;
    }
    std::size_t pushed = 0;
    try {
      decision_log_.emplace_allow_run(n, operation, mode_, d.p, kDecisionRationale, fill, pushed);
    } catch (...) {
      posterior_.observe_run(d.p, terms, pushed);
      throw;
    }
    posterior_.observe_run(d.p, terms, n);
  }

  // Whether a decision on `observation`, not forced, is `allow`.
  bool allows(double observation) const noexcept { return draft_decision(observation, false).action == DecisionAction::allow; }

  // As n record_decision_with calls in a row of one operation, not forced, the i-th on the
  // observation p_at(i) (each of them one that allows(): the caller checks) with `terms` terms written
  // by fill(i, EvidenceTerms&) (neither may throw): the same records and posterior, appended as one
  // run (only the records live at its end are written). After the ledger's reserve_allow_run(n) it
  // allocates nothing.
  template <class PAt, class Fill>
  void record_allow_run_of(std::size_t n, std::string_view operation, PAt&& p_at, std::size_t terms, Fill&& fill) {
    std::size_t pushed = 0;
    const auto clamped = [&](std::size_t i) noexcept { return clamp_unit(p_at(i)); };
    try {
      decision_log_.emplace_allow_run_of(n, operation, mode_, clamped, kDecisionRationale, fill, pushed);
    } catch (...) {
      observe_stretches(clamped, terms, pushed);
      throw;
    }
    observe_stretches(clamped, terms, n);
  }

  // As record_decision_run(lead, lead_operation, lead_observation, lead_terms, lead_fill) (a decision
  // that allows: the caller checks) followed by record_allow_run_of(n, operation, p_at, terms, fill),
  // appended as one run: the first run's records that the second's retention drops are never written
  // either. The same records and posterior.
  template <class LeadFill, class PAt, class Fill>
  void record_allow_runs_of(std::size_t lead, std::string_view lead_operation, double lead_observation,
                            std::size_t lead_terms, LeadFill&& lead_fill, std::size_t n, std::string_view operation,
                            PAt&& p_at, std::size_t terms, Fill&& fill) {
    const double lead_p = draft_decision(lead_observation, false).p;
    const auto clamped = [&](std::size_t i) noexcept { return clamp_unit(p_at(i)); };
    const auto op_at = [&](std::size_t i) noexcept { return i < lead ? lead_operation : operation; };
    const auto joint_p = [&](std::size_t i) noexcept { return i < lead ? lead_p : clamped(i - lead); };
    const auto joint_fill = [&](std::size_t i, EvidenceTerms& ev) noexcept {
      if (i < lead)
        lead_fill(i, ev);
      else
        fill(i - lead, ev);
    };
    std::size_t pushed = 0;
    try {
      decision_log_.emplace_allow_run_ops(lead + n, op_at, mode_, joint_p, kDecisionRationale, joint_fill, pushed);
    } catch (...) {
      posterior_.observe_run(lead_p, lead_terms, pushed < lead ? pushed : lead);
      if (pushed > lead) observe_stretches(clamped, terms, pushed - lead);
      throw;
    }
    posterior_.observe_run(lead_p, lead_terms, lead);
    observe_stretches(clamped, terms, n);
  }

  // Logs a recovery carried out elsewhere: observation 0.7, action full_validate.
  void record_recovery(RecordText operation, RecordText rationale, EvidenceTerms&& evidence);

  // A deep copy, ledger included.
  RuntimePolicy clone() const { return *this; }
  // As clone, for a copy that takes `records` more records next: its ledger's ring is sized for
  // them at once (EvidenceLedger's copy with room).
  RuntimePolicy clone_with_room(std::size_t records) const {
    return RuntimePolicy(mode_, allowlist_, EvidenceLedger(decision_log_, records), posterior_, loss_matrix_);
  }

  CompatibilityMode mode() const noexcept { return mode_; }
  const Allowlist& allowlist() const noexcept { return allowlist_; }
  const EvidenceLedger& decision_log() const noexcept { return decision_log_; }
  EvidenceLedger& decision_log() noexcept { return decision_log_; }
  const RuntimePolicyPosterior& posterior() const noexcept { return posterior_; }
  RuntimePolicyPosterior& posterior() noexcept { return posterior_; }
  const LossMatrix& loss_matrix() const noexcept { return loss_matrix_; }

  friend bool operator==(const RuntimePolicy&, const RuntimePolicy&) = default;

 private:
  struct DecisionDraft {
    double p;
    DecisionAction action;
  };
  // The posterior's folds of the first n observations p_at(0), p_at(1), ..., a stretch of equal ones
  // at a time.
  template <class PAt>
  void observe_stretches(PAt& p_at, std::size_t terms, std::size_t n) noexcept {
    std::size_t i = 0;
    while (i < n) {
      const double p = p_at(i);
      std::size_t j = i + 1;
      while (j < n && p_at(j) == p) ++j;
      posterior_.observe_run(p, terms, j - i);
      i = j;
    }
  }
  // The clamped observation and the action of one decision.
  DecisionDraft draft_decision(double observation, bool forced) const noexcept {
    const bool nan = std::isnan(observation);
    const double p = nan ? 1.0 : clamp_unit(observation);
    return {p, (forced || nan) ? DecisionAction::fail_closed : least_loss_action(loss_matrix_, p)};
  }

  CompatibilityMode mode_;
  Allowlist allowlist_;
  EvidenceLedger decision_log_;
  RuntimePolicyPosterior posterior_;
  LossMatrix loss_matrix_;
};

}  // namespace qvx::runtime
