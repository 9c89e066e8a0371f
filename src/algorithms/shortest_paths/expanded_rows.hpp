#pragma once
// The expanded-rows slot: one per thread. A weighted search that was asked to check only the rows it
// expanded records the dense indices of the nodes whose rows it read; the entry point verifies the
// weights on those rows afterwards. Plain native state, so kernels push without the interpreter lock.

#include <cstdint>
#include <optional>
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

// The calling thread's slot takes `trace`; what it held before is dropped.
void swap_expanded_rows_slot(std::optional<ExpandedRowsTrace> trace) noexcept;
// Moves the slot's content out, leaving the slot empty.
std::optional<ExpandedRowsTrace> take_expanded_rows_slot() noexcept;
// Called by the weighted kernels for each node whose row they expand. True when no trace is
// installed; otherwise records the index and tells whether the trace still holds at most `limit`
// indices. Past the limit nothing more is stored: such a trace is dropped unread anyway.
// Complexity: O(1) amortised.
bool visit_trace_push(std::uint64_t index);

// One recording around a kernel: holds the slot's previous content, installs an empty trace with
// `limit`, and on `finish` (or, after an exception, on destruction) puts the previous content back,
// so a search started from inside the kernel and the outer one never see each other's traces.
class ExpandedRowsRecording {
 public:
  explicit ExpandedRowsRecording(std::uint64_t limit);
  ExpandedRowsRecording(const ExpandedRowsRecording&) = delete;
  ExpandedRowsRecording& operator=(const ExpandedRowsRecording&) = delete;
  ~ExpandedRowsRecording();

  // The kernel's trace, or none when it outgrew its limit; the slot is restored. Call once.
  std::optional<ExpandedRowsTrace> finish() noexcept;

 private:
  std::optional<ExpandedRowsTrace> previous_;
  bool finished_ = false;
};

}  // namespace qvx::algo
