#pragma once
// A removal that is already whole may compact the node table after it. Memory running out there
// keeps the holes (the table is as the removal left it); the revision still takes the step the
// compaction would have taken, so readers that compare revisions see the removal either way.

#include <new>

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

}  // namespace qvx_classes::detail
