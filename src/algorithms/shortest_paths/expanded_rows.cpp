/*
 * Keeps a thread-local trace of expanded row indices, which kernels append to while a recording
 * scope lends them the slot. The scope parks the earlier content on construction and returns it
 * through `finish` or the destructor, so scopes must nest.
 */
#include "algorithms/shortest_paths/expanded_rows.hpp"

#include <utility>

namespace qvx::algo {

namespace {
thread_local std::optional<ExpandedRowsTrace> t_slot;
}

void swap_expanded_rows_slot(std::optional<ExpandedRowsTrace> trace) noexcept { t_slot = std::move(trace); }

std::optional<ExpandedRowsTrace> take_expanded_rows_slot() noexcept {
  std::optional<ExpandedRowsTrace> out = std::move(t_slot);
  t_slot.reset();
  return out;
}

bool visit_trace_push(std::uint64_t index) {
  if (!t_slot) return true;
  std::vector<std::uint64_t>& v = t_slot->indices;
  // With limit 2 the third push is stored and returns false, the fourth is not stored; that one
  // surplus entry lets `finish` tell overflow from exactly full.
  if (v.size() > t_slot->limit) return false;
  v.push_back(index);
  return v.size() <= t_slot->limit;
}

ExpandedRowsRecording::ExpandedRowsRecording(std::optional<std::uint64_t> limit) : previous_(take_expanded_rows_slot()) {
  if (!limit) return;  // the slot stays empty: pushes find no trace
  ExpandedRowsTrace fresh;
  fresh.limit = *limit;
  swap_expanded_rows_slot(std::move(fresh));
}

ExpandedRowsRecording::~ExpandedRowsRecording() {
  if (!finished_) swap_expanded_rows_slot(std::move(previous_));
}

std::optional<ExpandedRowsTrace> ExpandedRowsRecording::finish() noexcept {
  finished_ = true;
  std::optional<ExpandedRowsTrace> trace = take_expanded_rows_slot();
  if (trace && trace->indices.size() > trace->limit) trace.reset();
  swap_expanded_rows_slot(std::move(previous_));
  return trace;
}

}  // namespace qvx::algo
