#pragma once
// The expanded-rows slot: one per thread. A weighted search that was asked to check only the rows it
// expanded records the dense indices of the nodes whose rows it read; the entry point verifies the
// weights on those rows afterwards. Plain native state, so kernels push without the interpreter lock.

#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace qvx::algo {

struct ExpandedRowsTrace {
  std::vector<std::uint64_t> indices;  // in the order pushed, duplicates allowed
  std::uint64_t limit = 0;             // the call's row budget
};

// The row budget of a `Graph` or `DiGraph` with m edges, max(256, m / 8): a search whose expanded
// rows hold more entries, or that expands more nodes, is not checked row by row. The multigraphs
// have 256.
inline std::uint64_t simple_graph_row_budget(std::uint64_t edges) noexcept { return edges / 8 > 256 ? edges / 8 : 256; }
inline constexpr std::uint64_t kMultigraphRowBudget = 256;
// The budget of a graph argument holding `edges` edges: the simple rule above, 256 for a multigraph.
inline std::uint64_t expanded_rows_budget(std::uint64_t edges, bool multigraph) noexcept {
  return multigraph ? kMultigraphRowBudget : simple_graph_row_budget(edges);
}

// The calling thread's slot takes `trace`; what it held before is dropped.
void swap_expanded_rows_slot(std::optional<ExpandedRowsTrace> trace) noexcept;
// Moves the slot's content out, leaving the slot empty.
std::optional<ExpandedRowsTrace> take_expanded_rows_slot() noexcept;
// Called by the weighted kernels for each node whose row they expand. True when no trace is
// installed; otherwise records the index and tells whether the trace still holds at most `limit`
// indices. Past the limit nothing more is stored: such a trace is dropped unread anyway.
// Complexity: O(1) amortised.
bool visit_trace_push(std::uint64_t index);

// The rows slot around one kernel run: holds the slot's previous content and installs a fresh empty
// trace with the given limit, or, with no limit, no trace at all (a kernel whose caller verifies
// nothing must not push into a trace an enclosing call installed on the same thread). `finish`
// (or, after an exception, the destructor) takes the kernel's trace and puts the previous content
// back, so a search started from inside the kernel and the outer one never see each other's traces.
class ExpandedRowsRecording {
 public:
  explicit ExpandedRowsRecording(std::optional<std::uint64_t> limit);
  ExpandedRowsRecording(const ExpandedRowsRecording&) = delete;
  ExpandedRowsRecording& operator=(const ExpandedRowsRecording&) = delete;
  ~ExpandedRowsRecording();

  // The kernel's trace, or none when it outgrew its limit or none was installed; the slot is
  // restored. Call once.
  std::optional<ExpandedRowsTrace> finish() noexcept;

 private:
  std::optional<ExpandedRowsTrace> previous_;
  bool finished_ = false;
};

// One kernel run inside a recording: its result or the exception it threw (kept so that the
// caller can verify the rows before the failure is looked at), and the trace it left.
template <class R>
struct RecordedRun {
  std::optional<R> result;
  std::exception_ptr failure;
  std::optional<ExpandedRowsTrace> trace;

  // The result, rethrowing the kernel's exception first.
  R take() {
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
};

// Runs kernel() inside an ExpandedRowsRecording with `limit` (none: verify nothing, install no
// trace). The caller's slot content is the same afterwards on every exit.
template <class Kernel>
RecordedRun<std::invoke_result_t<Kernel&>> run_recorded(std::optional<std::uint64_t> limit, Kernel&& kernel) {
  RecordedRun<std::invoke_result_t<Kernel&>> run;
  ExpandedRowsRecording recording(limit);
  try {
    run.result.emplace(kernel());
  } catch (...) {
    run.failure = std::current_exception();
  }
  run.trace = recording.finish();
  return run;
}

}  // namespace qvx::algo
