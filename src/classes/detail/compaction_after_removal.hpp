#pragma once
// A removal that is already whole may compact the node table after it. Memory running out there
// keeps the holes (the table is as the removal left it); the revision still takes the step the
// compaction would have taken, so readers that compare revisions see the removal either way.

#include <cstdint>
#include <new>

#include "classes/detail/compaction_steps.hpp"
#include "runtime/error.hpp"

namespace qvx_classes::detail {

template <class Compact, class Advance>
void compact_or_keep_holes(Compact&& compact, Advance&& advance) {
  try {
    compact();
  } catch (const std::bad_alloc&) {
    advance();
  } catch (const qvx::Error& e) {
    if (e.kind() != qvx::ErrorKind::Memory) throw;
    advance();
  }
}

// The compaction after a removal of a store with `table`, `stepped` holes and the revision stepped
// by `advance()`; compact(step) compacts, taking the revision step or not. The removal took its
// step: a compaction left to it by one that ran short takes none.
template <class Table, class Compact, class Advance>
void compact_after_removal(const Table& table, SteppedHoles& stepped, Compact&& compact, Advance&& advance) {
  const std::uint64_t holes = table.slot_count() - table.live_count();
  const bool step = stepped.removal_compaction_steps(holes, table.live_count());
  compact_or_keep_holes([&] { compact(step); }, [&] {
    if (!step) return;
    advance();
    stepped.holes = holes;
  });
}

// The compaction at the start of any other change (see compaction_steps.hpp).
template <class Table, class Compact>
CompactionStep compact_before_change(const Table& table, const SteppedHoles& stepped, std::uint64_t* revision,
                                     Compact&& compact) {
  const bool covered = stepped.covered(table.slot_count() - table.live_count());
  compact(!covered);
  return covered ? CompactionStep(revision) : CompactionStep();
}

}  // namespace qvx_classes::detail
