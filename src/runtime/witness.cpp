#include "runtime/witness.hpp"

#include <string>

#include "runtime/error.hpp"

namespace qvx::runtime {

namespace {

thread_local bool t_flag = false;
// Trivially destructible, so still readable while the thread's other locals are torn down.
thread_local bool t_ledger_gone = false;

struct Ledger {
  std::vector<ComplexityWitness> records;
  bool in_use = false;
  ~Ledger() { t_ledger_gone = true; }
};

Ledger& ledger() {
  if (t_ledger_gone) qvx::internal_failure("witness ledger used while its thread is torn down");
  thread_local Ledger l;  // created on first use in the thread
  return l;
}

struct InUse {
  explicit InUse(Ledger& l) noexcept : l_(l), prev_(l.in_use) { l_.in_use = true; }
  ~InUse() { l_.in_use = prev_; }
  Ledger& l_;
  bool prev_;
};

}  // namespace

bool witness_collection_enabled() noexcept { return t_flag; }

WitnessState WitnessState::start(const TieBreakPolicy& policy) {
  WitnessState s;
  if (t_flag) {
    s.active_ = std::make_unique<Active>();
    s.active_->policy = policy;
  }
  return s;
}

void WitnessState::feed_text(std::string_view text) noexcept {
  if (active_ == nullptr) return;
  unsigned char len[8];
  const auto n = static_cast<std::uint64_t>(text.size());
  for (int i = 0; i < 8; ++i) len[i] = static_cast<unsigned char>(n >> (8 * i));
  active_->hasher.update(len, sizeof len);
  active_->hasher.update(text);
}

void WitnessState::count_item() noexcept {
  if (active_ != nullptr) ++active_->observed_count;
}

void emit_complexity_witness(ReferenceAlgorithm algorithm, std::uint64_t n, std::uint64_t m, WitnessState&& state) {
  std::unique_ptr<WitnessState::Active> active = std::move(state.active_);
  // Only a running collection takes records: a state that outlives its collection, or one handed to
  // another thread, would otherwise pile up in a ledger that nothing drains.
  if (active == nullptr || !t_flag) return;
  ComplexityWitness w;
  w.policy = active->policy;
  w.dominant_term = complexity_tag(algorithm);
  w.n = n;
  w.m = m;
  w.observed_count = active->observed_count;
  w.decision_path_hash = active->hasher.finalize();
  Ledger& l = ledger();
  if (l.in_use) return;  // a re-entrant emission is dropped
  InUse guard(l);
  l.records.push_back(w);
}

void emit_complexity_witness(std::uint8_t identity, std::uint64_t n, std::uint64_t m, WitnessState&& state) {
  std::optional<ReferenceAlgorithm> a = reference_algorithm_from_index(identity);
  if (!a) qvx::internal_failure("unknown reference algorithm identity " + std::to_string(identity));
  emit_complexity_witness(*a, n, m, std::move(state));
}

WitnessCollection::WitnessCollection() : outermost_(!t_flag) {
  if (!outermost_) return;
  Ledger& l = ledger();
  l.records.clear();  // leftovers of earlier runs are not this collection's
  t_flag = true;
}

WitnessCollection::~WitnessCollection() {
  if (!outermost_ || finished_) return;
  t_flag = false;
  if (!t_ledger_gone) ledger().records.clear();
}

std::vector<ComplexityWitness> WitnessCollection::finish() {
  std::vector<ComplexityWitness> out;
  if (!outermost_ || finished_) return out;
  finished_ = true;
  t_flag = false;
  out.swap(ledger().records);
  return out;
}

namespace detail {
std::size_t witness_ledger_size() { return ledger().records.size(); }

void with_witness_ledger_in_use(void (*fn)(void*), void* arg) {
  Ledger& l = ledger();
  InUse guard(l);
  fn(arg);
}
}  // namespace detail

}  // namespace qvx::runtime
