#pragma once
// What every generator kernel shares: the hardened-mode size and probability gates, the record each
// generator writes, the integer-node stores, and the hand-over of the finished store with its
// warnings. Kernels fail by throwing qvx_classes::FailClosed (the entry raises its debug text as
// ValueError); a store beyond memory is a MemoryError.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/digraph_store.hpp"
#include "classes/fail_closed.hpp"
#include "classes/graph_store.hpp"
#include "runtime/interrupt.hpp"
#include "runtime/memory_room.hpp"
#include "runtime/runtime_policy.hpp"

namespace qvx::gen {

using qvx::runtime::DecisionAction;
using qvx::runtime::RuntimePolicy;

// What a kernel returns: the new store (holding a copy of the generator's policy) and the warnings
// its gates raised, in order.
template <class Store>
struct GeneratorReport {
  Store graph;
  std::vector<std::string> warnings;
};

// Hardened mode above `limit`: records and clamps to the limit with a warning (or fails closed when
// the policy's losses make refusal cheapest). Strict mode, or n within the limit: n, no record.
std::uint64_t guard_generator_size(RuntimePolicy& policy, std::string_view operation, std::uint64_t n,
                                   std::uint64_t limit, std::vector<std::string>& warnings);
// p in [0, 1] passes unrecorded. Otherwise strict mode fails closed ("p is NaN", "p=X is outside
// [0.0, 1.0]"); hardened mode clamps (NaN to 0) with a warning appended to `warnings`.
double guard_probability(RuntimePolicy& policy, std::string_view operation, double p,
                         std::vector<std::string>& warnings);
// One record with the caller's action and probability. `operation` is a fixed program text.
void generator_rationale(RuntimePolicy& policy, std::string_view operation, DecisionAction action,
                         std::string_view text, double probability);

// Fresh stores holding nodes 0..n-1 (decimal names, ascending), one batch record each.
qvx_classes::Graph integer_node_graph(qvx::runtime::CompatibilityMode mode, std::uint64_t n);
qvx_classes::DiGraph integer_node_digraph(qvx::runtime::CompatibilityMode mode, std::uint64_t n);

// Installs a copy of the generator's policy as the store's own (replacing its batch records).
template <class Store>
GeneratorReport<Store> finish_generator_report(const RuntimePolicy& policy, Store&& store,
                                               std::vector<std::string> warnings) {
  store.set_runtime_policy(policy.clone());
  return GeneratorReport<Store>{std::move(store), std::move(warnings)};
}

// A list of `count` items reserved up front; a count beyond memory is a MemoryError.
template <class T>
void reserve_or_memory_error(std::vector<T>& v, std::uint64_t count, const char* what) {
  try {
    // Refused before reserving: a list beyond the machine's memory may be granted on paper.
    if (count > v.max_size() || !runtime::items_fit(count, sizeof(T))) throw std::length_error(what);
    v.reserve(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    qvx::throw_error(qvx::ErrorKind::Memory, std::string("not enough memory to hold ") + what);
  } catch (const std::length_error&) {
    qvx::throw_error(qvx::ErrorKind::Memory, std::string("not enough memory to hold ") + what);
  }
}

// Runs a store's bulk insert: tables beyond what a vector can hold (std::length_error) are a
// MemoryError, as an allocation that fails is.
template <class F>
void insert_or_memory_error(F&& insert, const char* what) {
  try {
    insert();
  } catch (const std::length_error&) {
    qvx::throw_error(qvx::ErrorKind::Memory, std::string("not enough memory to hold ") + what);
  }
}

// min(2^64 - 1, a * b)
inline std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? ~std::uint64_t{0} : r;
}

}  // namespace qvx::gen
