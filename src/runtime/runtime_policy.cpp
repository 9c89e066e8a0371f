#include "runtime/runtime_policy.hpp"

#include <bit>
#include <cmath>

namespace qvx::runtime {

namespace {

const char* const kHardenedAllowlist[] = {
    "CGSE-AMB-001", "CGSE-AMB-002", "CGSE-AMB-003", "CGSE-AMB-004", "CGSE-AMB-005", "CGSE-AMB-006",
    "CGSE-AMB-007", "CGSE-AMB-008", "CGSE-AMB-009", "CGSE-AMB-010", "CGSE-AMB-011", "bounded_diagnostic_enrichment",
};

constexpr double kRecoveryObservation = 0.7;

double confidence_of(double p, std::size_t evidence_terms) noexcept {
  const double k = static_cast<double>(evidence_terms < 1 ? 1 : evidence_terms);
  const double c = (std::fabs(p - 0.5) + 0.5) * k / (k + 1.0);
  return c < 1.0 ? c : 1.0;
}

// Whether (n m + p) / (n + 1) gives m back, bit for bit, for every count n >= 1: for m = p = 1 the
// sum and the divisor are the same rounded number; for zeros n m + p is a zero, negative only when
// both are, and stays the zero m is, except m = -0 with p = +0 (one fold makes it +0).
bool fold_fixed_point(double m, double p) noexcept {
  if (p == 1.0) return m == 1.0;
  if (p == 0.0) return m == 0.0 && !(std::signbit(m) && !std::signbit(p));
  return false;
}

}  // namespace

void RuntimePolicyPosterior::observe(double p, std::size_t evidence_terms) noexcept {
  const std::uint64_t n = observation_count;
  if (n == 0) {
    incompatibility_probability = p;
  } else {
    incompatibility_probability =
        (static_cast<double>(n) * incompatibility_probability + p) / (static_cast<double>(n) + 1.0);
  }
  confidence = confidence_of(p, evidence_terms);
  observation_count = n + 1;
}

void RuntimePolicyPosterior::observe_run(double p, std::size_t evidence_terms, std::uint64_t n) noexcept {
  if (n == 0) return;
  // The folds of observe, kept in locals; the confidence depends on the last observation alone.
  double mean = incompatibility_probability;
  std::uint64_t count = observation_count;
  if (count == 0) {
    mean = p;
    count = 1;
    --n;
  }
  // Away from the fixed points (p of 0 or 1) no fold can take the rest of the run at once, and each
  // fold waits on the division of the one before. But the next fold's sum, count * mean + p, nearly
  // always multiplies back to this fold's sum: the sum then runs on by p alone, and the divisions
  // leave the chain. The test of each product is a branch the processor predicts rather than a
  // select, so the sums run ahead of the divisions; where a product differs it takes over. The same
  // operations on the same operands, so the same bits. Counts stay where a double holds them exactly.
  if (n != 0 && p != 0.0 && p != 1.0 && count < (std::uint64_t{1} << 52) && n < (std::uint64_t{1} << 52)) {
    auto c = static_cast<std::int64_t>(count);
    double sum = static_cast<double>(c) * mean + p;
    for (;;) {
      mean = sum / (static_cast<double>(c) + 1.0);
      ++c;
      if (--n == 0) break;
      const double product = static_cast<double>(c) * mean;
      // Compared as bits: a zero of the other sign or a NaN takes the product's own.
      if (__builtin_expect(std::bit_cast<std::uint64_t>(product) != std::bit_cast<std::uint64_t>(sum), 0)) {
        sum = product;
#if defined(__GNUC__) && defined(__x86_64__)
        asm volatile("" : "+x"(sum));  // kept a branch: a select would put the division back in the chain
#endif
      }
      sum = sum + p;
    }
    count = static_cast<std::uint64_t>(c);
  }
  for (; n > 0; --n) {
    // A count that would wrap to 0 restarts the mean: such a run folds one by one.
    if (count != 0 && n <= ~std::uint64_t{0} - count && fold_fixed_point(mean, p)) {
      count += n;
      break;
    }
    mean = count == 0 ? p : (static_cast<double>(count) * mean + p) / (static_cast<double>(count) + 1.0);
    ++count;
  }
  incompatibility_probability = mean;
  observation_count = count;
  confidence = confidence_of(p, evidence_terms);
}

DecisionAction least_loss_action(const LossMatrix& m, double p) noexcept {
  const double allow = p * m.allow_false_negative;
  const double validate = m.validate_cost;
  const double reject = (1.0 - p) * m.reject_false_positive;
  // Comparisons with a NaN side are false, so a NaN loss never wins.
  if (allow <= validate && allow <= reject) return DecisionAction::allow;
  if (validate <= reject) return DecisionAction::full_validate;
  return DecisionAction::fail_closed;
}

RuntimePolicy::RuntimePolicy(CompatibilityMode mode) : mode_(mode) {
  if (mode == CompatibilityMode::hardened) {
    loss_matrix_ = {120.0, 30.0, 70.0};
    for (const char* e : kHardenedAllowlist) allowlist_.emplace(e);
  } else {
    loss_matrix_ = {100.0, 25.0, 60.0};
  }
}

DecisionAction RuntimePolicy::record_decision(RecordText operation, double observation, bool forced,
                                              EvidenceTerms&& evidence) {
  return record_decision_with(std::move(operation), observation, forced,
                              [&](EvidenceTerms& ev) { ev = std::move(evidence); });
}

void RuntimePolicy::record_recovery(RecordText operation, RecordText rationale, EvidenceTerms&& evidence) {
  posterior_.observe(kRecoveryObservation, evidence.size());
  decision_log_.push(DecisionRecord{wall_clock_unix_ms(), std::move(operation), mode_, DecisionAction::full_validate,
                                    kRecoveryObservation, std::move(rationale), std::move(evidence)});
}

}  // namespace qvx::runtime
