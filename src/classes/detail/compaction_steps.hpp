#pragma once
// The revision steps of node-table compactions once a compaction after a removal ran short. The
// revision took that compaction's step all the same, so the compaction that finally removes those
// holes takes none where its call takes a step of its own: a table that never ran short has no
// holes left to compact by then, and its revision steps only for the call. Slots still move, so a
// call that would take no step otherwise takes the compaction's step as it ends.

#include <algorithm>
#include <cstdint>

namespace qvx_classes::detail {

// Held through a call that compacted at its start without a step: as the call ends, a revision that
// has not moved since takes the compaction's step.
class CompactionStep {
 public:
  CompactionStep() = default;
  explicit CompactionStep(std::uint64_t* revision) noexcept : revision_(revision), at_(*revision) {}
  CompactionStep(CompactionStep&& o) noexcept : revision_(o.revision_), at_(o.at_) { o.revision_ = nullptr; }
  CompactionStep(const CompactionStep&) = delete;
  CompactionStep& operator=(const CompactionStep&) = delete;
  CompactionStep& operator=(CompactionStep&&) = delete;
  ~CompactionStep() {
    if (revision_ != nullptr && *revision_ == at_ && at_ != ~std::uint64_t{0}) ++*revision_;
  }

 private:
  std::uint64_t* revision_ = nullptr;
  std::uint64_t at_ = 0;
};

// The holes whose compaction step the revision already took (0: none).
struct SteppedHoles {
  std::uint64_t holes = 0;

  // After a removal (which stepped): whether its compaction takes a step of its own, as it would on
  // a table without the stepped holes.
  bool removal_compaction_steps(std::uint64_t holes_now, std::uint64_t live) const noexcept {
    return holes_now - std::min(holes_now, holes) > live;
  }
  // At the start of any other change: whether the compaction can leave its step to the change.
  bool covered(std::uint64_t holes_now) const noexcept { return holes != 0 && holes_now <= holes; }
};

}  // namespace qvx_classes::detail
